#include "ui/look/PanelComponentsLookAndFeel.h"

#include "ui/look/DesktopSeams.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelColourTable.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/look/LookDrawing.h"

namespace Korvel
{
namespace
{
bool hasWord (const juce::String& text, const char* word)
{
    for (const auto& token : juce::StringArray::fromTokens (text, " ", {}))
        if (token.equalsIgnoreCase (word))
            return true;
    return false;
}
// The busy circle at rest (snapshots freeze animations): its ring and a quarter from 12 o'clock.
void drawRestingBusyCircle (juce::Graphics& g, const juce::ProgressBar& bar, int width, int height)
{
    const auto area = juce::Rectangle<int> (width, height).reduced (2).toFloat();
    const float thickness = juce::jmax (1.0f, area.getWidth() * 0.1f);
    const auto ring = area.reduced (thickness * 0.5f);
    g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
    g.drawEllipse (ring, thickness);
    juce::Path arc;
    arc.addCentredArc (ring.getCentreX(), ring.getCentreY(), ring.getWidth() * 0.5f, ring.getHeight() * 0.5f, 0.0f,
                       0.0f, juce::MathConstants<float>::halfPi, true);
    g.setColour (bar.findColour (juce::ProgressBar::foregroundColourId));
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

const juce::Colour& PanelComponentsLookAndFeelImpl::panelBackgroundColour()
{
    static const juce::Colour colour (ColourTable::panelBackground);
    return colour;
}

const juce::Colour& PanelComponentsLookAndFeelImpl::panelTextColour()
{
    static const juce::Colour colour (ColourTable::panelText);
    return colour;
}

const juce::Colour& PanelComponentsLookAndFeelImpl::panelSecondaryColour()
{
    static const juce::Colour colour (ColourTable::panelSecondary);
    return colour;
}

const juce::Colour& PanelComponentsLookAndFeelImpl::panelAccentColour()
{
    static const juce::Colour colour (ColourTable::panelAccent);
    return colour;
}

PanelComponentsLookAndFeelImpl::PanelComponentsLookAndFeelImpl()
{
    // Its default typeface is Inter Regular through getTypefaceForFont; holding none, the look
    // keeps no face alive once the windows' caches have gone.
    getCurrentColourScheme().setUIColour (ColourScheme::widgetBackground, juce::Colours::black);

    const auto& bg = panelBackgroundColour();
    const auto& text = panelTextColour();
    const auto& secondary = panelSecondaryColour();
    const auto& accent = panelAccentColour();
    const auto surface = bg.brighter (0.04f);
    const auto dimText = text.withAlpha ((juce::uint8)0x80);
    const auto& main = KorvelLookAndFeel::getInstance();

    const std::pair<int, juce::Colour> ids[] = {
        { juce::ResizableWindow::backgroundColourId, bg },
        { juce::AlertWindow::textColourId, text },
        { juce::AlertWindow::backgroundColourId, bg },
        { juce::AlertWindow::outlineColourId, bg.darker (0.2f) },
        { juce::Label::backgroundColourId, juce::Colours::transparentBlack },
        { juce::Label::textColourId, text },
        { juce::ListBox::backgroundColourId, surface },
        { juce::ListBox::textColourId, text },
        { juce::ComboBox::outlineColourId, secondary },
        { juce::ComboBox::backgroundColourId, surface },
        { juce::ComboBox::buttonColourId, surface.overlaidWith (accent.withAlpha (0.75f)) },
        { juce::ComboBox::textColourId, text },
        { juce::ComboBox::arrowColourId, dimText },
        { juce::PopupMenu::backgroundColourId, bg.brighter (0.05f) },
    };
    for (const auto& [id, colour] : ids)
        setColour (id, colour);
    // Derived from the combo box's button colour just set.
    setColour (juce::PopupMenu::highlightedBackgroundColourId,
               findColour (juce::ComboBox::buttonColourId).darker (0.75f));
    const std::pair<int, juce::Colour> rest[] = {
        { juce::PopupMenu::textColourId, text },
        { juce::PopupMenu::headerTextColourId, dimText },
        { juce::CaretComponent::caretColourId, accent },
        { juce::TextButton::buttonColourId, juce::Colours::white },
        { juce::TextButton::buttonOnColourId, juce::Colours::white },
        { juce::TextButton::textColourOnId, bg },
        { juce::TextButton::textColourOffId, bg },
        { juce::ToggleButton::textColourId, text },
        { juce::ToggleButton::tickColourId, text },
        { juce::ToggleButton::tickDisabledColourId, dimText },
        { juce::Slider::backgroundColourId, secondary },
        { juce::Slider::trackColourId, secondary },
        { juce::Slider::thumbColourId, accent },
        { juce::Slider::textBoxOutlineColourId, secondary },
        { juce::Slider::textBoxBackgroundColourId, bg },
        { juce::Slider::textBoxHighlightColourId, accent },
        { juce::Slider::textBoxTextColourId, text },
        { juce::TooltipWindow::backgroundColourId, bg.darker (0.1f) },
        { juce::TooltipWindow::textColourId, text },
        { juce::TooltipWindow::outlineColourId, bg.darker (0.2f) },
        { juce::TextEditor::backgroundColourId, bg.darker (0.04f) },
        { juce::TextEditor::highlightColourId, secondary },
        { juce::TextEditor::focusedOutlineColourId, accent },
        { juce::TextEditor::textColourId, text },
        { juce::TextEditor::highlightedTextColourId, text },
        { juce::ScrollBar::thumbColourId, secondary },
        { juce::ProgressBar::foregroundColourId, main.getAccentColour (true) },
        { juce::ProgressBar::backgroundColourId, main.getTextColour (true).withAlpha ((juce::uint8)0x33) },
    };
    for (const auto& [id, colour] : rest)
        setColour (id, colour);
}

juce::Typeface::Ptr PanelComponentsLookAndFeelImpl::getTypefaceForFont (const juce::Font& font)
{
    if (font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
        return LookAndFeel::getTypefaceForFont (font);
    const auto style = font.getTypefaceStyle();
    if (hasWord (style, "Bold"))
        return EmbeddedFonts::getInterBold();
    if (hasWord (style, "Italic") || hasWord (style, "Oblique"))
        return EmbeddedFonts::getInterItalic();
    return EmbeddedFonts::getInterRegular();
}

void PanelComponentsLookAndFeelImpl::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                           bool highlighted, bool down)
{
    LookDrawing::fillAndOutline (g, button, LookDrawing::insetBounds (button.getWidth(), button.getHeight()),
                                 (float)LookDrawing::pillCorner (button.getWidth(), button.getHeight()),
                                 LookDrawing::pillFill (button, 0.5f, highlighted, down));
}

juce::Font PanelComponentsLookAndFeelImpl::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    const auto* proportion = button.getProperties().getVarPointer ("TextButtonFontProportion");
    const float h = (float)buttonHeight;
    const float height = proportion != nullptr && proportion->isDouble() ? (float)(double)*proportion * h * 0.6f
                                                                         : juce::jmin (h * 0.6f, 14.0f);
    // The face is kept: a plain style would leave JUCE to look "Inter" up among the installed fonts.
    return EmbeddedFonts::font (EmbeddedFonts::getInterBold(), height);
}

void PanelComponentsLookAndFeelImpl::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted,
                                                     bool down)
{
    const auto colour = highlighted && ! down
                            ? panelTextColour()
                            : button
                                  .findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                       : juce::TextButton::textColourOffId)
                                  .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    LookDrawing::drawButtonLabel (g, button, getTextButtonFont (button, button.getHeight()), colour, 2, 0.0f);
}

