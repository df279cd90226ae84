#include "ui/look/KorvelLookAndFeel.h"

#include <memory>
#include <mutex>

#include "framework/juce_ext/ThemeFollower.h"
#include "library/KorvelResourceLoader.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/JuceShutdown.h"
#include "ui/look/KorvelColourTable.h"
#include "ui/look/LookDrawing.h"

namespace Korvel
{
namespace
{
// The one instance and the windows holding it. An instance that nobody holds (tests, tools)
// stays until JUCE's GUI shuts down.
struct SharedLook
{
    std::mutex lock;
    std::unique_ptr<KorvelLookAndFeel> instance;
    int holders = 0;
    bool watchingJuce = false;

    KorvelLookAndFeel& getOrMake();
    // The instance, no longer followed, for the caller to destroy once the lock is let go.
    std::unique_ptr<KorvelLookAndFeel> take();
};

// Never destroyed: JUCE's shutdown reaches it from whatever order the statics go in.
SharedLook& sharedLook()
{
    static auto* const shared = new SharedLook();
    return *shared;
}

// The processors' theme changes reach the instance while it lives.
void followTheme (const juce::String& theme)
{
    KorvelLookAndFeel* look = nullptr;
    {
        auto& shared = sharedLook();
        const std::lock_guard<std::mutex> guard (shared.lock);
        look = shared.instance.get();
    }
    if (look != nullptr)
        look->setTheme (theme);
}

KorvelLookAndFeel& SharedLook::getOrMake()
{
    if (instance == nullptr)
    {
        instance = std::make_unique<KorvelLookAndFeel>();
        Tavrin::juce_ext::ThemeFollower::set (&followTheme);
    }
    // JUCE's GUI goes down with a plug-in's last instance: a look no window holds goes with it,
    // with the faces it keeps, so the next one draws in the faces made then.
    releaseAtJuceShutdown (watchingJuce,
                           []
                           {
                               std::unique_ptr<KorvelLookAndFeel> gone;
                               auto& shared = sharedLook();
                               const std::lock_guard<std::mutex> guard (shared.lock);
                               shared.watchingJuce = false;
                               if (shared.holders == 0)
                                   gone = shared.take();
                           });
    return *instance;
}

std::unique_ptr<KorvelLookAndFeel> SharedLook::take()
{
    Tavrin::juce_ext::ThemeFollower::set (nullptr);
    return std::move (instance);
}

struct RoleColours
{
    juce::Colour dark, light;
    explicit RoleColours (const ColourTable::Pair& pair) : dark (pair.dark), light (pair.light) {}
    const juce::Colour& pick (bool dark_) const noexcept { return dark_ ? dark : light; }
};
} // namespace

//==============================================================================
KorvelLookAndFeel::KorvelLookAndFeel()
{
    setDefaultSansSerifTypeface (EmbeddedFonts::getInterRegular());
    setTheme ("Dark");
}

KorvelLookAndFeel::~KorvelLookAndFeel()
{
    // JUCE keeps a reference to its default look: it goes back to its own first. After JUCE has
    // shut down there is nothing to tell.
    if (installed && juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && &juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

KorvelLookAndFeel& KorvelLookAndFeel::getInstance()
{
    auto& shared = sharedLook();
    const std::lock_guard<std::mutex> guard (shared.lock);
    return shared.getOrMake();
}

KorvelLookAndFeel::Holder::Holder()
    : look (
        []() -> KorvelLookAndFeel&
        {
            auto& shared = sharedLook();
            const std::lock_guard<std::mutex> guard (shared.lock);
            ++shared.holders;
            return shared.getOrMake();
        }())
{
}

KorvelLookAndFeel::Holder::~Holder()
{
    std::unique_ptr<KorvelLookAndFeel> gone;
    {
        auto& shared = sharedLook();
        const std::lock_guard<std::mutex> guard (shared.lock);
        if (--shared.holders == 0)
            gone = shared.take();
    }
}

void KorvelLookAndFeel::installAsDefault()
{
    juce::LookAndFeel::setDefaultLookAndFeel (this);
    installed = true;
}

bool KorvelLookAndFeel::isDarkMode() const noexcept { return theme == "Dark"; }

#define KORVEL_ROLE(getter, role)                                                                                      \
    const juce::Colour& KorvelLookAndFeel::getter (bool forceDark) const                                               \
    {                                                                                                                  \
        const bool dark = isDarkMode();                                                                                \
        static const RoleColours colours (ColourTable::role);                                                          \
        return colours.pick (forceDark || dark);                                                                       \
    }
KORVEL_ROLE (getTextColour, text)
KORVEL_ROLE (getOutlineColour, outline)
KORVEL_ROLE (getHighlightColour, highlight)
KORVEL_ROLE (getTransparentColour, transparent)
KORVEL_ROLE (getSecondaryColour, secondary)
KORVEL_ROLE (getAccentColour, accent)
KORVEL_ROLE (getBackgroundColour, background)
#undef KORVEL_ROLE

const juce::Colour& KorvelLookAndFeel::getBlackColour()
{
    static const juce::Colour colour (ColourTable::black);
    return colour;
}

const juce::Colour& KorvelLookAndFeel::getSoftAccentColour()
{
    static const juce::Colour colour (ColourTable::softAccent);
    return colour;
}

void KorvelLookAndFeel::setTheme (const juce::String& themeName)
{
    theme = themeName;
    getCurrentColourScheme().setUIColour (ColourScheme::widgetBackground,
                                          juce::Colour (ColourTable::schemeWidgetBackground));

    const auto& black = getBlackColour();
    const juce::Colour transparentBlack (0x00000000);
    // Read after the name is stored: the entries without `true` follow the new theme.
    const auto text = getTextColour(), textDark = getTextColour (true);
    const auto outline = getOutlineColour(), highlight = getHighlightColour();
    const auto secondary = getSecondaryColour(), secondaryDark = getSecondaryColour (true);

    const std::pair<int, juce::Colour> ids[] = {
        { juce::ResizableWindow::backgroundColourId, black },
        { juce::AlertWindow::textColourId, textDark },
        { juce::AlertWindow::backgroundColourId, getBackgroundColour (true) },
        { juce::AlertWindow::outlineColourId, juce::Colour (ColourTable::alertOutline) },
        { juce::Label::backgroundColourId, transparentBlack },
        { juce::ListBox::textColourId, textDark },
        { juce::ListBox::backgroundColourId, black },
        { juce::TableHeaderComponent::textColourId, text },
        { juce::TableHeaderComponent::backgroundColourId, outline },
        { juce::TableHeaderComponent::highlightColourId, highlight },
        { juce::ComboBox::backgroundColourId, getTransparentColour() },
        { juce::ComboBox::outlineColourId, secondaryDark },
        { juce::ComboBox::textColourId, textDark },
        { juce::ComboBox::arrowColourId, textDark },
        { juce::PopupMenu::backgroundColourId, outline },
        { juce::PopupMenu::highlightedBackgroundColourId, highlight },
        { juce::PopupMenu::textColourId, text },
        { juce::TextButton::buttonColourId, textDark },
        { juce::TextButton::buttonOnColourId, textDark },
        { juce::TextButton::textColourOnId, black },
        { juce::TextButton::textColourOffId, black },
        { juce::TooltipWindow::backgroundColourId, black },
        { juce::TooltipWindow::textColourId, textDark },
        { juce::TooltipWindow::outlineColourId, black },
        { juce::TextEditor::backgroundColourId, getTransparentColour() },
        { juce::TextEditor::highlightColourId, juce::Colour (ColourTable::textEditorHighlight) },
        { juce::ScrollBar::thumbColourId, secondary },
        { juce::Slider::backgroundColourId, textDark },
        { juce::Slider::trackColourId, textDark },
        { juce::Slider::thumbColourId, getSoftAccentColour() },
        { juce::Slider::textBoxOutlineColourId, transparentBlack },
        { juce::Slider::textBoxBackgroundColourId, black.withAlpha ((juce::uint8)0xe0) },
        { juce::Slider::textBoxHighlightColourId, black.withAlpha ((juce::uint8)0xe0) },
        { juce::Slider::textBoxTextColourId, textDark },
        { juce::ProgressBar::foregroundColourId, getAccentColour() },
        { juce::ProgressBar::backgroundColourId, text.withAlpha ((juce::uint8)0x33) },
        { juce::TreeView::backgroundColourId, transparentBlack },
        { juce::TreeView::selectedItemBackgroundColourId, outline.withAlpha ((juce::uint8)0x80) },
    };
    for (const auto& [id, colour] : ids)
        setColour (id, colour);
}

//==============================================================================
juce::String KorvelLookAndFeel::themeImageName (const juce::String& stem)
{
    return stem + (getInstance().isDarkMode() ? "DarkMode.png" : "LightMode.png");
}

juce::Image KorvelLookAndFeel::getKnobFooterImage()
{
    return KorvelResourceLoader::getImage (themeImageName ("KnobFooter"));
}
juce::Image KorvelLookAndFeel::getAmpCabViewSelectorButtonImage()
{
    return KorvelResourceLoader::getImage (themeImageName ("ButtonAmpCabViewSelector"));
}
juce::Image KorvelLookAndFeel::getEqViewSelectorButtonImage()
{
    return KorvelResourceLoader::getImage (themeImageName ("ButtonEqViewSelector"));
}
juce::Image KorvelLookAndFeel::getFxViewSelectorButtonImage()
{
    return KorvelResourceLoader::getImage (themeImageName ("ButtonFxViewSelector"));
}
juce::Image KorvelLookAndFeel::getStompsViewSelectorButtonImage()
{
    return KorvelResourceLoader::getImage (themeImageName ("ButtonStompsViewSelector"));
}
juce::Image KorvelLookAndFeel::getTunerButtonImage()
{
    return KorvelResourceLoader::getImage (themeImageName ("ButtonTuner"));
}
juce::Image KorvelLookAndFeel::getMidiButtonImage()
{
    return KorvelResourceLoader::getImage (themeImageName ("ButtonMidi"));
}
juce::Image KorvelLookAndFeel::getThreeWayToggleButtonImage()
{
    return KorvelResourceLoader::getImage (themeImageName ("ButtonThreeWayToggle"));
}

//==============================================================================
int KorvelLookAndFeel::getDefaultScrollbarWidth() { return 9; }

void KorvelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    LookDrawing::fillAndOutline (g, button, LookDrawing::insetBounds (button.getWidth(), button.getHeight()),
                                 (float)LookDrawing::pillCorner (button.getWidth(), button.getHeight()),
                                 LookDrawing::pillFill (button, 0.2f, highlighted, down));
}

void KorvelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto font =
        EmbeddedFonts::font (EmbeddedFonts::getInterBold(), juce::jmax (14.0f, 0.4f * (float)button.getHeight()));
    const auto colour = highlighted && ! down
                            ? button.findColour (juce::TextButton::buttonColourId)
                            : button
                                  .findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                       : juce::TextButton::textColourOffId)
                                  .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.2f);
    LookDrawing::drawButtonLabel (g, button, font, colour, 2, 1.0f);
}

