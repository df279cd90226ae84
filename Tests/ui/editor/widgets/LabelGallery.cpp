/*
 * Lays out value labels, search fields, self-sizing labels, close buttons and a combo box with
 * cycle arrows at fixed positions, in states that need no mouse or focus. The constructor does
 * this in one pass and reads its colours from the shared look, so the theme has to be set before a
 * gallery is built. Parts made through add are kept in parts, while the combo box is a member of
 * its own; the destructor takes the parts down from the back.
 */
#include "LabelGallery.h"

#include "framework/parameters/Taper.h"
#include "library/KorvelResourceLoader.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel::Testing
{

template <class T, class... Args>
T& LabelGallery::add (juce::Rectangle<int> bounds, Args&&... args)
{
    return addGalleryPart<T> (*this, parts, bounds, std::forward<Args> (args)...);
}

LabelGallery::LabelGallery()
{
    setSize (width, height);
    // Opaque means JUCE draws nothing behind this component, which holds because paint fills the
    // whole area.
    setOpaque (true);
    auto& look = KorvelLookAndFeel::getInstance();

    // Value labels: a percent knob at three values, a gain knob in dB, the default mapper.
    const Tavrin::ParameterTextToValueMapper percent (Tavrin::TaperType::None, 0, "%", 0.0f, 100.0f);
    // One decimal over -24 to 24: the value 0.8125 below stands for -24 + 0.8125 * 48 = 15 dB.
    const Tavrin::ParameterTextToValueMapper gain (Tavrin::TaperType::None, 1, "dB", -24.0f, 24.0f);
    // A null mapper selects the label's default one.
    const std::pair<double, const Tavrin::ParameterTextToValueMapper*> knobs[] = {
        { 0.0, &percent }, { 0.5, &percent }, { 1.0, &percent }, { 0.8125, &gain }, { 0.333, nullptr }
    };
    int x = 10;
    for (const auto& [value, mapper] : knobs)
    {
        // The slider only supplies the value and is hidden. Its label, 48 wide at x + 6, sits
        // centred in the 60-pixel column.
        auto& slider = add<SliderMidiAware> ({ x, 10, 60, 16 }, juce::Slider::LinearHorizontal, "Knob");
        slider.setVisible (false);
        slider.setValue (value, juce::dontSendNotification);
        auto& label = add<KnobListeningValueLabel> ({ x + 6, 14, 48, 20 });
        label.alwaysVisible = true;
        if (mapper != nullptr)
            slider.setValueLabel (&label, *mapper);
        else
        {
            slider.setValueLabel (&label);
            // Attaching without a mapper leaves the text as it was until the next change, and none
            // follows here, so the text is brought up to date by hand.
            label.updateText();
        }
        x += 60;
    }

    // Search fields: empty with the placeholder, holding text with the clear button, focused
    // colours set (drawn unfocused), and a metadata field without icon.
    const auto search = KorvelResourceLoader::getDrawable ("IconSearch.svg");
    const auto reset = KorvelResourceLoader::getDrawable ("IconReset.svg");
    // Returns a reference to the field held in parts, so a caller can go on to recolour it. The
    // shares are of the height: at 26 pixels the font is 0.9 * 26 = 23.4 high.
    auto searchField = [&] (juce::Rectangle<int> bounds, const juce::String& text) -> IconTextEditor&
    {
        auto& field = add<IconTextEditor> (bounds);
        field.setIcon (search.get(), juce::Colours::black);
        field.setClearButton (reset.get(), juce::Colours::black);
        field.setIconProportion (0.8f);
        field.setFontProportion (0.9f);
        field.setClearButtonProportion (0.65f);
        field.setExtraIndents (2, 0);
        field.setColour (juce::TextEditor::textColourId, look.getTextColour());
        field.setColour (IconTextEditor::iconColourId, look.getTextColour());
        field.setColour (IconTextEditor::clearButtonColourId, look.getTextColour());
        field.setTextToShowWhenEmpty ("Search...", look.getTextColour());
        field.setText (text, false);
        return field;
    };
    searchField ({ 10, 50, 190, 26 }, {});
    searchField ({ 210, 50, 200, 26 }, "Clean Twin");
    auto& tinted = searchField ({ 10, 86, 190, 26 }, "Crunch");
    // Nothing has the focus in this gallery, so the accent goes into the plain icon colour, the
    // one an unfocused field uses.
    tinted.setColour (IconTextEditor::iconColourId, look.getAccentColour());
    tinted.setColour (IconTextEditor::clearButtonColourId, look.getAccentColour());
    auto& metadata = add<IconTextEditor> ({ 210, 86, 200, 26 });
    metadata.setFontProportion (0.6f);
    metadata.setColour (juce::TextEditor::textColourId, look.getTextColour());
    metadata.setColour (juce::TextEditor::outlineColourId, look.getOutlineColour());
    // The field holds text but never gets the focus, so its clear button stays out of the picture.
    metadata.setClearButtonShownWithoutFocus (false);
    metadata.setClearButton (reset.get(), juce::Colours::black);
    metadata.setText ("JCM800, bridge pickup", false);

    // Self-sizing labels: one font at two heights.
    for (const auto& [bounds, share] : { std::pair { juce::Rectangle<int> (10, 124, 190, 20), 0.7f },
                                         std::pair { juce::Rectangle<int> (10, 148, 190, 40), 0.7f } })
    {
        auto& label = add<AutoResizableLabel> (bounds, "Auto", "Input Level");
        label.setColour (juce::Label::textColourId, look.getTextColour());
        // Font and share are the same in both rounds, so only the heights, 20 and 40, can make the
        // text differ.
        label.setFont (juce::Font (10.0f), share);
    }

    // Close buttons: idle and highlighted, at 23 and 30 pixels.
    add<CloseButtonX> ({ 220, 124, 23, 23 }, "Close");
    add<CloseButtonX> ({ 253, 124, 30, 30 }, "Close");
    auto& over = add<CloseButtonX> ({ 293, 124, 23, 23 }, "Close");
    // Forces the highlighted look without a mouse over the button.
    over.setState (juce::Button::buttonOver);

    // The cycle arrows beside their combo box, at the second of three amps.
    amps.addItemList ({ "Clean", "Crunch", "Lead" }, 1);
    // The index counts from 0 while the item IDs start at 1, so this selects "Crunch", whose ID is
    // 2.
    amps.setSelectedItemIndex (1, juce::dontSendNotification);
    amps.setBounds (10, 206, 150, 26);
    addAndMakeVisible (amps);
    add<ComboBoxCycleButtons> ({ 166, 206, 61, 26 }, &amps);
}

// The destructor's body runs before any member is destroyed, so the cycle buttons, added last and
// removed first, go while the combo box they point to still exists.
LabelGallery::~LabelGallery()
{
    // The value labels go before their sliders (they were added after them).
    while (! parts.empty())
        parts.pop_back();
}

void LabelGallery::paint (juce::Graphics& g) { g.fillAll (KorvelLookAndFeel::getInstance().getBackgroundColour()); }

} // namespace Korvel::Testing
