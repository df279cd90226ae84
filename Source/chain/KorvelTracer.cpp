/*
 * Runs a whole guitar chain in series, from octaver and other pedals through oversampled amp cores
 * or a neural amp player to cabinets and equalisers. Parameters and text properties are translated
 * to the numbering of each stage and forwarded, and properties are checked by canSetMetadata
 * before metadataChanged applies them. Audio enters through runBlock, which plays either the live
 * input or one of two file loops. blockMutex keeps blocks apart from work that swaps loop samples
 * or settles cabinets: the audio side only tries the lock and falls silent, while the other side
 * waits.
 */
#include "chain/KorvelTracer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "chain/ChainTables.h"
#include "core/io/File.h"

namespace Tavrin
{

KorvelTracer::KorvelTracer (const String& name, AmpPriming priming)
    : ProgrammableSpecializedAudioProcessor<double> (name, numParameters, 2, 2, 44100.0f)
    , oversampler (8, oversamplingStageTable())
{
    regionStartExchange.setRebuild<&KorvelTracer::rebuildRegionStart> (*this);
    regionEndExchange.setRebuild<&KorvelTracer::rebuildRegionEnd> (*this);
    for (auto* octaver : { &octaverL, &octaverR })
    {
        (void)octaver->setMetadataValue (Subvane::algorithmKey(), Variant (String (ChainTables::octaverAlgorithms[0])));
        octaver->storeCurrentAsDefaults();
    }
    // The factor first: the cores are then designed for one rate, not for 8x and again.
    oversampler.setOversamplingFactor (oversamplingFactorFor (44100.0));
    for (int c = 0; c < 2; ++c)
    {
        auto* core = new KorvelCore();
        // With WhenPrepared the cores hold back their priming until prepareAmp releases it.
        core->holdPriming (priming == AmpPriming::WhenPrepared);
        oversampler.addProcessor (core);
    }
    // This size is also the longest piece runBlock hands on, so it must stay above zero: with an
    // empty buffer its loop would take pieces of no samples and not end.
    skipBuffer.assign (512, 0.0);
    allowImpulseResponseFolder (
        File::getSpecialLocation (File::userDocumentsDirectory).getChildFile ("Zelv/Korvel Pell"));

    for (int i = 0; i < numTracerParameters; ++i)
    {
        const auto& p = tracerParameters[i];
        // A slot without a name is a gap in the numbering. It declares nothing, but the slots
        // after it keep their indices.
        if (p.name == nullptr)
            continue;
        // The two output levels are in decibels, which parameterChanged turns into gains. The
        // other slots run from 0 to 1 and are scaled by the stage that receives them.
        const bool decibels = i == TracerSlots::referenceLevel || i == TracerSlots::directOutputLevel;
        addParameter (i, p.name, decibels ? ParameterRange (-18.0f, 18.0f) : ParameterRange (0.0f, 1.0f),
                      p.defaultValue);
    }
    declareProperties();
    // A host may run a block before it prepares the chain: every stage then has room for
    // one block of the size the chain's own scratch holds, and longer blocks run in pieces.
    setMaximumBlockSize (static_cast<int> (skipBuffer.size()));
    refreshAll();
}

namespace
{
// "PreampModel" to the cores' preamp list, "TonestackModel" to the tone-stack model index.
constexpr const char* corePreamps[] = { "FenderBassman", "Wizard",           "Wizard Low", "EVH5150III",
                                        "VoxAC30",       "BognerUberschall", "Peavey5150", "MesaTripleCrown",
                                        "DiezelVH4",     "AmpegSVT",         "Brevick" };
// The position in this list is the model number. metadataChanged tests positions 5 and 8 by number
// and hands the rest on as FMV preset numbers, so reordering the names would select other
// circuits.
constexpr const char* coreTonestacks[] = { "FenderBassman",    "JCM800",     "VoxAC30",
                                           "BognerUberschall", "EVH5150III", "Peavey5150",
                                           "MesaTripleCrown",  "DiezelVH4",  "AmpegSVT" };

struct PropertyDefault
{
    const char* key;
    const char* text;
};

constexpr PropertyDefault textProperties[] = {
    { "PreampModel", "EVH5150III" },
    { "TonestackModel", "JCM800" },
    { "PowerampModel", "Default" },
    { "PowerampTubes", "EL34" },
    { "MatchingEq", "" },
    { "AudioDirect", "" },
    { "AudioReference", "" },
    { "OutputMode", "Stream" },
    { "PlayerAmpType", "PlayerAmpTypeKorvelTracer" },
    { "NeuralTracerAmpNamModelData", "" },
    { "NeuralTracerAmpTraceType", "" },
    { "NeuralTracerAmpTonestackModel", "" },
    { "NeuralTracerAmpCompensationSpectrum", "" },
    { "NeuralTracerStomp1NamModelData", "" },
    { "NeuralTracerStomp1TonestackModel", "" },
    { "NeuralTracerStomp1CompensationSpectrum", "" },
    { "NeuralTracerStomp2NamModelData", "" },
    { "NeuralTracerStomp2TonestackModel", "" },
    { "NeuralTracerStomp2CompensationSpectrum", "" },
    { "NeuralTracerStomp3NamModelData", "" },
    { "NeuralTracerStomp3TonestackModel", "" },
    { "NeuralTracerStomp3CompensationSpectrum", "" },
};

constexpr PropertyDefault cabinetProperties[] = {
    { "NeuralTracerAmpCabIRMode1", "NeuralTracerAmpCabIRModeInternal" },
    { "NeuralTracerAmpCabIRMode2", "NeuralTracerAmpCabIRModeInternal" },
    { "NeuralTracerAmpExternalCabIR1", "" },
    { "NeuralTracerAmpExternalCabIR2", "" },
};

bool isLoopProperty (const String& key) { return key == String ("AudioReference") || key == String ("AudioDirect"); }

// The trace data properties and the player and key they reach; tone-stack identifiers are
// translated on the way.
struct PlayerProperty
{
    const char* key;
    int player;
    const char* playerKey;
};

constexpr int ampPlayerIndex = ChainPlayers::ampPlayer;
// The keys count stomps from 1 and the players from 0, so a Stomp3 key reaches player 2.
constexpr PlayerProperty playerProperties[] = {
    { "NeuralTracerAmpNamModelData", ampPlayerIndex, ChainTables::namModelDataKey },
    { "NeuralTracerAmpTonestackModel", ampPlayerIndex, ChainTables::tonestackModelKey },
    { "NeuralTracerAmpCompensationSpectrum", ampPlayerIndex, ChainTables::compensationSpectrumKey },
    { "NeuralTracerStomp1NamModelData", 0, ChainTables::namModelDataKey },
    { "NeuralTracerStomp1TonestackModel", 0, ChainTables::tonestackModelKey },
    { "NeuralTracerStomp1CompensationSpectrum", 0, ChainTables::compensationSpectrumKey },
    { "NeuralTracerStomp2NamModelData", 1, ChainTables::namModelDataKey },
    { "NeuralTracerStomp2TonestackModel", 1, ChainTables::tonestackModelKey },
    { "NeuralTracerStomp2CompensationSpectrum", 1, ChainTables::compensationSpectrumKey },
    { "NeuralTracerStomp3NamModelData", 2, ChainTables::namModelDataKey },
    { "NeuralTracerStomp3TonestackModel", 2, ChainTables::tonestackModelKey },
    { "NeuralTracerStomp3CompensationSpectrum", 2, ChainTables::compensationSpectrumKey },
};

// Returns null for a key that is not in the table, which canSetMetadata and metadataChanged use as
// their test for this group of properties.
const PlayerProperty* findPlayerProperty (const String& key)
{
    for (const auto& p : playerProperties)
        if (key == String (p.key))
            return &p;
    return nullptr;
}

constexpr const char* inputLevelProperty = "NeuralTracerInputLevelScalingFactor";
constexpr const char* traceTypeProperty = "NeuralTracerAmpTraceType";
constexpr const char* cabModeProperties[] = { "NeuralTracerAmpCabIRMode1", "NeuralTracerAmpCabIRMode2" };
constexpr const char* externalIRProperties[] = { "NeuralTracerAmpExternalCabIR1", "NeuralTracerAmpExternalCabIR2" };

// Gives the position of the key in the pair, 0 or 1, and -1 when it is neither, so callers test
// for a result of at least 0.
int slotOf (const char* const (&keys)[2], const String& key)
{
    return key == String (keys[0]) ? 0 : key == String (keys[1]) ? 1 : -1;
}

// A stomp player's slots from its status: Status, Gain, Volume, then the three tone knobs
// (treble, bass, middle).
constexpr int stompPlayerTargets[6] = { 0, 1, 2, 5, 3, 4 };

// The amp player's index for a chain slot of the preamp and power amp, -1 when none.
int ampPlayerTarget (int index) noexcept
{
    // Slots inside the range that are not listed, such as 94, give -1 and then reach the cores
    // alone.
    switch (index)
    {
        case 89: return 1; // Gain
        case 93: return 2; // Volume
        case 90: return 3; // TonestackBass
        case 91: return 4; // TonestackMiddle
        case 92: return 5; // TonestackTreble
        case 95: return 6; // PowerampResonance
        case 96: return 7; // PowerampPresence
        case 99: return 8; // PowerampLevel
        default: return -1;
    }
}

constexpr int playerGateIndex = 16;    // "NamPlayerGateThreshold"
constexpr int playerFirstCabIndex = 9; // "CabMicXPosition" to "CabLPFFrequency": chain 102-108

// Larger files are not IR files a user would pick; the IR stage reads only their start.
constexpr int64_t largestImpulseResponseFile = int64_t (100) << 20;
} // namespace

void KorvelTracer::declareProperties()
{
    for (const auto& p : textProperties)
        addMetadata (p.key, Variant (String (p.text)));
    addMetadata ("NeuralTracerInputLevelScalingFactor", Variant (1.0));
    for (const auto& p : cabinetProperties)
        addMetadata (p.key, Variant (String (p.text)));
}

bool KorvelTracer::isNeuralAmpSelected() const { return neuralAmpSelected.load (std::memory_order_acquire); }

// Checking mostly means doing the real work: loops, player data and impulse responses are loaded
// here, and a failure refuses the value. metadataChanged later sees the accepted value and avoids
// loading the same thing again. A value that is not a string counts as empty text in the branches
// that read text.
Result KorvelTracer::canSetMetadata (const String& key, const Variant& value)
{
    if (isLoopProperty (key))
    {
        // Loaded here, so that a file that fails to load is never stored as the loop.
        const String path = value.isString() ? value.getString() : String();
        // An empty path is accepted without loading, and the samples already in the loop stay
        // there.
        if (path.isEmpty())
            return Result::ok();
        if (loadLoop (key == String ("AudioReference") ? referenceLoop : directLoop, File (path)).failed())
            return Result::fail ("Error loading the file");
    }
    if (key == String ("MatchingEq"))
        return ChainMatchingEq::check (value.isString() ? value.getString() : String());
    if (findPlayerProperty (key) != nullptr)
        return setPlayerProperty (key, value, true);
    if (key == String (inputLevelProperty))
        // The amp player checks the factor; the stomp players take it when it is stored.
        return players.get (ampPlayerIndex).setMetadataValue (ChainTables::inputLevelScalingFactorKey, value);
    if (const int slot = slotOf (externalIRProperties, key); slot >= 0)
        return setExternalImpulseResponseProperty (slot, value.isString() ? value.getString() : String(), true);
    return Result::ok();
}

// The key must be one from playerProperties, since the lookup result is used without a null test;
// both callers look it up first. With checked set, the caller receives the failure. Without it,
// the value has been stored already, so the failure is printed.
Result KorvelTracer::setPlayerProperty (const String& key, const Variant& value, bool checked)
{
    const PlayerProperty& p = *findPlayerProperty (key);
    auto& player = players.get (p.player);
    const String text = value.isString() ? value.getString() : String();
    const bool tonestack = String (p.playerKey) == String (ChainTables::tonestackModelKey);
    const Variant forwarded = tonestack ? Variant (tonestackModelForNeuralTracerModel (text)) : Variant (text);
    // A value checked (and so loaded) a moment ago is not loaded a second time.
    const Variant& current = player.getMetadataValue (p.playerKey);
    // Tone stacks do not take this shortcut, because the player holds the translated identifier
    // and comparing it with the untranslated text would tell nothing.
    if (! checked && ! tonestack && current.isString() && current.getString() == text)
        return Result::ok();
    Result r = player.setMetadataValue (p.playerKey, forwarded);
    if (r.failed() && ! checked)
        std::printf ("%s: %s\n", key.toRawUTF8(), r.getMessage().toRawUTF8()); // the old model plays on
    return r;
}

// Folders are kept in resolved form so that they can be compared with the resolved file paths in
// checkExternalImpulseResponse. weakly_canonical also accepts a folder that does not exist yet.
// When resolving fails or gives nothing the list stays as it was, so it holds no empty entry, and
// a folder already listed is not added twice.
void KorvelTracer::allowImpulseResponseFolder (const File& folder)
{
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical (folder.getFullPathName().toStdString(), error);
    if (error || canonical.empty())
        return;
    const String path (canonical.string());
    for (const auto& f : impulseResponseFolders)
        if (f == path)
            return;
    impulseResponseFolders.push_back (path);
}

// An empty path passes because it clears the slot. Any other path must name an existing regular
// file with a known extension, within the size limit and below one of the allowed folders; the
// first test that fails supplies the message.
Result KorvelTracer::checkExternalImpulseResponse (const String& path) const
{
    if (path.isEmpty())
        return Result::ok();
    // Links and ".." are resolved first, so the folder test sees where the file really is.
    std::error_code error;
    const auto file = std::filesystem::canonical (path.toStdString(), error);
    if (error)
        return Result::fail ("File: " + path + " does not exist");
    if (! std::filesystem::is_regular_file (file, error))
        return Result::fail ("File: " + path + " is not a regular file"); // a device, a FIFO, a folder
    std::string extension = file.extension().string();
    // Lowercased so that .WAV passes like .wav. The cast to unsigned char is needed because
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127.
    for (auto& c : extension)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    if (extension != ".wav" && extension != ".aif" && extension != ".aiff")
        return Result::fail ("File: " + path + " is not a WAV or AIFF file");
    // The limit is 100 times 2 to the power 20, or 104857600 bytes, and a file of exactly that
    // size still passes. The error is tested first because the size means nothing after a failure.
    const auto size = std::filesystem::file_size (file, error);
    if (error || size > static_cast<std::uintmax_t> (largestImpulseResponseFile))
        return Result::fail ("File: " + path + " is too large for an impulse response");
    const std::string real = file.string();
    for (const auto& folder : impulseResponseFolders)
    {
        // A bare prefix is not enough; a separator must follow it. With the folder /a/ir, the file
        // /a/ir/x.wav passes, while /a/ir2/x.wav fails because its character at position 5 is a 2.
        // The length test comes first so that this position exists. A folder that itself ends in a
        // slash, such as the root, needs no further separator.
        const std::string f = folder.toStdString();
        if (real.size() > f.size() && real.compare (0, f.size(), f) == 0 && (f.back() == '/' || real[f.size()] == '/'))
            return Result::ok();
    }
    return Result::fail ("File: " + path + " is not in a folder the plug-in may read impulse responses from");
}

Result KorvelTracer::setExternalImpulseResponseProperty (int slot, const String& path, bool checked)
{
    // A path that canSetMetadata has just loaded arrives here again when it is stored, and is
    // recognised by the path kept for the slot.
    if (! checked && path == appliedImpulseResponse[slot])
        return Result::ok();
    Result r = checkExternalImpulseResponse (path);
    if (r.wasOk())
        r = cabinets.setExternalImpulseResponse (slot, path); // reads and checks the file itself
    // The path is remembered only after a successful load. When a checked load fails, the
    // remembered path stays and the caller gets the failure.
    if (r.wasOk())
        appliedImpulseResponse[slot] = path;
    else if (! checked)
    {
        // Stored without a check: the slot plays the unit impulse rather than an unread file.
        std::printf ("%s: %s\n", externalIRProperties[slot], r.getMessage().toRawUTF8());
        (void)cabinets.setExternalImpulseResponse (slot, String()); // the empty path always loads
        appliedImpulseResponse[slot] = String();
    }
    return r;
}

Result KorvelTracer::loadCabinet (int slot, NeuralTraceCabinetManager& manager, const String& name)
{
    if (slot < 0 || slot >= ChainCabinets::numSlots)
        return Result::fail ("No such cabinet slot");
    return cabinets.loadCabinet (slot, manager, name);
}

void KorvelTracer::requestCabinet (int slot, NeuralTraceCabinetManager& manager, const String& name)
{
    // There is no result to return here, so a slot out of range is ignored, where loadCabinet
    // reports it.
    if (slot >= 0 && slot < ChainCabinets::numSlots)
        cabinets.requestCabinet (slot, manager, name);
}

void KorvelTracer::clearCabinet (int slot)
{
    if (slot >= 0 && slot < ChainCabinets::numSlots)
        cabinets.clearCabinet (slot);
}

// Applies a stored value, whether or not it went through canSetMetadata first. Model names that
// are not in their list change nothing, so the model in use plays on. Settings of the modelled amp
// go to all cores, which keeps the channels alike.
void KorvelTracer::metadataChanged (const String& key, const Variant& value)
{
    const String text = value.isString() ? value.getString() : String();
    const int cores = oversampler.getNumProcessors();
    if (key == String ("PreampModel"))
    {
        const int p = ChainTables::indexOf (corePreamps, 11, text);
        if (p >= 0)
            for (int c = 0; c < cores; ++c)
                getCore (c).preampIndex.store (p);
    }
    else if (key == String ("TonestackModel"))
    {
        const int k = ChainTables::indexOf (coreTonestacks, 9, text);
        for (int c = 0; c < cores && k >= 0; ++c)
        {
            // Position 5, Peavey5150, uses the PV stack and position 8, AmpegSVT, the Baxandall
            // stack. The others pass their own position as the preset, so DiezelVH4 loads FMV
            // preset 7.
            if (k == 5)
                getCore (c).selectPVTonestack();
            else if (k == 8)
                getCore (c).applyBaxandallTonestackPreset();
            else
                getCore (c).applyFMVTonestackPreset (k);
        }
    }
    else if (key == String ("PowerampModel"))
    {
        if (text == String (ChainTables::powerampModel))
            for (int c = 0; c < cores; ++c)
                getCore (c).powerampIndex.store (0);
    }
    else if (key == String ("PowerampTubes"))
    {
        const int t = ChainTables::indexOf (ChainTables::tubes, ChainTables::numTubes, text);
        for (int c = 0; c < cores && t >= 0; ++c)
            getCore (c).selectTubeStage (t);
    }
    else if (key == String ("OutputMode"))
    {
        // The property's words, in the order of the modes' numbers.
        constexpr const char* modes[] = { "Stream", "LoopReference", "LoopDirect" };
        const int m = ChainTables::indexOf (modes, 3, text);
        if (m >= 0)
            setOutputMode (m);
    }
    else if (isLoopProperty (key))
    {
        // A checked value is loaded already; a program applied unchecked loads here.
        const bool reference = key == String ("AudioReference");
        if (! text.isEmpty() && text != (reference ? loadedReferencePath : loadedDirectPath))
            (void)loadLoop (reference ? referenceLoop : directLoop, File (text)); // a failure keeps the old loop
    }
    else if (key == String ("PlayerAmpType"))
    {
        // The flag is stored before the two updates because both read it through
        // isNeuralAmpSelected.
        neuralAmpSelected.store (text == String (ChainTables::ampTypeNeuralTracer), std::memory_order_release);
        updateAmplifierRouting();
        updateCabinetStates();
    }
    else if (key == String ("MatchingEq"))
        (void)matchingEq.load (text); // unchecked values: a bad one keeps the response in use
    else if (findPlayerProperty (key) != nullptr)
        (void)setPlayerProperty (key, value, false); // reported there
    else if (key == String (traceTypeProperty))
    {
        // The trace types recorded without a cabinet.
        traceWithoutCabinet.store (text == String ("Amp") || text == String ("StompAmp"), std::memory_order_release);
        // An unlisted type is kept from the player, but it has already changed the flag above,
        // which updateCabinetStates reads next.
        if (ChainTables::indexOf (ChainTables::traceTypes, ChainTables::numTraceTypes, text) >= 0)
            (void)players.get (ampPlayerIndex)
                .setMetadataValue (ChainTables::traceTypeKey, Variant (text)); // a listed type is taken
        updateCabinetStates();
    }
    else if (key == String (inputLevelProperty))
    {
        // The amp player is included again, since a value stored without a check has not reached
        // it yet.
        for (int p = 0; p < ChainPlayers::numPlayers; ++p)
            if (Result r = players.get (p).setMetadataValue (ChainTables::inputLevelScalingFactorKey, value);
                r.failed())
                std::printf ("%s: %s\n", key.toRawUTF8(), r.getMessage().toRawUTF8());
    }
    else if (const int mode = slotOf (cabModeProperties, key); mode >= 0)
        cabinets.setSlotMode (mode, text == String (ChainTables::cabIRModeExternal) ? 1 : 0);
    else if (const int ir = slotOf (externalIRProperties, key); ir >= 0)
        (void)setExternalImpulseResponseProperty (ir, text, false); // reported there
}

void KorvelTracer::forwardToCores (int coreIndex, float value)
{
    for (int c = 0; c < oversampler.getNumProcessors(); ++c)
        getCore (c).setParameterValue (coreIndex, value);
}

void KorvelTracer::parameterChanged (int index, float value)
{
    using namespace TracerSlots;
    // Slot 0 and values that are not finite are dropped here. The tests below run from low slots
    // to high ones, and their order matters: stompsStatus and preEqStatus need their own handling
    // and must be caught before the general test up to amplifierStatus, which forwards the index
    // unchanged.
    if (index <= 0 || index >= numTracerParameters || ! std::isfinite (value))
        return;

    if (index == stompsStatus)
    {
        // The pedals and stomp players are switched as a group through their processing state,
        // with 0.5 as the threshold. The cores get the raw value for their own stomps.
        const int state = value >= 0.5f ? ProcessingMode::Active : ProcessingMode::Bypass;
        for (AudioProcessor* p : std::initializer_list<AudioProcessor*> { &octaverL, &octaverR, &volumeL, &volumeR,
                                                                          &wahL, &wahR, &compressorL, &compressorR })
            p->setProcessingState (state, true);
        for (int p = 0; p < ChainPlayers::numStompPlayers; ++p)
            players.get (p).setProcessingState (state, true);
        forwardToCores (KorvelCore::StompsStatusIndex, value);
    }
    else if (index == preEqStatus)
    {
        // The neural amp keeps the cores' pre equaliser off.
        if (! isNeuralAmpSelected())
            forwardToCores (KorvelCore::PreEqStatusIndex, value);
    }
    else if (index <= amplifierStatus)
        forwardToCores (index, value);
    else if (index == cabinetStatus)
        updateCabinetStates();
    else if (index == postEqStatus)
        forwardToPair (postEqL, postEqR, KorvelEq::StatusParameter, value);
    else if (index >= firstOctaver && index < firstVolume)
        forwardToPair (octaverL, octaverR, index - firstOctaver, value);
    else if (index >= firstVolume && index < firstWah)
        forwardToPair (volumeL, volumeR, index - firstVolume, value);
    else if (index >= firstWah && index < firstCompressor)
        forwardToPair (wahL, wahR, index - firstWah, value);
    else if (index >= firstCompressor && index <= lastCompressor)
        forwardToPair (compressorL, compressorR, index - firstCompressor, value);
    else if (index >= firstStompPlayer && index <= lastStompPlayer)
    {
        // Each stomp player has six slots in a row. Offset 9 gives player 1 and position 3, which
        // stompPlayerTargets turns into the player's parameter 5.
        const int offset = index - firstStompPlayer;
        players.get (offset / 6).setParameterValue (stompPlayerTargets[offset % 6], value);
    }
    else if (index >= firstCore && index <= lastCore)
    {
        // The preamp and power amp knobs drive the modelled amp and the neural amp alike.
        forwardToCores (index - firstCore + KorvelCore::FirstStompIndex, value);
        if (const int target = ampPlayerTarget (index); target >= 0)
            players.get (ampPlayerIndex).setParameterValue (target, value);
    }
    else if (index == ampStatus)
        updateAmplifierRouting();
    else if (index >= firstCabinet && index <= lastCabinet)
        cabinetParameterChanged (index, value);
    else if (index >= firstPostEq && index <= lastPostEq)
        forwardToPair (postEqL, postEqR, index - firstPostEq + 1, value);
    else if (index == regionStart || index == regionEnd)
    {
        // The value is stored before the refresh is asked for. The audio thread picks up the
        // region in applyMatchingRegion, when the next loop piece starts.
        regionValues[index == regionStart ? 0 : 1].store (value);
        (index == regionStart ? regionStartExchange : regionEndExchange).refresh (TripleBuffer<float>::allParts);
    }
    else if (index == referenceLevel || index == directOutputLevel)
    {
        // The range of -18 to 18 dB becomes a factor between about 0.126 and 7.94, worked out here
        // so that the audio thread just multiplies.
        const double g = static_cast<double> (std::pow (10.0f, getParameterRealValue (index) * 0.05f));
        (index == referenceLevel ? referenceGain : directOutputGain).store (g, std::memory_order_relaxed);
    }
    else if (index == directInputLevel)
        directInputGain.store (2.0 * static_cast<double> (value), std::memory_order_relaxed);
    else if (index == noiseGateThreshold)
    {
        // One threshold serves the gates of the amp player and all stomp players.
        players.get (ampPlayerIndex).setParameterValue (playerGateIndex, value);
        for (int p = 0; p < ChainPlayers::numStompPlayers; ++p)
            players.get (p).setParameterValue (playerGateIndex, value);
    }
}

void KorvelTracer::cabinetParameterChanged (int index, float value)
{
    using namespace TracerSlots;
    // Rows count from the first cabinet slot, ten to a cabinet: row 11 is kind 1 of the second
    // cabinet. Rows from 20 on belong to neither, so they get no partner and do not update the
    // cabinet states.
    const int row = index - firstCabinet;
    // A row that moves one microphone axis sends the other's current value too.
    constexpr int slotRows = 10;
    const int kind = row % slotRows;
    float partner = 0.0f;
    // Kinds 0 and 1 are the two axes and sit side by side, so the partner is the next slot for
    // kind 0 and the previous one for kind 1. Row 10 therefore reads row 11, and row 11 reads row
    // 10.
    if (row < 2 * slotRows && kind <= 1)
        partner = getParameterValue (index + (kind == 0 ? 1 : -1));
    cabinets.setGridParameter (row, value, partner);
    // Rows 0 to 6 also exist in the amp player, at parameters 9 to 15, just below its gate
    // threshold at 16.
    if (index <= firstCabinet + 6)
        players.get (ampPlayerIndex).setParameterValue (playerFirstCabIndex + row, value);
    cabinets.setDualParameter (row, value, partner);
    // Kind 9 is the on switch of a cabinet, which updateCabinetStates reads for both slots.
    if (kind == 9 && row < 2 * slotRows)
        updateCabinetStates();
}

ProgrammableSpecializedAudioProcessor<double>& KorvelTracer::getPedal (int which, int channel) noexcept
{
    // The first index follows the order of the chain: 0 octaver, 1 volume, 2 wah, 3 compressor.
    // The channel is 0 for left and 1 for right, and neither index is checked.
    ProgrammableSpecializedAudioProcessor<double>* pedals[4][2] = {
        { &octaverL, &octaverR }, { &volumeL, &volumeR }, { &wahL, &wahR }, { &compressorL, &compressorR }
    };
    return *pedals[which][channel];
}

void KorvelTracer::updateAmplifierRouting()
{
    // With the neural amp the cores run only their stomps.
    const bool neural = isNeuralAmpSelected();
    forwardToCores (KorvelCore::AmplifierStatusIndex, neural ? 0.0f : 1.0f);
    // While the neural amp is selected, parameterChanged does not forward this knob. Its current
    // value is therefore sent again on the way back to the modelled amp, or the cores would stay
    // at 0.
    forwardToCores (KorvelCore::PreEqStatusIndex, neural ? 0.0f : getParameterValue (TracerSlots::preEqStatus));
    const bool amp = getParameterValue (TracerSlots::ampStatus) >= 0.5f;
    // The amp player runs only when the neural amp is selected and the amp switch is on. The
    // switch has no effect on the cores here.
    players.get (ampPlayerIndex)
        .setParameterValue (ProgrammableSpecializedAudioProcessor<double>::statusParameterIndex,
                            neural && amp ? 1.0f : 0.0f);
}

// Decides which cabinet path runs, and the two exclude each other. The modelled amp uses the grid
// and the matching equaliser, both under the cabinet switch. The neural amp uses the dual path,
// and only when its trace was recorded without a cabinet and at least one slot is on. With the
// neural amp, a trace type of Amp and slot 111 on, the dual path runs and the grid is off.
void KorvelTracer::updateCabinetStates()
{
    using namespace TracerSlots;
    const bool neural = isNeuralAmpSelected();
    const bool cabinet = getParameterValue (cabinetStatus) >= 0.5f;
    const bool slotsOn = getParameterValue (111) >= 0.5f || getParameterValue (121) >= 0.5f;
    const bool traceNeedsCabinet = slotsOn && traceWithoutCabinet.load (std::memory_order_acquire);
    const bool modelled = ! neural && cabinet;
    matchingEq.setActive (modelled);
    cabinets.setGridActive (modelled);
    cabinets.setDualActive (neural && traceNeedsCabinet);
}

// Each exchange is taken once and its value given to both loops, so they cannot end up with
// different regions. Taking inside the loop would let the first one use up the news.
void KorvelTracer::applyMatchingRegion() noexcept
{
    if (regionStartExchange.take())
        for (auto* l : { &referenceLoop, &directLoop })
            l->setRegionStart (regionStartExchange.getCurrent());
    if (regionEndExchange.take())
        for (auto* l : { &referenceLoop, &directLoop })
            l->setRegionEnd (regionEndExchange.getCurrent());
}

KorvelTracer::~KorvelTracer() = default;

void KorvelTracer::sampleRateChanged (float newRate)
{
    // The factor depends on the new rate and is set before that rate goes to the oversampler, in
    // the same order as in the constructor.
    oversampler.setOversamplingFactor (oversamplingFactorFor (newRate));
    oversampler.setSampleRate (newRate);
    for (AudioComponent* c : std::initializer_list<AudioComponent*> {
             &octaverL, &octaverR, &volumeL, &volumeR, &wahL, &wahR, &compressorL, &compressorR, &postEqL, &postEqR })
        c->setSampleRate (newRate);
    for (int p = 0; p < ChainPlayers::numPlayers; ++p)
        players.get (p).setSampleRate (newRate);
    // Cabinets and matching equaliser need the rate and the block size together, so this and
    // blockSizeChanged both prepare them, each with its new value and the current other one.
    cabinets.prepare (newRate, getMaximumBlockSize());
    matchingEq.prepare (newRate, getMaximumBlockSize());
    // The loops hear only of a real change, so preparing again at the same rate leaves them alone.
    if (directLoop.getSampleRate() != newRate)
        directLoop.setSampleRate (newRate);
    if (referenceLoop.getSampleRate() != newRate)
        referenceLoop.setSampleRate (newRate);
}

void KorvelTracer::blockSizeChanged (int newSize)
{
    for (AudioComponent* c :
         std::initializer_list<AudioComponent*> { &octaverL, &octaverR, &volumeL, &volumeR, &wahL, &wahR, &compressorL,
                                                  &compressorR, &oversampler, &postEqL, &postEqR })
        c->setMaximumBlockSize (newSize);
    for (int p = 0; p < ChainPlayers::numPlayers; ++p)
        players.get (p).setMaximumBlockSize (newSize);
    cabinets.prepare (getSampleRate(), newSize);
    matchingEq.prepare (getSampleRate(), newSize);
    // The buffer only grows, so it never falls below the 512 samples the constructor gave it, and
    // runBlock keeps a usable piece length.
    if (newSize > static_cast<int> (skipBuffer.size()))
        skipBuffer.assign (static_cast<size_t> (newSize), 0.0);
}

void KorvelTracer::reset()
{
    for (AudioComponent* c : std::initializer_list<AudioComponent*> { &octaverL, &octaverR, &volumeL, &volumeR, &wahL,
                                                                      &wahR, &compressorL, &compressorR, &oversampler,
                                                                      &postEqL, &postEqR, &directLoop, &referenceLoop })
        c->reset();
    for (int p = 0; p < ChainPlayers::numPlayers; ++p)
        players.get (p).reset();
    cabinets.reset();
    matchingEq.reset();
}

void KorvelTracer::resetToRest()
{
    // The reset has to come first: it goes through the oversampler that holds the cores, and run
    // afterwards it could undo the settled state that priming leaves.
    reset();
    for (int c = 0; c < oversampler.getNumProcessors(); ++c)
        getCore (c).primeAmp();
}

void KorvelTracer::prepareAmp()
{
    for (int c = 0; c < oversampler.getNumProcessors(); ++c)
        getCore (c).holdPriming (false);
}

void KorvelTracer::setOutputMode (int mode) noexcept
{
    // A mode outside the enum's range is ignored and the current one stays.
    if (mode >= Stream && mode <= LoopDirect)
        outputMode.store (mode, std::memory_order_relaxed);
}

void KorvelTracer::muteAndWaitForAudioThread()
{
    // The mute is set before the wait. The other way round, a block could start between the two
    // steps and still run the stages. The lock is released on return, and from then on the mute
    // alone holds blocks off until the caller restores the state. The calling thread must not hold
    // blockMutex already, as it is not recursive.
    setProcessingState (ProcessingMode::Mute, true);
    // The block in progress, if any, ends before this lock is ours; every later block reads
    // the mute state after taking it.
    std::lock_guard<std::mutex> wait (blockMutex);
}

void KorvelTracer::settleCabinets()
{
    // A block that arrives while this lock is held cannot take it and puts out silence instead of
    // waiting.
    const std::lock_guard<std::mutex> hold (blockMutex);
    cabinets.settle();
}

// The common frame of the mono and stereo entry points. silence clears the whole output of the
// block, and piece renders a stretch given by its offset and length, with a flag that is true for
// live input and false for the loops.
template <class Silence, class Piece>
void KorvelTracer::runBlock (int numSamples, Silence&& silence, Piece&& piece)
{
    // The audio thread must not wait for a setting thread, so it only tries the lock. The lock is
    // then held for the entire block, which is what muteAndWaitForAudioThread relies on.
    std::unique_lock<std::mutex> lock (blockMutex, std::try_to_lock);
    if (! lock.owns_lock() || getProcessingState() == ProcessingMode::Mute)
    {
        silence();
        return;
    }
    // The loops' scratch holds one prepared block; longer host blocks run in pieces.
    const int chunk = static_cast<int> (skipBuffer.size());
    // With room for 512 samples, a block of 1200 runs as 512, 512 and 176. A count of zero or less
    // runs nothing.
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (numSamples - done, chunk);
        // The mode is read anew for each piece, so a change can take effect inside a long block.
        piece (done, n, getOutputMode() == Stream);
        done += n;
    }
}

