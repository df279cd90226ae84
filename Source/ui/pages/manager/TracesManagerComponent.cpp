/*
 * Shows the trace manager's folders of traces and sends the chosen one on: loading passes folder
 * and trace names to a callback or the editor window, editing copies the trace into the tracer,
 * and uploading goes to a callback or the sharing manager. A trace is addressed by a bank and a
 * program index into programBanks, and isTrace checks that pair before it is used. Editing and
 * uploading may wait for an asynchronous answer, so the pair is checked again when the answer
 * arrives. Changes to the folders also have to reach the trace browser, which onLibraryChanged
 * tells through the editor window.
 */
#include "ui/pages/manager/TracesManagerComponent.h"

#include "framework/juce_ext/JuceConversions.h"
#include "framework/properties/PluginProperties.h"
#include "neural_tracer/training/TraceMetadata.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/editor/widgets/EditorPageHost.h"
#include "ui/look/DesktopSeams.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

using Tavrin::juce_ext::fromJuce;
using Tavrin::juce_ext::toJuce;

TracesManagerComponent::TracesManagerComponent (KorvelProfilerAudioProcessor& p)
    : ProgramManagerComponent (p, p.getNeuralTraceManager().traceBanks,
                               toJuce (PluginProperties::getUserTracesFolder()), "zelvtrc", "Trace",
                               p.getNeuralTraceManager().encryptedTraces, {}, "TracesManagerComponent")
    , processor (p)
{
    // loadProgram hands a trace on by name without selecting it in the banks, so there is no
    // current program to follow here.
    tracksCurrentProgram = false;
    allowSaveToFolder = false;
    allowSave = false;
    // Header buttons are looked up by name and used without a null check, so both strings must
    // match names the base class gave its buttons.
    getHeaderButton ("AddProgram")->setVisible (false);
    getHeaderButton ("SaveProgram")->setVisible (false);
    exportKey = juce::String (p.getNeuralTraceManager().programTextKey);
    // Comes last so that the layout runs with the two header buttons already hidden.
    onResize();
}

// Asks the tree instead of counting banks, so the answer matches what the user sees.
bool TracesManagerComponent::isLibraryEmpty() const { return ! treeView.showsAnyBank(); }

juce::String TracesManagerComponent::makeTraceUuid() { return juce::String (Tavrin::TraceMetadata::makeTraceUuid()); }

void TracesManagerComponent::loadProgram (int bank, int program)
{
    if (! isTrace (bank, program))
        return;
    // A reference into the banks that is read again after onTraceRequested returns, so that
    // callback must not add or remove banks.
    const auto& b = programBanks.getBank (bank);
    if (onTraceRequested != nullptr)
        onTraceRequested (toJuce (b.getName()), toJuce (b.getProgram (program).getName()));
    const int player = playerTypeFor (b.getProgram (program));
    // The callback replaces the window's own loading; the two never both run. With no callback and
    // no open editor the cast gives null and nothing is loaded.
    if (onTraceLoadRequested != nullptr)
        onTraceLoadRequested (toJuce (b.getName()), toJuce (b.getProgram (program).getName()), player);
    else if (auto* host = dynamic_cast<EditorPageHost*> (processor.getActiveEditor()))
        host->loadNeuralTrace (toJuce (b.getName()), toJuce (b.getProgram (program).getName()), player);
}

void TracesManagerComponent::prepareNewProgram (Tavrin::Program& program)
{
    // Set whether or not the program already carries an id, so a program made from an existing
    // trace does not share its source's.
    program.setMetadataValue ("TraceUuid", Tavrin::String (Tavrin::TraceMetadata::makeTraceUuid()));
}

void TracesManagerComponent::stampProgramMetadata (Tavrin::Program& program)
{
    // The product that wrote the file, by name: the file's "Version" holds the version.
    program.setMetadataValue ("PluginSavedWith", Tavrin::String (Tavrin::juce_ext::AudioApplication::pluginName));
}

