#pragma once

// The MIDI settings page on a real processor, headless, with the desktop seams answered by a
// recorder; bindings are put into the processor's learn handler as a bindings file holds them.

#include <vector>

#include <gtest/gtest.h>

#include "core/text/JSON.h"
#include "framework/juce_ext/JuceConversions.h"
#include "framework/midi/MidiLearnHandler.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/SeamRecorder.h"
#include "ui/pages/manager/MidiSettingsComponent.h"

namespace MidiSettingsTesting
{

struct Binding
{
    int number;
    juce::String target; // a parameter's or an action's name
    double min = 0.0, max = 1.0;
    bool tap = false;
    juce::String data = "null"; // JSON text
};

// {"CC": [...], "PC": [...]} as the bindings file writes it.
inline juce::String bindingsJson (const std::vector<Binding>& cc, const std::vector<Binding>& pc = {})
{
    const auto list = [] (const std::vector<Binding>& bindings)
    {
        juce::StringArray items;
        for (const auto& b : bindings)
            items.add ("{\"" + juce::String (b.number) + "\": " + juce::JSON::toString (b.target)
                       + ", \"Min\": " + juce::String (b.min) + ", \"Max\": " + juce::String (b.max)
                       + ", \"Data\": " + b.data + ", \"Tap\": " + (b.tap ? "true" : "false") + "}");
        return "[" + items.joinIntoString (", ") + "]";
    };
    return "{\"CC\": " + list (cc) + ", \"PC\": " + list (pc) + "}";
}

class MidiSettingsTest : public ::testing::Test
{
protected:
    Korvel::Testing::BuiltResourcesLinked resources;
    Korvel::Testing::HeadlessGui gui;
    Korvel::Testing::SeamRecorder seams;
    Korvel::KorvelProfilerAudioProcessor processor;

    MidiSettingsTest()
    {
        seams.setShowing (true);
        globalFile().deleteFile();
    }

    Tavrin::MidiLearnHandler& handler() { return *processor.getMidiLearnHandler(); }
    juce::File globalFile() { return Tavrin::juce_ext::toJuce (handler().getGlobalBindingsFile()); }
    juce::String parameterName (int index) { return Tavrin::juce_ext::toJuce (handler().getTargetName (index)); }

    void setBindings (bool preset, const juce::String& json)
    {
        Tavrin::Variant value;
        ASSERT_TRUE (Tavrin::JSON::parseDocument (Tavrin::juce_ext::fromJuce (json), value).wasOk()) << json;
        ASSERT_TRUE (handler().fromJSON (value, preset).wasOk()) << json;
        processor.midiBindingsChanged();
    }

    juce::String globalJson()
    {
        Tavrin::Variant json = Tavrin::Variant::newObject();
        handler().toJSON (json, false);
        return Tavrin::juce_ext::toJuce (Tavrin::JSON::toString (json));
    }

    // Texts of one column, row by row (a button's text, a label's text, a slider's value).
    static juce::StringArray column (Korvel::MidiSettingsTableListBox& table, int columnId)
    {
        juce::StringArray texts;
        for (int row = 0; row < table.getNumRows(); ++row)
        {
            auto* cell = table.getCellComponent (columnId, row);
            if (auto* button = dynamic_cast<juce::Button*> (cell))
                texts.add (button->getButtonText());
            else if (auto* slider = dynamic_cast<juce::Slider*> (cell))
                texts.add (juce::String (slider->getValue(), 2));
            else if (auto* label = dynamic_cast<juce::Label*> (cell))
                texts.add (label->getText());
            else
                texts.add ("?");
        }
        return texts;
    }

    template <class T>
    static T* cell (Korvel::MidiSettingsTableListBox& table, int columnId, int row)
    {
        return dynamic_cast<T*> (table.getCellComponent (columnId, row));
    }
};

// A point inside a component, in the coordinates of the root it is shown in.
inline juce::Point<float> pointIn (juce::Component& root, juce::Component& target, float xProportion = 0.5f)
{
    const auto local = juce::Point<float> ((float)target.getWidth() * xProportion, (float)target.getHeight() * 0.5f);
    return root.getLocalPoint (&target, local);
}

} // namespace MidiSettingsTesting
