// The manager page and the traces hint as pictures, on the window's background.

#include "ManagerTestSupport.h"
#include "PageBackdrop.h"
#include "support/ui/Snapshot.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/manager/TracesManagerComponent.h"

namespace ManagerTesting
{
namespace
{
using Korvel::KorvelLookAndFeel;

struct Shot
{
    const char* theme;
    float scale;
};
const Shot shots[] = { { "Dark", 1.0f }, { "Light", 1.0f }, { "Dark", 0.75f }, { "Dark", 1.25f } };
} // namespace

TEST_F (ManagerTest, ThePageShowsOpenCurrentModifiedAndFilteredItems)
{
    const int amps = addBank ("Amps", { "Clean", "Crunch", "Lead 1", "Lead 2", "Lead 10" });
    addBank ("Cleans", { "Glass" });
    addBank ("Bass", { "Fat" });
    banks.setCurrentBankIndex (amps);
    auto& bank = banks.getBank (amps);
    bank.setCurrentProgramIndex (bank.findProgramIndex ("Lead 2"));
    bank.getProgram (bank.findProgramIndex ("Lead 2")).setModified (true);
    const auto theme = KorvelLookAndFeel::getInstance().getTheme();
    for (const auto& shot : shots)
    {
        SCOPED_TRACE (juce::String (shot.theme) + " " + juce::String (shot.scale));
        KorvelLookAndFeel::getInstance().setTheme (shot.theme);
        TestManager manager (processor, banks, root);
        manager.treeView.setFilterText ("l"); // "Crunch" and "Bass" filtered out
        manager.rebuild (amps, bank.findProgramIndex ("Lead 1"));
        manager.onSlowTimerTick();
        Backdrop backdrop (manager);
        Korvel::Testing::pumpPendingMessages(); // the tree lays its rows out later
        EXPECT_TRUE (Korvel::Testing::matchesReference (
            backdrop, Korvel::Testing::SnapshotRequest { "manager-page", shot.theme, shot.scale }));
    }
    KorvelLookAndFeel::getInstance().setTheme (theme);
}

TEST_F (ManagerTest, TheTracesManagerHintsAtAnEmptyLibrary)
{
    const auto theme = KorvelLookAndFeel::getInstance().getTheme();
    processor.getNeuralTraceManager().traceBanks.removeAllProgramBanks();
    for (const char* name : { "Dark", "Light" })
    {
        KorvelLookAndFeel::getInstance().setTheme (name);
        Korvel::TracesManagerComponent traces (processor);
        ASSERT_TRUE (traces.isLibraryEmpty());
        Backdrop backdrop (traces);
        EXPECT_TRUE (Korvel::Testing::matchesReference (
            backdrop, Korvel::Testing::SnapshotRequest { "traces-hint", name, 1.0f }));
    }
    KorvelLookAndFeel::getInstance().setTheme (theme);
}

} // namespace ManagerTesting
