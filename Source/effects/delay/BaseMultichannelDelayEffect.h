#pragma once

#include <array>
#include <memory>
#include <type_traits>

#include "dsp/delay/DelayLine.h"
#include "effects/TailSpilloverProcessor.h"

namespace Tavrin
{

// Delay lines whose length is set in milliseconds or locked to a division of the tempo,
// with feedback, dry and wet levels and tail spillover. Parameters 0 to 7 are declared here.
//
// Every line is reserved at set-up time (construction and rate changes) for the longest
// delay it may be asked for, so that a tempo or time change on the audio thread never
// allocates: a synced delay longer than that is clamped.
template <typename T, int N>
class BaseMultichannelDelayEffect : public TailSpilloverProcessor
{
    static_assert (std::is_same_v<T, double>, "the effects compute in double");
    static_assert (N >= 1, "at least one line");

public:
    enum Parameters
    {
        Status = 0,
        DelayTime = 1,
        DelayTempo = 2,
        BpmSync = 3,
        Feedback = 4,
        DryLevel = 5,
        WetLevel = 6,
        TailSpillover = 7
    };

    static constexpr int numTempoDivisions = 21;
    // Lengths of the divisions as fractions of a whole note ("1/32 T" to "2 D").
    static const float tempoDivisions[numTempoDivisions];
    static const char* const tempoDivisionLabels[numTempoDivisions];
    // The longest synced delay the lines hold: "2 D" at the default 120 beats per minute.
    static constexpr double defaultMaximumSyncedDelayMs = 6000.0;
    // Feedback stays below 1 so that the loop always loses a little and stays finite.
    static constexpr double maximumFeedbackGain = 0.98;

    BaseMultichannelDelayEffect (const String& name, int parameterCount, double minimumDelayMs, double maximumDelayMs,
                                 float sampleRate, double maximumSyncedDelayMs = defaultMaximumSyncedDelayMs);
    ~BaseMultichannelDelayEffect() override = default;

    using AudioComponent::sampleRateChanged;
    void sampleRateChanged (float oldRate, float newRate) override;
    void reset() override;
    void tempoChanged (float bpm) override;
    void parameterChanged (int index, float value) override;

    void setDelaySamples (int n);

    int getDelaySamples() const noexcept { return lines[0]->getDelaySamples(); }
    int getMaximumDelaySamples() const noexcept { return lines[0]->getReservedDelay(); }
    const DelayLine<T>& getLine (int i) const noexcept { return *lines[i]; }
    double getFeedbackGain() const noexcept { return feedback; }
    double getDryGain() const noexcept override { return dry; }
    double getWetGain() const noexcept { return wet; }
    bool isBpmSyncOn() const noexcept { return bpmSync; }

protected:
    void updateDelayFromTime();
    void updateDelayFromTempo();
    void updateTailLength();
    // The longest delay any parameter may set at the current rate, in samples.
    int maximumDelayAtCurrentRate() const noexcept;

    std::array<std::unique_ptr<DelayLine<T>>, N> lines;
    double feedback = 0.5;
    double wet = 0.5;
    double dry = 1.0;
    bool bpmSync = false;
    const double maximumDelayMs;
    const double maximumSyncedDelayMs;
};

extern template class BaseMultichannelDelayEffect<double, 2>;

} // namespace Tavrin
