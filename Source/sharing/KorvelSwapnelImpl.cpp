#include "sharing/KorvelSwapnelImpl.h"

#include "core/crypto/AES128.h"
#include "core/text/Base64.h"
#include "core/text/JSON.h"
#include "framework/properties/PluginProperties.h"
#include "neural_tracer/training/ModelJson.h"
#include "neural_tracer/training/NeuralTraceManager.h"
#include "neural_tracer/training/TraceMetadata.h"
#include "sharing/AccountSession.h"
#include "sharing/SwapnelAddresses.h"
#include "sharing/SwapnelClient.h"
#include "sharing/SwapnelReply.h"
#include "sharing/SwapnelSettings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <cstring>

namespace Korvel
{

namespace
{
juce::String fromTavrin (const Tavrin::String& s) { return juce::String::fromUTF8 (s.toRawUTF8()); }
juce::String fromStd (const std::string& s) { return juce::String::fromUTF8 (s.data(), static_cast<int> (s.size())); }

struct EntityType
{
    const char* id;
    const char* traceType;
    const char* label;
};
constexpr std::array<EntityType, 5> entityTypes { { { "entity_type_0", "Amp", "Amp" },
                                                    { "entity_type_1", "Amp + Cab", "Amp + Cab" },
                                                    { "entity_type_2", "Stomp", "Stomp" },
                                                    { "entity_type_3", "Stomp + Amp", "Stomp + Amp" },
                                                    { "entity_type_4", "Stomp + Amp + Cab", "Rig" } } };

Tavrin::Program& programOf (SwapnelPluginInterface::ProgramInterface& p)
{
    return static_cast<KorvelSwapnelProgram&> (p).program;
}

// The metadata an item carries on the service besides its file: what its card describes.
constexpr const char* itemMetadataKeys[] = { "TraceType", "InstrumentType", "GainType", "Amplifier",
                                             "Cabinet",   "Microphone",     "Stomp",    "Notes" };

// Every metadata value read as text.
std::string textOf (const Tavrin::Program& program, const char* key)
{
    if (! program.hasMetadata (key))
        return {};
    const Tavrin::Variant& value = program.getMetadataEntry (key).value;
    return value.isString() ? value.getString().toStdString() : value.toString().toStdString();
}

void setText (Tavrin::Program& program, const char* key, const std::string& text)
{
    // A program built from an outside file may lack the key: it is added, empty, first.
    if (! program.hasMetadata (key))
        program.addMetadata (key, Tavrin::Variant (""));
    program.setMetadataValue (key, Tavrin::Variant (Tavrin::String (text)));
}

std::string fileNameOf (const std::string& path)
{
    const auto slash = path.find_last_of ("/\\");
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// A Base64 text decoded, in the decoder's own buffer; none when it is not Base64.
struct Decoded
{
    std::unique_ptr<unsigned char, decltype (&std::free)> bytes { nullptr, &std::free };
    int64_t length = 0;
    std::string_view text() const
    {
        return { reinterpret_cast<const char*> (bytes.get()), bytes != nullptr ? static_cast<size_t> (length) : 0 };
    }
};
std::optional<Decoded> decodeBase64 (const Tavrin::String& text)
{
    unsigned char* bytes = nullptr;
    Decoded decoded;
    const Tavrin::Result r = Tavrin::base64Decode (&bytes, text.toRawUTF8(), text.getNumBytesAsUTF8(), decoded.length);
    decoded.bytes.reset (bytes);
    if (r.failed())
        return std::nullopt;
    return decoded;
}

// Whether a model text records a folder in "ref_file_path" or "proc_file_path", read as a
// stream: a large model is not built to find out.
bool recordsFolders (std::string_view modelText)
{
    struct Finder final : nlohmann::json_sax<nlohmann::json>
    {
        int depth = 0;
        bool watched = false;
        bool found = false;
        bool value()
        {
            watched = false;
            return true;
        }
        bool null() override { return value(); }
        bool boolean (bool) override { return value(); }
        bool number_integer (number_integer_t) override { return value(); }
        bool number_unsigned (number_unsigned_t) override { return value(); }
        bool number_float (number_float_t, const string_t&) override { return value(); }
        bool binary (binary_t&) override { return value(); }
        bool string (string_t& text) override
        {
            if (watched && text.find_first_of ("/\\") != std::string::npos)
                found = true;
            return value();
        }
        bool start_object (std::size_t) override
        {
            watched = false;
            ++depth;
            return true;
        }
        bool end_object() override
        {
            --depth;
            return true;
        }
        bool start_array (std::size_t) override
        {
            watched = false;
            ++depth;
            return true;
        }
        bool end_array() override
        {
            --depth;
            return true;
        }
        bool key (string_t& name) override
        {
            watched = depth == 1 && (name == "ref_file_path" || name == "proc_file_path");
            return true;
        }
        bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) override
        {
            return false;
        }
    } finder;
    const bool parsed = nlohmann::json::sax_parse (modelText, &finder, nlohmann::json::input_format_t::json, false);
    return finder.found || ! parsed;
}
} // namespace

bool isKnownEntityType (const std::string& entityType)
{
    for (const auto& t : entityTypes)
        if (entityType == t.id)
            return true;
    return false;
}

std::string KorvelSwapnelProgram::getUserId() { return textOf (program, "UserId"); }
void KorvelSwapnelProgram::setUserId (std::string userId) { setText (program, "UserId", userId); }
std::string KorvelSwapnelProgram::getUserName() { return textOf (program, "User"); }
void KorvelSwapnelProgram::setUserName (std::string userName) { setText (program, "User", userName); }

void KorvelSwapnelProgram::addItemMetadata (const juce::var& entityMetadata)
{
    auto* object = entityMetadata.getDynamicObject();
    if (object == nullptr)
        return;
    for (const char* key : itemMetadataKeys)
    {
        const juce::var& value = object->getProperty (key);
        if (! value.isString() || value.toString().isEmpty() || ! textOf (program, key).empty())
            continue;
        setText (program, key, value.toString().toStdString());
    }
}

const SwapnelClientConfig& KorvelSwapnelImpl::getClientConfig()
{
    static const SwapnelClientConfig config = []
    {
        const auto& properties = PluginProperties::getInstance();
        return SwapnelClientConfig ("korvel", SwapnelClient::getServiceUrl(), fromTavrin (properties.getName()),
                                    fromTavrin (properties.getText (Tavrin::ApplicationDescriptor::versionText)));
    }();
    return config;
}

AccountSession& KorvelSwapnelImpl::getAccountSession()
{
    static const std::unique_ptr<AccountSession> development =
        DevelopmentAccountSession::fromSettings (SwapnelAddresses::getSettingsFile(), SwapnelClient::getServiceUrl());
    return development != nullptr ? *development : AccountSession::getSignedOut();
}

std::string KorvelSwapnelImpl::getEntityType (ProgramInterface& p)
{
    const std::string traceType = textOf (programOf (p), "TraceType");
    for (const auto& t : entityTypes)
        if (traceType == t.traceType)
            return t.id;
    return {};
}

std::string KorvelSwapnelImpl::getProgramName (ProgramInterface& p) { return programOf (p).getName().toStdString(); }

juce::DynamicObject* KorvelSwapnelImpl::getEntityMetadata (ProgramInterface& p)
{
    const Tavrin::Program& program = programOf (p);
    auto* object = new juce::DynamicObject();
    for (const char* key : itemMetadataKeys)
        if (program.hasMetadata (key))
            object->setProperty (key, fromStd (textOf (program, key)));
    return object;
}

const juce::String& KorvelSwapnelImpl::getSharingKey()
{
    if (! sharingKey)
        sharingKey = readSharingKey (SwapnelAddresses::getSettingsFile());
    return *sharingKey;
}

juce::String KorvelSwapnelImpl::readSharingKey (const Tavrin::File& settingsFile)
{
    const juce::String key = readSwapnelSetting (settingsFile, "SwapnelSharingKey");
    return key.isNotEmpty() ? key : juce::String (defaultSharingKey);
}

std::optional<juce::MemoryBlock> KorvelSwapnelImpl::serialiseProgram (ProgramInterface& p)
{
    if (tracesManager == nullptr)
        return std::nullopt;
    const bool encrypt = tracesManager->isExportEncryptionOn();
    const juce::String& keyText = getSharingKey();
    if (encrypt && keyText.isEmpty())
        return std::nullopt;

    // The file is written once, in place: the program's text with its model spliced in, then,
    // when sharing is encrypted, a fresh vector and the ciphertext over the same bytes.
    constexpr size_t blockSize = Tavrin::AES128::blockSize;
    const size_t offset = encrypt ? blockSize : 0;
    juce::MemoryBlock file = programFileText (programOf (p), offset);
    if (! encrypt)
        return std::optional<juce::MemoryBlock> (std::move (file));
    const size_t plainSize = file.getSize() - offset;
    const size_t padding = blockSize - plainSize % blockSize;
    file.setSize (file.getSize() + padding);
    auto* bytes = static_cast<unsigned char*> (file.getData());
    std::memset (bytes + offset + plainSize, static_cast<int> (padding), padding);
    // A vector starting with '{' would make the file read as plain text by a reader that looks
    // at the first byte alone.
    do
        if (Tavrin::AES128::makeInitialVector (bytes).failed())
            return std::nullopt;
    while (bytes[0] == '{');
    unsigned char key[Tavrin::AES128::keySize] = {};
    std::memcpy (key, keyText.toRawUTF8(), std::min<size_t> (sizeof (key), keyText.getNumBytesAsUTF8()));
    unsigned char schedule[Tavrin::AES128::scheduleSize];
    Tavrin::AES128::expandKey (key, schedule);
    for (size_t at = offset; at < file.getSize(); at += blockSize)
    {
        unsigned char block[blockSize];
        for (size_t i = 0; i < blockSize; ++i)
            block[i] = static_cast<unsigned char> (bytes[at + i] ^ bytes[at - blockSize + i]);
        Tavrin::AES128::encryptBlock (block, schedule, bytes + at);
    }
    return std::optional<juce::MemoryBlock> (std::move (file));
}

juce::MemoryBlock KorvelSwapnelImpl::programFileText (const Tavrin::Program& program, size_t offset)
{
    // The model is most of a trace: its Base64 text needs no escaping, so the rest of the
    // program is written around a marker and the model copied once into place.
    static const char* const marker = "@@KorvelTraceData.7c41e09b@@";
    const bool hasModel = program.hasMetadata ("TraceData") && program.getMetadataEntry ("TraceData").value.isString();
    const Tavrin::String model = hasModel ? program.getMetadataEntry ("TraceData").value.getString() : Tavrin::String();
    const char* modelBytes = model.toRawUTF8();
    const auto modelSize = static_cast<size_t> (model.getNumBytesAsUTF8());
    const bool spliced =
        hasModel
        && std::all_of (modelBytes, modelBytes + modelSize,
                        [] (char c)
                        { return std::isalnum (static_cast<unsigned char> (c)) || c == '+' || c == '/' || c == '='; });

    auto textOfProgram = [] (const Tavrin::Program& p)
    {
        Tavrin::Variant object = Tavrin::Variant::newObject();
        p.toJSON (object);
        return Tavrin::JSON::toString (object);
    };
    Tavrin::String text;
    std::string_view written;
    auto at = std::string_view::npos;
    if (spliced)
    {
        Tavrin::Program outline (program);
        outline.setMetadataValue ("TraceData", Tavrin::Variant (marker));
        text = textOfProgram (outline);
        written = std::string_view (text.toRawUTF8(), static_cast<size_t> (text.getNumBytesAsUTF8()));
        at = written.find (marker);
        if (at != std::string_view::npos && written.find (marker, at + 1) != std::string_view::npos)
            at = std::string_view::npos; // a text of the program holds the marker too
    }
    if (at == std::string_view::npos)
    {
        text = textOfProgram (program);
        written = std::string_view (text.toRawUTF8(), static_cast<size_t> (text.getNumBytesAsUTF8()));
    }
    const size_t markerSize = std::strlen (marker);
    const size_t size = at == std::string_view::npos ? written.size() : written.size() - markerSize + modelSize;

    juce::MemoryBlock file (offset + size);
    auto* out = static_cast<char*> (file.getData()) + offset;
    if (at == std::string_view::npos)
        std::memcpy (out, written.data(), written.size());
    else
    {
        std::memcpy (out, written.data(), at);
        std::memcpy (out + at, modelBytes, modelSize);
        const size_t rest = at + markerSize;
        std::memcpy (out + at + modelSize, written.data() + rest, written.size() - rest);
    }
    return file;
}

std::shared_ptr<SwapnelPluginInterface::ProgramInterface>
KorvelSwapnelImpl::prepareProgramForUpload (std::shared_ptr<ProgramInterface> p)
{
    if (p == nullptr)
        return nullptr;
    auto copy = std::make_shared<KorvelSwapnelProgram> (programOf (*p));
    Tavrin::Program& program = copy->program;
    const std::string recording = textOf (program, "ProcessedTracerAudioFilePath");
    if (! recording.empty())
        setText (program, "ProcessedTracerAudioFilePath", fileNameOf (recording));

    // The model is only rebuilt when it records a folder, which traces saved today do not.
    if (program.hasMetadata ("TraceData") && program.getMetadataEntry ("TraceData").value.isString())
    {
        const Tavrin::String stored = program.getMetadataEntry ("TraceData").value.getString();
        const bool json = stored.toRawUTF8()[0] == '{';
        const std::optional<Decoded> decoded = json ? std::optional<Decoded> (Decoded {}) : decodeBase64 (stored);
        if (! decoded)
            return nullptr; // a model we cannot read may hold paths we cannot remove
        const std::string_view modelText =
            json ? std::string_view (stored.toRawUTF8(), static_cast<size_t> (stored.getNumBytesAsUTF8()))
                 : decoded->text();
        if (! modelText.empty() && recordsFolders (modelText))
        {
            nlohmann::json model = nlohmann::json::parse (modelText, nullptr, false);
            if (! model.is_object())
                return nullptr;
            for (const char* key : { "ref_file_path", "proc_file_path" })
                if (model.contains (key) && model[key].is_string())
                    model[key] = fileNameOf (model[key].get<std::string>());
            setText (program, "TraceData",
                     json ? model.dump() : Tavrin::TraceMetadata::encodeTraceData (model).toStdString());
        }
    }
    else if (program.hasMetadata ("TraceData") && ! program.getMetadataEntry ("TraceData").value.isNull())
        return nullptr;
    return copy;
}

std::shared_ptr<SwapnelPluginInterface::ProgramInterface>
KorvelSwapnelImpl::createProgramFromDownload (const juce::MemoryBlock& data, const std::string& entityType)
{
    if (! isKnownEntityType (entityType))
        return nullptr;
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    const auto size = static_cast<int64_t> (data.getSize());
    // The program's text, read whole and checked before it is parsed.
    const auto parse = [] (const std::string& text, Tavrin::Variant& json)
    {
        Tavrin::Variant parsed;
        if (text.empty() || text[0] != '{'
            || SwapnelReply::check (text.data(), text.size(), SwapnelClient::maxStorageBytes).failed()
            || ! Tavrin::JSON::parseDocument (text.data(), static_cast<int64_t> (text.size()), parsed).wasOk()
            || ! parsed.isObject())
            return false;
        json = std::move (parsed);
        return true;
    };
    Tavrin::Variant json;
    // Plain text starts with '{'; so does one ciphertext in 256 (its vector is random), which is
    // then no program text and is read as a ciphertext.
    if (size <= 0 || bytes[0] != '{'
        || ! parse (std::string (reinterpret_cast<const char*> (bytes), static_cast<size_t> (size)), json))
    {
        // Encrypted under the sharing key; the padding is checked.
        const juce::String& keyText = getSharingKey();
        unsigned char key[Tavrin::AES128::keySize] = {};
        std::memcpy (key, keyText.toRawUTF8(), std::min<size_t> (sizeof (key), keyText.getNumBytesAsUTF8()));
        Tavrin::HeapBlock<unsigned char> plain;
        if (keyText.isEmpty()
            || Tavrin::AES128::decryptWithLeadingVector (bytes, size, plain, key, sizeof (key)).failed()
            || ! parse (std::string (reinterpret_cast<const char*> (plain.getData()), plain.getSize()), json))
            return nullptr;
    }
    Tavrin::Program program (json);

    // The model comes from another user: it must be one the player and the trainer accept.
    const std::string stored = textOf (program, "TraceData");
    if (! stored.empty())
    {
        const auto model = Tavrin::TraceMetadata::decodeTraceData (Tavrin::String (stored));
        if (! model)
            return nullptr;
        try
        {
            (void)Tavrin::checkModelJson (*model);
        }
        catch (const std::exception&)
        {
            return nullptr;
        }
    }
    for (const char* key : { "User", "UserId" })
        if (! program.hasMetadata (key))
            program.addMetadata (key, Tavrin::Variant (""));
    return std::make_shared<KorvelSwapnelProgram> (program);
}

std::string KorvelSwapnelImpl::cleanName (const std::string& name)
{
    std::string out;
    for (const char c : name)
    {
        const auto u = static_cast<unsigned char> (c);
        if (u < 0x20 || u == 0x7f || std::strchr ("/\\:*?\"<>|", c) != nullptr)
            continue;
        out += c;
    }
    for (std::size_t at; (at = out.find ("..")) != std::string::npos;)
        out.erase (at, 1);
    const auto first = out.find_first_not_of (" .");
    if (first == std::string::npos)
        return {};
    const auto last = out.find_last_not_of (" .");
    return out.substr (first, last - first + 1);
}

int KorvelSwapnelImpl::findFolder (const std::string& name) const
{
    return name.empty() ? -1 : traceManager.traceBanks.findBankIndex (Tavrin::String (name));
}

juce::Result KorvelSwapnelImpl::validateDownloadTarget (const std::string& folderAsGiven,
                                                        const std::string& nameAsGiven, const std::string& entityType)
{
    if (! isKnownEntityType (entityType))
        return juce::Result::fail ("Invalid entity type");
    const int index = findFolder (cleanName (folderAsGiven));
    const std::string name = cleanName (nameAsGiven);
    if (index < 0 || name.empty())
        return juce::Result::ok();
    const Tavrin::ProgramBank& bank = traceManager.traceBanks.getBank (index);
    for (int i = 0; i < bank.getNumPrograms(); ++i)
        if (bank.getProgram (i).getName().equalsIgnoreCase (Tavrin::String (name)))
            return juce::Result::fail ("A Trace named '" + fromStd (nameAsGiven) + "' already exists in '"
                                       + fromStd (folderAsGiven)
                                       + "'. Please remove it and try again or choose another name or folder.");
    return juce::Result::ok();
}

juce::Result KorvelSwapnelImpl::saveDownloadedProgram (ProgramInterface& p, const std::string& folderAsGiven,
                                                       const std::string& nameAsGiven, const std::string& entityType)
{
    if (sidebar == nullptr || traceBrowser == nullptr || tracesManager == nullptr)
        return juce::Result::fail ("nullptr");
    if (! isKnownEntityType (entityType))
        return juce::Result::fail ("Invalid entity type");
    // Names from the service reach file writes only once cleaned.
    const Tavrin::String folder (cleanName (folderAsGiven));
    const Tavrin::String name (cleanName (nameAsGiven));
    bool created = false;
    if (findFolder (folder.toStdString()) < 0)
    {
        if (folder.isEmpty() || tracesManager->addBank (folder).failed())
            return juce::Result::fail ("Cannot create folder. Please try a different folder.");
        created = true;
    }
    const Tavrin::Program copy (programOf (p));
    const juce::Result added = tracesManager->addProgram (copy, findFolder (folder.toStdString()), name);
    if (added.failed())
    {
        // The library stays as it was: a folder made for this trace goes again.
        if (created)
            tracesManager->removeBank (folder);
        return added;
    }
    traceBrowser->rebuildTableData();
    return juce::Result::ok();
}

juce::StringArray KorvelSwapnelImpl::getFolderNames (const std::string& entityType)
{
    juce::StringArray names;
    if (isKnownEntityType (entityType))
        for (const auto& n : traceManager.getTraceFolderNames())
            names.add (fromTavrin (n));
    return names;
}

std::string KorvelSwapnelImpl::getEntityDescription (const juce::var& metadata)
{
    std::string text;
    if (! metadata.isObject())
        return text;
    const std::string type = metadata.getProperty ("TraceType", {}).toString().toStdString();
    const bool withCabinet = type == "Amp + Cab" || type == "Stomp + Amp + Cab";
    const struct
    {
        const char* label;
        const char* property;
        bool shown;
    } rows[] = { { "Type: ", "TraceType", true },
                 { "Instrument: ", "InstrumentType", true },
                 { "Gain Type: ", "GainType", true },
                 { "Amplifier: ", "Amplifier", type != "Stomp" },
                 { "Cabinet: ", "Cabinet", withCabinet },
                 { "Microphone: ", "Microphone", withCabinet },
                 { "Stomp: ", "Stomp", type != "Amp" && type != "Amp + Cab" },
                 { "Notes: ", "Notes", true } };
    auto* object = metadata.getDynamicObject();
    for (const auto& row : rows)
        if (row.shown && object->hasProperty (row.property))
        {
            text += row.label + object->getProperty (row.property).toString().toStdString();
            if (std::strcmp (row.property, "Notes") != 0)
                text += "\n";
        }
    return text;
}

std::vector<std::pair<std::string, std::string>> KorvelSwapnelImpl::getEntityTypeChoices()
{
    std::vector<std::pair<std::string, std::string>> choices;
    for (const int i : { 1, 4, 0, 3, 2 })
        choices.emplace_back (entityTypes[static_cast<size_t> (i)].id, entityTypes[static_cast<size_t> (i)].label);
    return choices;
}

} // namespace Korvel
