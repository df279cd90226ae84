#pragma once

// Pedal faces and the stomps page on a real processor, headless: the drawn resource archive
// installed, the desktop seams answered by a recorder that says the window is showing.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/SeamRecorder.h"
#include "ui/editor/KorvelProfilerAudioProcessorEditor.h"
#include "ui/pages/pedals/StompsComponent.h"

namespace PedalsTesting
{
using namespace Korvel;
using Korvel::Testing::HeadlessWindow;
using Korvel::Testing::SeamRecorder;

// What reaches one host parameter's listeners: "begin", "end" and "value 0.750".
class ParameterEvents final : public juce::AudioProcessorParameter::Listener
{
public:
    ParameterEvents (KorvelProfilerAudioProcessor& processor, int index) : parameter (*processor.getParameters()[index])
    {
        parameter.addListener (this);
    }
    ~ParameterEvents() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float value) override
    {
        events.push_back ("value " + juce::String (value, 3).toStdString());
    }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }

    std::vector<std::string> events;

private:
    juce::AudioProcessorParameter& parameter;
};

class PedalsTest : public ::testing::Test
{
protected:
    Korvel::Testing::BuiltResourcesLinked resources;
    Korvel::Testing::HeadlessGui gui;
    SeamRecorder seams;
    KorvelProfilerAudioProcessor processor;

    PedalsTest() { seams.setShowing (true); }

    juce::AudioProcessorParameter& parameter (int index) { return *processor.getParameters()[index]; }
    // As a host's automation sets it: the value, then its listeners (the processor among them).
    void automate (int index, float value)
    {
        parameter (index).setValue (value);
        parameter (index).sendValueChangedMessageToListeners (value);
    }
    float value (int index) { return parameter (index).getValue(); }

    // The window as a host opens it, timer started.
    std::unique_ptr<KorvelProfilerAudioProcessorEditor> openEditor()
    {
        KorvelProfilerAudioProcessorEditor::installAsProcessorEditor();
        auto* editor = dynamic_cast<KorvelProfilerAudioProcessorEditor*> (processor.createEditorIfNeeded());
        EXPECT_NE (editor, nullptr);
        return std::unique_ptr<KorvelProfilerAudioProcessorEditor> (editor);
    }

    void closeEditor (std::unique_ptr<KorvelProfilerAudioProcessorEditor>& editor)
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Where a child's visible centre lies in the window's root.
    static juce::Point<float> centreOf (HeadlessWindow& window, juce::Component& child)
    {
        return window.root()
            .getLocalPoint (child.getParentComponent(), child.getBoundsInParent().getCentre())
            .toFloat();
    }
};
} // namespace PedalsTesting
