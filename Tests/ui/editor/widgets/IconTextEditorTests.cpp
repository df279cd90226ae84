/*
 * Drives IconTextEditor in three ways. Bare fields are checked for the geometry and placeholder
 * their setters produce; a form in a headless window is clicked, typed into and moved between two
 * focus targets to see when the clear button shows; and the same form is rendered to see which
 * colours the icon and button take. The window tests share a fixture that builds a new form for
 * every test. Text that is typed or set with notification needs a message pump before the clear
 * button is checked.
 */
#include "support/MessagePump.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/Snapshot.h"
#include "ui/editor/widgets/IconTextEditor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Korvel::IconTextEditor;
using Korvel::Testing::HeadlessWindow;
using Korvel::Testing::pumpPendingMessages;

// A black square, as the archive's icons are drawn.
std::unique_ptr<juce::Drawable> blackIcon()
{
    // A DrawablePath is a DrawableShape, which is what lets fillOf read its colour back later.
    auto path = std::make_unique<juce::DrawablePath>();
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    path->setPath (square);
    path->setFill (juce::Colours::black);
    return path;
}

// The reference cast throws std::bad_cast for a drawable that is not a single shape, so this works
// for blackIcon's square but not for a composite drawing.
juce::Colour fillOf (const juce::Drawable& d) { return dynamic_cast<const juce::DrawableShape&> (d).getFill().colour; }

// A search field beside another focusable field, in a window.
struct Form : juce::Component
{
    IconTextEditor field;
    // Gives the focus somewhere to go, so a test can take it away from the field.
    juce::TextEditor elsewhere;

    Form()
    {
        setSize (300, 60);
        addAndMakeVisible (field);
        addAndMakeVisible (elsewhere);
        field.setBounds (0, 0, 300, 30);
        elsewhere.setBounds (0, 30, 300, 30);
    }
};

TEST (IconTextEditorGeometry, IconClearButtonFontAndIndentsFollowTheShares)
{
    // Declared before any component, so it also outlives them.
    Korvel::Testing::HeadlessGui gui;
    const auto icon = blackIcon();
    struct Case
    {
        // The first five members are settings for the field and the rest are the expected results.
        // left and right are the indents without the extra ones, which only show up in the border.
        bool icon, clear;
        float iconShare, clearShare, fontShare;
        int extraLeft, extraRight;
        juce::Rectangle<float> iconArea;
        juce::Rectangle<int> clearBounds;
        int left, right;
    };
    // At height 30 a share of 0.8 gives an icon side of 24, centred at y = 3, with a quarter of
    // the height (7.5) on both sides: 7.5 + 24 + 7.5 = 39. A clear share of 0.65 gives 19.5, so x
    // = 300 - 7.5 - 19.5 = 273, and the integer bounds and indent drop the fractions: 19 wide, and
    // 34 from 34.5.
    const Case cases[] = {
        // The browsers' search field: icon area (7.5, 3, 24, 24), left indent 39.
        { true, true, 0.8f, 0.65f, 0.9f, 2, 0, { 7.5f, 3.0f, 24.0f, 24.0f }, { 273, 5, 19, 19 }, 39, 34 },
        { true, false, 0.5f, 0.5f, 0.5f, 0, 0, { 7.5f, 7.5f, 15.0f, 15.0f }, {}, 30, 0 },
        { false, true, 0.8f, 0.45f, 0.6f, 0, 3, {}, { 279, 8, 13, 13 }, 0, 28 },
        { false, false, 0.8f, 0.5f, 0.5f, 4, 4, {}, {}, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "icon " << c.icon << ", clear " << c.clear << ", shares " << c.iconShare
                                         << " " << c.clearShare);
        IconTextEditor field;
        field.setIcon (c.icon ? icon.get() : nullptr, juce::Colours::black);
        if (c.clear)
            field.setClearButton (icon.get(), juce::Colours::black);
        field.setIconProportion (c.iconShare);
        field.setClearButtonProportion (c.clearShare);
        field.setFontProportion (c.fontShare);
        field.setExtraIndents (c.extraLeft, c.extraRight);
        // The size comes last here, so the resize has to apply shares that were set while the
        // field was still empty in size.
        field.setSize (300, 30);
        const auto area = field.getIconArea();
        // The shares are floats, so products such as 30 * 0.8f are compared with a tolerance.
        for (const auto& [got, wanted] : { std::pair { area.getX(), c.iconArea.getX() },
                                           { area.getY(), c.iconArea.getY() },
                                           { area.getWidth(), c.iconArea.getWidth() },
                                           { area.getHeight(), c.iconArea.getHeight() } })
            EXPECT_NEAR (got, wanted, 1.0e-4f);
        EXPECT_EQ (field.getLeftIndent(), c.left);
        EXPECT_EQ (field.getRightIndent(), c.right);
        // In the first case the left border is 39 + 2 = 41. Without icon or button the indents are
        // 0 and the extra ones make up the whole border, 4 and 4.
        EXPECT_EQ (field.getBorder(), juce::BorderSize<int> (0, c.left + c.extraLeft, 0, c.right + c.extraRight));
        EXPECT_FLOAT_EQ (field.getFont().getHeight(), 30.0f * c.fontShare);
        // Asserted rather than expected, because the bounds check below dereferences the button.
        ASSERT_EQ (field.getClearButton() != nullptr, c.clear);
        if (c.clear)
        {
            EXPECT_EQ (field.getClearButton()->getBounds(), c.clearBounds);
        }
    }
}

