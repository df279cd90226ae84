/*
 * Draws the combo boxes, their menus and the search field of the sharing page. A box chooses its
 * glyph through a component property: drawComboBox asks glyphOf which one applies, gets two open
 * paths from glyphPaths and strokes them in the arrow colour. Box measures derive from the box
 * height, so one shared look serves every page scale. Colours set in the constructors are
 * defaults, which findColour returns unless a component sets its own.
 */
#include "ui/pages/sharing/SwapnelLooks.h"

#include "ui/look/EmbeddedFonts.h"

namespace Korvel
{

namespace
{
juce::Font interRegular (float height) { return juce::Font (EmbeddedFonts::getInterRegular()).withHeight (height); }

// Compared as JUCE compares values: a boolean true and the text "true" both match.
bool propertyIsTrue (const juce::Component& c, const char* name)
{
    // A property that was never set reads as a void value, which does not equal the text, so a
    // plain box gives false.
    return c.getProperties()[name] == juce::var ("true");
}
} // namespace

SwapnelSortLookAndFeel::SwapnelSortLookAndFeel()
{
    // The first byte is alpha: 0x00000000 is fully transparent and lets the page background show
    // through the box.
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffffffff));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff4c4c4c));
    setColour (juce::ComboBox::buttonColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::focusedOutlineColourId, juce::Colour (0xff4c4c4c));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1a1a1a));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff373737));
}

void SwapnelSortLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                bool isActive, bool isHighlighted, bool, bool hasSubMenu,
                                                const juce::String& text, const juce::String& shortcutKeyText,
                                                const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The current choice carries no tick.
    LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, false, hasSubMenu, text,
                                       shortcutKeyText, icon, textColour);
}

// Menu text has a fixed height, the one getComboBoxFont gives for a box 36 high; it does not grow
// with the page.
juce::Font SwapnelSortLookAndFeel::getPopupMenuFont() { return interRegular (13.504f); }

// The choice property is tested first, so it wins on a box that carries both.
SwapnelSortLookAndFeel::Glyph SwapnelSortLookAndFeel::glyphOf (const juce::Component& box)
{
    if (propertyIsTrue (box, "DrawChoiceArrows"))
        return Glyph::choice;
    if (propertyIsTrue (box, "DrawSortArrows"))
        return Glyph::sort;
    return Glyph::none;
}

std::pair<juce::Path, juce::Path> SwapnelSortLookAndFeel::glyphPaths (Glyph glyph, float w, float h)
{
    // Glyphs are laid out as if the box were 65 units high, and u is the size of one unit: about
    // 0.55 in a box 36 high.
    const float u = h / 65.0f, mid = h / 2.0f;
    juce::Path first, second;
    if (glyph == Glyph::choice)
    {
        // In a box of 145 by 36 the chevrons start near x = 126.7 and are about 6.6 wide. The
        // lower limit of 0 keeps x0 inside a box too narrow for the glyph.
        const float x0 = juce::jmax (w - 33.0f * u, 0.0f);
        first.startNewSubPath (x0, mid - 3.5f * u);
        first.lineTo (x0 + 6.0f * u, mid - 9.5f * u);
        first.lineTo (x0 + 12.0f * u, mid - 3.5f * u);
        second.startNewSubPath (x0, mid + 3.5f * u);
        second.lineTo (x0 + 6.0f * u, mid + 9.5f * u);
        second.lineTo (x0 + 12.0f * u, mid + 3.5f * u);
    }
    else if (glyph == Glyph::sort)
    {
        const float x0 = juce::jmax (w - 40.0f * u, 0.0f), xa = x0 + 5.5f * u, xb = x0 + 17.5f * u;
        // Y grows downwards, so the first arrow points up. Its shaft runs into one barb, and a
        // second subpath starts again at the tip for the other barb. The second arrow mirrors this
        // and points down.
        first.startNewSubPath (xa, mid + 6.5f * u);
        first.lineTo (xa, mid - 9.5f * u);
        first.lineTo (xa + 5.5f * u, mid - 3.5f * u);
        first.startNewSubPath (xa, mid - 9.5f * u);
        first.lineTo (xa - 5.5f * u, mid - 3.5f * u);
        second.startNewSubPath (xb, mid - 6.5f * u);
        second.lineTo (xb, mid + 9.5f * u);
        second.lineTo (xb + 5.5f * u, mid + 3.5f * u);
        second.startNewSubPath (xb, mid + 9.5f * u);
        second.lineTo (xb - 5.5f * u, mid + 3.5f * u);
    }
    // For Glyph::none both paths come back empty.
    return { first, second };
}

void SwapnelSortLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                           juce::ComboBox& box)
{
    const float w = (float)width, h = (float)height, corner = 0.45f * h;
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // The half pixel inset keeps the one pixel line wholly inside the box, where it is not
    // clipped. The limits of 0 stop a tiny box from giving a negative size.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), corner, 1.0f);

    const Glyph glyph = glyphOf (box);
    if (glyph == Glyph::none)
        return;
    const juce::Colour arrow = box.findColour (juce::ComboBox::arrowColourId);
    const float factor = box.isEnabled() ? 1.0f : 0.5f; // isEnabled looks at the parents too
    // A disabled box halves the arrow's own alpha, so 255 becomes 128 and an already faint arrow
    // gets fainter still.
    const int alpha = juce::jmin (255, juce::roundToInt ((float)arrow.getAlpha() * factor));
    g.setColour (arrow.withAlpha ((juce::uint8)alpha));
    const auto [first, second] = glyphPaths (glyph, w, h);
    const juce::PathStrokeType stroke (2.0f * h / 65.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.strokePath (first, stroke);
    g.strokePath (second, stroke);
}

juce::Font SwapnelSortLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return interRegular ((float)box.getHeight() * 13.504f / 36.0f);
}

void SwapnelSortLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setJustificationType (juce::Justification::centred);
    // The label spans the full width, the glyph's part included, so the text centres on the box
    // and not on the room left of the glyph.
    label.setBounds (1, 1, box.getWidth(), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

SwapnelTextEditorLookAndFeel::SwapnelTextEditorLookAndFeel()
{
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xff141414));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff3c3c3c));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::shadowColourId, juce::Colour (0x00000000));
}

void SwapnelTextEditorLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                             juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // The same corner share of the height as the combo boxes, so the field and the boxes look
    // alike at any scale.
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, 0.45f * (float)height);
}

} // namespace Korvel