void TracesManagerComponent::addItemMenuItems (juce::PopupMenu& menu)
{
    menu.addSeparator();
    menu.addItem (editItem, "Edit " + itemWord);
    menu.addItem (uploadItem, "Upload to Swapnel");
}

// The ids come back from addItemMenuItems; other results are ignored. Both actions check the
// indices themselves, so none are checked here.
void TracesManagerComponent::handleExtraMenuItem (int result, int bank, int program)
{
    if (result == editItem)
        editTrace (bank, program);
    else if (result == uploadItem)
        uploadTrace (bank, program);
}

int TracesManagerComponent::playerTypeFor (const Tavrin::Program& trace)
{
    // Letter case counts: only a trace typed exactly "Stomp" goes to a stomp player.
    const bool stomp = trace.hasMetadata ("TraceType")
                       && trace.getMetadataEntry ("TraceType").value.toString() == Tavrin::String ("Stomp");
    // "Stomp" gives 1, while "stomp", another type or no "TraceType" at all gives 4.
    return stomp ? 1 : 4;
}

bool TracesManagerComponent::isTrace (int bank, int program) const
{
    // The order matters: the bank index is proved good before getBank uses it to find the program
    // count. With two banks, bank 2 stops at the second test. A program of -1, which getItemFile
    // takes for the folder itself, is not a trace.
    return bank >= 0 && bank < programBanks.getNumBanks() && program >= 0
           && program < programBanks.getBank (bank).getNumPrograms();
}

void TracesManagerComponent::editTrace (int bank, int program)
{
    if (! isTrace (bank, program))
        return;
    auto& traceManager = processor.getNeuralTraceManager();
    const auto& held = traceManager.traceProgram;
    // The tracer counts as occupied as soon as its trace has a non-empty type. The modified flag
    // is not consulted, so a typed trace that was opened and left unchanged still brings up the
    // question.
    const bool tracerHoldsATrace =
        held.hasMetadata ("TraceType") && ! held.getMetadataEntry ("TraceType").value.toString().isEmpty();
    if (! tracerHoldsATrace)
    {
        openInTracer (bank, program);
        return;
    }
    // The box answers later, when this page may be deleted, so the callback holds a SafePointer
    // that turns null in place of a bare this. The trace is captured as indices because a
    // reference into the banks could dangle by then.
    juce::Component::SafePointer<TracesManagerComponent> safe (this);
    desktopSeams().showOkCancelBox (
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::NoIcon)
            .withTitle ("Warning")
            .withMessage ("The Tracer contains an unsaved Trace that will be discarded. Do you wish to continue?")
            .withButton ("OK")
            .withButton ("Cancel")
            .withAssociatedComponent (getTopLevelComponent()),
        [safe, bank, program] (bool accepted)
        {
            // The library may have changed while the box was open.
            if (safe != nullptr && accepted && safe->isTrace (bank, program))
                safe->openInTracer (bank, program);
        });
}

// Does not check the indices: both paths in editTrace call isTrace just before.
void TracesManagerComponent::openInTracer (int bank, int program)
{
    auto& traceManager = processor.getNeuralTraceManager();
    // A full copy, so edits in the tracer leave the stored trace alone until replaceTrace puts
    // them back.
    const Tavrin::Program trace (programBanks.getBank (bank).getProgram (program));
    // The reset must come before the assignment, or it would act on the trace just put in.
    traceManager.resetTrace();
    traceManager.traceProgram = trace;
    traceManager.traceProgram.setModified (false);
    // The folder is remembered by name because its index shifts when removeBank drops an earlier
    // folder.
    traceManager.traceFolderName = programBanks.getBank (bank).getName().toStdString();
    traceManager.resetTraceParameters(); // hands every value to the tracer's pages
    // Called last, so the tracer already holds the trace and its values when the window switches
    // to it.
    if (onEditRequested != nullptr)
        onEditRequested (bank, program);
}

