#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/Singleton.h"

namespace Korvel
{

// The flat, dark look of the window's dialog-like panels (sharing service, update view) and,
// through the pop-up alert look, of every in-window alert: a 0xff272727 surface, white text,
// grey outlines, white capsule buttons and the Inter faces picked by font style. Its colours do
// not follow the theme.
class PanelComponentsLookAndFeelImpl : public juce::LookAndFeel_V4
{
public:
    PanelComponentsLookAndFeelImpl();

    static const juce::Colour& panelBackgroundColour();
    static const juce::Colour& panelTextColour();
    static const juce::Colour& panelSecondaryColour();
    static const juce::Colour& panelAccentColour();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    // Inter Bold at min(0.6 h, 14), or at proportion × 0.6 h when the button's properties hold a
    // double "TextButtonFontProportion".
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    // A square bar is JUCE 7.0.5's circular busy form, its text drawn over it in Inter 12.
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> pointer,
                                           juce::Rectangle<int> area) override;
    std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent (juce::Component&) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;
};

// The one shared panel look.
class PanelComponentsLookAndFeel : public PanelComponentsLookAndFeelImpl,
                                   public Tavrin::Singleton<PanelComponentsLookAndFeel>
{
};

// A title-bar button of the panel look: white shape, white hover fill.
class PanelComponentsLookAndFeelImplDocumentWindowButton : public juce::Button
{
public:
    PanelComponentsLookAndFeelImplDocumentWindowButton (const juce::String& name, juce::Colour iconColour,
                                                        juce::Colour stateColour, const juce::Path& normal,
                                                        const juce::Path& toggled);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Colour iconColour, stateColour;
    juce::Path normalShape, toggledShape;
};

} // namespace Korvel
