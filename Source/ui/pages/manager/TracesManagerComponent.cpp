#include "ui/pages/manager/TracesManagerComponent.h"

#include "framework/juce_ext/JuceConversions.h"
#include "framework/properties/PluginProperties.h"
#include "neural_tracer/training/TraceMetadata.h"
#include "processor/KorvelProfilerAudioProcessor.h"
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
    tracksCurrentProgram = false;
    allowSaveToFolder = false;
    allowSave = false;
    getHeaderButton ("AddProgram")->setVisible (false);
    getHeaderButton ("SaveProgram")->setVisible (false);
    exportKey = juce::String (p.getNeuralTraceManager().programTextKey);
    onResize();
}

bool TracesManagerComponent::isLibraryEmpty() const { return treeView.getShownBanks().isEmpty(); }

juce::String TracesManagerComponent::makeTraceUuid() { return juce::String (Tavrin::TraceMetadata::makeTraceUuid()); }

void TracesManagerComponent::loadProgram (int bank, int program)
{
    if (onTraceRequested == nullptr || bank < 0 || bank >= programBanks.getNumBanks())
        return;
    auto& b = programBanks.getBank (bank);
    if (program >= 0 && program < b.getNumPrograms())
        onTraceRequested (toJuce (b.getName()), toJuce (b.getProgram (program).getName()));
}

void TracesManagerComponent::prepareNewProgram (Tavrin::Program& program)
{
    program.setMetadataValue ("TraceUuid", Tavrin::String (Tavrin::TraceMetadata::makeTraceUuid()));
}

void TracesManagerComponent::stampProgramMetadata (Tavrin::Program& program)
{
    const auto* descriptor = programBanks.getDescriptor();
    program.setMetadataValue ("PluginSavedWith", Tavrin::String (std::to_string (
                                                     descriptor != nullptr ? descriptor->getVersionNumber() : 0)));
}

void TracesManagerComponent::addItemMenuItems (juce::PopupMenu& menu)
{
    menu.addSeparator();
    menu.addItem (editItem, "Edit");
    menu.addItem (uploadItem, "Upload");
}

void TracesManagerComponent::handleExtraMenuItem (int result, int bank, int program)
{
    if (result == editItem)
        editTrace (bank, program);
    else if (result == uploadItem)
        uploadTrace (bank, program);
}

void TracesManagerComponent::editTrace (int bank, int program)
{
    confirmForTrace (bank, program, "Edit Trace", "Open '%s' in the Trace Editor?", onEditRequested);
}

void TracesManagerComponent::uploadTrace (int bank, int program)
{
    confirmForTrace (bank, program, "Upload Trace", "Upload '%s' to share it?", onUploadRequested);
}

void TracesManagerComponent::confirmForTrace (int bank, int program, const juce::String& title,
                                              const juce::String& question,
                                              const std::function<void (int, int)>& onAccepted)
{
    if (bank < 0 || bank >= programBanks.getNumBanks() || program < 0
        || program >= programBanks.getBank (bank).getNumPrograms())
        return;
    const auto name = toJuce (programBanks.getBank (bank).getProgram (program).getName());
    juce::Component::SafePointer<TracesManagerComponent> safe (this);
    // The callback is read when the box closes: a window rewired meanwhile is asked, not the old one.
    const bool forEdit = &onAccepted == &onEditRequested;
    desktopSeams().showOkCancelBox (juce::MessageBoxOptions()
                                        .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                        .withTitle (title)
                                        .withMessage (question.replace ("%s", name))
                                        .withButton ("OK")
                                        .withButton ("Cancel")
                                        .withAssociatedComponent (getTopLevelComponent()),
                                    [safe, bank, program, forEdit] (bool accepted)
                                    {
                                        if (safe == nullptr || ! accepted)
                                            return;
                                        auto& callback = forEdit ? safe->onEditRequested : safe->onUploadRequested;
                                        if (callback != nullptr)
                                            callback (bank, program);
                                    });
}

void TracesManagerComponent::onLibraryChanged() { repaint(); }

void TracesManagerComponent::paint (juce::Graphics& g)
{
    ProgramManagerComponent::paint (g);
    if (! isLibraryEmpty())
        return;
    const auto& look = KorvelLookAndFeel::getInstance();
    g.setColour (look.getTextColour().withAlpha (0.6f));
    g.setFont (juce::Font (13.0f * (float)getWidth() / (float)designWidth));
    g.drawFittedText (emptyHint, treeView.getBounds().reduced (8), juce::Justification::centredTop, 4);
}

juce::Result TracesManagerComponent::addBank (const Tavrin::String& name) { return createBank (toJuce (name)); }

void TracesManagerComponent::removeBank (const Tavrin::String& name)
{
    const int index = programBanks.findBankIndex (name);
    if (index < 0)
        return;
    // Only a folder that holds nothing goes: a trace file is never removed from here.
    const auto folder = getItemFile (index, -1);
    if (folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0)
        return;
    folder.deleteFile();
    const int current = programBanks.getCurrentBankIndex();
    std::vector<Tavrin::ProgramBank> kept;
    for (int b = 0; b < programBanks.getNumBanks(); ++b)
        if (b != index)
            kept.push_back (programBanks.getBank (b));
    programBanks.removeAllProgramBanks();
    for (auto& bank : kept)
        programBanks.addProgramBank (bank, false);
    programBanks.setCurrentBankIndex (current == index ? (kept.empty() ? -1 : 0)
                                                       : (current > index ? current - 1 : current));
    rebuild (-1, -1);
    onLibraryChanged();
}

juce::Result TracesManagerComponent::addProgram (const Tavrin::Program& program, int folderIndex,
                                                 const Tavrin::String& name)
{
    return storeNewProgram (program, folderIndex, toJuce (name), false, false);
}

} // namespace Korvel