void KorvelTracer::processMono (const double* input, double* output, int numSamples)
{
    runBlock (
        numSamples, [&] { std::fill (output, output + numSamples, 0.0); },
        [&] (int at, int n, bool stream)
        {
            if (stream)
                streamMono (input + at, output + at, n);
            else
                loopMono (output + at, n);
        });
}

void KorvelTracer::processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                                  int numSamples)
{
    runBlock (
        numSamples,
        [&]
        {
            std::fill (outLeft, outLeft + numSamples, 0.0);
            std::fill (outRight, outRight + numSamples, 0.0);
        },
        [&] (int at, int n, bool stream)
        {
            if (stream)
                streamStereo (inLeft + at, inRight + at, outLeft + at, outRight + at, n);
            else
            {
                // The loops are mono. They are rendered once through the left-hand stages and
                // copied, so the right-hand stages do not advance in these modes.
                loopMono (outLeft + at, n);
                std::memcpy (outRight + at, outLeft + at, static_cast<size_t> (n) * sizeof (double));
            }
        });
}

void KorvelTracer::streamMono (const double* in, double* out, int n)
{
    // The first stage carries the signal from input to output, and all later ones work in place on
    // the output.
    octaverL.processDoubleMono (in, out, n);
    volumeL.processDoubleMono (out, out, n);
    wahL.processDoubleMono (out, out, n);
    compressorL.processDoubleMono (out, out, n);
    for (int p = 0; p < ChainPlayers::numStompPlayers; ++p)
        players.get (p).processDoubleMono (out, out, n);
    // The modelled amp and the neural amp are both called in each block. updateAmplifierRouting
    // has switched one of them off, so no choice is needed here.
    oversampler.processDoubleMono (out, out, n);
    players.get (ampPlayerIndex).processDoubleMono (out, out, n);
    // The dual cabinets belong to the neural amp and come before the post equaliser, while the
    // grid of the modelled amp closes the chain. updateCabinetStates keeps at most one of the two
    // active.
    cabinets.processDual (0, out, n);
    postEqL.processDoubleMono (out, out, n);
    matchingEq.process (0, out, n);
    cabinets.processGrid (0, out, n);
}

