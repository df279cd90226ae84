/*
 * Defines the metadata a trace program carries and converts it between its stored, displayed and
 * player-facing forms. The model travels as JSON text or as Base64 of that text, and decoding
 * accepts both. Preparing a program for storing first empties the device texts its trace type does
 * not hold, then decodes the model, cuts its audio paths down to file names and writes it back
 * only if something changed. The other helpers are lookups by exact text, folder name sorting and
 * the making of ids.
 */
#include "neural_tracer/training/TraceMetadata.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <random>
#include <utility>

#include "core/text/Base64.h"
#include "core/text/Variant.h"
#include "framework/programs/Program.h"

namespace Tavrin
{
namespace TraceMetadata
{
namespace
{
// A missing key and a value that is not a string both give empty text, so callers cannot tell them
// from an empty entry.
std::string textOf (const Program& program, const char* key)
{
    if (! program.hasMetadata (key))
        return {};
    const Variant& v = program.getMetadataEntry (key).value;
    return v.isString() ? v.getString().toStdString() : std::string();
}

std::string base64Encode (const std::string& bytes)
{
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve ((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3)
    {
        const std::size_t n = std::min<std::size_t> (3, bytes.size() - i);
        uint32_t v = 0;
        // Bytes past the end count as zero, so v holds 24 bits even in the last group. A group of
        // n bytes yields n + 1 characters and '=' for the rest: the single byte 0x4d gives the
        // indices 19 and 16, then "==".
        for (std::size_t k = 0; k < 3; ++k)
            v = (v << 8) | (k < n ? static_cast<unsigned char> (bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? base64Alphabet[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// Natural order ignoring case: digit runs by value, other characters case-folded.
bool naturalLess (const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        // The casts matter here and below: isdigit and tolower are undefined for negative char
        // values, which bytes above 127 can be.
        if (std::isdigit (static_cast<unsigned char> (a[i])) && std::isdigit (static_cast<unsigned char> (b[j])))
        {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit (static_cast<unsigned char> (a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit (static_cast<unsigned char> (b[ej])))
                ++ej;
            std::string da = a.substr (i, ei - i), db = b.substr (j, ej - j);
            // For a run of zeros find_first_not_of returns npos, which min turns into the full
            // length, so "000" and "0" both become empty and compare equal.
            da.erase (0, std::min (da.find_first_not_of ('0'), da.size()));
            db.erase (0, std::min (db.find_first_not_of ('0'), db.size()));
            // With leading zeros gone, the longer run is the larger number, and runs of equal
            // length compare as text. Nothing is converted to an integer, so long runs cannot
            // overflow. "folder 2" comes before "Folder 10" because "2" is shorter than "10".
            if (da.size() != db.size())
                return da.size() < db.size();
            if (da != db)
                return da < db;
            i = ei;
            j = ej;
            continue;
        }
        const int ca = std::tolower (static_cast<unsigned char> (a[i])),
                  cb = std::tolower (static_cast<unsigned char> (b[j]));
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // At least one side is used up here, and the one with less left comes first: "Amp" before "Amp
    // 2". Equal names give false, as a sort's ordering must.
    return a.size() - i < b.size() - j;
}
} // namespace

std::string fileNameOnly (const std::string& path)
{
    // Both separators on every system: a path recorded on Windows reaches Linux and macOS too.
    const auto cut = path.find_last_of ("/\\");
    // A path that ends in a separator gives an empty name.
    return cut == std::string::npos ? path : path.substr (cut + 1);
}

const std::vector<const char*>& getKeys()
{
    static const std::vector<const char*> keys { "TraceData",
                                                 "UserId",
                                                 "User",
                                                 "TraceUuid",
                                                 "PluginSavedWith",
                                                 "TraceType",
                                                 "TonestackModel",
                                                 "CompensationSpectrum",
                                                 "ProcessedTracerAudioFileSpectrum",
                                                 "UnprocessedTracerAudioFileChecksum",
                                                 "CabMatchingAudioFileStartTime",
                                                 "CabMatchingAudioFileEndTime",
                                                 "ProcessedTracerAudioFilePath",
                                                 "ProcessedTracerAudioFileChecksum",
                                                 "ProcessedTracerAudioFileHeadroomDb",
                                                 "InstrumentType",
                                                 "GainType",
                                                 "Notes",
                                                 "Amplifier",
                                                 "Cabinet",
                                                 "Microphone",
                                                 "Stomp" };
    return keys;
}

void addTo (Program& program)
{
    for (const char* key : getKeys())
    {
        // A std::string, so that the comparisons below look at the text and not at pointer
        // addresses.
        const std::string k = key;
        if (k == "TonestackModel")
            program.addMetadata (key, Variant ("TonestackModelGenericAmp"));
        else if (k == "CabMatchingAudioFileStartTime")
            program.addMetadata (key, Variant (static_cast<double> (0.088f)));
        else if (k == "CabMatchingAudioFileEndTime")
            program.addMetadata (key, Variant (static_cast<double> (0.335f)));
        else
            program.addMetadata (key, Variant (""));
    }
}

const std::vector<const char*>& getTraceTypeLabels()
{
    static const std::vector<const char*> labels { "Amp", "Amp + Cab", "Stomp", "Stomp + Amp", "Stomp + Amp + Cab" };
    return labels;
}

std::string playerTraceType (const std::string& label)
{
    // Parallel to getTraceTypeLabels(): the index found there is used here unchecked, so both
    // lists must keep the same length and order.
    static const char* const names[] = { "Amp", "AmpCab", "Stomp", "StompAmp", "StompAmpCab" };
    const auto& labels = getTraceTypeLabels();
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (label == labels[i])
            return names[i];
    return {};
}

const char* playerTonestackModel (const std::string& identifier)
{
    // The players name their tone stacks without the prefix; a stomp's generic filter is the OD808's.
    static const std::pair<const char*, const char*> names[] = {
        { "TonestackModelAmpegSVT", "AmpegSVT" },
        { "TonestackModelBognerUberschall", "BognerUberschall" },
        { "TonestackModelDiezelVH4", "DiezelVH4" },
        { "TonestackModelJCM800", "MarshallJCM800" },
        { "TonestackModelMesaTripleCrown", "MesaBoogieTripleCrown" },
        { "TonestackModelFenderBassman", "FenderBassman" },
        { "TonestackModelEVH5150III", "EVH5150III" },
        { "TonestackModelPeavey5150", "Peavey5150" },
        { "TonestackModelDiezelHerbertCh2", "DiezelHerbertCh2" },
        { "TonestackModelDriftwoodPurpleNightmareClean", "DriftwoodPurpleNightmareClean" },
        { "TonestackModelDriftwoodPurpleNightmareLead", "DriftwoodPurpleNightmareLead" },
        { "TonestackModelOrangeRockerverbClean", "OrangeRockerverbClean" },
        { "TonestackModelOrangeRockerverbDirty", "OrangeRockerverbDirty" },
        { "TonestackModelSoldanoSLO100", "SoldanoSLO100" },
        { "TonestackModelVoxAC30", "VoxAC30" },
        { "TonestackModelBossHM2", "BossHM2" },
        { "TonestackModelHorizonDevicesPrecisionDrive", "HorizonDevicesPrecisionDrive" },
        { "TonestackModelMaxonOD808", "MaxonOD808" },
        { "TonestackModelIbanezTS9", "MaxonOD808" },
        { "TonestackModelXoticBBPreamp", "XoticBBPreamp" },
        { "TonestackModelGenericStomp", "MaxonOD808" },
        { "TonestackModelFenderHotRodDeville", "TonestackModelFenderHotRodDeville" },
        { "TonestackModelFenderTwin", "TonestackModelFenderTwin" },
        { "TonestackModelHiwattCustom100DR103", "TonestackModelHiwattCustom100DR103" },
        { "TonestackModelMarshallJTM45", "TonestackModelMarshallJTM45" },
        { "TonestackModelMarshallSL100", "TonestackModelMarshallSL100" },
        { "TonestackModelMesaDualRectifier2ChOrange", "TonestackModelMesaDualRectifier2ChOrange" },
        { "TonestackModelMesaDualRectifier2ChRed", "TonestackModelMesaDualRectifier2ChRed" },
        { "TonestackModelEarthQuakerDevicesPlumes", "TonestackModelEarthQuakerDevicesPlumes" },
        { "TonestackModelKlonCentaur", "TonestackModelKlonCentaur" },
        { "TonestackModelTCIntegratedPreamp", "TonestackModelTCIntegratedPreamp" },
        { "TonestackModelTech21BassDriverDI", "TonestackModelTech21BassDriverDI" },
    };
    // Exact and case-sensitive. The rows that map an identifier to itself are needed too, since an
    // identifier without a row gets the fallback. "TonestackModelGenericAmp" has no row and
    // reaches its name that way.
    for (const auto& [from, to] : names)
        if (identifier == from)
            return to;
    return "MarshallJCM800";
}

const char* defaultTonestackFor (const std::string& traceType)
{
    // Only the plain "Stomp" label counts; "Stomp + Amp" gets the amp model.
    return traceType == "Stomp" ? "TonestackModelGenericStomp" : "TonestackModelGenericAmp";
}

String encodeTraceData (const nlohmann::json& model)
{
    // An indent of -1 keeps the JSON on one line. The replace handler puts U+FFFD in place of
    // invalid UTF-8, where the default handler would throw, for example on a path recorded in
    // another encoding.
    return String (base64Encode (model.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

std::optional<nlohmann::json> decodeTraceData (const String& value)
{
    const std::string text = value.toStdString();
    if (text.empty())
        return std::nullopt;
    std::string jsonText = text;
    // '{' is not a Base64 character, so the first character tells the two forms apart. JSON text
    // with a space before the brace would be taken for Base64.
    if (text[0] != '{')
    {
        unsigned char* bytes = nullptr;
        int64_t length = 0;
        const Result r = base64Decode (&bytes, text.data(), static_cast<int64_t> (text.size()), length);
        if (r.wasOk() && bytes != nullptr)
            jsonText.assign (reinterpret_cast<const char*> (bytes), static_cast<std::size_t> (length));
        // The decoded bytes are copied into jsonText before this, and the buffer is released ahead
        // of the failure return so that both outcomes free it.
        std::free (bytes);
        if (r.failed())
            return std::nullopt;
    }
    // With exceptions off, a syntax error gives a discarded value. Valid JSON that is not an
    // object, such as an array or a number, is turned down as well, so callers may look up keys
    // directly.
    nlohmann::json model = nlohmann::json::parse (jsonText, nullptr, false);
    if (model.is_discarded() || ! model.is_object())
        return std::nullopt;
    return model;
}

std::vector<String> getTraceFolderNames (const std::vector<String>& bankNames)
{
    std::vector<std::string> names;
    // Compared with case, so a bank named "default" stays in the list.
    for (const auto& n : bankNames)
        if (n.toStdString() != "Default")
            names.push_back (n.toStdString());
    // Names that differ only in case or in leading zeros, like "Amp" and "amp", are equal to
    // naturalLess; the stable sort keeps them in bank order.
    std::stable_sort (names.begin(), names.end(), naturalLess);
    return std::vector<String> (names.begin(), names.end());
}

std::string makeTraceUuid()
{
    // One generator per thread, so no lock is needed. random_device yields an unsigned int, hence
    // two draws to fill the 64-bit seed.
    static thread_local std::mt19937_64 random { std::random_device {}() ^ (uint64_t (std::random_device {}()) << 32) };
    uint64_t hi = random(), lo = random();
    // Bits 12 to 15 of hi become 4, which is the 13th digit of the text.
    hi = (hi & ~uint64_t (0xf000)) | 0x4000;                    // version 4
    // Clears the top two bits of lo and sets the highest, so the 17th digit is one of 8, 9, a or
    // b.
    lo = (lo & ~(uint64_t (0xc) << 60)) | (uint64_t (8) << 60); // RFC 4122 variant
    // 32 digits and the terminating null.
    char text[33];
    std::snprintf (text, sizeof (text), "%016llx%016llx", static_cast<unsigned long long> (hi),
                   static_cast<unsigned long long> (lo));
    return text;
}
} // namespace TraceMetadata

// Looks at two top-level keys and passes over those that are absent or not strings. The result
// lets the caller skip rewriting an unchanged model; a second run on the same model returns false.
bool removeModelFolders (nlohmann::json& model)
{
    bool changed = false;
    for (const char* key : { "ref_file_path", "proc_file_path" })
        if (model.is_object() && model.contains (key) && model[key].is_string())
        {
            const std::string path = model[key].get<std::string>();
            if (TraceMetadata::fileNameOnly (path) != path)
            {
                model[key] = TraceMetadata::fileNameOnly (path);
                changed = true;
            }
        }
    return changed;
}

void emptyUnheldDeviceTexts (Program& program)
{
    const std::string type = TraceMetadata::textOf (program, "TraceType");
    // Stays empty for "Stomp + Amp + Cab", which holds all the devices, and for an empty or
    // unknown type, so their texts are kept.
    std::vector<const char*> emptied;
    if (type == "Amp")
        emptied = { "Cabinet", "Microphone", "Stomp" };
    else if (type == "Amp + Cab")
        emptied = { "Stomp" };
    else if (type == "Stomp")
        emptied = { "Amplifier", "Cabinet", "Microphone" };
    else if (type == "Stomp + Amp")
        emptied = { "Cabinet", "Microphone" };
    for (const char* key : emptied)
        program.setMetadataValue (key, Variant (""));
}

void buildTraceProgram (Program& program)
{
    emptyUnheldDeviceTexts (program);
    const std::string stored = TraceMetadata::textOf (program, "TraceData");
    // Text that does not decode is left as it stands. A changed model goes back in the form it
    // came in, JSON or Base64. Reading stored[0] is valid because empty text decodes to none and
    // never gets this far.
    if (auto model = TraceMetadata::decodeTraceData (String (stored)); model && removeModelFolders (*model))
        program.setMetadataValue ("TraceData", stored[0] == '{' ? Variant (String (model->dump()))
                                                                : Variant (TraceMetadata::encodeTraceData (*model)));
}

} // namespace Tavrin
