#include "ui/pages/browsers/BrowserBar.h"

#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelResourceLoader.h"
#include "ui/look/DesktopSeams.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel::BrowserBar
{

namespace
{
KorvelLookAndFeel& look() { return KorvelLookAndFeel::getInstance(); }
} // namespace

juce::Colour activeColour() { return look().isDarkMode() ? juce::Colour (0xffc78bd5) : look().getAccentColour (false); }

std::unique_ptr<juce::Drawable> icon (const char* name, juce::Colour colour)
{
    auto drawable = KorvelResourceLoader::getDrawable (name);
    if (drawable != nullptr)
        drawable->replaceColour (juce::Colours::black, colour);
    return drawable;
}

void reportSaveFailure (const Tavrin::Result& result)
{
    const auto options =
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::NoIcon)
            .withTitle ("Error")
            .withMessage ("The default settings could not be saved: " + Tavrin::juce_ext::toJuce (result.getMessage()))
            .withButton ("OK");
    desktopSeams().showMessageBox (options, [] {});
}

void addControls (const Controls& c, const char* randomTooltip, std::function<void()> onClose,
                  std::function<void()> onRandom, std::function<void()> onToggle, std::function<void()> onReset,
                  juce::String& searchText, juce::String& stashedSearchText, std::function<void()> refilter)
{
    auto addButton =
        [&c] (juce::DrawableButton& button, const char* tooltip, std::function<void()> action, bool visible)
    {
        c.page.addChildComponent (button);
        button.setVisible (visible);
        button.setSize (18, 18);
        button.setTooltip (tooltip);
        button.onClick = std::move (action);
    };
    addButton (c.closeButton, "Close browser view", std::move (onClose), true);
    addButton (c.randomButton, randomTooltip, std::move (onRandom), true);
    addButton (c.filterToggleButton, "Toggle browser filter view", std::move (onToggle), true);
    c.filterToggleButton.setClickingTogglesState (true);
    addButton (c.resetFiltersButton, "Reset filter selection", std::move (onReset), false);

    auto& box = c.searchBox;
    box.setIcon (KorvelResourceLoader::getDrawable ("IconSearch.svg").get(), juce::Colours::black);
    box.setFont (juce::Font (EmbeddedFonts::getInterBold()));
    box.setText (searchText, false);
    box.setClearButton (KorvelResourceLoader::getDrawable ("IconReset.svg").get(), juce::Colours::black);
    box.setIconProportion (0.8f);
    box.setFontProportion (0.9f);
    box.setClearButtonProportion (0.65f);
    box.setExtraIndents (2, 0);
    box.onTextChange = [&box, &searchText, refilter]
    {
        const auto t = box.getText().trim();
        if (t != searchText)
        {
            searchText = t;
            refilter();
        }
    };
    box.onReturnKey = [&box] { box.giveAwayKeyboardFocus(); };
    box.onEscapeKey = [&box]
    {
        box.setText ({}, true);
        box.giveAwayKeyboardFocus();
    };
    box.onFocusLost = [&box] { box.setHighlightedRegion ({ 0, 0 }); };
    box.onFocusGained = [&box, &searchText, &stashedSearchText, refilter] (juce::Component::FocusChangeType)
    {
        if (searchText.isNotEmpty() || stashedSearchText.isEmpty())
            return;
        if (stashedSearchText.trim() != searchText)
        {
            searchText = stashedSearchText.trim();
            refilter();
        }
        stashedSearchText.clear();
        box.setText (searchText, false);
        box.setHighlightedRegion ({ 0, searchText.length() });
    };
    c.page.addAndMakeVisible (box);
}

void setUpTable (juce::TableListBox& table)
{
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    table.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    table.setOutlineThickness (1);
    table.setRowHeight (22);
    table.setHeaderHeight (20);
}

void refreshTheme (const Controls& c, juce::Colour (&rowColours)[2])
{
    const auto text = look().getTextColour (false);
    const juce::Colour accent = activeColour();
    if (auto d = icon ("IconClose.svg", text))
        c.closeButton.setImages (d.get());
    if (auto d = icon ("IconDice.svg", text))
        c.randomButton.setImages (d.get());
    if (auto normal = icon ("IconBrowserFilter.svg", text))
    {
        auto on = icon ("IconBrowserFilter.svg", accent);
        c.filterToggleButton.setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
    }
    c.filterToggleButton.setColour (juce::DrawableButton::backgroundOnColourId, look().getTransparentColour (false));
    if (auto d = icon ("IconResetArrow.svg", accent))
        c.resetFiltersButton.setImages (d.get());

    auto& box = c.searchBox;
    box.setTextToShowWhenEmpty ("Search...", text);
    box.setColour (juce::TextEditor::textColourId, accent);
    box.applyColourToAllText (accent);
    box.setColour (juce::TextEditor::highlightedTextColourId, accent);
    box.setColour (juce::TextEditor::highlightColourId, look().getOutlineColour (false).contrasting (0.1f));
    box.setColour (juce::CaretComponent::caretColourId, accent.withAlpha ((juce::uint8)0x80));
    box.setColour (juce::TextEditor::backgroundColourId, look().getOutlineColour (false));
    box.setColour (IconTextEditor::iconFocusedColourId, accent);
    box.setColour (IconTextEditor::iconColourId, text);
    box.setColour (IconTextEditor::clearButtonColourId, text);

    c.table.getHeader().setColour (juce::TableHeaderComponent::outlineColourId, look().getBackgroundColour (false));
    rowColours[0] = look().getOutlineColour (false).contrasting (0.1f);
    rowColours[1] = look().getOutlineColour (false).contrasting (0.05f);
}

void layOut (const Controls& c, Tavrin::juce_ext::ComponentResizeHelper& helper, bool filterPanelShown)
{
    constexpr int W = 980, H = 318;
    auto stretched = [&helper] (juce::Component& child, int x, int y, int w, int h)
    {
        helper.setDesignBounds (child, 0, w, h);
        helper.placeStretched (child, x, y);
    };
    stretched (c.closeButton, 2, 3, 18, 18);
    stretched (c.randomButton, W - 225, 3, 18, 18);
    stretched (c.resetFiltersButton, W - 201, 3, 18, 18);
    stretched (c.filterToggleButton, W - 180, 3, 18, 18);
    stretched (c.searchBox, W - 153, 3, 150, 18);
    const int half = (int)((H - 25) * 0.5);
    stretched (c.filterViewport, 0, 25, W, half);
    c.filterPanel.setTopLeftPosition (0, 0);
    if (filterPanelShown)
        stretched (c.table, 0, half + 25, W, half);
    else
        stretched (c.table, 0, 25, W, H - 25);
}

void paintRowBackground (juce::Graphics& g, int row, bool selected, const juce::Colour (&rowColours)[2])
{
    g.fillAll (selected ? look().getHighlightColour (false) : rowColours[row & 1]);
}

void paintTextCell (juce::Graphics& g, const juce::String* text, int width, int height,
                    const juce::Colour (&rowColours)[2])
{
    if (text != nullptr)
    {
        g.setColour (look().getTextColour (false));
        g.setFont (juce::Font (14.0f));
        g.drawText (*text, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
    }
    g.setColour (rowColours[0]);
    g.drawLine ((float)width - 0.5f, 0.0f, (float)width - 0.5f, (float)height, 1.0f);
}

} // namespace Korvel::BrowserBar
