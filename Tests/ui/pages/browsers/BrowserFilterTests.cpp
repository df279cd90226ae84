// The filter lists and the filter panel: values, type-ahead, the value update, layouts, the
// menu and the mouse.

#include "BrowsersTestSupport.h"

#include "support/ui/Snapshot.h"

namespace
{
using namespace BrowsersTesting;

struct EditCounter final : BrowserFilterListComponent::Listener
{
    void filterSelectionChanged (int, juce::StringArray values) override
    {
        ++selectionChanges;
        last = values;
    }
    void filterListEdited (int id) override
    {
        ++edits;
        lastEdited = id;
    }
    int selectionChanges = 0, edits = 0, lastEdited = 0;
    juce::StringArray last;
};

juce::StringArray valuesOf (const BrowserFilterListComponent& list)
{
    juce::StringArray values;
    for (const auto& v : list.values)
        values.add (v);
    return values;
}

const BrowserFilterComponent::Columns columns { { 2, "Pack" }, { 3, "Artist" }, { 4, "Amplifier" } };

class FilterPanelTest : public BrowsersTest
{
protected:
    EditCounter listener;
    BrowserFilterComponent::Layout instance;
    BrowserFilterComponentSettings& defaults = *dynamic_cast<BrowserFilterComponentSettings*> (
        PluginGlobalSettings::getInstance().getSubSettings (PluginGlobalSettings::traceFilterSettings));

    FilterPanelTest() { defaults.lists.clear(); }
    ~FilterPanelTest() override { defaults.lists.clear(); }

