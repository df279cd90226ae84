// Snapshots of the footer (each section lit, each routing state, the lock, a single-output
// host, the mini tuner), the tuner page (full and compact), the tuner readout alone and the
// listener's dialog content. Pages are laid out at the window's scale, then drawn 1:1.

#include "AmpPagesTestSupport.h"
#include "support/ui/Snapshot.h"
#include "support/TestMarks.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/pages/amp/FooterComponent.h"
#include "ui/pages/amp/TunerComponent.h"

namespace
{
using namespace AmpPagesTesting;
using Korvel::FooterComponent;
using Korvel::TunerComponent;

// Both helpers turn a design size and a scale into a pixel size, so every picture is rendered at
// 1.0 and the scale shows in the page's own layout.
class AmpPagesSnapshots : public AmpPagesTest
{
protected:
    void expectSnapshot (juce::Component& page, int designWidth, int designHeight, const char* name, const char* theme,
                         float scale)
    {
        // The size must be set before the Backdrop exists, because its constructor copies the
        // content's size. A footer of 987 x 104 at 0.75 becomes 740 x 78 after rounding.
        page.setSize (juce::roundToInt ((float)designWidth * scale), juce::roundToInt ((float)designHeight * scale));
        // The Backdrop only parents the page. Its destruction detaches the page without deleting
        // it, so one page can be drawn many times.
        Backdrop backdrop (page);
        EXPECT_TRUE (Korvel::Testing::matchesReference (Korvel::Testing::renderSnapshot (backdrop, 1.0f),
                                                        Korvel::Testing::SnapshotRequest { name, theme, scale }));
    }
    void expectFooter (FooterComponent& footer, const char* name, const char* theme, float scale = 1.0f)
    {
        // The tick is run by hand, so whatever the footer reads on its slow timer is current
        // without waiting for a real timer.
        footer.onSlowTimerTick();
        expectSnapshot (footer, 987, 104, name, theme, scale);
    }
};

KORVEL_ONE_THREAD ("AmpPagesSnapshots.FooterSectionsThemesAndScales");
TEST_F (AmpPagesSnapshots, FooterSectionsThemesAndScales)
{
    // The position in this list is the number given to setSelectedSection, so the order must
    // follow the footer's section numbers: 1 is "amp", 2 is "eq".
    const char* const sections[] = { "stomps", "amp", "eq", "effects", "midi", "tuner" };
    // Stomps on, EQ off, effects on: both alphas show.
    setHostValue (3, 1.0f);
    setHostValue (9, 0.0f);
    setHostValue (10, 1.0f);
    FooterComponent footer (processor, "Footer");
    for (int s = 0; s < 6; ++s)
    {
        footer.setSelectedSection (s);
        // The temporary String lives until the end of the full expression, so the raw pointer
        // stays valid throughout the call.
        expectFooter (footer, (juce::String ("footer-section-") + sections[s]).toRawUTF8(), "Dark");
    }
    // The loop ended on section 5, the tuner. The plain "footer" references show the amp section,
    // told apart by theme and scale in the request.
    footer.setSelectedSection (1);
    expectFooter (footer, "footer", "Dark", 0.75f);
    expectFooter (footer, "footer", "Dark", 1.25f);
    // The look is one instance shared by all tests; the fixture's destructor puts "Dark" back.
    // This footer was built under Dark and is kept, so updateTheme() must follow.
    setTheme ("Light");
    footer.updateTheme();
    expectFooter (footer, "footer", "Light");
    footer.setSelectedSection (2);
    expectFooter (footer, "footer-section-eq", "Light");
}

KORVEL_ONE_THREAD ("AmpPagesSnapshots.FooterRoutingLockAndMiniTuner");
TEST_F (AmpPagesSnapshots, FooterRoutingLockAndMiniTuner)
{
    FooterComponent footer (processor, "Footer");
    footer.setSelectedSection (1);
    for (const char* routingName : { "Mono", "Mono/Stereo", "Stereo" })
    {
        ASSERT_TRUE (processor.setMetadataValue ("Routing", Variant (routingName)).wasOk());
        // The slash would act as a folder separator in a file name, so "Mono/Stereo" gives
        // "footer-routing-mono-stereo".
        const auto name =
            juce::String ("footer-routing-") + juce::String (routingName).replace ("/", "-").toLowerCase();
        expectFooter (footer, name.toRawUTF8(), "Dark");
    }
    // The loop left the routing at "Stereo", so the lock names the routing that is already in
    // force.
    setSession ("LockedRouting", Variant ("Stereo"));
    setSession ("SectionLockStomps", Variant (true));
    expectFooter (footer, "footer-locked", "Dark");
    // Unlocking the routing takes the value "LockedRoutingNone", not an empty one. Both locks are
    // lifted so that they don't show in the mini tuner pictures.
    setSession ("LockedRouting", Variant ("LockedRoutingNone"));
    setSession ("SectionLockStomps", Variant (false));

    setSession ("MiniTunerStatus", Variant (true));
    footer.setSelectedSection (1);
    for (const char* theme : { "Dark", "Light" })
    {
        setTheme (theme);
        footer.updateTheme();
        expectFooter (footer, "footer-mini-tuner", theme);
    }
}

KORVEL_ONE_THREAD ("AmpPagesSnapshots.FooterOnASingleOutputHost");
TEST_F (AmpPagesSnapshots, FooterOnASingleOutputHost)
{
    // The processor is cut down to one mono input and one mono output before the footer is built.
    // The routing is still set to "Stereo", so the picture shows that setting on a host with a
    // single output.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    ASSERT_TRUE (processor.setMetadataValue ("Routing", Variant ("Stereo")).wasOk());
    FooterComponent footer (processor, "Footer");
    footer.setSelectedSection (1);
    expectFooter (footer, "footer-one-output", "Dark");
}

KORVEL_ONE_THREAD ("AmpPagesSnapshots.TunerPageFullAndCompact");
TEST_F (AmpPagesSnapshots, TunerPageFullAndCompact)
{
    TunerComponent page (processor);
    const std::pair<const char*, float> cases[] = {
        { "Dark", 1.0f }, { "Light", 1.0f }, { "Dark", 0.75f }, { "Dark", 1.25f }
    };
    // One page goes through all cases, so each picture also depends on the page following a theme
    // and size change after it was built.
    for (const auto& [theme, scale] : cases)
    {
        setTheme (theme);
        page.onSlowTimerTick();
        expectSnapshot (page, 980, 637, "tuner-page", theme, scale);
    }
    setTheme ("Dark");
    // Set before the resize: JUCE calls resized() only when the size really changes, here from
    // 1225 x 796 (the 1.25 case) to 980 x 318, and that layout has to see the flag.
    page.compact = true;
    expectSnapshot (page, 980, 318, "tuner-page-compact", "Dark", 1.0f);
}

// The readout alone: the mini tuner's display, the page's note and its cents meter.
class Readout : public juce::Component
{
public:
    Readout (KorvelProfilerAudioProcessor& processor, double position, const juce::String& note)
        : button (Korvel::KorvelLookAndFeel::getTunerButtonImage(), true, processor)
        , meter (juce::Colour (0x80c78bd5), juce::Colour (0x80adff2f), juce::Colour (0xffffffff),
                 juce::Colour (0xff000000), juce::Colour (0xff000000))
    {
        auto& look = Korvel::KorvelLookAndFeel::getInstance();
        auto& label = button.getNoteLabel();
        label.setFont (Korvel::EmbeddedFonts::font (Korvel::EmbeddedFonts::getDigitalClock(), 12.0f), 0.7f);
        label.setJustificationType (juce::Justification::centred);
        label.setText (note, juce::dontSendNotification);
        // The colour is read once, here, so a Readout must be built after the theme is set. The
        // "error" case shares position 0.5 with "in-tune" and so gets the same colour; only its
        // text differs.
        label.setColour (juce::Label::textColourId, Korvel::TunerDisplayButton::isInTune (position)
                                                        ? look.getAccentColour()
                                                        : look.getTextColour());
        button.setBounds (10, 10, 80, 56);
        button.setMiniTunerShown (true);
        button.setDisplayPosition (position);
        pageNote.setFont (Korvel::EmbeddedFonts::font (Korvel::EmbeddedFonts::getDigitalClock(), 12.0f), 0.8f);
        pageNote.setJustificationType (juce::Justification::centred);
        pageNote.setColour (juce::Label::textColourId, juce::Colours::white);
        pageNote.setText (note, juce::dontSendNotification);
        pageNote.setBounds (100, 4, 120, 68);
        meter.setBounds (230, 21, 281, 34);
        meter.setValue ((float)position);
        // The three children are members, so the parent lists them without owning them.
        for (auto* c : std::initializer_list<juce::Component*> { &button, &pageNote, &meter })
            addAndMakeVisible (c);
        setSize (520, 76);
    }

private:
    Korvel::TunerDisplayButton button;
    Korvel::DigitalLabel pageNote;
    Korvel::VectorSimpleTunerMeter meter;
};

KORVEL_ONE_THREAD ("AmpPagesSnapshots.TunerReadoutFlatInTuneSharpAndError");
TEST_F (AmpPagesSnapshots, TunerReadoutFlatInTuneSharpAndError)
{
    const std::tuple<const char*, double, const char*> cases[] = {
        { "flat", 0.3, "E" }, { "in-tune", 0.5, "A" }, { "sharp", 0.7, "C#" }, { "error", 0.5, "Error" }
    };
    for (const char* theme : { "Dark", "Light" })
    {
        setTheme (theme);
        for (const auto& [name, position, note] : cases)
        {
            // Built anew for each case and theme because the constructor fixes the colours. It
            // also sets its own size, which is why expectSnapshot isn't used.
            Readout readout (processor, position, note);
            Backdrop backdrop (readout);
            EXPECT_TRUE (Korvel::Testing::matchesReference (
                Korvel::Testing::renderSnapshot (backdrop, 1.0f),
                Korvel::Testing::SnapshotRequest { juce::String ("tuner-readout-") + name, theme, 1.0f }));
        }
    }
}

KORVEL_ONE_THREAD ("AmpPagesSnapshots.ListenerDialogContent");
TEST_F (AmpPagesSnapshots, ListenerDialogContent)
{
    struct Black : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };
    Korvel::InputLevelListenerComponent listener (processor);
    setSession ("InputLevel", Variant (0.625));
    // getMeter() gives a const reference; the cast lets the test put in a level without playing
    // audio. It has to happen before the tick that reads it.
    const_cast<Korvel::LevelMeter&> (processor.getMeter (0)).setValue (1.2f);
    listener.onSlowTimerTick();
    for (const char* theme : { "Dark", "Light" })
    {
        setTheme (theme);
        // The listener has no parent that could pass the theme change on, so it is told directly,
        // along with its children.
        listener.sendLookAndFeelChange();
        listener.setSize (798, 360);
        // The listener is drawn on black instead of the theme's background. It outlives each
        // holder, so it is taken out before the next pass.
        Black holder;
        holder.setSize (798, 360);
        holder.addAndMakeVisible (listener);
        KORVEL_EXPECT_SNAPSHOT (holder, "listener", theme, 1.0f);
        holder.removeChildComponent (&listener);
    }
}
} // namespace
