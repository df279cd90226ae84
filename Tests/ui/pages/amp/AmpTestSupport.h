/*
 * Runs the amp page's tests against a real processor and lets them check both sides of a control:
 * the processor's state and what a host is told. AmpTest prepares resources, GUI and seams before
 * it creates the processor, and its helpers write parameters and metadata directly, as automation
 * or a loaded program would. HostRecorder listens to the same parameters and turns each callback
 * into a line of text. Create it after the test's own setup writes, or those are recorded too.
 */
#pragma once

// The amp page and its cabinet views on a real processor, headless: the drawn resource
// archive installed, the desktop seams answered by a recorder that says the window shows.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/SeamRecorder.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/amp/AmplifierComponent.h"

namespace AmpTesting
{
using namespace Korvel;
using Korvel::Testing::HeadlessWindow;
using Korvel::Testing::SeamRecorder;
using Tavrin::Variant;

// What a host sees of every parameter: "begin 41", "41 0.146", "end 41", in order.
class HostRecorder final : public juce::AudioProcessorParameter::Listener
{
public:
    // The processor is held by reference and used again in the destructor, so it must outlive the
    // recorder.
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~HostRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    // Runs on the thread that changed the value, and the list has no lock, so parameters should
    // move on one thread while this listens.
    void parameterValueChanged (int index, float value) override
    {
        events.push_back (std::to_string (index) + " " + juce::String (value, 3).toStdString());
    }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ((starting ? "begin " : "end ") + std::to_string (index));
    }
    // Matches whole lines, so "begin 4" doesn't count "begin 41".
    int count (const std::string& event) const { return (int)std::count (events.begin(), events.end(), event); }
    // The parameters whose gestures began, in order.
    std::vector<int> gestureOrder() const
    {
        std::vector<int> order;
        // rfind with position 0 matches only at the start of the line; substr (6) then drops
        // "begin ", so "begin 41" gives 41. A parameter grabbed twice appears twice.
        for (const auto& e : events)
            if (e.rfind ("begin ", 0) == 0)
                order.push_back (std::stoi (e.substr (6)));
        return order;
    }

    std::vector<std::string> events;

private:
    juce::AudioProcessor& processor;
};

class AmpTest : public ::testing::Test
{
protected:
    // The order of these members matters: the processor is built last and destroyed first, while
    // resources, GUI and seams still exist.
    Korvel::Testing::BuiltResourcesLinked resources;
    Korvel::Testing::HeadlessGui gui;
    SeamRecorder seams;
    KorvelProfilerAudioProcessor processor;

    AmpTest() { seams.setShowing (true); }
    ~AmpTest() override { KorvelLookAndFeel::getInstance().setTheme ("Dark"); }

    juce::AudioProcessorParameter& parameter (int index) { return *processor.getParameters()[index]; }
    // Sends a value with no gesture around it, so a HostRecorder sees "50 1.000" without "begin"
    // or "end".
    void automate (int index, float value)
    {
        parameter (index).setValue (value);
        parameter (index).sendValueChangedMessageToListeners (value);
    }
    float value (int index) { return parameter (index).getValue(); }

    void setText (const char* key, const juce::String& text)
    {
        // A failed ASSERT here leaves only this helper; the test is marked as failed but runs on.
        ASSERT_TRUE (processor.setMetadataValue (key, Variant (Tavrin::juce_ext::fromJuce (text))).wasOk()) << key;
    }
    // An empty result can mean an empty string or a value that isn't a string.
    juce::String text (const char* key)
    {
        const auto v = processor.getMetadataValue (key);
        return v.isString() ? Tavrin::juce_ext::toJuce (v.getString()) : juce::String();
    }

    // An amp trace in the amp slot; traceType "Amp" has no cabinet, "Amp + Cab" has one.
    void loadAmpTrace (const char* traceType, const char* tonestack = "TonestackModelGenericAmp",
                       const char* name = "Plexi Crunch")
    {
        Tavrin::Program trace = processor.getNeuralTraceManager().getSchemaProgram();
        trace.setName (name);
        trace.setMetadataValue ("TraceUuid", Variant ("uuid-amp-1"));
        trace.setMetadataValue ("TraceType", Variant (traceType));
        trace.setMetadataValue ("TonestackModel", Variant (tonestack));
        // The trace is put in its slot before AmpType selects it.
        processor.exportProgramFile (trace, "TracerAmpTrace");
        setText ("AmpType", "TracerAmp");
    }
};
} // namespace AmpTesting
