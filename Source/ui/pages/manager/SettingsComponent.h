#pragma once

// The sidebar's "Settings" section: "Appearance" (the light or dark theme, through a menu) and
// "User Manual" (the installed PDF in the system's viewer, or a box saying it is missing), with
// the product's version line at the bottom.

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "ui/editor/widgets/AutoResizableLabel.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;

class SettingsComponent final : public Tavrin::juce_ext::AudioApplicationEditor, public juce::ListBoxModel
{
public:
    static constexpr int designWidth = 182, designHeight = 341;

    SettingsComponent (KorvelProfilerAudioProcessor& processor, const juce::String& name);
    ~SettingsComponent() override;

    // "Pell v2.0.1 x86_64": the edition, the version and the architecture this was built for.
    static juce::String versionLine();
    static const char* architecture() noexcept;
    // documents of the installed data: .../Zelv/Korvel Pell/Manual/Zelv Korvel Pell User Manual.pdf
    static juce::File manualFile();
    // Opens a file in the system's viewer; false when no program could be started for it, and
    // its second argument is called later when the program started fails. Tests put their own.
    using FileOpener = std::function<bool (const juce::File&, std::function<void()>)>;
    static FileOpener& fileOpener();

    void refreshTheme();
    void onRowClicked (int row);

    int getNumRows() override { return rows.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override { onRowClicked (row); }
    void comboBoxChanged (juce::ComboBox* box) override;
    void onResize() override;
    void paint (juce::Graphics&) override {}

    KorvelProfilerAudioProcessor& processor;
    juce::ListBox settingsList { "Settings List", nullptr };
    juce::StringArray rows;
    juce::ComboBox themeMenu;
    AutoResizableLabel versionLabel;

private:
    void showThemeMenu (int appearanceRow);
    void openManual();
};

} // namespace Korvel