void KorvelTracer::streamStereo (const double* inL, const double* inR, double* outL, double* outR, int n)
{
    // The pedals and post equaliser have one instance per channel. The players and the oversampler
    // take both channels in one call, and the cabinets and matching equaliser are told the channel
    // by number. The order of stages must match streamMono.
    octaverL.processDoubleMono (inL, outL, n);
    octaverR.processDoubleMono (inR, outR, n);
    volumeL.processDoubleMono (outL, outL, n);
    volumeR.processDoubleMono (outR, outR, n);
    wahL.processDoubleMono (outL, outL, n);
    wahR.processDoubleMono (outR, outR, n);
    compressorL.processDoubleMono (outL, outL, n);
    compressorR.processDoubleMono (outR, outR, n);
    for (int p = 0; p < ChainPlayers::numStompPlayers; ++p)
        players.get (p).processDoubleStereo (outL, outR, outL, outR, n);
    oversampler.processDoubleStereo (outL, outR, outL, outR, n);
    players.get (ampPlayerIndex).processDoubleStereo (outL, outR, outL, outR, n);
    cabinets.processDual (0, outL, n);
    cabinets.processDual (1, outR, n);
    postEqL.processDoubleMono (outL, outL, n);
    postEqR.processDoubleMono (outR, outR, n);
    matchingEq.process (0, outL, n);
    matchingEq.process (1, outR, n);
    cabinets.processGrid (0, outL, n);
    cabinets.processGrid (1, outR, n);
}

