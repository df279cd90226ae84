#pragma once

#include <atomic>
#include <mutex>

#include "dsp/base/GainRamp.h"
#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/base/TemporaryBufferHolder.h"
#include "stomps/spectral/PhaseLockedVocoder.h"
#include "stomps/spectral/WindowGenerator.h"

namespace Tavrin
{

// The octaver: lowers the input by up to an octave with a phase-locked vocoder and mixes it
// with the dry input, both delayed by the vocoder's latency so that they stay aligned. The
// quality ("Algorithm" metadata) picks the vocoder's frame, hop and padding.
//
// A new configuration (quality, rate, block size) is built on the setting thread into the
// vocoder the audio thread is not using and handed over with one atomic state word: the
// writer first takes back a hand-over the audio thread has not picked up, so it never writes
// a vocoder the audio thread may be running, and the audio thread switches at a block start.
class Subvane : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameters
    {
        Status = 0,
        Shift = 1,
        SemitoneMode = 2,
        Dry = 3,
        Wet = 4,
        NumParameters = 5
    };

    static const String& algorithmKey();  // "Algorithm"
    static const String& lowQuality();    // "DaridOziz LQ / LL"
    static const String& mediumQuality(); // "DaridOziz MQ / ML"
    static const String& highQuality();   // "DaridOziz HQ / HL"

    // The window generator, as the spectral code and the trace player's accumulator use it.
    static void makeWindow (double* buffer, int n, int kind) { Tavrin::makeWindow (buffer, n, kind); }
    static void makeScaledWindow (double* buffer, int n, int kind, float scale)
    {
        Tavrin::makeScaledWindow (buffer, n, kind, scale);
    }

    explicit Subvane (const String& name = "Subvane");
    ~Subvane() override = default;

    using AudioProcessor::processMono;
    void processMono (const double* input, double* output, int n) override;
    void sampleRateChanged (float newRate) override;
    void blockSizeChanged (int newSize) override;
    void reset() override;
    void parameterChanged (int index, float value) override;
    Result canSetMetadata (const String& key, const Variant& value) override;
    void metadataChanged (const String& key, const Variant& value) override;

    // Samples from input to output while active: that of the configuration set up last.
    float getProcessingLatency() const override { return static_cast<float> (latestLatency.load()); }
    // The semitones the current "Shift" and "Semitone Mode" give.
    float getSemitones() const;
    double getPitchRatio() const noexcept { return ratio.load (std::memory_order_relaxed); }
    // Audio thread (or between blocks): the vocoder in use.
    const PhaseLockedVocoder<double>& getCurrentVocoder() const noexcept { return vocoders[currentIndex]; }

private:
    static constexpr uint32_t indexBit = 1;
    static constexpr uint32_t pendingBit = 2;

    void setUp();
    void sizeDryLine();

    PhaseLockedVocoder<double> vocoders[2];
    std::atomic<uint32_t> handOver { 0 }; // current index in bit 0, a pending switch in bit 1
    int currentIndex = 0;                 // the audio thread's copy of bit 0
    int latencies[2] = { 0, 0 };          // of each vocoder, written with it before the hand-over
    std::atomic<int> latestLatency { 0 };
    std::mutex setUpMutex; // setting threads only

    std::atomic<double> ratio { 1.0 };
    std::atomic<double> dryLevel { 0.0 };
    std::atomic<double> wetLevel { 1.0 };
    double appliedRatio = -1.0;                        // audio thread
    GainRamp<double> dryRamp { 0.0 }, wetRamp { 1.0 }; // audio thread: the way to the levels

    TemporaryBufferHolder<double, 1> dryInput { 512 };
    SampleVector<double> dryLine; // a power of two, for the longest latency at this rate
    int dryWrite = 0;
    int dryDelay = 0;
    int recordedBlockSize = 512;
};

} // namespace Tavrin
