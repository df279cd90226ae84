#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/Singleton.h"

namespace Korvel
{

// The sharing page's Sort and Filter boxes and their menus: a rounded outline on a transparent
// box, centred text, and at the right end the glyph the box asks for with its property
// "DrawChoiceArrows" (two chevrons) or "DrawSortArrows" (an up and a down arrow).
class SwapnelSortLookAndFeel : public juce::LookAndFeel_V4, public Tavrin::Singleton<SwapnelSortLookAndFeel>
{
public:
    SwapnelSortLookAndFeel();

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // The glyph of a box of that size, in box coordinates: first path, then second.
    enum class Glyph
    {
        none,
        choice,
        sort
    };
    static Glyph glyphOf (const juce::Component& box);
    static std::pair<juce::Path, juce::Path> glyphPaths (Glyph glyph, float width, float height);
};

// The Search field: a white pill with near-black text and no outline.
class SwapnelTextEditorLookAndFeel : public juce::LookAndFeel_V4, public Tavrin::Singleton<SwapnelTextEditorLookAndFeel>
{
public:
    SwapnelTextEditorLookAndFeel();
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};

} // namespace Korvel