TEST (IconTextEditorGeometry, ThePlaceholderStartsPastTheIcon)
{
    Korvel::Testing::HeadlessGui gui;
    const auto icon = blackIcon();
    for (const bool withIcon : { true, false })
    {
        IconTextEditor field;
        // Sized before the icon and shares are set, the reverse of the geometry test, so the
        // setters themselves must update the layout.
        field.setSize (300, 30);
        if (withIcon)
            field.setIcon (icon.get(), juce::Colours::black);
        field.setIconProportion (0.8f);
        field.setFontProportion (0.9f);
        field.setExtraIndents (2, 0);
        field.setTextToShowWhenEmpty ("Search...", juce::Colours::grey);
        // Rounded up to whole pixels, so the division below is an integer one that drops the
        // remainder.
        const auto space = (int)std::ceil (field.getFont().getStringWidthFloat (" "));
        // With the icon the left border is 39 + 2 = 41, without it just 2. If a space were 7
        // pixels wide, that would give 41 / 7 + 3 = 8 blanks with the icon and 0 without.
        const auto blanks = field.getBorder().getLeft() / space + (withIcon ? 3 : 0);
        EXPECT_EQ (field.getTextToShowWhenEmpty(), juce::String::repeatedString (" ", blanks) + "Search...");
    }
}

class IconTextEditorTest : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order: the window goes before the form it shows, and the
    // form before the icon and the GUI.
    Korvel::Testing::HeadlessGui gui;
    std::unique_ptr<juce::Drawable> icon = blackIcon();
    Form form;
    HeadlessWindow window { form };

    void SetUp() override
    {
        form.field.setIcon (icon.get(), juce::Colours::black);
        form.field.setClearButton (icon.get(), juce::Colours::black);
        form.field.setIconProportion (0.8f);
        form.field.setClearButtonProportion (0.65f);
    }
    bool clearShown() const { return form.field.getClearButton()->isVisible(); }
};

TEST_F (IconTextEditorTest, TheClearButtonEmptiesTheFieldAndKeepsTheFocus)
{
    EXPECT_FALSE (clearShown());
    window.click ({ 100, 15 });
    ASSERT_TRUE (form.field.hasKeyboardFocus (false));
    window.type ("a");
    pumpPendingMessages(); // text changes reach the listeners as messages
    EXPECT_EQ (form.field.getText(), "a");
    EXPECT_TRUE (clearShown());

    window.wait (1000);
    // The bounds are relative to the field, but the field sits at the form's origin, so they serve
    // as window coordinates unchanged.
    const auto button = form.field.getClearButton()->getBounds().getCentre().toFloat();
    EXPECT_EQ (window.componentAt (button), form.field.getClearButton());
    window.click (button);
    pumpPendingMessages();
    EXPECT_TRUE (form.field.isEmpty());
    EXPECT_FALSE (clearShown());
    EXPECT_TRUE (form.field.hasKeyboardFocus (false));
}

// Walks one field through focus, enablement, text and read-only changes. The steps build on each
// other, so the order matters: the text set first stays in place until it is cleared on purpose.
TEST_F (IconTextEditorTest, TheClearButtonShowsOnlyWhereTypingIsPossible)
{
    form.field.setText ("amp", true);
    pumpPendingMessages();
    EXPECT_TRUE (clearShown()); // shown without the focus by default

    form.field.setClearButtonShownWithoutFocus (false);
    EXPECT_FALSE (clearShown());
    form.field.grabKeyboardFocus();
    EXPECT_TRUE (clearShown());
    form.elsewhere.grabKeyboardFocus();
    EXPECT_FALSE (clearShown());

    form.field.setClearButtonShownWithoutFocus (true);
    // Disabling the parent is enough, since a JUCE component counts as disabled when any of its
    // parents is.
    form.setEnabled (false);
    EXPECT_FALSE (clearShown());
    form.setEnabled (true);
    EXPECT_TRUE (clearShown());
    form.field.setText ({}, false); // unnotified changes count too
    EXPECT_FALSE (clearShown());
    form.field.setText ("amp", false);
    EXPECT_TRUE (clearShown());
    form.field.setReadOnly (true);
    // The field holds text again, so only the read-only state can be keeping the button hidden.
    form.field.setText ("cab", true);
    pumpPendingMessages();
    EXPECT_FALSE (clearShown());
}

TEST_F (IconTextEditorTest, TheIconTakesTheFocusedColourOnlyWhileFocused)
{
    const auto accent = juce::Colours::orange;
    form.field.setColour (IconTextEditor::iconFocusedColourId, accent);
    // Renders the form and drops the image; colours are read only after a paint.
    auto paint = [this] { (void)Korvel::Testing::renderSnapshot (form, 1.0f); };

    paint();
    EXPECT_EQ (form.field.getIconTint(), juce::Colours::black);
    form.field.grabKeyboardFocus();
    paint();
    EXPECT_EQ (form.field.getIconTint(), accent);
    EXPECT_EQ (fillOf (*form.field.getIcon()), accent);
    form.elsewhere.grabKeyboardFocus();
    paint();
    EXPECT_EQ (form.field.getIconTint(), juce::Colours::black);

    // The focus is on the other editor at this point, so the plain icon colour applies and not the
    // accent set above.
    form.field.setColour (IconTextEditor::iconColourId, juce::Colours::white);
    form.field.setColour (IconTextEditor::clearButtonColourId, juce::Colours::red);
    paint();
    EXPECT_EQ (fillOf (*form.field.getIcon()), juce::Colours::white);
    EXPECT_EQ (fillOf (*form.field.getClearButton()->getNormalImage()), juce::Colours::red);
}

} // namespace
