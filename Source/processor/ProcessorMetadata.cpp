/*
 * Turns stored settings into changes on the audio modules: each value arrives with a text key, is
 * translated to the identifiers its module uses and is then handed on. Profile entries enter
 * through metadataChanged, which keeps the audio thread out while applyMetadata works down its
 * chain of keys. Session values take a separate route to the input gain, the tuner, the theme or a
 * profile load. Where a model is swapped, startTransition and finishTransition bracket the writes
 * on the same module, in that order. The preview player has its own translation at the end, fed
 * one trace entry at a time.
 */
#include "processor/KorvelProfilerAudioProcessor.h"

#include "core/text/JSON.h"
#include "framework/juce_ext/ThemeFollower.h"
#include "library/ProfileSchema.h"
#include "neural_tracer/training/TraceMetadata.h"
#include "processor/DefaultProgram.h"

#include <algorithm>
#include <cmath>

namespace Korvel
{

namespace
{
using Tavrin::Program;
using Tavrin::Result;
using Tavrin::String;
using Tavrin::Variant;

// A value of another type reads as an empty text, so callers treat a wrong type just like a
// missing entry.
String textOf (const Variant& v) { return v.isString() ? v.getString() : String(); }

// Both bounds are inclusive. A row does two jobs: it turns on the finite check in
// canSetSessionMetadata and the clamp in setSessionMetadataValue.
struct SessionRange
{
    const char* key;
    double minimum, maximum;
};

// Session values that are numbers within a range, whoever sets them: a host state, a page
// or a script. The tuner's calibration range bounds its reference frequency.
constexpr SessionRange sessionRanges[] = {
    { "InputLevel", 0.0, 1.0 },
    { "TunerFrequency", 200.0, 600.0 },
    { "TunerSensitivity", 0.0, 1.0 },
};

// The result points into the constant table, so it stays valid. Null means the key has no range
// and its values are stored as they come.
const SessionRange* sessionRangeOf (const String& key)
{
    for (const auto& range : sessionRanges)
        if (key == String (range.key))
            return &range;
    return nullptr;
}

// Whole numbers may arrive as integers, so both types count. Readers then use getDouble
// (getInt()), which passes the integer as the fallback for a value that is not a double.
bool isNumber (const Variant& v) { return v.isInt() || v.isDouble(); }

// Standard Base64 to the text it encodes; empty when it is not Base64.
String fromBase64 (const String& text)
{
    juce::MemoryOutputStream out;
    // A failed conversion may already have written some bytes to the stream, so the partial result
    // is dropped and not returned.
    if (! juce::Base64::convertFromBase64 (out, juce::String::fromUTF8 (text.toRawUTF8())))
        return {};
    return String (out.toString().toStdString());
}

// One row of a translation table read by lookUp. Several rows may share a target, as TS9 and the
// generic stomp both do with the OD808, so a table cannot be read backwards.
struct TextPair
{
    const char* from;
    const char* to;
};

// Trace tone stacks to the chain's identifiers; a stomp's generic filter is the OD808's.
constexpr TextPair chainTonestacks[] = {
    { "TonestackModelAmpegSVT", "NeuralTracerTonestackModelAmpegSVT" },
    { "TonestackModelBognerUberschall", "NeuralTracerTonestackModelBognerUberschall" },
    { "TonestackModelDiezelVH4", "NeuralTracerTonestackModelDiezelVH4" },
    { "TonestackModelJCM800", "NeuralTracerTonestackModelJCM800" },
    { "TonestackModelMesaTripleCrown", "NeuralTracerTonestackModelMesaTripleCrown" },
    { "TonestackModelFenderBassman", "NeuralTracerTonestackModelFenderBassman" },
    { "TonestackModelEVH5150III", "NeuralTracerTonestackModelEVH5150III" },
    { "TonestackModelPeavey5150", "NeuralTracerTonestackModelPeavey5150" },
    { "TonestackModelDiezelHerbertCh2", "NeuralTracerTonestackModelDiezelHerbertCh2" },
    { "TonestackModelDriftwoodPurpleNightmareClean", "NeuralTracerTonestackModelDriftwoodPurpleNightmareClean" },
    { "TonestackModelDriftwoodPurpleNightmareLead", "NeuralTracerTonestackModelDriftwoodPurpleNightmareLead" },
    { "TonestackModelOrangeRockerverbClean", "NeuralTracerTonestackModelOrangeRockerverbClean" },
    { "TonestackModelOrangeRockerverbDirty", "NeuralTracerTonestackModelOrangeRockerverbDirty" },
    { "TonestackModelSoldanoSLO100", "NeuralTracerTonestackModelSoldanoSLO100" },
    { "TonestackModelVoxAC30", "NeuralTracerTonestackModelVoxAC30" },
    { "TonestackModelBossHM2", "NeuralTracerTonestackModelBossHM2" },
    { "TonestackModelHorizonDevicesPrecisionDrive", "NeuralTracerTonestackModelHorizonDevicesPrecisionDrive" },
    { "TonestackModelMaxonOD808", "NeuralTracerTonestackModelMaxonOD808" },
    { "TonestackModelIbanezTS9", "NeuralTracerTonestackModelMaxonOD808" },
    { "TonestackModelXoticBBPreamp", "NeuralTracerTonestackModelXoticBBPreamp" },
    { "TonestackModelGenericStomp", "NeuralTracerTonestackModelMaxonOD808" },
    { "TonestackModelFenderHotRodDeville", "NeuralTracerTonestackModelFenderHotRodDeville" },
    { "TonestackModelFenderTwin", "NeuralTracerTonestackModelFenderTwin" },
    { "TonestackModelHiwattCustom100DR103", "NeuralTracerTonestackModelHiwattCustom100DR103" },
    { "TonestackModelMarshallJTM45", "NeuralTracerTonestackModelMarshallJTM45" },
    { "TonestackModelMarshallSL100", "NeuralTracerTonestackModelMarshallSL100" },
    { "TonestackModelMesaDualRectifier2ChOrange", "NeuralTracerTonestackModelMesaDualRectifier2ChOrange" },
    { "TonestackModelMesaDualRectifier2ChRed", "NeuralTracerTonestackModelMesaDualRectifier2ChRed" },
    { "TonestackModelEarthQuakerDevicesPlumes", "NeuralTracerTonestackModelEarthQuakerDevicesPlumes" },
    { "TonestackModelKlonCentaur", "NeuralTracerTonestackModelKlonCentaur" },
    { "TonestackModelTCIntegratedPreamp", "NeuralTracerTonestackModelTCIntegratedPreamp" },
    { "TonestackModelTech21BassDriverDI", "NeuralTracerTonestackModelTech21BassDriverDI" },
};

// Used for the amp trace and for the preview player. The text must match with its spaces: "Amp +
// Cab" gives "AmpCab", while "Amp+Cab" finds nothing.
constexpr TextPair traceTypes[] = {
    { "Amp", "Amp" },
    { "Amp + Cab", "AmpCab" },
    { "Stomp", "Stomp" },
    { "Stomp + Amp", "StompAmp" },
    { "Stomp + Amp + Cab", "StompAmpCab" },
};

// The table's size is deduced from the array, so a new row needs no count changed elsewhere. The
// first matching row wins.
template <size_t N>
const char* lookUp (const TextPair (&table)[N], const String& text)
{
    for (const auto& row : table)
        if (text == String (row.from))
            return row.to;
    // Null leaves the choice to the caller: findTonestackModel falls back to a default, while the
    // trace type callers skip the write.
    return nullptr;
}

// The chain's properties of one of its four trace players.
struct TraceKeys
{
    // The profile's own key for the trace; the other three are names the tracer knows its
    // properties by.
    const char* metadataKey;
    const char* modelData;
    const char* tonestack;
    const char* spectrum;
};
// The position is the index passed to applyTrace: 0 is the amp, 1 to 3 are the stomps. The choice
// of program there and the loop bound of 4 in applyMetadata rely on this order and size, so change
// them together.
constexpr TraceKeys traceKeys[] = {
    { "TracerAmpTrace", "NeuralTracerAmpNamModelData", "NeuralTracerAmpTonestackModel",
      "NeuralTracerAmpCompensationSpectrum" },
    { "TracerStomp1Trace", "NeuralTracerStomp1NamModelData", "NeuralTracerStomp1TonestackModel",
      "NeuralTracerStomp1CompensationSpectrum" },
    { "TracerStomp2Trace", "NeuralTracerStomp2NamModelData", "NeuralTracerStomp2TonestackModel",
      "NeuralTracerStomp2CompensationSpectrum" },
    { "TracerStomp3Trace", "NeuralTracerStomp3NamModelData", "NeuralTracerStomp3TonestackModel",
      "NeuralTracerStomp3CompensationSpectrum" },
};
} // namespace

// A name without a row, an empty one included, becomes the JCM800 stack.
// "TonestackModelGenericAmp", which applyTrace asks for when it clears a trace, has no row and so
// gets it this way.
String KorvelProfilerAudioProcessor::findTonestackModel (const String& traceTonestack)
{
    const char* found = lookUp (chainTonestacks, traceTonestack);
    return found != nullptr ? String (found) : String ("NeuralTracerTonestackModelJCM800");
}

// The preview player's names come from TraceMetadata and not from chainTonestacks, so a tone stack
// added to that table alone changes nothing here.
String KorvelProfilerAudioProcessor::findPreviewTonestackModel (const String& traceTonestack)
{
    return String (Tavrin::TraceMetadata::playerTonestackModel (traceTonestack.toStdString()));
}

// Counts the bars only and does not look at the parts around them: "a|b" passes, "ab" and "a|b|c"
// do not.
bool KorvelProfilerAudioProcessor::isValidProfileReference (const Variant& value)
{
    if (! value.isString())
        return false;
    const std::string text = value.getString().toStdString();
    return std::count (text.begin(), text.end(), '|') == 1;
}

Result KorvelProfilerAudioProcessor::canSetMetadata (const String& key, const Variant& value)
{
    // A reference always has one bar, whatever the amp: a malformed one would reach the
    // pack lookup of the next program load.
    // The empty text is no reference: the window clears it when an amp trace replaces a preset.
    const bool cleared = value.isString() && value.getString().isEmpty();
    // Only this key is checked; every other key is accepted with whatever value it carries.
    if (key == String ("ProfileReference") && ! cleared && ! isValidProfileReference (value))
        return Result::fail ("ProfileReference is not valid");
    return Result::ok();
}

//==============================================================================
// The mute around a model swap: it starts before the swap and lasts until the swap is
// done, then 150 ms more, so a slow build never lets the old model or a click through.

void KorvelProfilerAudioProcessor::startTransition (Tavrin::AudioProcessor& module)
{
    const int mode = module.getProcessingMode();
    if (mode == Tavrin::ProcessingMode::MutedTail)
    {
        // A previous swap may already have set Active as the next mode. Putting MutedTail back
        // cancels that return, so two swaps close together share one unbroken mute.
        module.setPendingMode (Tavrin::ProcessingMode::MutedTail); // hold a running one
        return;
    }
    // A module in another mode, such as Bypass, keeps it. finishTransition then finds no mute to
    // end and does nothing either, so a swap never switches a module on.
    if (mode != Tavrin::ProcessingMode::Active)
        return;
    // Milliseconds to samples, rounded up so the tail is never short: 150 ms at 48000 Hz is 7200
    // samples.
    module.setTailLength ((int)std::ceil (module.getSampleRate() * transitionMs / 1000.0f));
    // With MutedTail as its own successor the mute has no end until finishTransition names Active.
    // It is set before the mode itself, so the mute does not begin with an older successor still
    // in place.
    module.setPendingMode (Tavrin::ProcessingMode::MutedTail);
    module.setProcessingMode (Tavrin::ProcessingMode::MutedTail);
}

void KorvelProfilerAudioProcessor::finishTransition (Tavrin::AudioProcessor& module)
{
    // Both must hold for a mute that is still being held. If Active is already pending, the tail
    // is running out and must not be lengthened again.
    if (module.getProcessingMode() != Tavrin::ProcessingMode::MutedTail
        || module.getPendingMode() != Tavrin::ProcessingMode::MutedTail)
        return;
    const int length = (int)std::ceil (module.getSampleRate() * transitionMs / 1000.0f);
    // Counted from where the tail stands now and not from its start. If a build took 10000 samples
    // at 48000 Hz, the new length is 17200, which leaves the full 7200 after the swap.
    module.setTailLength (module.getTailPosition() + length);
    // Active is named only after the length is extended; the other way round, the module could
    // return on the old, shorter length.
    module.setPendingMode (Tavrin::ProcessingMode::Active);
}

// Decodes one trace payload, keeps it as that slot's program and passes its parts to the tracer.
// The index must be 0 to 3, since it is used on the table without a check.
void KorvelProfilerAudioProcessor::applyTrace (int which, const Variant& payloadValue)
{
    const TraceKeys& keys = traceKeys[which];
    // A reference, so the assignments below replace the member that belongs to this slot.
    Program& program = which == 0   ? ampTraceProgram
                       : which == 1 ? stomp1TraceProgram
                       : which == 2 ? stomp2TraceProgram
                                    : stomp3TraceProgram;
    Variant decoded;
    // The tests run left to right and stop at the first failure, so decode sees only texts and
    // isObject only a decoded value.
    const bool ok = payloadValue.isString()
                    && TracePayload::decode (payloadValue.getString(), payloadKey, decoded).wasOk()
                    && decoded.isObject();
    if (! ok)
    {
        // Without a usable payload the slot goes back to the bare schema and its model and
        // spectrum are cleared, so nothing of the previous trace stays behind.
        program = neuralTraceManager.getSchemaProgram();
        (void)tracer.setMetadataValue (keys.modelData, Variant (""));
        (void)tracer.setMetadataValue (keys.tonestack, Variant (findTonestackModel ("TonestackModelGenericAmp")));
        (void)tracer.setMetadataValue (keys.spectrum, Variant (""));
        return;
    }

    startTransition (tracer);
    // Starting from a fresh schema program keeps entries of the previous trace from showing
    // through where the new payload has none.
    Program loaded = neuralTraceManager.getSchemaProgram();
    (void)loaded.fromJSON (decoded); // entries it lacks read as empty texts
    program = loaded;
    // Reads from the program just stored. A missing entry and one that is not a text both come
    // back empty.
    auto entry = [&program] (const char* key)
    { return program.hasMetadata (key) ? textOf (program.getMetadataEntry (key).value) : String(); };
    (void)tracer.setMetadataValue (keys.modelData, Variant (fromBase64 (entry ("TraceData"))));
    // Only the amp slot has a trace type property. A type that is not in the table leaves the
    // property as it was.
    if (which == 0)
        if (const char* type = lookUp (traceTypes, entry ("TraceType")))
            (void)tracer.setMetadataValue ("NeuralTracerAmpTraceType", Variant (type));
    (void)tracer.setMetadataValue (keys.tonestack, Variant (findTonestackModel (entry ("TonestackModel"))));
    (void)tracer.setMetadataValue (keys.spectrum, Variant (entry ("CompensationSpectrum")));
    // Comes after the last property, so the remaining mute is measured from the end of the whole
    // swap.
    finishTransition (tracer);
}

// Sets two things that belong together: the path that process() picks for each block and the
// tracer's channel configuration.
void KorvelProfilerAudioProcessor::applyRouting (const String& requested)
{
    String text = requested;
    const Variant locked = getSessionMetadataValue ("LockedRouting");
    // A lock is itself a routing text and replaces the requested one: with "Stereo" locked, a
    // profile that asks for "Mono" still runs in stereo.
    if (textOf (locked) != String ("LockedRoutingNone"))
        text = textOf (locked);
    if (text == String ("Mono/Stereo"))
    {
        routing.store (RoutingPath::monoToStereo);
        tracer.setChannelConfiguration (Tavrin::ChannelConfiguration::MonoToStereo);
    }
    else if (text == String ("Stereo"))
    {
        routing.store (RoutingPath::stereo);
        tracer.setChannelConfiguration (Tavrin::ChannelConfiguration::Stereo);
    }
    else
    {
        // Any other text also takes the mono path, but only an exact "Mono" changes the tracer's
        // configuration.
        routing.store (RoutingPath::mono);
        if (text == String ("Mono"))
            tracer.setChannelConfiguration (Tavrin::ChannelConfiguration::Mono);
    }
}

// The gate in front of applyMetadata. A key handled there but not listed here would never arrive
// through metadataChanged, so a new branch needs its key added here too.
bool KorvelProfilerAudioProcessor::metadataReachesModules (const String& key)
{
    for (const char* k :
         { "ReverbAlgorithm", "Routing", "AmpType", "TracerAmpCabIRMode1", "TracerAmpCabIRMode2",
           "TracerAmpInternalCabIR1", "TracerAmpInternalCabIR2", "TracerAmpExternalCabIR1", "TracerAmpExternalCabIR2" })
        if (key == String (k))
            return true;
    for (const auto& keys : traceKeys)
        if (key == String (keys.metadataKey))
            return true;
    return false;
}

void KorvelProfilerAudioProcessor::metadataChanged (const String& key, const Variant& value)
{
    // Leaving before the scope is made means that editing a key no module uses does not interrupt
    // the sound.
    if (! metadataReachesModules (key))
        return;
    // The modules change between two blocks: outside a load (a page, an undo) the change
    // holds the audio thread out while it lands, as a load does.
    const LoadScope load (*this);
    // The scope lasts to the end of this method, so the whole change lands while the audio thread
    // is held out.
    applyMetadata (key, value);
}

// Each branch returns once its key is handled, and an unknown key falls through without effect. It
// takes no hold of its own; metadataChanged does that before calling it.
void KorvelProfilerAudioProcessor::applyMetadata (const String& key, const Variant& value)
{
    if (key == String ("ReverbAlgorithm"))
    {
        const String text = textOf (value);
        // The three values are the midpoints of the thirds of 0 to 1: 0.167 for LongPlate, 0.5 for
        // Plate and 0.833 for Hall. An empty text means LongPlate, and an unknown one leaves the
        // reverbs alone.
        float algorithm = 1.0f / 6.0f;
        if (text == String ("Plate"))
            algorithm = 0.5f;
        else if (text == String ("Hall"))
            algorithm = 5.0f / 6.0f;
        else if (! text.isEmpty() && text != String ("LongPlate"))
            return;
        for (auto* r : { &reverbPreA, &reverbPreB, &reverbPost })
            (void)r->setParameterValue (Tavrin::MultiReverb::Algorithm, algorithm);
        return;
    }
    if (key == String ("Routing"))
    {
        // An empty text is skipped here because applyRouting would take it as a request for the
        // mono path.
        if (! textOf (value).isEmpty())
            applyRouting (textOf (value));
        return;
    }
    if (key == String ("AmpType"))
    {
        const String text = textOf (value);
        // Setting the same type again neither mutes the tracer nor requests cabinets; only the
        // property below is written once more.
        if (text != currentAmpType)
        {
            startTransition (tracer);
            currentAmpType = text;
            // Cabinet names that arrived under another amp type were only stored, so they are
            // requested now.
            if (text == String ("TracerAmp"))
                requestInternalCabinets();
        }
        (void)tracer.setMetadataValue (
            "PlayerAmpType",
            Variant (text == String ("KorvelAmp") ? "PlayerAmpTypeKorvelTracer" : "PlayerAmpTypeNeuralTracer"));
        finishTransition (tracer);
        return;
    }
    for (int which = 0; which < 4; ++which)
        if (key == String (traceKeys[which].metadataKey))
            return applyTrace (which, value);
    // Slots count from 0 and the keys from 1: slot 0 serves "TracerAmpCabIRMode1".
    for (int slot = 0; slot < 2; ++slot)
    {
        const String n (slot == 0 ? "1" : "2");
        if (key == String ("TracerAmpCabIRMode") + n)
        {
            // Every text other than the external one selects the internal cabinet, an empty text
            // included.
            const bool external = textOf (value) == String ("TracerAmpCabIRModeExternal");
            (void)tracer.setMetadataValue (
                String ("NeuralTracerAmpCabIRMode") + n,
                Variant (external ? "NeuralTracerAmpCabIRModeExternal" : "NeuralTracerAmpCabIRModeInternal"));
            return;
        }
        if (key == String ("TracerAmpInternalCabIR") + n)
        {
            // The name is kept under any amp type but requested only for TracerAmp. A profile may
            // therefore set the amp type and the cabinet in either order and still get its
            // cabinet.
            internalCabinetNames[(size_t)slot] = textOf (value);
            if (currentAmpType == String ("TracerAmp"))
                tracer.requestCabinet (slot, *cabinetManager, internalCabinetNames[(size_t)slot]);
            return;
        }
        if (key == String ("TracerAmpExternalCabIR") + n)
        {
            // A refused IR leaves the slot on the unit impulse: the window and the hosts are told why.
            const Result r =
                tracer.setMetadataValue (String ("NeuralTracerAmpExternalCabIR") + n, Variant (textOf (value)));
            // Taken only after the tracer has dealt with the IR, so a reader of the message does
            // not wait for that work. A successful change stores an empty text, which clears an
            // older message.
            const std::lock_guard<std::mutex> hold (impulseResponseProblemsLock);
            impulseResponseProblems[(size_t)slot] =
                r.wasOk() ? String()
                          : String ("The external IR of cabinet ") + n + " could not be used: " + r.getMessage();
            return;
        }
    }
}

String KorvelProfilerAudioProcessor::getImpulseResponseProblem (int slot) const
{
    // An invalid slot answers like a slot without a problem.
    if (slot < 0 || slot >= numExternalImpulseResponses)
        return {};
    // The text is copied into the return value before the lock is released, so a change on another
    // thread cannot alter it halfway.
    const std::lock_guard<std::mutex> hold (impulseResponseProblemsLock);
    return impulseResponseProblems[(size_t)slot];
}

void KorvelProfilerAudioProcessor::requestInternalCabinets()
{
    // Loaded on the cabinet manager's worker, which installs them in the chain's slots.
    for (int slot = 0; slot < 2; ++slot)
        tracer.requestCabinet (slot, *cabinetManager, internalCabinetNames[(size_t)slot]);
}

Program KorvelProfilerAudioProcessor::makeDefaultProfile()
{
    // Built on the schema first, so entries missing from the default text keep the schema's
    // values.
    Program profile (profileSchema());
    Variant json;
    // Our own compiled-in text, tested to parse.
    if (Tavrin::JSON::parse (String (defaultProgramText), json).wasOk())
        (void)profile.fromJSON (json);
    return profile;
}

// Clamping cannot stand in for this check: a NaN fails every range comparison, so
// setSessionMetadataValue could not bring it within the bounds.
Result KorvelProfilerAudioProcessor::canSetSessionMetadata (const String& key, const Variant& value)
{
    // Other values of these keys are stored and change nothing.
    if (sessionRangeOf (key) != nullptr && value.isDouble() && ! std::isfinite (value.getDouble()))
        return Result::fail (key + " is not a finite number");
    return Result::ok();
}

Result KorvelProfilerAudioProcessor::setSessionMetadataValue (const String& key, const Variant& value)
{
    const auto* range = sessionRangeOf (key);
    // Keys without a range and values that are not numbers go on unchanged.
    if (range == nullptr || ! isNumber (value))
        return AudioApplication::setSessionMetadataValue (key, value);
    const double v = value.getDouble (value.getInt());
    // A value within range is passed on as it came, so an integer 440 is not turned into a double.
    if (v >= range->minimum && v <= range->maximum)
        return AudioApplication::setSessionMetadataValue (key, value);
    // Out of range, the nearest bound is stored as a double: a TunerFrequency of 700 becomes
    // 600.0.
    return AudioApplication::setSessionMetadataValue (key, Variant (std::clamp (v, range->minimum, range->maximum)));
}

// Acts on a session value by key. Keys without a branch here have no effect beyond being stored.
void KorvelProfilerAudioProcessor::sessionMetadataChanged (const String& key, const Variant& value)
{
    if (key == String ("InputLevel"))
    {
        if (value.isInt() || value.isDouble())
        {
            const float v = (float)value.getDouble (value.getInt());
            // The level spans -24 to +24 dB, with a fixed factor of 2 on top. At 0.5 the exponent
            // is 0 and the gain is 2.0; at 0 it is about 0.13 and at 1 about 31.7. The audio
            // thread reads the atomic once per block.
            inputGain.store (2.0f * std::pow (10.0f, (48.0f * v - 24.0f) * 0.05f));
        }
        return;
    }
    if (key == String ("Profile"))
    {
        Variant json;
        // Anything but a text holding a JSON object is ignored, and the current profile stays.
        if (! value.isString() || ! Tavrin::JSON::parse (value.getString(), json).wasOk() || ! json.isObject())
            return;
        // The schema is declared before the JSON is read, so the profile already has its entries
        // when the values arrive.
        Program profile ("Default", profileSchemaParameterCount, "");
        declareProfileSchema (profile);
        if (profile.fromJSON (json).wasOk())
            (void)loadProfile (profile, false, true);
        return;
    }
    if (key == String ("GUITheme"))
    {
        // The look's colours and the window belong to the message thread: a host restoring a
        // state on another thread leaves the change to it.
        if (juce::MessageManager::existsAndIsCurrentThread())
            applyTheme();
        else
            triggerAsyncUpdate();
        return;
    }
    if (key == String ("TunerMute"))
    {
        (void)guitarTuner.setParameterValue (Tavrin::GuitarTuner::Mute, value.getBool() ? 1.0f : 0.0f);
        return;
    }
    // Passed as a real value in its own unit, unlike the mute and the sensitivity, which use the 0
    // to 1 scale.
    if (key == String ("TunerFrequency"))
    {
        (void)guitarTuner.setParameterRealValue (Tavrin::GuitarTuner::CalibrationFrequency,
                                                 (float)value.getDouble (value.getInt()));
        return;
    }
    if (key == String ("TunerSensitivity"))
        (void)guitarTuner.setParameterValue (Tavrin::GuitarTuner::Sensitivity, (float)value.getDouble (value.getInt()));
}

// Must run on the message thread. It reads the stored setting again and takes no argument, so a
// delayed call still applies the newest theme.
void KorvelProfilerAudioProcessor::applyTheme()
{
    // The latest value wins, whichever change asked for it; a value that is not a text is the
    // light theme.
    Tavrin::juce_ext::ThemeFollower::announce (
        juce::String (textOf (getSessionMetadataValue ("GUITheme")).toStdString()));
    // The theme is announced first, so the sections and the window redraw with the new one. Either
    // may be absent while no editor is open.
    if (auto* sections = findEditorSections())
        sections->updateTheme();
    if (auto* editor = openEditor.getComponent())
        editor->repaint();
}

//==============================================================================
// The trace being built, played by the preview player.

void KorvelProfilerAudioProcessor::forwardParameterToPreviewPlayer (int index, float value)
{
    // The binder maps an index of this processor to the player's own. Parameters that are not part
    // of the trace are unbound and are dropped here.
    if (previewTraceBinder.isIndexBound (index))
        (void)previewPlayer.setParameterValue (previewTraceBinder.getBoundIndex (index), value);
}

// The counterpart of applyTrace for the preview player. It gets single entries, so each swap of a
// model, tone stack or spectrum has its own mute.
void KorvelProfilerAudioProcessor::applyTraceToPreviewPlayer (const String& key, const Variant& value)
{
    if (key == String ("TraceData"))
    {
        const String text = textOf (value);
        startTransition (previewPlayer);
        // Model data may come as JSON or as Base64. A brace is not a Base64 character, so the
        // first character tells them apart; plain data goes on untouched.
        const bool plain = text.isEmpty() || text.startsWith ("{");
        (void)previewPlayer.setMetadataValue ("NamModelData", plain ? value : Variant (fromBase64 (text)));
        finishTransition (previewPlayer);
        return;
    }
    if (key == String ("TraceType"))
    {
        // An unknown type leaves the player's current one in place.
        if (const char* type = lookUp (traceTypes, textOf (value)))
            (void)previewPlayer.setMetadataValue ("TraceType", Variant (type));
        return;
    }
    if (key == String ("TonestackModel"))
    {
        startTransition (previewPlayer);
        (void)previewPlayer.setMetadataValue ("TonestackModel", Variant (findPreviewTonestackModel (textOf (value))));
        finishTransition (previewPlayer);
        return;
    }
    if (key == String ("CompensationSpectrum"))
    {
        startTransition (previewPlayer);
        (void)previewPlayer.setMetadataValue ("CompensationSpectrum", value);
        finishTransition (previewPlayer);
        return;
    }
    // The player knows these by the same names, so key and value go through without translation or
    // mute.
    for (const char* passed :
         { "ProcessedTracerAudioFileSpectrum", "CabMatchingAudioFileStartTime", "CabMatchingAudioFileEndTime" })
        if (key == String (passed))
        {
            (void)previewPlayer.setMetadataValue (key, value);
            return;
        }
}

} // namespace Korvel
