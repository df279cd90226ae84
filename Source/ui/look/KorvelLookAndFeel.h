#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// The plug-in's main look: JUCE's fourth look with its own colours, fonts and drawing, in a dark
// or a light theme. One instance per process: `getInstance` builds it on first use; while
// windows are open they hold it through `Holder`, and the last holder to go takes it down (one
// no window holds goes when JUCE's GUI shuts down), so nothing of it outlives the plug-in in a
// host that unloads us. While it lives it follows the themes the processors announce.
class KorvelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KorvelLookAndFeel();
    ~KorvelLookAndFeel() override;

    static KorvelLookAndFeel& getInstance();

    class Holder
    {
    public:
        Holder();
        ~Holder();
        Holder (const Holder&) = delete;
        Holder& operator= (const Holder&) = delete;
        KorvelLookAndFeel& get() const noexcept { return look; }
        KorvelLookAndFeel* operator->() const noexcept { return &look; }

    private:
        KorvelLookAndFeel& look;
    };

    // Message thread only (JUCE's colour table is not guarded). Only "Dark" is dark; any other
    // text, "dark" and "" included, is the light theme.
    void setTheme (const juce::String& themeName);
    const juce::String& getTheme() const noexcept { return theme; }
    bool isDarkMode() const noexcept;

    const juce::Colour& getTextColour (bool forceDark = false) const;
    const juce::Colour& getOutlineColour (bool forceDark = false) const;
    const juce::Colour& getHighlightColour (bool forceDark = false) const;
    const juce::Colour& getTransparentColour (bool forceDark = false) const;
    const juce::Colour& getSecondaryColour (bool forceDark = false) const;
    const juce::Colour& getAccentColour (bool forceDark = false) const;
    const juce::Colour& getBackgroundColour (bool forceDark = false) const;
    static const juce::Colour& getBlackColour();
    static const juce::Colour& getSoftAccentColour();

    // The shared instance's theme picks the entry; a missing entry gives a null image.
    static juce::Image getKnobFooterImage();
    static juce::Image getAmpCabViewSelectorButtonImage();
    static juce::Image getEqViewSelectorButtonImage();
    static juce::Image getFxViewSelectorButtonImage();
    static juce::Image getStompsViewSelectorButtonImage();
    static juce::Image getTunerButtonImage();
    static juce::Image getMidiButtonImage();
    static juce::Image getThreeWayToggleButtonImage();
    // The entry name of a theme image ("KnobFooter" gives "KnobFooterDarkMode.png" in the dark).
    static juce::String themeImageName (const juce::String& stem);

    // Message thread: makes it JUCE's default look until it goes.
    void installAsDefault();

    int getDefaultScrollbarWidth() override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool highlighted, bool down) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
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
    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override;
    float getCallOutBoxCornerSize (const juce::CallOutBox&) override;

private:
    juce::String theme;
    bool installed = false;
};

// A title-bar button of the main look: its shape in the button's colour on the window's
// scheme background.
class KorvelLookAndFeelDocumentWindowButton : public juce::Button
{
public:
    KorvelLookAndFeelDocumentWindowButton (const juce::String& name, juce::Colour colour, const juce::Path& normal,
                                           const juce::Path& toggled);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Colour colour;
    juce::Path normalShape, toggledShape;
};

} // namespace Korvel
