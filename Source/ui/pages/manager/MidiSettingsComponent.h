#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "ui/pages/manager/MidiSettingsTableListBox.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;

// The window's MIDI section: the global bindings with the special actions and the preset
// bindings on two tabs, and the import and export of global bindings files. Always black.
class MidiSettingsComponent final : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    explicit MidiSettingsComponent (KorvelProfilerAudioProcessor& processor);
    ~MidiSettingsComponent() override;

    // 0 the Global tab, 1 the Preset tab; other values are kept and show nothing new.
    void setBindingsScope (int scope);
    int getBindingsScope() const noexcept { return scope; }

    // Through the desktop seams' chooser; the answer arrives later.
    void importGlobalBindings();
    void exportGlobalBindings();
    // The chosen file's work: an import replaces the global bindings and saves them at
    // once, an export writes them through a temporary. Failures leave everything as it was
    // and say why in an "Error" box.
    void importGlobalBindingsFrom (const juce::File& file);
    void exportGlobalBindingsTo (const juce::File& file);

    // Global, special and preset, each rebuilt from the handler and its rows updated.
    void refreshTables();

    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void onResize() override;

    static constexpr int designWidth = 980;
    static constexpr int designHeight = 637;

    KorvelProfilerAudioProcessor& processor;
    juce::TextButton globalBindingsButton { "Global Bindings" };
    juce::TextButton presetBindingsButton { "Preset Bindings" };
    juce::TextButton exportButton { "Export" };
    juce::TextButton importButton { "Import" };
    MidiSettingsTableListBox globalTable;
    MidiSettingsTableListBox presetTable;
    MidiSettingsSpecialBindingsTableListBox specialTable;
    juce::Label reminderLabel;

private:
    void showError (const juce::String& message);
    // The chooser in the global file's folder for "*.kvmb"; the chosen file goes to `then`
    // while the page lives.
    void chooseBindingsFile (const juce::String& title, int flags,
                             void (MidiSettingsComponent::*then) (const juce::File&));

    int scope = 0;
};

} // namespace Korvel
