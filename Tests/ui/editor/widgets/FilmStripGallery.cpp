/*
 * Builds a fixed page of film-strip widgets and paints the background behind them. The constructor
 * does nearly everything: it fetches images by name, passes bounds and widget arguments to add,
 * and sets the value or state on the reference that add returns. Values are set by hand and the
 * second spinner runs on a counter of its own, so those pictures do not wait for input or real
 * time. What is left for later is paint, which fills the area behind the widgets with the look's
 * background colour.
 */
#include "FilmStripGallery.h"

#include "library/KorvelResourceLoader.h"
#include "ui/editor/widgets/FilmStripAnimation.h"
#include "ui/editor/widgets/FilmStripKickButton.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/editor/widgets/FilmStripMultiStateButton.h"
#include "ui/editor/widgets/FilmStripToggleButton.h"
#include "ui/editor/widgets/IconStripSlider.h"
#include "ui/editor/widgets/ImageSlider.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel::Testing
{

FilmStripGallery::FilmStripGallery()
{
    setSize (width, height);
    // Opaque means JUCE paints nothing behind this component, so paint has to cover the whole
    // area; it does so with fillAll.
    setOpaque (true);
    const auto image = [] (const char* name) { return KorvelResourceLoader::getImage (name); };
    // The frame follows from value and count: value times frames, rounded down and held to the
    // last frame. The amp knob at 0.5 therefore shows frame 64 of 129 (64.5 rounded down), and at
    // 1.0 frame 128.
    const auto knob =
        [&] (juce::Rectangle<int> bounds, const juce::Image& strip, int frames, bool reversed, double value)
    { add<FilmStripKnob> (bounds, strip, frames, reversed, "knob").setValue (value, juce::dontSendNotification); };

    // Knobs: the amp's at both ends and the middle, then one of each other kind.
    const auto gain = image ("KnobAmpGainV2.png");
    knob ({ 10, 10, 64, 64 }, gain, 129, false, 0.0);
    knob ({ 84, 10, 64, 64 }, gain, 129, false, 0.5);
    knob ({ 158, 10, 64, 64 }, gain, 129, false, 1.0);
    knob ({ 232, 10, 64, 64 }, image ("KnobTuner.png"), 129, false, 0.25);
    knob ({ 306, 10, 64, 64 }, image ("KnobCabV2.png"), 111, false, 0.75);
    knob ({ 380, 10, 64, 64 }, KorvelLookAndFeel::getKnobFooterImage(), 111, false, 0.5);
    // With six frames, 0.5 falls exactly on the start of frame 3, the first one of the upper half.
    knob ({ 454, 10, 64, 64 }, image ("KnobPedal6StepsV2.png"), 6, false, 0.5);

    // Reversed strips count from the far end: the value 0.0 shows frame 15 of 16 and 1.0 shows
    // frame 0.
    knob ({ 10, 90, 60, 60 }, image ("KnobMicrophone.png"), 16, true, 0.0);
    knob ({ 80, 90, 60, 60 }, image ("KnobMicrophone.png"), 16, true, 1.0);
    knob ({ 150, 90, 60, 60 }, image ("KnobMicrophonePointer.png"), 45, false, 0.5);
    knob ({ 220, 90, 50, 50 }, image ("KnobOctaverShiftSteppedV2.png"), 13, false, 0.5);
    knob ({ 280, 90, 50, 50 }, image ("KnobPedal2StepsV2.png"), 2, false, 1.0);

    // The footer's routing switch in each of its states.
    const auto threeWay = KorvelLookAndFeel::getThreeWayToggleButtonImage();
    // valueForState gives the middle of a state's share, here 1/6, 1/2 and 5/6, so rounding cannot
    // tip a button into its neighbour.
    for (int k = 0; k < 3; ++k)
        add<FilmStripMultiStateButton> ({ 350 + 64 * k, 100, 63, 35 }, threeWay, 3, false, "routing")
            .setValue (FilmStripMultiStateButton::valueForState (k, 3), juce::dontSendNotification);

    // Two-frame switches off and on; the LED is read reversed.
    for (int on = 0; on < 2; ++on)
    {
        // The loop counter stays an int because it also sets the x offset; the bool is what the
        // buttons take.
        const bool state = on == 1;
        add<FilmStripToggleButton> ({ 10 + 62 * on, 170, 56, 56 }, image ("ButtonFootswitchV2.png"), false,
                                    "footswitch")
            .setToggleState (state, juce::dontSendNotification);
        add<FilmStripToggleButton> ({ 134 + 40 * on, 170, 34, 50 }, image ("ButtonMetalToggleVertical.png"), false,
                                    "toggle")
            .setToggleState (state, juce::dontSendNotification);
        add<FilmStripToggleButton> ({ 220 + 24 * on, 170, 17, 17 }, image ("IndicatorRedLed.png"), true, "led")
            .setToggleState (state, juce::dontSendNotification);
        add<FilmStripToggleButton> ({ 220 + 66 * on, 196, 60, 30 }, image ("ButtonEqV2.png"), false, "eq")
            .setToggleState (state, juce::dontSendNotification);
        // A kick button shows its press and not a toggle state, so the second one is put into the
        // down state directly.
        auto& tap = add<FilmStripKickButton> ({ 420 + 60 * on, 170, 56, 56 }, image ("ButtonFootswitchV2.png"), "tap");
        if (state)
            tap.setState (juce::Button::buttonDown);
    }

    // The spinner at its first frame and six steps on.
    add<FilmStripAnimation> ({ 10, 250, 32, 32 }, image ("AnimationLoading.png"), "loading");
    juce::int64 now = 0;
    auto& spinning = add<FilmStripAnimation> ({ 52, 250, 32, 32 }, image ("AnimationLoading.png"), "loading",
                                              [&now] { return now; });
    for (int i = 0; i < 6; ++i)
    {
        // A step needs more than 83.33 ms since the last one, so 100 ms for each call makes every
        // advance count: six calls, six steps.
        now += 100;
        spinning.advance();
    }

    // Faders on a short track, low and high.
    add<ImageSlider> ({ 100, 240, 22, 80 }, image ("FaderBoost.png"), "fader").setValue (0.3);
    add<ImageSlider> ({ 130, 240, 22, 80 }, image ("FaderBoost.png"), "fader").setValue (0.8);

    // Rating stars in the look's text colour, the unlit ones faded, at 3 and at 0.
    const auto star = KorvelResourceLoader::getDrawable ("IconStar.svg");
    const auto text = KorvelLookAndFeel::getInstance().getTextColour();
    for (int row = 0; row < 2; ++row)
    {
        auto& stars = add<IconStripSlider> ({ 170, 250 + 30 * row, 140, 20 }, star.get(), 5, juce::Colours::black,
                                            juce::Colours::black);
        // The slider reads its colours by id, so they can be set after construction. The alpha
        // 0x33 is 51 of 255, a fifth, for the stars above the value.
        stars.setColour (IconStripSlider::onColourId, text);
        stars.setColour (IconStripSlider::offColourId, text.withAlpha ((juce::uint8)0x33));
        stars.setValue (row == 0 ? 3.0 : 0.0, juce::dontSendNotification);
    }
}

FilmStripGallery::~FilmStripGallery() = default;

// The background is read at each paint, but the stars' colours were read once in the constructor.
// After a change of theme a new gallery is needed for the two to agree.
void FilmStripGallery::paint (juce::Graphics& g) { g.fillAll (KorvelLookAndFeel::getInstance().getBackgroundColour()); }

} // namespace Korvel::Testing
