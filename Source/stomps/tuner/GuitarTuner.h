#pragma once

#include <atomic>

#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"
#include "stomps/tuner/Tuner.h"

namespace Tavrin
{

// The guitar tuner beside the chain: copies (or, muted, silences) its input and reports the
// nearest note. The audio thread analyses; the pages read from the message thread (one
// reading thread) with getReading and getTuningPosition, which also rebuild the note table
// after a calibration change, so the table is only ever touched by the readers.
class GuitarTuner : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameters
    {
        Status = 0,
        Mute = 1,
        Sensitivity = 2,
        CalibrationFrequency = 3,
        NumParameters = 4
    };

    struct Reading
    {
        double position = 0.0;  // 0 to 1, 0.5 in tune
        double frequency = 0.0; // Hz, 0 without a note
        int noteIndex = 0;      // 0 to 87
        int pitchClass = 0;     // counted from A
        bool hasNote = false;   // false on silence, noise or anything without a clear pitch
    };

    GuitarTuner();
    ~GuitarTuner() override = default;

    // Readers.
    void getReading (Reading& reading);
    double getTuningPosition();
    // The position smoother: smoothed <- position b + (1 - b) smoothed.
    double smoothPosition (double position);
    double getSmoothingCoefficient() const noexcept { return smoothing.load (std::memory_order_relaxed); }

    const Tuner<double>& getCore() const noexcept { return core; }

    using AudioProcessor::processMono;
    using AudioProcessor::processMonoMuted;
    using AudioProcessor::processMonoToStereo;
    using AudioProcessor::processMonoToStereoAlt;
    using AudioProcessor::processMonoToStereoAltMuted;
    using AudioProcessor::processMonoToStereoMuted;
    using AudioProcessor::processStereo;
    using AudioProcessor::processStereoAlt;
    using AudioProcessor::processStereoAltMuted;
    using AudioProcessor::processStereoMuted;

    void processMono (const double* input, double* output, int n) override;
    void processMonoToStereo (const double* input, double* left, double* right, int n) override;
    void processMonoToStereoAlt (const double* input, double* left, double* right, int n) override;
    void processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n) override;
    void processStereoAlt (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                           int n) override;
    void processMonoMuted (const double* input, double* output, int n) override;
    void processMonoToStereoMuted (const double* input, double* left, double* right, int n) override;
    void processMonoToStereoAltMuted (const double* input, double* left, double* right, int n) override;
    void processStereoMuted (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                             int n) override;
    void processStereoAltMuted (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                                int n) override;

    void sampleRateChanged (float newRate) override;
    void reset() override;
    void parameterChanged (int index, float value) override;

private:
    void applyCalibration();
    void readingFrom (const TunerMeasurement& m, Reading& reading) const;

    Tuner<double> core;
    std::atomic<double> smoothing { 0.10231836807665741 };
    std::atomic<double> smoothed { 0.0 };
    std::atomic<float> smootherRate { 44100.0f };
    const double octaveFactor = 0.5;
    // The reference the readers should build the table from, and the one they did.
    std::atomic<float> pendingReference { 13.75f };
    float appliedReference = 13.75f;
};

} // namespace Tavrin
