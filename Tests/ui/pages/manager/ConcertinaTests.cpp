// The collapsible panels: how the sizes fit the column, what a header click does, and the
// sections that act instead of opening.

#include <climits>

#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "ui/look/DesktopSeams.h"
#include "ui/pages/manager/CustomConcertinaPanel.h"

namespace
{
using Korvel::CustomConcertinaPanel;
using Sizes = CustomConcertinaPanel::PanelSizes;

// Builds sizes from pairs of size and minimum. The maximum is out of reach, so growth is bounded
// by the total alone.
Sizes sizesOf (std::initializer_list<std::pair<int, int>> sizeAndMin)
{
    Sizes sizes;
    for (auto [size, min] : sizeAndMin)
        sizes.entries.push_back ({ size, min, INT_MAX });
    return sizes;
}

std::vector<int> sizeList (const Sizes& sizes)
{
    std::vector<int> out;
    for (const auto& e : sizes.entries)
        out.push_back (e.size);
    return out;
}

TEST (ConcertinaSizes, FitGrowsOpenSectionsFirstThenTheLastAndShrinksFromTheBottom)
{
    struct Case
    {
        const char* what;
        Sizes sizes;
        int total;
        std::vector<int> expected;
    };
    // A section above its minimum counts as open. In the fourth case 61 must grow to 102: the 41
    // to spare split into 20 for the lower open section and 21 for the upper, while the last stays
    // at 1. In the fifth, 120 must shrink to 60: the last gives 29 down to its minimum, and the
    // middle one the other 31, from 70 to 39. Where the minimums add up to more than the total, as
    // 41 against 10, they win.
    const Case cases[] = {
        { "all closed: the last takes the room", sizesOf ({ { 20, 20 }, { 20, 20 }, { 1, 1 } }), 100, { 20, 20, 60 } },
        { "one open takes the room", sizesOf ({ { 20, 20 }, { 30, 20 }, { 1, 1 } }), 100, { 20, 79, 1 } },
        { "two open share it from the bottom", sizesOf ({ { 30, 20 }, { 30, 20 }, { 1, 1 } }), 101, { 50, 50, 1 } },
        { "an odd share goes to the upper one", sizesOf ({ { 30, 20 }, { 30, 20 }, { 1, 1 } }), 102, { 51, 50, 1 } },
        { "shrinking takes from the last first", sizesOf ({ { 20, 20 }, { 70, 20 }, { 30, 1 } }), 60, { 20, 39, 1 } },
        { "never below the headers", sizesOf ({ { 20, 20 }, { 70, 20 }, { 1, 1 } }), 10, { 20, 20, 1 } },
        { "nothing to do", sizesOf ({ { 20, 20 }, { 30, 20 } }), 50, { 20, 30 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sizeList (c.sizes.fittedInto (c.total)), c.expected) << c.what;
}

// Four sections in a panel 200 high: two that open, one that runs an action, and a spacer that
// takes the room left over. The gui member stands first, so it is set up before the components and
// goes after them.
class ConcertinaTest : public ::testing::Test
{
protected:
    Korvel::Testing::HeadlessGui gui;
    CustomConcertinaPanel panel;
    juce::Component a, b, spacer;
    int actions = 0;

    ConcertinaTest()
    {
        // Frozen before any section is added, so sizes land at once and can be read right after a
        // click. The setting is global, hence the reset in the destructor.
        Korvel::setAnimationsFrozen (true);
        panel.setSize (100, 200);
        // The panel does not own the sections; they are members here and would otherwise be
        // deleted twice.
        panel.addPanel (-1, &a, false);
        panel.addPanel (-1, &b, false);
        panel.addActionPanel (-1, [this] { ++actions; });
        // An index past the end appends, so the spacer is the last section and the one the fit
        // falls back on.
        panel.addPanel (99, &spacer, false);
        panel.setPanelHeaderSize (&spacer, 1);
    }
    ~ConcertinaTest() override { Korvel::setAnimationsFrozen (false); }

    // Heights of the holders, header included; the content of an open section is lower by its
    // header, as 139 against 159.
    std::vector<int> heights() const
    {
        std::vector<int> out;
        for (int i = 0; i < panel.getNumPanels(); ++i)
            out.push_back (panel.getHolder (i)->getHeight());
        return out;
    }
};

TEST_F (ConcertinaTest, OneSectionOpensAtATimeAndClosingGivesTheRoomBackToTheLast)
{
    // Three closed headers of 20 leave 140 of the 200 for the spacer, whose own header takes 1 of
    // that.
    EXPECT_EQ (heights(), (std::vector<int> { 20, 20, 20, 140 }));
    EXPECT_EQ (spacer.getHeight(), 139);
    EXPECT_EQ (panel.getPanel (4), nullptr);
    EXPECT_EQ (panel.getPanel (-1), nullptr);

    panel.panelHeaderClicked (&a, false);
    // The open section gets what the closed ones leave: 200 - 20 - 20 - 1 is 159.
    EXPECT_EQ (heights(), (std::vector<int> { 159, 20, 20, 1 }));
    EXPECT_EQ (a.getHeight(), 139);

    panel.panelHeaderClicked (&b, false);
    EXPECT_EQ (heights(), (std::vector<int> { 20, 159, 20, 1 }));
    EXPECT_EQ (a.getHeight(), 0);

    panel.panelHeaderClicked (&b, false);
    EXPECT_EQ (heights(), (std::vector<int> { 20, 20, 20, 140 }));

    // The spacer "closes" only for the fit to give it the room again.
    panel.panelHeaderClicked (&spacer, false);
    panel.panelHeaderClicked (&spacer, false);
    EXPECT_EQ (heights(), (std::vector<int> { 20, 20, 20, 140 }));
}

TEST_F (ConcertinaTest, ClicksOnHeadersToggleActionsRunAndAResizeKeepsTheOpenSection)
{
    Korvel::Testing::HeadlessWindow window (panel);
    bool told = false;
    panel.onPanelHeaderClicked = [&] (juce::Component* c) { told = c == &b; };

    // Pressed on b's header, released elsewhere: still a click.
    window.down ({ 50, 30 });
    // While all was closed, y 30 lay on b's header, which spans 20 to 39, and y 190 lies far down
    // in the spacer.
    window.up ({ 50, 190 });
    EXPECT_TRUE (told);
    EXPECT_EQ (heights(), (std::vector<int> { 20, 159, 20, 1 }));

    // The action section runs and leaves the sizes alone.
    window.click ({ 50, 190 });
    // With b open the action section spans 179 to 198, so y 190 now hits its header.
    EXPECT_EQ (actions, 1);
    EXPECT_EQ (heights(), (std::vector<int> { 20, 159, 20, 1 }));

    // A double click toggles twice.
    window.doubleClick ({ 50, 30 });
    // b's header stays at 20 to 39 whether b is open or closed, so both clicks land on it: the
    // first closes b, the second opens it again.
    EXPECT_EQ (heights(), (std::vector<int> { 20, 159, 20, 1 }));

    panel.setSize (100, 300);
    EXPECT_EQ (heights(), (std::vector<int> { 20, 259, 20, 1 }));

    // Taller headers: the open section gives way.
    for (auto* c : { &a, &b })
        panel.setPanelHeaderSize (c, 40);
    // The closed section grows with its header to 40, and b, its own header included, keeps 300 -
    // 40 - 20 - 1, which is 239.
    EXPECT_EQ (heights(), (std::vector<int> { 40, 239, 20, 1 }));
    EXPECT_EQ (b.getY(), 40);
}

TEST_F (ConcertinaTest, AHeaderTallerThanItsSectionShowsOnlyTheHeaderCut)
{
    juce::Component header;
    panel.setCustomPanelHeader (&a, &header, false);
    // Sizes set while the panel has no height are taken as they come.
    panel.setSize (100, 0);
    panel.setPanelSize (&a, -15, false);
    // The size set is that of the content, to which the header adds its 20: -15 + 20 leaves 5. The
    // header is cut to those 5 and the content gets nothing.
    EXPECT_EQ (panel.getHolder (0)->getHeight(), 5);
    EXPECT_EQ (header.getHeight(), 5);
    EXPECT_EQ (a.getHeight(), 0);

    // A header for a component that is no section is deleted when owned.
    juce::Component stranger;
    auto* orphan = new juce::Component();
    // A safe pointer turns null when its component is deleted, so the deletion can be checked
    // without touching the freed component.
    juce::Component::SafePointer<juce::Component> watch (orphan);
    panel.setCustomPanelHeader (&stranger, orphan, true);
    EXPECT_EQ (watch.getComponent(), nullptr);
}

TEST_F (ConcertinaTest, AnimatedOpeningsEndAtTheFittedSizes)
{
    // Undoes the fixture's freeze, so the sizes change over time and the messages must be pumped
    // until they arrive or the wait runs out.
    Korvel::setAnimationsFrozen (false);
    panel.panelHeaderClicked (&a, true);
    EXPECT_TRUE (Korvel::Testing::pumpMessagesUntil (
        [&] {
            return heights() == std::vector<int> { 159, 20, 20, 1 };
        },
        2000));
}

} // namespace
