#include "LookGallery.h"

#include <functional>

#include "ui/look/KorvelButtonLooks.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/look/PanelComponentsLookAndFeel.h"

namespace Korvel::Testing
{

// Draws what has no component of its own to draw it headless (tooltip, menu items) with the
// look it finds.
class LookGallery::Painter : public juce::Component
{
public:
    explicit Painter (std::function<void (juce::Graphics&, juce::LookAndFeel&, juce::Component&)> draw)
        : drawWith (std::move (draw))
    {
    }
    void paint (juce::Graphics& g) override { drawWith (g, getLookAndFeel(), *this); }

private:
    std::function<void (juce::Graphics&, juce::LookAndFeel&, juce::Component&)> drawWith;
};

template <class T, class... Args>
T& LookGallery::add (juce::Rectangle<int> bounds, Args&&... args)
{
    return addGalleryPart<T> (*this, parts, bounds, std::forward<Args> (args)...);
}

LookGallery::LookGallery (juce::LookAndFeel& look)
{
    setLookAndFeel (&look);
    setSize (width, height);
    setOpaque (true);

    // Text buttons in the gallery's look: idle, on, disabled, joined.
    add<juce::TextButton> ({ 10, 10, 100, 30 }, "Load");
    auto& on = add<juce::TextButton> ({ 120, 10, 100, 30 }, "On");
    on.setToggleState (true, juce::dontSendNotification);
    add<juce::TextButton> ({ 230, 10, 100, 30 }, "Off").setEnabled (false);
    add<juce::TextButton> ({ 340, 10, 70, 30 }, "Left").setConnectedEdges (juce::Button::ConnectedOnRight);
    add<juce::TextButton> ({ 410, 10, 70, 30 }, "Right").setConnectedEdges (juce::Button::ConnectedOnLeft);

    // The five button looks.
    const std::pair<juce::LookAndFeel*, juce::Rectangle<int>> looks[] = {
        { &KorvelBoldTextButtonLookAndFeel::getInstance(), { 10, 50, 90, 36 } },
        { &KorvelAltTextButtonLookAndFeel::getInstance(), { 110, 56, 80, 24 } },
        { &KorvelBoldAltTextButtonLookAndFeel::getInstance(), { 200, 56, 24, 24 } },
        { &KorvelAltLargeTextButtonLookAndFeel::getInstance(), { 234, 60, 130, 17 } },
    };
    const char* names[] = { "Next", "Global", "<", "<Empty>" };
    for (size_t i = 0; i < std::size (looks); ++i)
        add<juce::TextButton> (looks[i].second, names[i]).setLookAndFeel (looks[i].first);
    auto& tick = add<juce::ToggleButton> ({ 374, 60, 170, 15 }, "Preview Trace");
    tick.setLookAndFeel (&KorvelAltToggleButtonLookAndFeel::getInstance());
    tick.setColour (juce::ToggleButton::textColourId, juce::Colours::grey);
    tick.setColour (juce::ToggleButton::tickColourId, juce::Colours::orange);
    tick.setToggleState (true, juce::dontSendNotification);

    auto& combo = add<juce::ComboBox> ({ 10, 100, 140, 24 });
    combo.addItem ("Amp", 1);
    combo.setSelectedId (1, juce::dontSendNotification);
    auto& label = add<juce::Label> ({ 160, 100, 100, 24 }, "label", "Label");
    label.setColour (juce::Label::outlineColourId, juce::Colours::grey);
    add<juce::TextEditor> ({ 270, 100, 140, 24 }).setText ("Text", false);
    add<juce::Slider> ({ 420, 100, 130, 20 }, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox)
        .setValue (3.0, juce::dontSendNotification);
    auto& vertical = add<juce::Slider> ({ 530, 130, 20, 90 }, juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    vertical.setRange (0.0, 1.0);
    vertical.setValue (0.7, juce::dontSendNotification);

    auto& header = add<juce::TableHeaderComponent> ({ 10, 134, 250, 22 });
    header.addColumn ("Name", 1, 150);
    header.addColumn ("Rating", 2, 100);
    header.setSortColumnId (1, true);
    add<juce::ProgressBar> ({ 270, 134, 200, 20 }, progress);
    // The busy circle is the panel look's own drawing; the main look's is JUCE's, which turns
    // with the clock.
    if (dynamic_cast<PanelComponentsLookAndFeelImpl*> (&look) != nullptr)
        add<juce::ProgressBar> ({ 480, 134, 30, 30 }, busy);

    // Title buttons.
    const int types[] = { juce::DocumentWindow::minimiseButton, juce::DocumentWindow::maximiseButton,
                          juce::DocumentWindow::closeButton };
    for (int i = 0; i < 3; ++i)
        if (auto* button = look.createDocumentWindowButton (types[i]))
        {
            button->setBounds (270 + 40 * i, 166, 30, 20);
            addAndMakeVisible (*button);
            parts.emplace_back (button);
        }

    add<Painter> ({ 400, 166, 120, 26 }, [] (juce::Graphics& g, juce::LookAndFeel& l, juce::Component& c)
                  { l.drawTooltip (g, "Tooltip", c.getWidth(), c.getHeight()); });

    // Menu items: idle, highlighted, ticked, a separator and a section header.
    add<Painter> ({ 10, 166, 250, 120 },
                  [] (juce::Graphics& g, juce::LookAndFeel& l, juce::Component& c)
                  {
                      l.drawPopupMenuBackground (g, c.getWidth(), c.getHeight());
                      l.drawPopupMenuSectionHeader (g, { 0, 0, c.getWidth(), 24 }, "Section");
                      l.drawPopupMenuItem (g, { 0, 24, c.getWidth(), 24 }, false, true, false, false, false, "Item", "",
                                           nullptr, nullptr);
                      l.drawPopupMenuItem (g, { 0, 48, c.getWidth(), 24 }, false, true, true, false, true,
                                           "Highlighted", "", nullptr, nullptr);
                      l.drawPopupMenuItem (g, { 0, 72, c.getWidth(), 24 }, false, true, false, true, false, "Ticked",
                                           "Ctrl+T", nullptr, nullptr);
                      l.drawPopupMenuItem (g, { 0, 96, c.getWidth(), 24 }, true, true, false, false, false, "", "",
                                           nullptr, nullptr);
                  });

    // An alert with its icon, as the in-window alerts show it: a child of the window.
    auto alert = std::make_unique<juce::AlertWindow> ("Warning", "Something needs your attention.",
                                                      juce::MessageBoxIconType::WarningIcon);
    alert->addButton ("OK", 1);
    alert->setTopLeftPosition (10, 296);
    addAndMakeVisible (*alert);
    parts.push_back (std::move (alert));

    // A call-out pointing at the tooltip.
    callOutContent = std::make_unique<juce::Component>();
    callOutContent->setSize (120, 40);
    callOut = std::make_unique<juce::CallOutBox> (*callOutContent, juce::Rectangle<int> (400, 200, 120, 8), this);
}

void LookGallery::paint (juce::Graphics& g)
{
    // The main look's pages lie on its theme's background.
    if (auto* main = dynamic_cast<KorvelLookAndFeel*> (&getLookAndFeel()))
        g.fillAll (main->getBackgroundColour());
    else
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

LookGallery::~LookGallery()
{
    callOut.reset();
    for (auto& part : parts)
        part->setLookAndFeel (nullptr);
    parts.clear();
    setLookAndFeel (nullptr);
}

} // namespace Korvel::Testing
