#pragma once

// The real editor on a processor, headless: the desktop seams answered by a recorder that
// says the window is showing, the drawn resource archive installed.

#include <memory>

#include <gtest/gtest.h>

#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/SeamRecorder.h"
#include "ui/editor/KorvelProfilerAudioProcessorEditor.h"

namespace EditorTesting
{
using Korvel::KorvelProfilerAudioProcessor;
using Korvel::KorvelProfilerAudioProcessorEditor;
using View = KorvelProfilerAudioProcessor::EditorView;

// Before the first window of a run: the archive the window draws with.
void linkBuiltResources();

struct ResourcesLinked
{
    ResourcesLinked() { linkBuiltResources(); }
};

class EditorTest : public ::testing::Test
{
protected:
    ResourcesLinked resources;
    Korvel::Testing::HeadlessGui gui;
    Korvel::Testing::SeamRecorder seams;
    KorvelProfilerAudioProcessor processor;

    EditorTest()
    {
        KorvelProfilerAudioProcessorEditor::installAsProcessorEditor();
        seams.setShowing (true);
    }

    // As a host opens the window: through the processor, timer started.
    std::unique_ptr<KorvelProfilerAudioProcessorEditor> open()
    {
        auto* editor = dynamic_cast<KorvelProfilerAudioProcessorEditor*> (processor.createEditorIfNeeded());
        EXPECT_NE (editor, nullptr);
        return std::unique_ptr<KorvelProfilerAudioProcessorEditor> (editor);
    }

    void close (std::unique_ptr<KorvelProfilerAudioProcessorEditor>& editor)
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    void setScale (const Tavrin::Variant& scale)
    {
        ASSERT_TRUE (processor.setSessionMetadataValue ("GUIScalingFactor", scale).wasOk());
    }

    double storedScale() { return processor.getSessionMetadataValue ("GUIScalingFactor").getDouble (-1.0); }
};
} // namespace EditorTesting