void KorvelTracer::loopMono (double* out, int n)
{
    // New region limits are taken before either loop is read, so both play the piece with the same
    // limits.
    applyMatchingRegion();
    // Both loops advance together so that they stay sample-aligned whichever is heard.
    if (getOutputMode() == LoopReference)
    {
        referenceLoop.read (out, n);
        // The loop that is not heard is read into the scratch and thrown away. runBlock keeps n
        // within the size of that buffer.
        directLoop.read (skipBuffer.data(), n);
        const double g = referenceGain.load (std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
            out[i] *= g;
        // The reference take is heard with its gain alone, since it is the sound the processed
        // take is compared with.
        return;
    }
    directLoop.read (out, n);
    referenceLoop.read (skipBuffer.data(), n);
    const double gin = directInputGain.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        out[i] *= gin;
    // The direct take stands in for the live input, with its own gain before and after the stages.
    // The stomp players, the amp player and the dual cabinets are left out on this path.
    octaverL.processDoubleMono (out, out, n);
    volumeL.processDoubleMono (out, out, n);
    wahL.processDoubleMono (out, out, n);
    compressorL.processDoubleMono (out, out, n);
    oversampler.processDoubleMono (out, out, n);
    postEqL.processDoubleMono (out, out, n);
    matchingEq.process (0, out, n);
    cabinets.processGrid (0, out, n);
    const double gout = directOutputGain.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        out[i] *= gout;
}

// Replaces the samples of one loop while the audio thread is kept out. The header is read first,
// then the chain is muted, both loops get a common length, the file is loaded, and regions and
// positions are set again. On failure the lengths go back and the remembered path stays. It waits
// for blockMutex, so the calling thread must not hold it.
Result KorvelTracer::loadLoop (AudioPlayerMono<double>& loop, const File& file)
{
    // The header first: a file that cannot be read changes nothing.
    AudioFile header;
    // Empty files and a rate of zero are refused here too, as the rate is a divisor below. A file
    // of 441000 frames at 44100 Hz lasts 10000 ms.
    if (readAudioFile (header, file.getFullPathName().toRawUTF8(), 0, true) != 0 || header.frames == 0
        || header.sampleRate == 0)
        return Result::fail ("Error loading file");
    // The other loop is found by comparing addresses, so the argument must be one of the two
    // members.
    auto& other = &loop == &referenceLoop ? directLoop : referenceLoop;
    // Both takes play over the length of the longer one.
    const float length = std::max (
        static_cast<float> (header.frames) * 1000.0f / static_cast<float> (header.sampleRate), other.getDurationMs());

    auto lengthMsOf = [this] (const AudioPlayerMono<double>& l)
    { return static_cast<float> (l.getLength()) * 1000.0f / getSampleRate(); };
    // The longer of the present lengths, converted from samples at the chain's rate; both loops
    // return to it if loading fails.
    const float before = std::max (lengthMsOf (loop), lengthMsOf (other));

    // Kept so that a chain that was bypassed or muted before the load is in the same state after
    // it.
    const int previous = getProcessingState();
    muteAndWaitForAudioThread();
    loop.setLengthMs (length);
    other.setLengthMs (length);
    Result r = loop.loadFile (file);
    if (r.wasOk())
    {
        // The new sample is put in place while blocks are still muted. The full path is noted only
        // now, after success, because metadataChanged compares against it to skip a loop that is
        // already loaded.
        loop.applyPendingSample();
        (&loop == &referenceLoop ? loadedReferencePath : loadedDirectPath) = file.getFullPathName();
    }
    else
    {
        // The samples that were playing stay, at the length they had.
        loop.setLengthMs (before);
        other.setLengthMs (before);
    }
    for (auto* l : { &referenceLoop, &directLoop })
    {
        // Done for both loops and after a failure as well, since their lengths were changed either
        // way. Resetting the two together keeps them aligned for loopMono.
        l->setRegionStart (getParameterValue (TracerSlots::regionStart));
        l->setRegionEnd (getParameterValue (TracerSlots::regionEnd));
        l->reset();
    }
    // Comes last, so that no block plays before lengths, regions and positions agree.
    setProcessingState (previous, true);
    return r;
}

Result KorvelTracer::loadReferenceLoop (const File& file) { return loadLoop (referenceLoop, file); }

Result KorvelTracer::loadDirectLoop (const File& file) { return loadLoop (directLoop, file); }

} // namespace Tavrin
