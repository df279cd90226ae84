/*
 * Shows the processor's own preset banks and turns tree clicks and menu choices into processor
 * calls: loading a preset, undo and redo, and arming a MIDI learn. Loading resets what is current,
 * selects bank and preset by name under the model lock, then leaves the lock and reports the
 * change. The window is told only when the current bank or preset index differs from the pair last
 * announced. Undo and redo are the exception to the locking and must run without the model lock.
 */
#include "ui/pages/manager/UserPresetsManagerComponent.h"

#include "framework/juce_ext/AudioApplicationUndo.h"
#include "framework/juce_ext/JuceConversions.h"
#include "framework/midi/MidiBinding.h"
#include "framework/midi/MidiLearnRequest.h"
#include "framework/properties/PluginProperties.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/editor/widgets/EditorPageHost.h"

namespace Korvel
{

using Tavrin::juce_ext::fromJuce;
using Tavrin::juce_ext::toJuce;

UserPresetsManagerComponent::UserPresetsManagerComponent (KorvelProfilerAudioProcessor& p,
                                                          const juce::String& filterText)
    : ProgramManagerComponent (p, p.getProgramBankAggregator(), toJuce (PluginProperties::getUserPresetsFolder()),
                               "kvup", "Preset", false, filterText, "UserPresetsManagerComponent")
    , processor (p)
{
}

UserPresetsManagerComponent::~UserPresetsManagerComponent() = default;

// Indices that no longer fit the banks are ignored, leaving the playing preset untouched.
void UserPresetsManagerComponent::loadProgram (int bank, int program)
{
    if (bank < 0 || bank >= programBanks.getNumBanks() || program < 0
        || program >= programBanks.getBank (bank).getNumPrograms())
        return;
    // Both names are copies, so they stay valid while the banks are reset and reselected below.
    const auto folderName = programBanks.getBank (bank).getName();
    const auto presetName = programBanks.getBank (bank).getProgram (program).getName();
    {
        // Loading discards the unsaved edits of the preset that plays, without asking.
        const juce::ScopedLock modelLock (processor.getModelLock());
        // The lock is held from the first reset to the last selection, so no other holder of it
        // finds the new bank with the old preset half switched.
        auto* currentBank = programBanks.getCurrentBank();
        if (currentBank == nullptr || ! (currentBank->getName() == folderName))
        {
            // Has to happen before the bank changes, because afterwards getCurrentProgram answers
            // for the new bank and the edited preset is out of reach.
            if (auto* current = programBanks.getCurrentProgram())
                current->resetToDefaults (true);
            selectBankByName (folderName, false);
        }
        // After a bank switch this is the new bank's own current preset. Going from preset 1 of
        // bank A to preset 3 of bank B, whose current one is 2, resets A's 1 and then B's 2 before
        // 3 is selected. Within one bank it is the playing preset.
        if (auto* current = programBanks.getCurrentProgram())
            current->resetToDefaults (true);
        selectProgramByName (presetName, true);
    }
    // The lock is released by now, so repainting and the window's refresh do not hold up the
    // model.
    treeView.repaint();
    onCurrentProgramChanged();
}

void UserPresetsManagerComponent::onProgramAdded()
{
    // The history is cleared under the same lock that guards its reading in
    // addCurrentProgramMenuItems.
    const juce::ScopedLock modelLock (processor.getModelLock());
    processor.getUndoRedoHandler().clear();
}

void UserPresetsManagerComponent::addCurrentProgramMenuItems (juce::PopupMenu& menu)
{
    const juce::ScopedLock modelLock (processor.getModelLock());
    auto& history = processor.getUndoRedoHandler();
    menu.addItem (undoItem, "Undo", history.canUndo());
    menu.addItem (redoItem, "Redo", history.canRedo());
}

void UserPresetsManagerComponent::addItemMenuItems (juce::PopupMenu& menu)
{
    menu.addSeparator();
    menu.addItem (learnNextItem, "MIDI Learn - Next " + itemWord);
    menu.addItem (learnPreviousItem, "MIDI Learn - Previous " + itemWord);
    menu.addItem (learnThisItem, "MIDI Learn - This " + itemWord);
}

// Undo and redo ignore the indices; only the learn of this preset needs them.
void UserPresetsManagerComponent::handleExtraMenuItem (int result, int bank, int program)
{
    if (result == undoItem || result == redoItem)
    {
        // Not under the model lock: the history replays through the host parameters, whose
        // listener lock a host's gesture takes before the model's.
        auto& history = processor.getUndoRedoHandler();
        if (result == undoItem)
            history.undo();
        else
            history.redo();
    }
    else if (result == learnPreviousItem || result == learnNextItem || result == learnThisItem)
        armLearn (result, bank, program);
}

void UserPresetsManagerComponent::armLearn (int menuItem, int bank, int program)
{
    // Without a learn handler nothing is armed and the menu choice has no effect.
    if (processor.getMidiLearnHandler() == nullptr)
        return;
    Tavrin::MidiLearnRequest request;
    request.scope = 1;
    request.minimum = 0.0f;
    request.maximum = 1.0f;
    request.tap = false;
    if (menuItem == learnNextItem)
        request.target = Tavrin::MidiBinding::PresetNext;
    else if (menuItem == learnPreviousItem)
        request.target = Tavrin::MidiBinding::PresetPrevious;
    else
    {
        // Checked only in this branch: next and previous name no preset, so they can be armed with
        // indices that point at nothing.
        if (bank < 0 || bank >= programBanks.getNumBanks() || program < 0
            || program >= programBanks.getBank (bank).getNumPrograms())
            return;
        request.target = Tavrin::MidiBinding::PresetUserSelected;
        // The preset is recorded by folder and name, not by index, so the request does not depend
        // on its place in the list.
        request.data.setProperty ("Bank", programBanks.getBank (bank).getName());
        request.data.setProperty ("Preset", programBanks.getBank (bank).getProgram (program).getName());
    }
    // The framework's own request: written whole under the model lock, the armed flag last.
    processor.midiLearnRequested (request);
}

void UserPresetsManagerComponent::onCurrentProgramChanged()
{
    const int bank = programBanks.getCurrentBankIndex();
    const auto* currentBank = programBanks.getCurrentBank();
    // Without a current bank there is no preset either, and -1 stands for that.
    const int program = currentBank != nullptr ? currentBank->getCurrentProgramIndex() : -1;
    // The stored pair starts at -2, which neither index takes, so the first call gets through even
    // when nothing is selected. Reloading the current preset stops here.
    if (bank == announcedBank && program == announcedProgram)
        return;
    // Stored before the window is called, so a nested call during its refresh returns at once. It
    // is stored without an open window too.
    announcedBank = bank;
    announcedProgram = program;
    if (auto* host = dynamic_cast<EditorPageHost*> (processor.getActiveEditor()))
        host->onProgramLoaded();
}

void UserPresetsManagerComponent::selectBankByName (const Tavrin::String& name, bool notify)
{
    processor.setCurrentProgramBank (name, notify);
}

void UserPresetsManagerComponent::selectBank (int index, bool notify)
{
    processor.setCurrentProgramBank (index, notify);
}

// Unlike loadProgram, the select methods neither reset the outgoing preset nor call
// onCurrentProgramChanged themselves.
void UserPresetsManagerComponent::selectProgramByName (const Tavrin::String& name, bool force)
{
    processor.setCurrentProgram (name, force);
}

void UserPresetsManagerComponent::selectProgram (int index, bool force) { processor.setCurrentProgram (index, force); }

} // namespace Korvel
