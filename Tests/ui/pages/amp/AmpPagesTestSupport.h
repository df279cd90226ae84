#pragma once

// The real window on a processor, headless, for the footer and the tuner pages.

#include <memory>

#include <gtest/gtest.h>

#include "framework/juce_ext/JuceConversions.h"
#include "ui/editor/EditorTestSupport.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace AmpPagesTesting
{
using EditorTesting::KorvelProfilerAudioProcessor;
using EditorTesting::KorvelProfilerAudioProcessorEditor;
using Tavrin::Variant;

// The editor tests' fixture (window through the processor, seams showing, archive linked),
// with the theme, session and parameter helpers the footer and tuner tests share.
class AmpPagesTest : public EditorTesting::EditorTest
{
protected:
    ~AmpPagesTest() override { setTheme ("Dark"); }

    void setTheme (const char* theme)
    {
        ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant (theme)).wasOk());
        Korvel::KorvelLookAndFeel::getInstance().setTheme (theme);
    }

    void setSession (const char* key, const Variant& value)
    {
        ASSERT_TRUE (processor.setSessionMetadataValue (key, value).wasOk()) << key;
    }

    double sessionDouble (const char* key)
    {
        const auto v = processor.getSessionMetadataValue (key);
        return v.isDouble() ? v.getDouble() : v.isInt() ? (double)v.getInt() : -1.0;
    }

    juce::String sessionText (const char* key)
    {
        return Tavrin::juce_ext::toJuce (processor.getSessionMetadataValue (key).getString());
    }

    juce::String routing() { return Tavrin::juce_ext::toJuce (processor.getMetadataValue ("Routing").getString()); }

    float hostValue (int index) { return processor.getHostParameter (index)->getValue(); }
    void setHostValue (int index, float v) { processor.getHostParameter (index)->setValueNotifyingHost (v); }
};

// A component on the theme's window background, as the window shows it.
class Backdrop : public juce::Component
{
public:
    explicit Backdrop (juce::Component& content)
    {
        addAndMakeVisible (content);
        setSize (content.getWidth(), content.getHeight());
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (Korvel::KorvelLookAndFeel::getInstance().getBackgroundColour());
    }
};

// Counts the change gestures of a host parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};
} // namespace AmpPagesTesting
