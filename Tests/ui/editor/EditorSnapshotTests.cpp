// The whole window with its stand-in pages: background, logo, resize button and every area
// outlined, in both themes at 1.0 and in the dark one at 0.75 and 1.25.

#include "EditorTestSupport.h"
#include "support/ui/Snapshot.h"
#include "support/TestMarks.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace
{
using namespace EditorTesting;
using Tavrin::Variant;

KORVEL_ONE_THREAD ("EditorTest.WholeWindowSnapshots");
TEST_F (EditorTest, WholeWindowSnapshots)
{
    const std::pair<const char*, float> cases[] = {
        { "Dark", 1.0f }, { "Light", 1.0f }, { "Dark", 0.75f }, { "Dark", 1.25f }
    };
    for (const auto& [theme, scale] : cases)
    {
        ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant (theme)).wasOk());
        setScale (Variant ((double)scale));
        auto editor = open();
        // The section page and a browser, so that every area is drawn.
        editor->showSection (Korvel::ampSection);
        editor->showPresetBrowser (true);
        KORVEL_EXPECT_SNAPSHOT (*editor, "editor", theme, scale);
        close (editor);
    }
    ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant ("Dark")).wasOk());
}

// The window as a host first opens it, at the processor's defaults: the reference the
// Standalone check compares its window with.
KORVEL_ONE_THREAD ("EditorTest.OpeningWindowSnapshot");
TEST_F (EditorTest, OpeningWindowSnapshot)
{
    auto editor = open();
    ASSERT_EQ (editor->getWidth(), 1116);
    KORVEL_EXPECT_SNAPSHOT (*editor, "editor-opening", "Dark", 1.0f);
    close (editor);
}
} // namespace
