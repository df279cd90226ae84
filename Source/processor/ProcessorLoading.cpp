/*
 * Loads presets and stored programs into the processor. loadPackPreset finds a preset by name and
 * hands it to loadProfile, which writes host slots, tracer values and metadata while the audio is
 * held, then records the preset as a reference. programLoaded starts from that stored reference:
 * it reloads the preset without touching host slots, then pushes the program's own values to the
 * modules, so these land last.
 */
#include "processor/KorvelProfilerAudioProcessor.h"

#include "core/text/JSON.h"
#include "framework/programs/ProgramBank.h"
#include "library/KorvelProfilesManager.h"

namespace Korvel
{

namespace
{
using Tavrin::Program;
using Tavrin::Result;
using Tavrin::String;
using Tavrin::Variant;

// The one pack that was renamed: programs saved before still name it the old way.
constexpr const char* formerPackName = "Korvel Core";
constexpr const char* renamedPackName = "Korvel Pell Core";

// Base64 has no '|' in its alphabet, so two encoded names can be joined with one and split again
// at the first: bank "A" and name "B" give "QQ==|Qg==".
String base64Of (const String& text)
{
    return String (juce::Base64::toBase64 (text.toRawUTF8(), (size_t)text.getNumBytesAsUTF8()).toStdString());
}

// Leaves decoded untouched when the text is not valid Base64.
bool fromBase64 (const std::string& text, String& decoded)
{
    juce::MemoryOutputStream out;
    if (! juce::Base64::convertFromBase64 (out, juce::String::fromUTF8 (text.c_str())))
        return false;
    decoded = String (out.toString().toStdString());
    return true;
}

// A flag may be stored as a bool or as a number; any non-zero integer counts as set.
bool sessionFlag (const Variant& v) { return v.isBool() ? v.getBool() : v.getInt() != 0; }
} // namespace

KorvelProfilerAudioProcessor::LoadScope::LoadScope (KorvelProfilerAudioProcessor& p)
    // Between blocks on a thread that runs them nothing else plays; unprepared, nothing plays.
    : Scope (p.audioHold, p.prepared.load (std::memory_order_acquire) && ! p.isBlockThread(),
             std::chrono::microseconds (p.idleMicroseconds.load (std::memory_order_relaxed)))
{
}

// The processor's own manager wins if there is one. Otherwise the shared one is fetched on first
// use, and call_once makes threads that arrive together wait for that single fetch.
KorvelProfilesManager& KorvelProfilerAudioProcessor::getProfilesManager()
{
    if (profilesManager != nullptr)
        return *profilesManager;
    std::call_once (sharedProfilesTaken, [this] { sharedProfiles = KorvelProfilesManager::share(); });
    return *sharedProfiles;
}

// The pack name must match exactly, the preset name in any letter case. The first match wins, and
// empty names match nothing.
Result KorvelProfilerAudioProcessor::loadPackPreset (const String& packName, const String& presetName,
                                                     bool keepCurrentAmp, bool applyHostParameters)
{
    auto& manager = getProfilesManager();
    int pack = -1;
    for (int i = 0; i < manager.getNumPacks() && pack < 0; ++i)
    {
        const String& name = manager.getReference (i).name;
        if (! name.isEmpty() && ! packName.isEmpty() && name == packName)
            pack = i;
    }
    if (pack < 0)
        return Result::fail ("Pack not found");

    const Tavrin::ProgramBank& bank = manager.getPackBank (pack);
    if (! presetName.isEmpty())
        for (int i = 0; i < bank.getNumPrograms(); ++i)
            if (bank.getProgram (i).getName().equalsIgnoreCase (presetName))
                return loadProfile (bank.getProgram (i), keepCurrentAmp, applyHostParameters);
    return Result::fail ("Preset not found in selected Pack");
}

Result KorvelProfilerAudioProcessor::loadProfile (const Program& profile, bool keepCurrentAmp, bool applyHostParameters)
{
    // The preset resets and primes the modules and sets most slots: all of it lands between
    // two blocks, with the output faded out and in around it.
    const LoadScope load (*this);
    // Processing stays suspended until the matching call with false near the end, so an early
    // return added in between would leave the plug-in silent.
    suspendProcessing (true);
    profileLoadInProgress = true;

    // Must run before AmpType and the cabinet slots are overwritten below: the test reads the
    // outgoing amp, and the values kept are the ones it was using.
    if (isLoadedTraceWithoutCabinet())
        for (int slot = HostParameter::cabMicX; slot <= HostParameter::cabLowPass; ++slot)
            keptCabinetValues[slot] = hostValue (slot);

    // The locks are read once, so the whole load follows the same three answers. Slots outside
    // these sections are never locked.
    const bool lockStomps = sessionFlag (getSessionMetadataValue ("SectionLockStomps"));
    const bool lockEq = sessionFlag (getSessionMetadataValue ("SectionLockEq"));
    const bool lockEffects = sessionFlag (getSessionMetadataValue ("SectionLockEffects"));
    auto locked = [&] (int slot)
    {
        const int section = getParameterSection (slot);
        return (section == ParameterSection::stomps && lockStomps) || (section == ParameterSection::eq && lockEq)
               || (section == ParameterSection::effects && lockEffects);
    };

    if (! keepCurrentAmp)
    {
        (void)setMetadataValue ("AmpType", Variant ("KorvelAmp"));
        (void)setMetadataValue ("TracerAmpTrace", Variant (""));
        // Locked stomps keep both their slots and their traces, even when the amp itself is
        // replaced.
        if (! lockStomps)
            resetTracerStompParameters();
    }

    for (int i = 0; i < profile.getNumParameters(); ++i)
    {
        const float v = profile.getParameter (i).value;
        if (profileBinder.isIndexBound (i))
        {
            const int h = profileBinder.getBoundIndex (i);
            // Skips the tracer binding below as well, so a locked slot's value reaches neither the
            // host nor the tracer.
            if (locked (h))
                continue;
            if (applyHostParameters)
                setHostValueNotifying (h, v);
        }
        // Runs even without applyHostParameters: a reload from programLoaded still gives the
        // tracer its values.
        if (profileTracerBinder.isIndexBound (i))
            (void)tracer.setParameterValue (profileTracerBinder.getBoundIndex (i), v);
    }
    profileLoadInProgress = false;

    for (const auto& entry : profile.getMetadataMap())
    {
        const String& key = entry.key;
        if (lockEffects && key == String ("ReverbAlgorithm"))
            continue;
        if (lockStomps
            && (key == String ("TracerStomp1Trace") || key == String ("TracerStomp2Trace")
                || key == String ("TracerStomp3Trace")))
            continue;
        if (applyHostParameters && profileBinder.isNameBound (key))
            (void)setMetadataValue (profileBinder.getBoundName (key), entry.value.value);
        if (profileTracerBinder.isNameBound (key))
        {
            // The amp page reads these under the same lock.
            const juce::ScopedLock sl (getModelLock());
            (void)tracer.setMetadataValue (profileTracerBinder.getBoundName (key), entry.value.value);
        }
    }

    if (applyHostParameters)
    {
        // The corrections for older profiles write host slots too, so the flag is raised again
        // around them. The limits overlap: a version 700 profile passes all three.
        profileLoadInProgress = true;
        const int version = profile.getVersion();
        auto profileValue = [&profile] (const char* name)
        {
            // A missing parameter reads as -1, which the range checks below reject.
            const int index = profile.findParameterIndex (name);
            return index >= 0 ? profile.getParameter (index).value : -1.0f;
        };
        if (version <= 710)
        {
            // Tests the profile's stored values, not the slots. With Y at 0.5, an X of 0.2 is
            // mirrored to 0.8; an X of 0.5 or more stays.
            const float x = profileValue ("Cab Mic X Position");
            if (profileValue ("Cab Mic Y Position") == 0.5f && x >= 0.0f && x < 0.5f)
                setHostValueNotifying (HostParameter::cabMicX, 1.0f - x);
        }
        if (version <= 799 && ! lockEffects)
        {
            setHostValueNotifying (HostParameter::reverbDryLevel, 1.0f);
            (void)setMetadataValue ("ReverbAlgorithm", Variant ("LongPlate"));
        }
        if (version <= 929 && ! lockEffects)
        {
            // Bends the stored rate onto another curve with the same ends: 0 stays 0, 1 stays 1,
            // and 0.5 becomes 4.5 / 5 = 0.9.
            const float r = profileValue ("Chorus Rate");
            if (r >= 0.0f)
                setHostValueNotifying (HostParameter::chorusRate, 9.0f * r / (8.0f * r + 1.0f));
        }
        profileLoadInProgress = false;
    }

    noiseGateA.reset();
    noiseGateB.reset();
    // No block runs here: the amp settles as a prepared one does, so a restored session or
    // a loaded preset starts like a fresh instance.
    tracer.resetToRest();
    // With spillover on, delays and reverbs keep their contents so that their tails ring on over
    // the new preset. The modulation effects and the doubler below are reset either way.
    if (hostValue (HostParameter::effectsTailSpillover) < 0.5f)
    {
        for (auto* d : { &delayPreA, &delayPreB, &delayPost })
            d->reset();
        for (auto* r : { &reverbPreA, &reverbPreB, &reverbPost })
            r->reset();
        spaceReverb.reset();
    }
    for (auto* m : std::initializer_list<Tavrin::AudioComponent*> { &chorusA, &chorusB, &flangerA, &flangerB, &phaserA,
                                                                    &phaserB, &tremoloA, &tremoloB, &doubler })
        m->reset();
    suspendProcessing (false);

    (void)setMetadataValue ("ProfileReference",
                            Variant (base64Of (profile.getBank()) + "|" + base64Of (profile.getName())));
    (void)setMetadataValue ("ProfileName", Variant (profile.getName()));
    (void)setMetadataValue ("ProfilePack", Variant (profile.getBank()));

    // Keeps the full profile as JSON in the session, beside the reference that only names it.
    Variant json;
    profile.toJSON (json);
    storeSessionMetadataValue ("Profile", Variant (Tavrin::JSON::toString (json)));
    return Result::ok();
}

// The order matters: the pack preset goes in first, then the base class pushes the stored program
// over it. The scope here is still open when loadProfile opens its own, so scopes have to nest.
void KorvelProfilerAudioProcessor::programLoaded()
{
    const LoadScope load (*this);
    const Variant reference = getMetadataValue ("ProfileReference");
    // Cleared on each load, so a warning never outlives the program that caused it.
    profileWarning = Result::ok();
    // A malformed reference counts as none.
    if (isValidProfileReference (reference) && ! reference.getString().isEmpty())
    {
        const std::string text = reference.getString().toStdString();
        const size_t bar = text.find ('|');
        String pack, preset;
        if (fromBase64 (text.substr (0, bar), pack) && fromBase64 (text.substr (bar + 1), preset))
        {
            // Has to come before the lookup, which compares pack names exactly.
            if (pack.equalsIgnoreCase (formerPackName))
                pack = renamedPackName;
            // Keeps the amp and leaves host slots alone, since the program brings its own values
            // for them.
            const Result loaded = loadPackPreset (pack, preset, true, false);
            if (loaded.failed())
            {
                // The program is still heard as stored; only what the pack preset adds to the
                // chain is missing, and the embedded default can stand in for its own preset.
                profileWarning = Result::fail ("The pack preset \"" + preset + "\" of \"" + pack
                                               + "\" is not installed: " + loaded.getMessage());
                DBG (profileWarning.getMessage().toRawUTF8());
                // Stands in only when both pack and preset name are those of the default profile;
                // for other presets the warning is all that remains.
                const Program fallback = makeDefaultProfile();
                if (pack == fallback.getBank() && preset == fallback.getName())
                    (void)loadProfile (fallback, true, false);
            }
        }
    }

    programPushInProgress = true;
    AudioApplication::programLoaded(); // every slot and metadata value to the modules, then the undo history
    programPushInProgress = false;

    // The first load leaves the section locks as they are; later ones clear them. This comes after
    // the preset reload, which still obeys them.
    if (programLoadedOnce)
        for (const char* key : { "SectionLockStomps", "SectionLockEq", "SectionLockEffects" })
            (void)setSessionMetadataValue (key, Variant (false));
    programLoadedOnce = true;
}

// True only for a tracer amp whose trace type is "Amp" or "Stomp + Amp"; a missing or non-string
// type gives false.
bool KorvelProfilerAudioProcessor::isLoadedTraceWithoutCabinet()
{
    const Variant amp = getMetadataValue ("AmpType");
    if (! amp.isString() || amp.getString() != String ("TracerAmp") || ! ampTraceProgram.hasMetadata ("TraceType"))
        return false;
    const Variant& type = ampTraceProgram.getMetadataEntry ("TraceType").value;
    return type.isString() && (type.getString() == String ("Amp") || type.getString() == String ("Stomp + Amp"));
}

// Walks the slots from the first stomp's status to the third's last tone, so the enum must keep
// that range contiguous and free of unrelated slots. The traces are metadata, hence cleared
// separately.
void KorvelProfilerAudioProcessor::resetTracerStompParameters()
{
    for (int slot = HostParameter::tracerStomp1Status; slot <= HostParameter::tracerStomp3Tone3; ++slot)
        if (auto* p = getHostParameter (slot))
            setHostValueNotifying (slot, p->getDefaultValue());
    for (const char* key : { "TracerStomp1Trace", "TracerStomp2Trace", "TracerStomp3Trace" })
        (void)setMetadataValue (key, Variant (""));
}

} // namespace Korvel
