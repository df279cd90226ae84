/*
 * Turns a binding row into the text its table shows, sets up the button and slider used in its
 * cells, and orders rows for sorting. formatBinding serves both the Message button and the message
 * comparator, so that sort follows the text the user reads. The formatters and comparators keep no
 * state between calls.
 */
#include "ui/pages/manager/MidiSettingsTableCommons.h"

#include <cstring>

#include "framework/juce_ext/JuceConversions.h"
#include "ui/look/KorvelButtonLooks.h"

namespace Korvel::MidiSettingsTableCommons
{

namespace
{
// Folds strcmp's result to -1, 0 or 1. Capitals come first: "Zoom" sorts before "attack".
int byteOrder (const Tavrin::String& a, const Tavrin::String& b)
{
    const int c = std::strcmp (a.toRawUTF8(), b.toRawUTF8());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
} // namespace

Tavrin::String formatBinding (const DataEntry& entry)
{
    // The number decides before the type does, so a placeholder (type 3, number 255) reads "None"
    // and not " # 255".
    if (entry.midiNumber >= 128)
        return Tavrin::String ("None");
    static const char* const types[] = { "CC", "PC", "EXP", "" };
    const char* type = entry.messageType >= 0 && entry.messageType <= 3 ? types[entry.messageType] : "N.A.";
    return Tavrin::String (type) + Tavrin::String (" # ") + Tavrin::String::formatUnsigned (entry.midiNumber, "%03u");
}

juce::String formatContent (const Tavrin::Variant& data)
{
    if (! data.isObject())
        return " -";
    const auto& bank = data.getProperty (Tavrin::String ("Bank"));
    const auto& preset = data.getProperty (Tavrin::String ("Preset"));
    // Both properties must be text; one missing or of another kind gives the dash.
    if (! bank.isString() || ! preset.isString())
        return " -";
    const Tavrin::String defaultName ("Default");
    const juce::String bankText = bank.getString().equalsIgnoreCase (defaultName)
                                      ? "User Presets 1"
                                      : Tavrin::juce_ext::toJuce (bank.getString());
    const juce::String presetText = preset.getString().equalsIgnoreCase (defaultName)
                                        ? "User Preset 1"
                                        : Tavrin::juce_ext::toJuce (preset.getString());
    return bankText + " : " + presetText;
}

MidiBindingActionButton::MidiBindingActionButton() { setLookAndFeel (&KorvelAltTextButtonLookAndFeel::getInstance()); }

MidiBindingActionButton::~MidiBindingActionButton() { setLookAndFeel (nullptr); }

MidiValueSlider::MidiValueSlider() : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight)
{
    setRange (0.0, 1.0, 0.01);
    setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 16);
}

int MidiBindingsParameterNameComparator::compare (const DataEntry& a, const DataEntry& b)
{
    return byteOrder (a.name, b.name);
}

int MidiBindingsMidiMessageComparator::compare (const DataEntry& a, const DataEntry& b)
{
    // The zero padding keeps numbers in order: "CC # 007" precedes "CC # 012", while an unpadded
    // "CC # 12" would precede "CC # 7".
    return byteOrder (formatBinding (a), formatBinding (b));
}

} // namespace Korvel::MidiSettingsTableCommons
