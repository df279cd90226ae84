#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/AudioApplicationInternals.h"

#include "core/text/JSON.h"
#include "core/text/ValidUTF8.h"
#include "framework/parameters/MapEntries.h"
#include "framework/programs/ProgramBankFiles.h"
#include "framework/programs/ProgramKeys.h"

namespace Tavrin::juce_ext
{

namespace
{
const String& sessionMetadataKey()
{
    static const String key ("Session Metadata");
    return key;
}

void appendText (juce::MemoryBlock& destData, const String& text)
{
    // The text and its terminating 0 byte.
    destData.append (text.toRawUTF8(), (size_t)text.getNumBytesAsUTF8() + 1);
}

// The text and its 0 byte; a block whose final 0 byte was lost on the way (a host or a
// tool that stores text) is still the same state.
bool isPlainState (const char* bytes, int size)
{
    if (size >= 2 && bytes[0] == '{' && bytes[size - 1] == 0 && bytes[size - 2] == '}')
        return isValidUTF8 (bytes, size, true);
    return size >= 2 && bytes[0] == '{' && bytes[size - 1] == '}' && isValidUTF8 (bytes, size, true);
}
} // namespace

void AudioApplication::writeDefaultProgramState (juce::MemoryBlock& destData)
{
    destData.reset();
    auto* bank = programBanks.getCurrentBank();
    if (bank == nullptr)
        return;
    const Program fallback ("Default", bank->getDefaultProgram(), "Default",
                            descriptor != nullptr ? descriptor->getVersionNumber() : 0);
    Variant json;
    fallback.toJSON (json);
    appendText (destData, JSON::toString (json));
}

void AudioApplication::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (modelLock);
    aboutToSaveState();
    syncPendingParameterValues();

    auto* program = currentProgram();
    if (program == nullptr)
        return;

    Variant json;
    program->toJSON (json);
    if (! sessionMetadata.isEmpty())
    {
        Variant session = Variant::newObject();
        forEachEntry (sessionMetadata,
                      [&session] (const String& key, const Variant& value) { session.setProperty (key, value); });
        json.setProperty (sessionMetadataKey(), session);
    }

    const String text = JSON::toString (json);
    if (stateEncryptor == nullptr)
    {
        appendText (destData, text);
        return;
    }

    HeapBlock<unsigned char> input (reinterpret_cast<const unsigned char*> (text.toRawUTF8()),
                                    text.getNumBytesAsUTF8() + 1);
    HeapBlock<unsigned char> output;
    if (stateEncryptor->encrypt (input, output).wasOk())
    {
        if (output.data != nullptr && output.capacity > 0)
            destData.append (output.data, (size_t)output.capacity);
        return;
    }

    // The host still gets a loadable block, but saving leaves the current program alone.
    writeDefaultProgramState (destData);
}

void AudioApplication::setStateInformation (const void* data, int sizeInBytes)
{
    // The host has no way to hear why; a state that cannot be applied changes nothing.
    (void)restoreState (data, sizeInBytes);
}

Result AudioApplication::restoreState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return Result::fail ("The state is empty.");
    const ModelChange change (*this);
    const auto* bytes = static_cast<const char*> (data);

    String text;
    if (isPlainState (bytes, sizeInBytes))
        text = String (bytes, bytes[sizeInBytes - 1] == 0 ? sizeInBytes - 1 : sizeInBytes);
    else
    {
        if (stateEncryptor == nullptr)
            return Result::fail ("The state is not a saved state of this plug-in.");
        HeapBlock<unsigned char> input (reinterpret_cast<const unsigned char*> (bytes), sizeInBytes);
        HeapBlock<unsigned char> output;
        // A block that cannot be read is ignored: the banks stay as they were.
        if (stateEncryptor->decrypt (input, output).failed())
            return Result::fail ("The state is not a saved state of this plug-in.");
        const auto* out = reinterpret_cast<const char*> (output.data);
        int size = (int)std::min<int64_t> (output.capacity, std::numeric_limits<int>::max());
        if (out == nullptr || ! isValidUTF8 (out, size, false))
            return Result::fail ("The state is not a saved state of this plug-in.");
        const void* nul = std::memchr (out, 0, (size_t)size);
        if (nul != nullptr)
            size = (int)(static_cast<const char*> (nul) - out);
        text = String (out, size);
    }
    return restoreFromText (text);
}

Result AudioApplication::restoreFromText (const String& text)
{
    if (text.isEmpty())
        return Result::fail ("The state is empty.");
    Variant parsed;
    // A state is one program and the session's values: it is held to a program file's tree.
    if (const auto parse = JSON::parse (text, parsed, ProgramBankFiles::maxProgramTreeBytes); parse.failed())
        return Result::fail (String ("The state is not valid JSON: ") + parse.getMessage());
    if (! parsed.isObject())
        return Result::fail ("The state is not a JSON object.");

    // A state saved by another processor would bring in its own model and parameters. One
    // without a model is taken as ours: states written before the model was named have none.
    auto* bank = programBanks.getCurrentBank();
    if (bank == nullptr)
        return Result::fail ("There is no program bank to restore the state into.");
    const auto& model = parsed.getProperty (ProgramKeys::model());
    const auto& ownModel = bank->getDefaultProgram().getModel();
    if (model.isString() && ! model.getString().isEmpty() && ! ownModel.isEmpty() && ! (model.getString() == ownModel))
        return Result::fail (String ("The state was saved by \"") + model.getString() + "\", not by \"" + ownModel
                             + "\".");

    // The whole program is read and upgraded before anything is applied: a state refused
    // here leaves the session values, the banks and the current program as they were.
    syncPendingParameterValues();
    Program restored (bank->getDefaultProgram());
    if (auto r = restored.fromJSON (parsed, getUnmatchedEntryHandler()); r.failed())
        return r;
    if (restored.getModel().isEmpty())
        restored.setModel (ownModel);
    if (auto r = upgradeStoredProgram (restored); r.failed())
        return r;

    applyRestoredState (
        [&]
        {
            // Session values first, so that the program's load hears them.
            const auto& session = parsed.getProperty (sessionMetadataKey());
            if (const auto* members = session.getObject())
                for (int i = 0; i < members->count; ++i)
                    (void)setSessionMetadataValue ((*members)[i].name, (*members)[i].value); // refusals are ignored

            // The block just saved names its own bank and program: that program takes the
            // values again. The rules for programs from outside would rename a "Default" one,
            // and then add it once more at every recall.
            if (! selectProgramOfSameName (restored))
                storeProgram (restored);
            programLoaded();
        });
    return Result::ok();
}

} // namespace Tavrin::juce_ext
