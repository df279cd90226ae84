#pragma once

// The user's presets ("User Presets"): the processor's own banks as folders of ".kvup" files.
// Every selection goes through the processor, which makes the preset current and loads it;
// loading from the tree discards the current preset's unsaved edits.

#include "ui/pages/manager/ProgramManagerComponent.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;

class UserPresetsManagerComponent final : public ProgramManagerComponent
{
public:
    enum MenuItems
    {
        undoItem = 1,
        redoItem = 2,
        learnPreviousItem = 3,
        learnNextItem = 4,
        learnThisItem = 5
    };

    UserPresetsManagerComponent (KorvelProfilerAudioProcessor& processor, const juce::String& filterText = {});
    ~UserPresetsManagerComponent() override;

    void loadProgram (int bank, int program) override;
    // A preset filed as a new item starts a fresh undo history.
    void onProgramAdded() override;
    void addCurrentProgramMenuItems (juce::PopupMenu& menu) override;
    void addItemMenuItems (juce::PopupMenu& menu) override;
    void handleExtraMenuItem (int result, int bank, int program) override;
    // The window refreshes its pages when another preset became the current one (not when the
    // current one was only edited: that would show the browsers over the page being edited).
    void onCurrentProgramChanged() override;
    void selectBankByName (const Tavrin::String& name, bool notify) override;
    void selectBank (int index, bool notify) override;
    void selectProgramByName (const Tavrin::String& name, bool force) override;
    void selectProgram (int index, bool force) override;

    // Shown over the empty tree.
    static constexpr const char* emptyHint =
        "No user presets yet.\nRight-click here to create a folder, then save your presets into it.";
    juce::String emptyLibraryHint() const override { return emptyHint; }

    // Arms a global learn of "Preset - Next", "Preset - Previous" or, for the preset at
    // (bank, program), "Preset - User selected" through the processor's learn request.
    void armLearn (int menuItem, int bank, int program);

    KorvelProfilerAudioProcessor& processor;

private:
    int announcedBank = -2, announcedProgram = -2;
};

} // namespace Korvel