void TracesManagerComponent::uploadTrace (int bank, int program)
{
    if (! isTrace (bank, program))
        return;
    // Copied now for the message; the upload itself reads the trace again after the answer.
    const auto name = toJuce (programBanks.getBank (bank).getProgram (program).getName());
    juce::Component::SafePointer<TracesManagerComponent> safe (this);
    desktopSeams().showOkCancelBox (
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::NoIcon)
            .withTitle ("Upload")
            .withMessage ("Are you sure you want to upload '" + name + "' to the Swapnel?")
            .withButton ("OK")
            .withButton ("Cancel")
            .withAssociatedComponent (getTopLevelComponent()),
        [safe, bank, program] (bool accepted)
        {
            // The null test has to come first, since isTrace is called through the pointer.
            if (safe == nullptr || ! accepted || ! safe->isTrace (bank, program))
                return;
            if (safe->onUploadRequested != nullptr)
            {
                safe->onUploadRequested (bank, program);
                return;
            }
            // A component without a parent is its own top level, so this is not null even when the
            // page stands alone.
            auto* parent = safe->getTopLevelComponent();
            safe->processor.getSwapnelManager().uploadProgramToSwapnel (
                std::make_unique<KorvelSwapnelProgram> (safe->programBanks.getBank (bank).getProgram (program)),
                *parent);
        });
}

void TracesManagerComponent::onLibraryChanged()
{
    // The repaint covers this page; the trace browser keeps its own table and is rebuilt only
    // while an editor is open.
    repaint();
    if (auto* host = dynamic_cast<EditorPageHost*> (processor.getActiveEditor()))
        host->rebuildTraceBrowserTableData();
}

juce::Result TracesManagerComponent::addBank (const Tavrin::String& name) { return createBank (toJuce (name)); }

void TracesManagerComponent::removeBank (const Tavrin::String& name)
{
    const int index = programBanks.findBankIndex (name);
    if (index < 0)
        return;
    // Only a folder that holds nothing goes: a trace file is never removed from here.
    const auto folder = getItemFile (index, -1);
    // Subfolders and files of any extension count as content. A folder already gone from disk
    // passes this test, and its bank is still removed.
    if (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0)
        return;
    folder.deleteFile();
    // Read before the banks are emptied, because the selection has to be worked out from the old
    // numbering.
    const int current = programBanks.getCurrentBankIndex();
    // The aggregator is emptied and refilled without the removed bank, so the others are copied
    // out first, in their order.
    std::vector<Tavrin::ProgramBank> kept;
    for (int b = 0; b < programBanks.getNumBanks(); ++b)
        if (b != index)
            kept.push_back (programBanks.getBank (b));
    programBanks.removeAllProgramBanks();
    for (auto& bank : kept)
        programBanks.addProgramBank (bank, false);
    // Banks after the removed one move down by one. Removing bank 1 turns current 3 into 2 and
    // leaves current 0 alone; if bank 1 was current itself, bank 0 takes over, or -1 when no bank
    // is left.
    programBanks.setCurrentBankIndex (current == index ? (kept.empty() ? -1 : 0)
                                                       : (current > index ? current - 1 : current));
    rebuild (-1, -1);
    onLibraryChanged();
}

juce::Result TracesManagerComponent::replaceTrace (int bank, int program, const Tavrin::Program& trace)
{
    // The indices may have gone stale while the trace was edited, so the name has to match as
    // well. If another trace has moved into that place, the save fails and does not overwrite it.
    if (! isTrace (bank, program) || programBanks.getBank (bank).getProgram (program).getName() != trace.getName())
        return juce::Result::fail ("The " + itemWord + " being edited is no longer in its folder");
    auto& stored = programBanks.getBank (bank).getProgram (program);
    // saveProgram takes indices and so writes what the bank holds, which means the new trace must
    // go in before saving. This copy restores the old one when the write fails, keeping memory and
    // file in agreement.
    const Tavrin::Program kept (stored);
    stored = trace;
    const auto saved = saveProgram (bank, program);
    if (saved.failed())
        stored = kept;
    return saved;
}

juce::Result TracesManagerComponent::addProgram (const Tavrin::Program& program, int folderIndex,
                                                 const Tavrin::String& name)
{
    return storeNewProgram (program, folderIndex, toJuce (name), false, false);
}

} // namespace Korvel
