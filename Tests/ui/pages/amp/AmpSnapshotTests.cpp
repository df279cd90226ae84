// The amp page with the modelled amp in both themes and three widths, the page of a trace
// with its cabinet, and the two cabinets of a trace without one on their own.

#include "AmpTestSupport.h"

#include "support/ui/Snapshot.h"
#include "support/TestMarks.h"

namespace
{
using namespace AmpTesting;
using Korvel::Testing::matchesReference;
using Korvel::Testing::renderSnapshot;
using Korvel::Testing::SnapshotRequest;

class AmpSnapshots : public AmpTest
{
protected:
    juce::Image shoot (juce::Component& component, AmplifierComponent& page, float scale)
    {
        page.setSize (juce::roundToInt (980 * scale), juce::roundToInt (637 * scale));
        page.tick();
        return renderSnapshot (component, 1.0f);
    }
};

KORVEL_ONE_THREAD ("AmpSnapshots.ModelledAmpPage");
TEST_F (AmpSnapshots, ModelledAmpPage)
{
    struct Case
    {
        const char* theme;
        float scale;
    };
    for (const auto& c :
         { Case { "Dark", 1.0f }, Case { "Light", 1.0f }, Case { "Dark", 0.75f }, Case { "Dark", 1.25f } })
    {
        KorvelLookAndFeel::getInstance().setTheme (c.theme);
        AmplifierComponent page (processor);
        EXPECT_TRUE (matchesReference (shoot (page, page, c.scale), SnapshotRequest { "amp-page", c.theme, c.scale }));
    }
}

// A trace with its cabinet: the whole page, its eight knobs named and the cabinet's art with no
// cabinet control over it. Without, the two cabinets, here one internal and one external (no
// file chosen yet).
KORVEL_ONE_THREAD ("AmpSnapshots.TracedCabinetViews");
TEST_F (AmpSnapshots, TracedCabinetViews)
{
    for (const char* theme : { "Dark", "Light" })
    {
        KorvelLookAndFeel::getInstance().setTheme (theme);
        {
            loadAmpTrace ("Amp + Cab");
            AmplifierComponent page (processor);
            page.updateTheme();
            auto image = shoot (page, page, 1.0f);
            EXPECT_FALSE (page.getModelledCabinet().isVisible());
            EXPECT_FALSE (page.getTracedCabinets().isVisible());
            EXPECT_TRUE (matchesReference (image, SnapshotRequest { "amp-page-traced-with-cabinet", theme, 1.0f }));
        }
        {
            loadAmpTrace ("Amp");
            automate (50, 1.0f);
            automate (60, 1.0f);
            setText ("TracerAmpCabIRMode1", "TracerAmpCabIRModeInternal");
            setText ("TracerAmpCabIRMode2", "TracerAmpCabIRModeExternal");
            setText ("TracerAmpExternalCabIR2", "");
            AmplifierComponent page (processor);
            page.updateTheme();
            auto image = shoot (page.getTracedCabinets(), page, 1.0f);
            EXPECT_TRUE (page.getTracedCabinets().isVisible());
            EXPECT_TRUE (matchesReference (image, SnapshotRequest { "amp-cabinets-two", theme, 1.0f }));
        }
    }
}

} // namespace