void KorvelLookAndFeel::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    const bool on = button.getToggleState();
    g.fillAll (
        button.findColour (on ? juce::DrawableButton::backgroundOnColourId : juce::DrawableButton::backgroundColourId));
    if (button.getStyle() != juce::DrawableButton::ImageAboveTextLabel)
        return;
    const int w = button.getWidth(), h = button.getHeight();
    int labelHeight = juce::roundToInt ((float)h * 0.25f);
    if (labelHeight <= 0)
        return;
    labelHeight = juce::jmin (labelHeight, 16);
    g.setFont ((float)labelHeight);
    g.setColour (button.findColour (on ? juce::DrawableButton::textColourOnId : juce::DrawableButton::textColourId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.2f));
    g.drawFittedText (button.getButtonText(), 2, h - labelHeight - 1, w - 4, labelHeight, juce::Justification::centred,
                      1);
}

void KorvelLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                      juce::TextLayout& layout)
{
    const auto iconColour = alert.findColour (juce::AlertWindow::backgroundColourId).brighter (0.1f);
    const int icon = LookDrawing::drawAlertFrameAndIcon (g, alert, textArea, iconColour);
    const auto bounds = alert.getLocalBounds().reduced (1);
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    layout.draw (g, juce::Rectangle<int> (1 + icon, 30, bounds.getWidth(),
                                          bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                        .toFloat());
}

int KorvelLookAndFeel::getAlertWindowButtonHeight() { return 35; }
juce::Font KorvelLookAndFeel::getAlertWindowTitleFont()
{
    return EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 18.0f);
}
juce::Font KorvelLookAndFeel::getAlertWindowMessageFont()
{
    return EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), 16.0f);
}
juce::Font KorvelLookAndFeel::getAlertWindowFont()
{
    return EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 14.0f);
}

void KorvelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr)
    {
        g.fillRect (0, 0, width, height);
        if (width > 0)
        {
            g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
            g.fillRect (0, height - 1, width, 1);
        }
        return;
    }
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, 4.0f);
}

void KorvelLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    LookDrawing::drawTextEditorOutline (g, LookDrawing::insetBounds (width, height), editor);
}

void KorvelLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, 4.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (LookDrawing::insetBounds (width, height), 4.0f, 1.0f);

    const float cy = (float)(height / 2), right = (float)width;
    juce::Path chevron;
    chevron.startNewSubPath (right - 17.0f, cy - 2.0f);
    chevron.lineTo (right - 12.0f, cy + 3.0f);
    chevron.lineTo (right - 7.0f, cy - 2.0f);
    g.setColour (
        box.findColour (juce::ComboBox::arrowColourId).withAlpha ((juce::uint8) (box.isEnabled() ? 0xe6 : 0x33)));
    g.strokePath (chevron, juce::PathStrokeType (2.0f));
}

void KorvelLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (1, 1, box.getWidth() - 20, box.getHeight() - 2);
    label.setFont (
        EmbeddedFonts::font (EmbeddedFonts::getInterRegular(), juce::jmin (16.0f, 0.6f * (float)box.getHeight())));
    label.setJustificationType (juce::Justification::centred);
}

void KorvelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    LookDrawing::drawLabel (g, label, getLabelFont (label), getLabelBorderSize (label), 0.2f);
}

void KorvelLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    if (LookDrawing::drawsStockSlider (style, slider))
        return LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                 slider);
    LookDrawing::drawLinearSlider (g, x, y, width, height, sliderPos, slider, getSliderThumbRadius (slider),
                                   getBlackColour());
}

int KorvelLookAndFeel::getSliderThumbRadius (juce::Slider& slider) { return LookDrawing::thumbDiameter (slider); }

void KorvelLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRect (0, 0, width, height);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (LookDrawing::insetBounds (width, height), 1.0f);
    LookDrawing::drawTooltipText (g, text, width, height, findColour (juce::TooltipWindow::textColourId));
}

juce::Button* KorvelLookAndFeel::createDocumentWindowButton (int buttonType)
{
    LookDrawing::TitleButtonShapes shapes;
    if (! LookDrawing::titleButtonShapes (buttonType, shapes))
        return nullptr;
    return new KorvelLookAndFeelDocumentWindowButton (shapes.name, juce::Colours::white, shapes.normal, shapes.toggled);
}

void KorvelLookAndFeel::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW,
                                         int imageH, const juce::Colour& overlayColour, float imageOpacity,
                                         juce::ImageButton& button)
{
    if (image == nullptr || ! image->isValid())
        return;
    if (! button.isEnabled())
        imageOpacity *= 0.2f;
    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (image->getBounds().toFloat(),
                                                   juce::Rectangle<int> (imageX, imageY, imageW, imageH).toFloat());
    if (! overlayColour.isOpaque())
    {
        g.setOpacity (imageOpacity);
        g.drawImageTransformed (*image, placement, false);
    }
    if (! overlayColour.isTransparent())
    {
        g.setColour (overlayColour);
        g.drawImageTransformed (*image, placement, true);
    }
}

void KorvelLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                               const juce::String& columnName, int, int width, int height,
                                               bool isMouseOver, bool isMouseDown, int columnFlags)
{
    LookDrawing::drawTableHeaderColumn (g, header, columnName, width, height, isMouseOver, isMouseDown, columnFlags,
                                        header.findColour (juce::TableHeaderComponent::textColourId),
                                        EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 0.75f * (float)height),
                                        1.0f);
}

void KorvelLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                                  juce::Image& cachedImage)
{
    if (cachedImage.isNull() && box.getWidth() > 0 && box.getHeight() > 0)
    {
        cachedImage = { juce::Image::ARGB, box.getWidth(), box.getHeight(), true };
        juce::Graphics shadow (cachedImage);
        juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 8, { 0, 2 }).drawForPath (shadow, path);
    }
    g.setColour (juce::Colours::black);
    g.drawImageAt (cachedImage, 0, 0);
    g.setColour (getBackgroundColour (true).withAlpha (0.8f));
    g.fillPath (path);
    g.setColour (getSecondaryColour (true).withAlpha (0.8f));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

int KorvelLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox&) { return 20; }
float KorvelLookAndFeel::getCallOutBoxCornerSize (const juce::CallOutBox&) { return 9.0f; }

//==============================================================================
KorvelLookAndFeelDocumentWindowButton::KorvelLookAndFeelDocumentWindowButton (const juce::String& name, juce::Colour c,
                                                                              const juce::Path& normal,
                                                                              const juce::Path& toggled)
    : juce::Button (name)
    , colour (c)
    , normalShape (normal)
    , toggledShape (toggled)
{
}

void KorvelLookAndFeelDocumentWindowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    LookDrawing::paintTitleButton (g, *this, colour, colour, normalShape, toggledShape, highlighted, down, true);
}

juce::Rectangle<int> KorvelLookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> pointer,
                                                          juce::Rectangle<int> area)
{
    return LookDrawing::tooltipBounds (juce::LookAndFeel_V4::getTooltipBounds (text, pointer, area), pointer, area);
}

std::unique_ptr<juce::FocusOutline> KorvelLookAndFeel::createFocusOutlineForComponent (juce::Component&)
{
    return LookDrawing::focusRing (getAccentColour());
}

} // namespace Korvel
