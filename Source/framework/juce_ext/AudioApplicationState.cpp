#include "framework/juce_ext/AudioApplication.h"

#include "core/text/JSON.h"
#include "core/text/ValidUTF8.h"
#include "framework/parameters/MapEntries.h"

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

bool isPlainState (const char* bytes, int size)
{
    return size >= 2 && bytes[0] == '{' && bytes[size - 1] == 0 && bytes[size - 2] == '}'
           && isValidUTF8 (bytes, size, true);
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
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const juce::ScopedLock sl (modelLock);
    const auto* bytes = static_cast<const char*> (data);

    String text;
    if (isPlainState (bytes, sizeInBytes))
        text = String (bytes, sizeInBytes - 1);
    else if (stateEncryptor != nullptr)
    {
        HeapBlock<unsigned char> input (reinterpret_cast<const unsigned char*> (bytes), sizeInBytes);
        HeapBlock<unsigned char> output;
        // A block that cannot be read is ignored: the banks stay as they were.
        if (stateEncryptor->decrypt (input, output).failed())
            return;
        const auto* out = reinterpret_cast<const char*> (output.data);
        int size = (int)std::min<int64_t> (output.capacity, std::numeric_limits<int>::max());
        if (out == nullptr || ! isValidUTF8 (out, size, false))
            return;
        const void* nul = std::memchr (out, 0, (size_t)size);
        if (nul != nullptr)
            size = (int)(static_cast<const char*> (nul) - out);
        text = String (out, size);
    }
    restoreFromText (text);
}

void AudioApplication::restoreFromText (const String& text)
{
    if (text.isEmpty())
        return;
    Variant parsed;
    if (JSON::parse (text, parsed).failed() || ! parsed.isObject())
        return;

    const auto& session = parsed.getProperty (sessionMetadataKey());
    if (const auto* members = session.getObject())
        for (int i = 0; i < members->count; ++i)
            setSessionMetadataValue ((*members)[i].name, (*members)[i].value);

    auto* bank = programBanks.getCurrentBank();
    if (bank == nullptr)
        return;
    syncPendingParameterValues();
    Program restored (bank->getDefaultProgram());
    if (restored.fromJSON (parsed, getUnmatchedEntryHandler()).failed())
        return;
    if (upgradeStoredProgram (restored).failed())
        return;
    storeProgram (restored);
    programLoaded();
}

} // namespace Tavrin::juce_ext
