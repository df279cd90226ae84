#pragma once

#include "ui/editor/widgets/IconTextEditor.h"
#include "ui/pages/tracer/NeuralTracerPageBase.h"

namespace Korvel
{

// The last step: the trace's name, its folder (an existing one or a new name typed in place),
// instrument and gain type, and the gear in free text. Every value lands in the trace manager
// when its input commits (a text field as it loses the focus); the shell's Save stores the trace.
class NeuralTracerPageSaveComponent : public NeuralTracerPageBase
{
public:
    enum Field
    {
        traceNameField,
        newFolderField,
        notesField,
        amplifierField,
        cabinetField,
        microphoneField,
        stompField,
        numFields
    };
    enum Box
    {
        folderComboBox,
        instrumentComboBox,
        gainTypeComboBox
    };

    NeuralTracerPageSaveComponent (KorvelProfilerAudioProcessor& processor, DisplayMode::Value displayMode);

    void paint (juce::Graphics& g) override;
    void onResize() override;
    void onVisibilityChanged() override;
    bool canProceed() override { return true; }
    void resetPage() override;

    void onFieldFocusLost (int field);
    void onFieldReturnKey (int field);
    void onFieldEscapeKey (int field);
    void onFolderChanged();
    // Commits every field whose text has not been committed yet. A click on Save takes the
    // focus, but the field's own commit comes later, as a posted message.
    void commitPendingFields();

    // The trace name and a new folder's name as files hold them: trimmed, made legal, no
    // trailing dots.
    static juce::String legalName (const juce::String& text);

    IconTextEditor& field (int f) { return *textFields[f]; }
    juce::ComboBox& box (int b) { return *comboBoxes[b]; }

    AutoResizableLabel titleLabel, infoLabel;
    juce::OwnedArray<AutoResizableLabel> fieldLabels;
    juce::OwnedArray<IconTextEditor> textFields;
    juce::OwnedArray<juce::ComboBox> comboBoxes;

private:
    void setFieldText (int field, const juce::String& text);
    // What each field showed when it was filled or last committed.
    juce::StringArray committedTexts;
};

} // namespace Korvel