juce::AlertWindow*
PanelComponentsLookAndFeelImpl::createAlertWindow (const juce::String& title, const juce::String& message,
                                                   const juce::String& button1, const juce::String& button2,
                                                   const juce::String& button3, juce::MessageBoxIconType iconType,
                                                   int numButtons, juce::Component* associatedComponent)
{
    auto* window = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                      associatedComponent);
    if (window != nullptr)
        window->setLookAndFeel (this);
    return window;
}

void PanelComponentsLookAndFeelImpl::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                                   const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    // The icon stands whole in the column the alert keeps for it, and the text is centred in
    // the rest, clear of it.
    const int icon = LookDrawing::drawAlertFrameAndIcon (g, alert, textArea, panelBackgroundColour().brighter (0.15f));
    const auto inner = alert.getLocalBounds().reduced (1);
    const int centre = 1 + icon + (inner.getWidth() - icon) / 2;
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    layout.draw (g, juce::Rectangle<int> ((int)((float)centre - layout.getWidth() / 2.0f), 30, (int)layout.getWidth(),
                                          inner.getHeight() - getAlertWindowButtonHeight() - 20)
                        .toFloat());
}

juce::Font PanelComponentsLookAndFeelImpl::getAlertWindowTitleFont()
{
    return EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 18.0f);
}
juce::Font PanelComponentsLookAndFeelImpl::getAlertWindowMessageFont()
{
    return EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 16.0f);
}
juce::Font PanelComponentsLookAndFeelImpl::getAlertWindowFont()
{
    return EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 14.0f);
}

void PanelComponentsLookAndFeelImpl::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                                      double progress, const juce::String& textToShow)
{
    if (width != height)
        return LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, textToShow);
    if (animationsFrozen())
        drawRestingBusyCircle (g, bar, width, height);
    else
        LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, {});
    if (textToShow.isEmpty())
        return;
    g.setColour (panelTextColour());
    g.setFont (EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 12.0f));
    g.drawText (textToShow, juce::Rectangle<int> (2, 2, juce::jmax (0, width - 4), juce::jmax (0, height - 4)),
                juce::Justification::centred, false);
}

void PanelComponentsLookAndFeelImpl::drawTextEditorOutline (juce::Graphics& g, int width, int height,
                                                            juce::TextEditor& editor)
{
    LookDrawing::drawTextEditorOutline (g, { 0.0f, 0.0f, (float)width, (float)height }, editor);
}

