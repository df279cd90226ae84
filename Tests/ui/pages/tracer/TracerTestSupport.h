#pragma once

// The tracer view in the real window on a real processor, headless: the desktop seams answered
// by a recorder, the built archive and tone linked into the run's installed-data folder, and
// recordings of the tone written by the test.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/LimitedProcess.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/SeamRecorder.h"
#include "ui/editor/KorvelProfilerAudioProcessorEditor.h"

namespace TracerTesting
{
using Korvel::KorvelProfilerAudioProcessor;
using Korvel::KorvelProfilerAudioProcessorEditor;
using Korvel::NeuralTracerComponent;
using View = KorvelProfilerAudioProcessor::EditorView;

// Recordings of the built "TracerTone.wav", written once per run.
struct Recordings
{
    std::string good;       // peaks at -10 dBFS
    std::string clipped;    // driven past full scale and clipped
    std::string quiet;      // peaks at -25 dBFS
    std::string longer;     // 11 % longer
    std::string at44100;    // the good one at 44.1 kHz
    std::string at96000;    // and at 96 kHz
    std::string silent;     // as long as the tone, all zeros
    std::string unreadable; // not audio at all
    std::string tone;       // the installed tone
};
const Recordings& recordings();

// The window and its helpers, for any fixture.
class TracerWindow
{
public:
    Korvel::Testing::BuiltResourcesLinked resources;
    Korvel::Testing::HeadlessGui gui;
    Korvel::Testing::SeamRecorder seams;
    KorvelProfilerAudioProcessor processor;
    std::unique_ptr<KorvelProfilerAudioProcessorEditor> editor;
    std::unique_ptr<Korvel::Testing::HeadlessWindow> window;

    TracerWindow()
    {
        KorvelProfilerAudioProcessorEditor::installAsProcessorEditor();
        seams.setShowing (true);
    }
    virtual ~TracerWindow() { close(); }

    // The window at scale 1.0 (or `scale`) with the tracer view shown.
    NeuralTracerComponent& open (double scale = 1.0)
    {
        EXPECT_TRUE (processor.setSessionMetadataValue ("GUIScalingFactor", Tavrin::Variant (scale)).wasOk());
        editor.reset (dynamic_cast<KorvelProfilerAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        window = std::make_unique<Korvel::Testing::HeadlessWindow> (*editor);
        editor->showTracerView();
        return editor->getTracerView();
    }
    void close()
    {
        window.reset();
        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }
    }
    NeuralTracerComponent& tracer() { return editor->getTracerView(); }
    Tavrin::NeuralTraceManager& manager() { return processor.getNeuralTraceManager(); }

    // One tick of the window, then what it posted.
    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            editor->timerCallback();
            Korvel::Testing::pumpPendingMessages();
        }
    }
    // A click at the centre of a control, as the user makes it.
    void click (juce::Component& c)
    {
        window->click (window->root().getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat()));
        Korvel::Testing::pumpPendingMessages();
    }
    juce::String lastBoxMessage() const
    {
        return seams.boxes().empty() ? juce::String() : seams.boxes().back().options.getMessage();
    }
    // Imports a recording through the Setup page's button and waits for its check.
    void importRecording (const std::string& path);
    // The window ticking while a local run trains, until it ends: four minutes, twice that under
    // a sanitizer, where an epoch beside the other window tests can take most of four.
    bool untilTheRunEnds()
    {
        return Korvel::Testing::pumpMessagesUntil (
            [&]
            {
                tick();
                return ! manager().trainingWrapper.getState().inProgress;
            },
            KorvelTest::sanitized ? 480000 : 240000);
    }
};

class TracerTest : public ::testing::Test, public TracerWindow
{
};

} // namespace TracerTesting