    void fill (BrowserFilterComponent& panel, int flags, std::initializer_list<std::pair<int, const char*>> values)
    {
        panel.beginValueUpdate (flags);
        for (const auto& v : values)
            panel.addValue (v.first, v.second, flags);
        panel.endValueUpdate (flags);
    }
    juce::Array<int> order (const BrowserFilterComponent& panel)
    {
        juce::Array<int> ids;
        for (auto* list : panel.lists)
            ids.add (list->listId);
        return ids;
    }
};

TEST_F (FilterPanelTest, ValuesAreSplitTrimmedExcludedAndInNaturalCaseSensitiveOrder)
{
    BrowserFilterComponent panel (columns, &listener, nullptr, nullptr);
    fill (panel, 0,
          { { 4, "Crunch, Lead" },
            { 4, " , N/A,  " },
            { 4, "unknown" },
            { 4, "Amp 10" },
            { 4, "Amp 9" },
            { 4, "amp" },
            { 4, "Amp" },
            { 4, "na" },
            { 4, "-" },
            { 9, "nowhere" } });
    EXPECT_EQ (valuesOf (*panel.findList (4)),
               juce::StringArray ({ "Amp", "Amp 9", "Amp 10", "Crunch", "Lead", "amp" }));
    EXPECT_TRUE (valuesOf (*panel.findList (2)).isEmpty());
}

TEST_F (FilterPanelTest, TypeAheadWalksUpFromTheTypedCapital)
{
    BrowserFilterComponent panel (columns, &listener, nullptr, nullptr);
    fill (panel, 0, { { 2, "bass" }, { 2, "Clean" } });
    auto& list = *panel.findList (2);
    const struct
    {
        char typed;
        int row;                                                                 // -1: nothing selected
    } cases[] = { { 'c', 0 }, { 'a', 0 }, { 'b', 0 }, { 'd', 1 }, { '~', -1 } }; // "Clean", "bass"
    for (const auto& c : cases)
    {
        list.listBox.deselectAllRows();
        const int edits = listener.edits;
        EXPECT_TRUE (list.keyPressed (juce::KeyPress (c.typed, {}, c.typed), &list.listBox)) << c.typed;
        EXPECT_EQ (list.listBox.getSelectedRow(), c.row) << c.typed;
        EXPECT_EQ (listener.edits, edits + (c.row >= 0 ? 1 : 0)) << c.typed;
    }
    // An empty list swallows the key; keys from elsewhere are not its own.
    auto& empty = *panel.findList (3);
    EXPECT_TRUE (empty.keyPressed (juce::KeyPress ('x', {}, 'x'), &empty.listBox));
    EXPECT_FALSE (list.keyPressed (juce::KeyPress ('x', {}, 'x'), &panel));
}

TEST_F (FilterPanelTest, ResetAndSelectionBroadcastsAndTheResetButton)
{
    BrowserFilterComponent panel (columns, &listener, nullptr, nullptr);
    fill (panel, 0, { { 2, "A" }, { 2, "B" } });
    auto& list = *panel.findList (2);
    list.onResetClicked();
    EXPECT_EQ (listener.edits, 1);
    EXPECT_EQ (listener.selectionChanges, 0);
    list.listBox.selectRow (1);
    EXPECT_EQ (list.selectedValues, juce::StringArray ({ "B" }));
    EXPECT_TRUE (list.getHeader().resetButton.isVisible());
    list.onResetClicked();
    EXPECT_TRUE (listener.last.isEmpty());
    EXPECT_FALSE (list.getHeader().resetButton.isVisible());
}

TEST_F (FilterPanelTest, TheValueUpdateKeepsTheLastEditedListAndRestoresSelectionsByExactValue)
{
    BrowserFilterComponent panel (columns, &listener, nullptr, nullptr);
    fill (panel, 0, { { 2, "One" }, { 2, "Two" }, { 4, "amp" }, { 4, "Amp" } });
    auto& packs = *panel.findList (2);
    auto& amps = *panel.findList (4);
    packs.listBox.selectRow (1);
    amps.listBox.selectRow (1); // "amp" (capitals first)
    packs.lastEdited = true;

    // Without flag 1 the last edited list keeps its values; the others keep their selected
    // values listed and selected, with the same case rule the values use.
    fill (panel, 0, { { 2, "Three" }, { 4, "Amp" } });
    EXPECT_EQ (valuesOf (packs), juce::StringArray ({ "One", "Two" }));
    EXPECT_EQ (valuesOf (amps), juce::StringArray ({ "Amp", "amp" }));
    EXPECT_EQ (amps.selectedValues, juce::StringArray ({ "amp" }));

    // Flag 1 refills it too; flag 256 forgets the selections.
    fill (panel, BrowserFilterComponent::includeLastEditedList, { { 2, "Three" } });
    EXPECT_EQ (valuesOf (packs), juce::StringArray ({ "Three", "Two" }));
    EXPECT_EQ (packs.selectedValues, juce::StringArray ({ "Two" }));
    fill (panel, BrowserFilterComponent::includeLastEditedList | BrowserFilterComponent::discardSelections,
          { { 2, "Three" } });
    EXPECT_EQ (valuesOf (packs), juce::StringArray ({ "Three" }));
    EXPECT_TRUE (packs.selectedValues.isEmpty());
    EXPECT_FALSE (panel.hasSelection());
}

TEST_F (FilterPanelTest, LayoutsComeFromTheInstanceTheDefaultsOrTheFactory)
{
    {
        BrowserFilterComponent factory (columns, &listener, &defaults, &instance);
        EXPECT_EQ (order (factory), juce::Array<int> ({ 2, 3, 4 }));
        EXPECT_EQ (factory.getWidth(), 450);
    }
    // The saved defaults, a column they lack after the rest; widths kept within 50 to 1000.
    instance.clear();
    defaults.lists.set (4, { 4, 0, 5000, true });
    defaults.lists.set (2, { 2, 1, 10, false });
    {
        BrowserFilterComponent fromDefaults (columns, &listener, &defaults, &instance);
        EXPECT_EQ (order (fromDefaults), juce::Array<int> ({ 4, 2, 3 }));
        EXPECT_EQ (fromDefaults.findList (4)->width, 1000);
        EXPECT_EQ (fromDefaults.findList (2)->width, 50);
        EXPECT_FALSE (fromDefaults.findList (2)->shown);
        EXPECT_EQ (fromDefaults.getWidth(), 1150);
        fromDefaults.findList (3)->width = 77;
    }
    // The panel writes its layout back on destruction; the next one takes it.
    BrowserFilterComponent again (columns, &listener, &defaults, &instance);
    EXPECT_EQ (order (again), juce::Array<int> ({ 4, 2, 3 }));
    EXPECT_EQ (again.findList (3)->width, 77);
}

TEST_F (FilterPanelTest, MenuTogglesRestoresTheFactoryAndSavesTheDefaults)
{
    BrowserFilterComponent panel (columns, &listener, &defaults, &instance);
    HeadlessWindow window (panel);
    const auto header = [&] (int id)
    { return panel.findList (id)->getBounds().getPosition().toFloat() + juce::Point<float> (30.0f, 10.0f); };

    // Hide "Artist"; with one list left its item cannot be unticked.
    seams.answerMenuWith (3);
    window.click (header (2), juce::ModifierKeys::rightButtonModifier);
    Korvel::Testing::pumpPendingMessages();
    EXPECT_FALSE (panel.findList (3)->shown);
    EXPECT_EQ (panel.getWidth(), 300);
    seams.answerMenuWith (4);
    window.click (header (2), juce::ModifierKeys::rightButtonModifier);
    Korvel::Testing::pumpPendingMessages();
    seams.answerMenuWith (0);
    window.click (header (2), juce::ModifierKeys::rightButtonModifier);
    Korvel::Testing::pumpPendingMessages();
    const auto items = seams.menus().back().items();
    ASSERT_GE (items.size(), 5u);
    EXPECT_FALSE (items[0].enabled);
    EXPECT_TRUE (items[1].enabled);
    EXPECT_EQ (
        seams.menus().back().itemTexts(),
        juce::StringArray ({ "Pack", "Artist", "Amplifier", "Restore factory settings", "Save as default settings" }));

    // 1002 restores every list at 150 in factory order, and writes no defaults.
    panel.findList (2)->width = 300;
    panel.lists.move (0, 2);
    panel.resized();
    seams.answerMenuWith (BrowserFilterComponent::restoreFactoryItem);
    window.click (header (3), juce::ModifierKeys::rightButtonModifier);
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (order (panel), juce::Array<int> ({ 2, 3, 4 }));
    EXPECT_EQ (panel.getWidth(), 450);
    EXPECT_EQ (defaults.lists.size(), 0);

    // 1001 writes the defaults.
    panel.findList (4)->width = 200;
    seams.answerMenuWith (BrowserFilterComponent::saveAsDefaultItem);
    window.click (header (2), juce::ModifierKeys::rightButtonModifier);
    Korvel::Testing::pumpPendingMessages();
    ASSERT_EQ (defaults.lists.size(), 3);
    EXPECT_EQ (defaults.lists.get (4).width, 200);
    EXPECT_EQ (defaults.lists.get (4).index, 2);
}

TEST_F (FilterPanelTest, AFailedSaveOfTheDefaultsIsReported)
{
    BrowserFilterComponent panel (columns, &listener, &defaults, &instance);
    juce::String reported;
    panel.onSaveFailed = [&] (const Tavrin::Result& r) { reported = r.getMessage().toStdString(); };
    const auto file = Tavrin::juce_ext::toJuce (PluginGlobalSettings::getInstance().getFile());
    ASSERT_TRUE (file.replaceWithText ("{ not json"));
    BrowserFilterComponent::optionsMenuResult (BrowserFilterComponent::saveAsDefaultItem, &panel);
    EXPECT_TRUE (reported.isNotEmpty());
    EXPECT_EQ (file.loadFileAsString(), "{ not json");
    file.deleteFile();
}

TEST_F (FilterPanelTest, DraggingAHeaderReordersAndItsEdgeResizes)
{
    BrowserFilterComponent panel (columns, &listener, nullptr, nullptr);
    HeadlessWindow window (panel);

    // The first list dragged past the second lands after it.
    window.down ({ 40.0f, 10.0f });
    for (float x = 60.0f; x <= 220.0f; x += 20.0f)
        window.drag ({ x, 10.0f });
    window.up ({ 220.0f, 10.0f });
    EXPECT_EQ (order (panel), juce::Array<int> ({ 3, 2, 4 }));

    // Released 60 pixels below the panel it goes back where it was.
    window.down ({ 40.0f, 10.0f });
    window.drag ({ 120.0f, 10.0f });
    window.drag ({ 200.0f, 10.0f });
    window.drag ({ 200.0f, 146.0f + 60.0f });
    window.up ({ 200.0f, 146.0f + 60.0f });
    EXPECT_EQ (order (panel), juce::Array<int> ({ 3, 2, 4 }));

    // The right edge of a header resizes, within 50 to 1000.
    window.down ({ 147.0f, 10.0f });
    window.drag ({ 187.0f, 10.0f });
    window.up ({ 187.0f, 10.0f });
    EXPECT_EQ (panel.findList (3)->width, 190);
    window.down ({ 188.0f, 10.0f });
    window.drag ({ 0.0f, 10.0f });
    window.up ({ 0.0f, 10.0f });
    EXPECT_EQ (panel.findList (3)->width, 50);
}

// While a list is dragged it is hidden, and a picture of it, taken at twice its size when the
// drag began and a little transparent, follows the pointer at the grab offset.
TEST_F (FilterPanelTest, TheDraggedListIsItsOwnPictureFollowingThePointer)
{
    BrowserFilterComponent panel (columns, &listener, nullptr, nullptr);
    fill (panel, 0, { { 2, "Pack A" }, { 2, "Pack B" }, { 3, "Someone" } });
    HeadlessWindow window (panel);
    auto& list = *panel.findList (3);
    auto expected = Korvel::Testing::renderSnapshot (list, 2.0f);
    expected.multiplyAllAlphas (0.8f);

    window.down ({ 190.0f, 10.0f });
    window.drag ({ 215.0f, 10.0f });
    window.drag ({ 245.0f, 10.0f });
    ASSERT_NE (panel.dragOverlay, nullptr);
    EXPECT_FALSE (list.isVisible());
    EXPECT_EQ (panel.dragOverlay->getBounds(), juce::Rectangle<int> (205, 0, list.getWidth(), panel.getHeight()));
    EXPECT_TRUE (Korvel::Testing::compareImages (panel.dragOverlay->image, expected).matches());
    const auto shown = Korvel::Testing::renderSnapshot (*panel.dragOverlay, 1.0f);
    EXPECT_EQ (shown.getPixelAt (75, 60).getAlpha(), expected.getPixelAt (150, 112).getAlpha());

    window.up ({ 245.0f, 10.0f });
    EXPECT_EQ (panel.dragOverlay, nullptr);
    EXPECT_TRUE (list.isVisible());
}

TEST_F (FilterPanelTest, TheViewportScrollsSidewaysOnlyForAHorizontalWheel)
{
    BrowserFilterComponent panel (columns, &listener, nullptr, nullptr);
    BrowserFilterViewport viewport;
    viewport.setBounds (0, 0, 200, 160);
    viewport.setViewedComponent (&panel, false);
    viewport.setViewPosition (100, 0);
    ASSERT_EQ (viewport.getViewPositionX(), 100);
    const auto wheel = [&] (juce::Component& target, float deltaX, float deltaY, juce::ModifierKeys mods)
    {
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, mods,
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target,
                                  juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 1,
                                  false);
        juce::MouseWheelDetails details { deltaX, deltaY, false, false, false };
        viewport.mouseWheelMove (e, details);
    };
    wheel (viewport, 0.0f, 0.5f, {});
    EXPECT_EQ (viewport.getViewPositionX(), 100);
    wheel (viewport, 0.25f, 0.0f, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (viewport.getViewPositionX(), 100);
    wheel (panel, 0.25f, 0.0f, {});
    EXPECT_EQ (viewport.getViewPositionX(), 100);
    wheel (viewport, 0.25f, 0.0f, {});
    EXPECT_EQ (viewport.getViewPositionX(), 100 - 56);
    wheel (viewport, 0.001f, 0.0f, {});
    EXPECT_EQ (viewport.getViewPositionX(), 100 - 57);
}

} // namespace
