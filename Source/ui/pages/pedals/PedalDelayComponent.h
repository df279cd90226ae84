#pragma once

#include <functional>

#include "ui/editor/widgets/FilmStripKickButton.h"
#include "ui/pages/pedals/PedalFaceTable.h"

namespace Korvel
{

// The delay's face: the pedal pattern with a second footswitch that taps the delay time, the
// tempo sync and position toggles, and one time knob of two on the same spot (milliseconds,
// or a tempo division while sync is on), each with a readout below it that stays shown.
class PedalDelayComponent final : public PedalFace
{
public:
    // Milliseconds of a clock that never goes back.
    using Clock = std::function<double()>;

    explicit PedalDelayComponent (KorvelProfilerAudioProcessor& processor,
                                  const juce::String& name = "PedalDelayComponent");
    ~PedalDelayComponent() override;

    void onSlowTimerTick() override;
    void onResize() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;

    // Rows of the face's table entry.
    static constexpr int syncToggle = 0, positionToggle = 1, mixKnob = 2, timeKnob = 3, tempoKnob = 4;
    static constexpr int timeParameter = 76, tempoParameter = 77, syncParameter = 78;
    // The longest tap interval, the whole travel of the time knob.
    static constexpr double longestTapMs = 2000.0;

    // The division a normalised value of the tempo parameter stands for, 0 to 20.
    static int divisionIndex (float v) noexcept;
    static juce::String divisionText (float v);
    // int (1999 v + 1) ms: 1 to 2000 ms.
    static juce::String timeText (float v);

    FilmStripKickButton& getTapButton() noexcept { return tap; }
    KnobListeningValueLabel& getTimeReadout() noexcept { return timeReadout; }
    KnobListeningValueLabel& getTempoReadout() noexcept { return tempoReadout; }
    // Tests tap through their own clock.
    void setClock (Clock newClock) { clock = std::move (newClock); }

private:
    void tapTime();
    void updateReadouts();

    FilmStripKickButton tap;
    const juce::Point<int> tapFrame;
    KnobListeningValueLabel timeReadout, tempoReadout;
    Clock clock;
    double lastTapMs = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalDelayComponent)
};

} // namespace Korvel