void PanelComponentsLookAndFeelImpl::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void PanelComponentsLookAndFeelImpl::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                        bool isSeparator, bool isActive, bool isHighlighted,
                                                        bool isTicked, bool hasSubMenu, const juce::String& text,
                                                        const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                                        const juce::Colour* textColour)
{
    LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                       shortcutKeyText, icon, textColour);
}

void PanelComponentsLookAndFeelImpl::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                                 const juce::String& sectionName)
{
    // The bold face itself: a boldened Inter Regular would be looked up among the installed fonts.
    g.setFont (EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 16.0f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int)((float)area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

juce::Font PanelComponentsLookAndFeelImpl::getPopupMenuFont()
{
    return EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 16.0f);
}

void PanelComponentsLookAndFeelImpl::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                                   juce::ComboBox& box)
{
    g.setColour (
        box.findColour (box.isMouseOver (true) ? juce::ComboBox::buttonColourId : juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, 4.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (LookDrawing::insetBounds (width, height), 4.0f, 1.0f);

    const float x0 = (float)(width - 20), c = (float)(height / 2);
    juce::Path chevron;
    chevron.startNewSubPath (x0 + 3.0f, c - 2.0f);
    chevron.lineTo (x0 + 7.0f, c + 3.0f);
    chevron.lineTo (x0 + 11.0f, c - 2.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.5f));
    g.strokePath (chevron, juce::PathStrokeType (2.0f));
}

void PanelComponentsLookAndFeelImpl::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (20, 1, box.getWidth() - 40, box.getHeight() - 2);
    label.setFont (
        EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), juce::jmin ((float)box.getHeight() * 0.6f, 16.0f)));
    label.setJustificationType (juce::Justification::centred);
}

void PanelComponentsLookAndFeelImpl::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const bool bold = label.getFont().getTypefaceStyle().equalsIgnoreCase ("bold");
    const auto font = EmbeddedFonts::font (bold ? EmbeddedFonts::getInterBold() : EmbeddedFonts::getInterRegular(),
                                           getLabelFont (label).getHeight());
    LookDrawing::drawLabel (g, label, font, getLabelBorderSize (label), 0.5f);
}

void PanelComponentsLookAndFeelImpl::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                       float sliderPos, float minSliderPos, float maxSliderPos,
                                                       juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (LookDrawing::drawsStockSlider (style, slider))
        return LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                 slider);
    LookDrawing::drawLinearSlider (g, x, y, width, height, sliderPos, slider, getSliderThumbRadius (slider),
                                   panelTextColour());
}

int PanelComponentsLookAndFeelImpl::getSliderThumbRadius (juce::Slider& slider)
{
    return LookDrawing::thumbDiameter (slider);
}

void PanelComponentsLookAndFeelImpl::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, 4.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (LookDrawing::insetBounds (width, height), 4.0f, 1.0f);
    LookDrawing::drawTooltipText (g, text, width, height, findColour (juce::TooltipWindow::textColourId));
}

juce::Button* PanelComponentsLookAndFeelImpl::createDocumentWindowButton (int buttonType)
{
    LookDrawing::TitleButtonShapes shapes;
    if (! LookDrawing::titleButtonShapes (buttonType, shapes))
        return nullptr;
    return new PanelComponentsLookAndFeelImplDocumentWindowButton (shapes.name, juce::Colours::white,
                                                                   panelAccentColour(), shapes.normal, shapes.toggled);
}

void PanelComponentsLookAndFeelImpl::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                                            const juce::String& columnName, int, int width, int height,
                                                            bool isMouseOver, bool isMouseDown, int columnFlags)
{
    LookDrawing::drawTableHeaderColumn (g, header, columnName, width, height, isMouseOver, isMouseDown, columnFlags,
                                        juce::Colour (0x99000000), juce::Font ((float)height * 0.75f, juce::Font::bold),
                                        0.0f);
}

//==============================================================================
PanelComponentsLookAndFeelImplDocumentWindowButton::PanelComponentsLookAndFeelImplDocumentWindowButton (
    const juce::String& name, juce::Colour icon, juce::Colour state, const juce::Path& normal,
    const juce::Path& toggled)
    : juce::Button (name)
    , iconColour (icon)
    , stateColour (state)
    , normalShape (normal)
    , toggledShape (toggled)
{
}

void PanelComponentsLookAndFeelImplDocumentWindowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    LookDrawing::paintTitleButton (g, *this, stateColour, iconColour, normalShape, toggledShape, highlighted, down,
                                   false);
}

juce::Rectangle<int> PanelComponentsLookAndFeelImpl::getTooltipBounds (const juce::String& text,
                                                                       juce::Point<int> pointer,
                                                                       juce::Rectangle<int> area)
{
    return LookDrawing::tooltipBounds (juce::LookAndFeel_V4::getTooltipBounds (text, pointer, area), pointer, area);
}

std::unique_ptr<juce::FocusOutline> PanelComponentsLookAndFeelImpl::createFocusOutlineForComponent (juce::Component&)
{
    return LookDrawing::focusRing (juce::Colour (0xff43fe65));
}

} // namespace Korvel
