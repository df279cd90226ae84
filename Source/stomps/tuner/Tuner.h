#pragma once

#include "core/containers/Array.h"
#include "core/text/String.h"
#include "dsp/base/ConcurrentObject.h"
#include "dsp/filters/RBJFilter.h"
#include "dsp/filters/FilterStructures.h"
#include "stomps/pitch/PitchDetector.h"

namespace Tavrin
{

// The 88 note names from "A0" to "C8", letter, octave digit, then "#" for black keys.
const Array<String>& tunerNoteNames();

// What the audio thread last measured, handed whole to the readers. A frequency of 0 means
// no note: silence, a level or clarity below the thresholds, or no period found.
struct TunerMeasurement
{
    float frequency = 0.0f; // Hz
    float clarity = 0.0f;
};

// The tuner's core: a table of 88 note ranges and a pitch accumulator (4096-sample window,
// hop 1024, method 2) fed at 44.1 to 48 kHz whatever the host rate: above 48 kHz the input is
// low-passed and decimated, so the lowest detectable pitch (rate / 2048) stays near 22 Hz.
template <typename T>
class Tuner
{
public:
    struct TunerRange
    {
        String name;
        T centre = 0;
        T reference = 0;
        T lower = 0;
        T upper = 0;
        bool lowerInclusive = true;
        bool upperInclusive = false;

        bool contains (T f) const noexcept
        {
            const bool aboveLower = lowerInclusive ? f >= lower : f > lower;
            const bool belowUpper = upperInclusive ? f <= upper : f < upper;
            return aboveLower && belowUpper;
        }
        bool operator== (const TunerRange& other) const noexcept
        {
            return name == other.name && centre == other.centre && lower == other.lower && upper == other.upper;
        }
    };

    static constexpr int numNotes = 88;
    static constexpr int windowSize = 4096;
    static constexpr int hopSize = 1024;
    static constexpr int method = 2;
    // Below these a window reads as no note.
    static constexpr T minimumClarity = T (0.5);
    static constexpr T minimumPower = T (1e-7); // mean square, -70 dBFS

    Tuner();

    // Setting up, not while process runs.
    void setSampleRate (float fs);
    void reset();

    // Audio thread: feeds the detector and publishes a measurement after every analysis.
    void process (const T* x, int n) noexcept;

    // Rewrites the ranges in place around reference (the centre of note 0). One thread: the readers'.
    void setReferenceFrequency (float reference);

    // Position of f inside its range, 0 to 1, 0.5 on the centre.
    T getPosition (T f) const noexcept;
    // Index of the range holding f (in single precision), and its pitch class counted from A.
    int findNote (T f, int& pitchClass) const noexcept;

    const Array<TunerRange>& getRanges() const noexcept { return ranges; }
    const PitchAccumulator<T>& getAccumulator() const noexcept { return accumulator; }
    float getSampleRate() const noexcept { return sampleRate; }
    int getDecimation() const noexcept { return decimation; }
    // Readers: the latest measurement (one reading thread).
    TunerMeasurement takeMeasurement() noexcept
    {
        measurement.take();
        return measurement.getCurrent();
    }

private:
    void publish() noexcept;

    Array<TunerRange> ranges { 16 };
    PitchAccumulator<T> accumulator { windowSize, hopSize, method };
    float sampleRate = 44100.0f;

    // Decimation to the detector's rate, with its anti-alias low-pass, and a DC blocker.
    int decimation = 1;
    int decimationPhase = 0;
    RBJFilter<T, TDFII> antiAlias[2];
    T dcInput = 0, dcOutput = 0, dcPole = T (0.999);
    // Each push shifts the whole window: the detector's input is gathered here and pushed a
    // whole hop at a time.
    T gathered[hopSize] = {};
    int gatheredCount = 0;
    uint64_t windowsPublished = 0;
    ConcurrentObject<TunerMeasurement> measurement { TunerMeasurement {} };
};

extern template class Tuner<double>;

} // namespace Tavrin
