/*
 * Carries each host parameter change to the audio modules it drives. fillBinders has to run before
 * any routing: it fills the binders, then flattens them into slotRoutes and parameterSections,
 * which the other methods read by slot number. A change enters at parameterChanged, which stores
 * the value in slotValues and then either calls routeToModules at once or marks the slot in
 * changedSlots. applyChangedSlots later empties those marks through the same routeToModules.
 * Switching a pedal or an effect on also goes to ensureSectionOn, which tells the host directly or
 * leaves a pending flag for the message thread.
 */
#include "processor/KorvelProfilerAudioProcessor.h"

#include "chain/TracerParameters.h"
#include "library/ProfileSchema.h"
#include "processor/TraceUnits.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace Korvel
{

namespace
{
using Tavrin::ParameterBinder;
using Tavrin::String;
namespace H = HostParameter;
namespace T = Tavrin::TracerSlots;
using Delay = Tavrin::FilteredPingPongDelayEffect<double>;
using Reverb = Tavrin::MultiReverb;
using Space = Tavrin::SpaceReverbV1;

// Both ends are included, and slot s goes to firstTarget + (s - firstSlot). This relies on the two
// sides being numbered in the same order without gaps: an entry inserted in the middle of one enum
// shifts the rest of the run onto wrong targets, and nothing here detects it.
void bindRun (ParameterBinder& binder, int firstSlot, int lastSlot, int firstTarget)
{
    for (int s = firstSlot; s <= lastSlot; ++s)
        binder.bind (s, firstTarget + s - firstSlot);
}

using BindingPair = std::pair<int, int>;

// For modules bound entry by entry, so neither side has to be numbered in the other's order.
void bindPairs (ParameterBinder& binder, std::initializer_list<BindingPair> pairs)
{
    for (const auto& [from, to] : pairs)
        binder.bind (from, to);
}

// A stretch of host slots, with first and last both included, that belongs to one section.
struct SectionRun
{
    int first, last;
    ParameterSection::Code section;
};

// Slots outside these runs stay at ParameterSection::none. The runs are written in this order, so
// if two ever overlapped, the later one would win.
constexpr SectionRun sectionRuns[] = {
    { H::stompsStatus, H::stompsStatus, ParameterSection::stomps },
    { H::compStatus, H::od3Level, ParameterSection::stomps },
    { H::boost1Status, H::dist1Level, ParameterSection::stomps },
    { H::volumePedalStatus, H::wahAutoBypass, ParameterSection::stomps },
    { H::octaverStatus, H::octaverWetLevel, ParameterSection::stomps },
    { H::tracerStomp1Status, H::tracerStomp3Tone3, ParameterSection::stomps },
    { H::postEqStatus, H::postEqStatus, ParameterSection::eq },
    { H::postEqHighPass, H::postEqLevel, ParameterSection::eq },
    { H::effectsStatus, H::effectsStatus, ParameterSection::effects },
    { H::delayStatus, H::tremoloDepth, ParameterSection::effects },
    { H::spaceverbStatus, H::spaceverbShimmerMode, ParameterSection::effects },
    { H::effectsTailSpillover, H::effectsTailSpillover, ParameterSection::effects },
    { H::doublerStatus, H::doublerStability, ParameterSection::effects },
};

// The on/off switch of each pedal and tracer stomp.
constexpr int pedalSwitches[] = { H::compStatus,         H::od1Status,         H::od2Status,     H::od3Status,
                                  H::boost1Status,       H::boost2Status,      H::od4Status,     H::dist1Status,
                                  H::volumePedalStatus,  H::wahStatus,         H::octaverStatus, H::tracerStomp1Status,
                                  H::tracerStomp2Status, H::tracerStomp3Status };

// Decides two things: that a slot's value goes to the tracer by its tracerTarget, and that
// switching it on also asks for the stomps section. A new pedal's switch has to be added to
// pedalSwitches to get both.
bool isPedalSwitch (int slot)
{
    for (int s : pedalSwitches)
        if (s == slot)
            return true;
    return false;
}

// The delays and the reverbs switch by the same parameter, and so do the modulation effects.
constexpr int statusParameter = Delay::Status;
// setDelayOrReverbStatus and setDelayOrReverbPosition write delays and reverbs through base
// pointers with this one index, so a difference between the enums must stop the build.
static_assert (statusParameter == Reverb::Status);
constexpr int modulationStatus = Tavrin::Chorus::Status;
// routeToModules switches all four modulation effects through modulationStatus and relies on this
// equality.
static_assert (modulationStatus == Tavrin::Flanger::Status && modulationStatus == Tavrin::Phaser::Status
               && modulationStatus == Tavrin::Tremolo::Status);

// Rows of the pack presets' schema that the binding to host slots leaves out.
namespace ProfileRow
{
// These are plain positions in profileSchema(): a row inserted above one of them moves it, and the
// numbers have to follow. The pre equaliser covers 29 to 41 inclusive, 13 rows.
constexpr int inputLevel = 0, noiseGateThreshold = 1, firstPreEq = 29, lastPreEq = 41, outputLevel = 108,
              directDryLevel = 146;
} // namespace ProfileRow

// Maps 0..1 linearly onto -24..+24 dB and returns the linear gain: 0.5 gives 0 dB and a gain of 1,
// 1.0 gives 24 dB, about 15.85, and 0 gives -24 dB, about 0.063.
float decibelGain (float v) { return std::pow (10.0f, (v * 48.0f - 24.0f) * 0.05f); }

// While the audio thread routes slots other threads changed: their section switches were
// asked for when they were made.
thread_local bool routingChangedSlots = false;
} // namespace

// Works in two stages, and the order matters: the binders are filled first, because the slotRoutes
// table near the end is computed from them and does not follow later changes to them.
void KorvelProfilerAudioProcessor::fillBinders()
{
    // Host slots to the chain's slots.
    bindRun (tracerBinder, H::stompsStatus, H::powerampStatus, T::stompsStatus);
    tracerBinder.bind (H::cabinetStatus, T::cabinetStatus);
    tracerBinder.bind (H::postEqStatus, T::postEqStatus);
    // The chain declares nothing there: the effects switch has a rule of its own.
    tracerBinder.bind (H::effectsStatus, T::postEqStatus + 1);
    bindRun (tracerBinder, H::compStatus, H::compMakeupGain, T::firstCompressor);
    bindRun (tracerBinder, H::od1Status, H::od3Level, T::firstCore);
    // The amp's knobs lie in two parts of the chain, so gain to master and resonance to level are
    // separate runs with their own starting targets.
    bindRun (tracerBinder, H::ampGain, H::ampMaster, T::preampGain);
    bindRun (tracerBinder, H::ampResonance, H::ampLevel, T::firstPoweramp);
    bindRun (tracerBinder, H::ampStatus, H::postEqLevel, T::ampStatus);
    bindRun (tracerBinder, H::boost1Status, H::boost1Level, T::boost1Status);
    bindRun (tracerBinder, H::boost2Status, H::boost2Band6, T::boost2Status);
    bindRun (tracerBinder, H::od4Status, H::dist1Level, T::od4Status);
    bindRun (tracerBinder, H::volumePedalStatus, H::wahAutoBypass, T::firstVolume);
    bindRun (tracerBinder, H::octaverStatus, H::octaverWetLevel, T::firstOctaver);
    bindRun (tracerBinder, H::tracerStomp1Status, H::tracerStomp3Tone3, T::firstStompPlayer);

    // delayPosition has no pair, as it is not a parameter of the delay: it picks which delay
    // instances run, through setDelayOrReverbPosition. The same goes for reverbPosition below.
    bindPairs (delayBinder, { { H::delayStatus, Delay::Status },
                              { H::delayTime, Delay::DelayTime },
                              { H::delayTempo, Delay::DelayTempo },
                              { H::delayBpmSync, Delay::BpmSync },
                              { H::delayFeedback, Delay::Feedback },
                              { H::delayMix, Delay::WetLevel },
                              { H::delayHighPass, Delay::HpfFrequency },
                              { H::delayLowPass, Delay::LpfFrequency },
                              { H::delayModRate, Delay::ModulationRate },
                              { H::delayModDepth, Delay::ModulationDepth } });
    bindPairs (reverbBinder, { { H::reverbStatus, Reverb::Status },
                               { H::reverbWetLevel, Reverb::WetLevel },
                               { H::reverbDryLevel, Reverb::DryLevel },
                               { H::reverbPreDelay, Reverb::PreDelay },
                               { H::reverbTime, Reverb::Time },
                               { H::reverbHighPass, Reverb::HpfFrequency },
                               { H::reverbLowPass, Reverb::LpfFrequency },
                               { H::reverbModRate, Reverb::ModulationRate },
                               { H::reverbModDepth, Reverb::ModulationDepth } });
    using Tavrin::Chorus, Tavrin::Flanger, Tavrin::Phaser, Tavrin::Tremolo;
    // One binder serves both instances of a modulation effect: routeToModules sends the bound
    // index to A and B alike.
    bindPairs (chorusBinder, { { H::chorusStatus, Chorus::Status },
                               { H::chorusRate, Chorus::Rate },
                               { H::chorusDepth, Chorus::Depth },
                               { H::chorusLevel, Chorus::Mix } });
    bindPairs (flangerBinder, { { H::flangerStatus, Flanger::Status },
                                { H::flangerRate, Flanger::Rate },
                                { H::flangerDepth, Flanger::Depth },
                                { H::flangerFeedback, Flanger::Feedback },
                                { H::flangerDelay, Flanger::Delay },
                                { H::flangerLevel, Flanger::Mix } });
    bindPairs (phaserBinder, { { H::phaserStatus, Phaser::Status },
                               { H::phaserRate, Phaser::Rate },
                               { H::phaserDepth, Phaser::Depth },
                               { H::phaserLevel, Phaser::Mix } });
    bindPairs (tremoloBinder, { { H::tremoloStatus, Tremolo::Status },
                                { H::tremoloRate, Tremolo::Rate },
                                { H::tremoloDepth, Tremolo::Depth } });
    // The host's time slot drives Regeneration in this module, while the other reverb has a Time
    // parameter of its own.
    bindPairs (spaceReverbBinder, { { H::spaceverbStatus, Space::Status },
                                    { H::spaceverbWetLevel, Space::WetLevel },
                                    { H::spaceverbDryLevel, Space::DryLevel },
                                    { H::spaceverbPreDelay, Space::PreDelay },
                                    { H::spaceverbTime, Space::Regeneration },
                                    { H::spaceverbHighPass, Space::HpfFrequency },
                                    { H::spaceverbLowPass, Space::LpfFrequency },
                                    { H::spaceverbModRate, Space::PreModulationRate },
                                    { H::spaceverbModDepth, Space::PreModulationDepth },
                                    { H::spaceverbShimmerLevel, Space::ShimFactor },
                                    { H::spaceverbShimmerDelay, Space::ShimPreDelay },
                                    { H::spaceverbShimmerMode, Space::ShimMode } });
    bindRun (doublerBinder, H::doublerStatus, H::doublerStability, Tavrin::GuitarDoubler::Status);

    // Pack presets: by name onto the host slots, the pre equaliser and the dry level onto the
    // chain. A preset never moves the player's input, gate or output levels.
    const Tavrin::Program& profile = profileSchema();
    const auto& table = hostParameterTable();
    for (int i = 0; i < profile.getNumParameters(); ++i)
    {
        // The pre equaliser rows and the dry level are skipped only in this loop and are bound to
        // the chain below. The input level, gate threshold and output level get no binding at all.
        if (i == ProfileRow::inputLevel || i == ProfileRow::noiseGateThreshold || i == ProfileRow::outputLevel
            || (i >= ProfileRow::firstPreEq && i <= ProfileRow::lastPreEq) || i == ProfileRow::directDryLevel)
            continue;
        const String& name = profile.getParameter (i).name;
        // The match is exact, byte for byte, and the first host slot with the name wins. A schema
        // row whose name no host slot carries simply stays unbound, so renaming a host parameter
        // silently drops it from pack presets.
        for (int h = 0; h < numHostParameters; ++h)
            if (std::strcmp (name.toRawUTF8(), table[(size_t)h].name) == 0) // no String made per pair
            {
                profileBinder.bind (i, h);
                break;
            }
    }
    profileBinder.bindNames ("ReverbAlgorithm", "ReverbAlgorithm");
    // Row 29 lands on T::firstPreEq, row 31 on T::firstPreEq + 2, and row 41 on T::firstPreEq +
    // 12.
    bindRun (profileTracerBinder, ProfileRow::firstPreEq, ProfileRow::lastPreEq, T::firstPreEq);
    profileTracerBinder.bind (ProfileRow::directDryLevel, T::directDryLevel);
    for (const char* key : { "PreampModel", "TonestackModel", "PowerampModel", "PowerampTubes", "MatchingEq" })
        profileTracerBinder.bindNames (key, key);

    // Trace programs onto the host slots, and the trace being built onto the preview player.
    namespace P = TraceParameter;
    bindPairs (ampTraceBinder, { { P::gain, H::ampGain },
                                 { P::volume, H::ampMaster },
                                 { P::tonestackBass, H::ampBass },
                                 { P::tonestackMiddle, H::ampMids },
                                 { P::tonestackTreble, H::ampTreble },
                                 { P::powerampResonance, H::ampResonance },
                                 { P::powerampPresence, H::ampPresence },
                                 { P::powerampLevel, H::ampLevel } });
    // The cabinet parameters are bound as one run, so cabMicX to cabLowPass must keep the same
    // order in TraceParameter and in the host's slots.
    bindRun (ampTraceBinder, P::cabMicX, P::cabLowPass, H::cabMicX);
    ParameterBinder* stompBinders[] = { &stompTrace1Binder, &stompTrace2Binder, &stompTrace3Binder };
    for (int k = 0; k < 3; ++k)
    {
        // A stomp's tones take the tone stack's treble, bass and middle, in that order.
        const int offset = H::tracerStompStride * k;
        // The constants name the first stomp's slots and the offset moves them to stomp k: with k
        // = 2, each target lies two strides further on. The three stomps therefore need identical
        // layouts.
        bindPairs (*stompBinders[k], { { P::gain, H::tracerStomp1Gain + offset },
                                       { P::volume, H::tracerStomp1Volume + offset },
                                       { P::tonestackTreble, H::tracerStomp1Tone1 + offset },
                                       { P::tonestackBass, H::tracerStomp1Tone2 + offset },
                                       { P::tonestackMiddle, H::tracerStomp1Tone3 + offset } });
    }
    // Since the run starts at P::gain on both sides, trace parameter p ends up at
    // P::firstPlayerParameter + p.
    bindRun (previewTraceBinder, P::gain, P::cabLowPass, P::firstPlayerParameter + P::gain);

    // The module and index each slot drives, looked up once here: the audio thread routes
    // up to half a block's worth of slots each block.
    const std::pair<ParameterBinder*, SlotRoute::Kind> routed[] = {
        { &delayBinder, SlotRoute::delays },      { &reverbBinder, SlotRoute::reverbs },
        { &spaceReverbBinder, SlotRoute::space }, { &tracerBinder, SlotRoute::tracer },
        { &chorusBinder, SlotRoute::chorus },     { &flangerBinder, SlotRoute::flanger },
        { &phaserBinder, SlotRoute::phaser },     { &tremoloBinder, SlotRoute::tremolo },
        { &doublerBinder, SlotRoute::doubler }
    };
    for (int s = 0; s < numHostParameters; ++s)
    {
        SlotRoute& route = slotRoutes[(size_t)s];
        // Kept apart from target, which may come from another binder. It is -1 where the tracer
        // binder does not know the slot.
        route.tracerTarget = tracerBinder.getBoundIndexOr (s, -1);
        // The first binder that knows the slot wins because of the break, so the order of the
        // routed list settles a slot bound in more than one of them. A slot none of them knows
        // keeps the kind it already had.
        for (const auto& [binder, kind] : routed)
            if (binder->isIndexBound (s))
            {
                route.kind = kind;
                route.target = binder->getBoundIndex (s);
                break;
            }
    }

    // Clears the table first, so that slots outside the runs report no section.
    parameterSections.fill (ParameterSection::none);
    for (const auto& run : sectionRuns)
        for (int s = run.first; s <= run.last; ++s)
            parameterSections[(size_t)s] = run.section;
}

// The pointers refer to this processor's own members, so they must not outlive it. The names are
// string literals.
std::vector<std::pair<const char*, const ParameterBinder*>> KorvelProfilerAudioProcessor::getBindersForTesting() const
{
    return { { "tracer", &tracerBinder },
             { "delay", &delayBinder },
             { "reverb", &reverbBinder },
             { "chorus", &chorusBinder },
             { "flanger", &flangerBinder },
             { "phaser", &phaserBinder },
             { "tremolo", &tremoloBinder },
             { "spaceReverb", &spaceReverbBinder },
             { "doubler", &doublerBinder },
             { "profile", &profileBinder },
             { "profileTracer", &profileTracerBinder },
             { "ampTrace", &ampTraceBinder },
             { "stompTrace1", &stompTrace1Binder },
             { "stompTrace2", &stompTrace2Binder },
             { "stompTrace3", &stompTrace3Binder },
             { "previewTrace", &previewTraceBinder } };
}

// A slot outside the table reports no section instead of reading past the array, so callers need
// not check the range.
int KorvelProfilerAudioProcessor::getParameterSection (int slot) const noexcept
{
    return slot >= 0 && slot < numHostParameters ? parameterSections[(size_t)slot] : ParameterSection::none;
}

// Gives the value last asked for, which may not have reached the modules yet while its bit in
// changedSlots is still set. An unknown slot reads as 0, which the tests against 0.5 in this code
// take as off.
float KorvelProfilerAudioProcessor::hostValue (int slot) const
{
    return slot >= 0 && slot < numHostParameters ? slotValues[(size_t)slot].load (std::memory_order_relaxed) : 0.0f;
}

void KorvelProfilerAudioProcessor::setHostValueNotifying (int slot, float value)
{
    setParameterNotifyingHost (slot, value);
}

// The caller's thread decides how far the change goes now: it is either routed to the modules
// before returning, or only recorded for applyChangedSlots.
void KorvelProfilerAudioProcessor::parameterChanged (int slot, float v)
{
    if (slot < 0 || slot >= numHostParameters)
        return routeToModules (slot, v);
    // Stored before routing, because the delay and reverb switches read their partner slots back
    // through hostValue. The old value tells below whether there is anything new to mark.
    const float previous = slotValues[(size_t)slot].exchange (v, std::memory_order_relaxed);
    if (routesAtOnce())
        return routeToModules (slot, v);
    // Another thread while a host may play (host automation off the audio thread, a UI, the
    // message thread): the audio thread takes the latest value of each slot at its next
    // blocks, so the modules change between blocks and the caller never designs anything. A
    // value the slot already asked for is there or on its way. The section switch is asked
    // for now, while the load flags still say what this change is.
    if (previous != v)
        changedSlots[(size_t)slot / 64].fetch_or (uint64_t (1) << (slot % 64), std::memory_order_release);
    // Runs even when the value did not change, so a pedal sent "on" again still asks for a section
    // that is off.
    if (const int section = sectionSwitchedBy (slot); section != 0)
        ensureSectionOn (section, v);
}

// Answers for the calling thread at this moment, so the result must not be kept for a later
// change.
bool KorvelProfilerAudioProcessor::routesAtOnce() const noexcept
{
    // A load holding the audio thread out; a thread that runs blocks, between them or from
    // inside one (MIDI, VST3 automation), unless that block is held; the message thread while
    // nothing can play.
    if (audioHold.isHeldByThisThread())
        return true;
    // A block thread inside a held block gets false, so its change is only marked and waits for a
    // later applyChangedSlots.
    if (isBlockThread())
        return ! isInsideHeldBlock();
    return std::this_thread::get_id() == messageThread && ! prepared.load (std::memory_order_acquire);
}

// Returns the section switch that belongs to an effect's or pedal's own switch, or 0 if the slot
// has none. It has to agree with the places in routeToModules that call ensureSectionOn: an effect
// added only there would not ask for its section when its change is queued.
int KorvelProfilerAudioProcessor::sectionSwitchedBy (int slot) noexcept
{
    switch (slot)
    {
        case H::delayStatus:
        case H::reverbStatus:
        case H::chorusStatus:
        case H::flangerStatus:
        case H::phaserStatus:
        case H::tremoloStatus:
        case H::spaceverbStatus:
        case H::doublerStatus: return H::effectsStatus;
        default: return isPedalSwitch (slot) ? H::stompsStatus : 0;
    }
}

// Empties the marks left by parameterChanged. Each slot is routed once with its latest value,
// however many times it moved since the last block.
void KorvelProfilerAudioProcessor::applyChangedSlots (int numSamples)
{
    // Most blocks find nothing to route: one look at each word then (blocks of one sample).
    bool any = false;
    // A relaxed look is enough: a bit missed here stays set and is found by a later block.
    for (const auto& word : changedSlots)
        any = any || word.load (std::memory_order_relaxed) != 0;
    if (! any)
        return;
    // A bounded share per block, taken in turn from where the last block stopped, so that a
    // thread moving every slot at once costs a block no more than a few knobs do.
    const int limit = std::max (16, numSamples / 2);
    // Makes ensureSectionOn return at once for the calls below, and resets itself on leaving the
    // function.
    const juce::ScopedValueSetter<bool> routing (routingChangedSlots, true);
    // Goes round the slots at most once, starting at the cursor and wrapping at the end, so slots
    // with low numbers are not favoured when many are waiting.
    for (int k = 0, applied = 0; k < numHostParameters && applied < limit; ++k)
    {
        const int slot = (applyCursor + k) % numHostParameters;
        // Slot 70, for example, is bit 6 of word 1, matching how parameterChanged sets it.
        const uint64_t bit = uint64_t (1) << (slot % 64);
        auto& word = changedSlots[(size_t)slot / 64];
        if ((word.load (std::memory_order_relaxed) & bit) == 0)
            continue;
        // The bit is cleared before the value is read. If another thread stores a new value in
        // between, either the load below sees it or the bit is set again for a later pass; reading
        // first could lose that change. Acquire pairs with the release in parameterChanged, so the
        // value that came with the bit is visible.
        word.fetch_and (~bit, std::memory_order_acquire);
        routeToModules (slot, slotValues[(size_t)slot].load (std::memory_order_relaxed));
        // The cursor moves only when the share is used up. Otherwise the whole circle has been
        // visited and the starting point does not matter.
        if (++applied == limit)
            applyCursor = (slot + 1) % numHostParameters;
    }
}

// The switch takes the slots with rules of their own, and what falls through goes by the
// slotRoutes table. A case here therefore overrides whatever the binders say about its slot.
void KorvelProfilerAudioProcessor::routeToModules (int slot, float v)
{
    auto set = [v] (Tavrin::ProgrammableComponent& module, int index) { (void)module.setParameterValue (index, v); };
    switch (slot)
    {
        // These stop here even if a binder knows them: cabinetStatus is bound in tracerBinder, yet
        // its value does not reach the tracer by this path.
        case H::unused:
        case H::preEqStatus:
        case H::preampStatus:
        case H::tonestackStatus:
        case H::powerampStatus:
        case H::cabinetStatus: return;
        case H::tunerStatus: set (guitarTuner, Tavrin::GuitarTuner::Status); return;
        case H::noiseGateThreshold:
            // The threshold also works as the gates' switch: exactly 0 turns both off, and
            // anything above 0 turns them on. The tracer and the preview player below receive only
            // the threshold.
            for (auto* gate : { &noiseGateA, &noiseGateB })
            {
                set (*gate, Tavrin::NoiseGate::Threshold);
                (void)gate->setParameterValue (Tavrin::NoiseGate::Status, v > 0.0f ? 1.0f : 0.0f);
            }
            set (tracer, Tavrin::TracerSlots::noiseGateThreshold);
            set (previewPlayer, previewGateThresholdIndex);
            return;
        // Touches only the processing state of the effect modules, in contrast to the individual
        // switches below, which write the Status parameters.
        case H::effectsStatus:
        {
            // The section switch: the modules' own "Status" stays, so switching back restores them.
            const int state = v >= 0.5f ? Tavrin::ProcessingMode::Active : Tavrin::ProcessingMode::Bypass;
            int index = 0;
            // The visiting order counts: the first seven modules get false as the second argument
            // and those from the eighth on get true. Reordering forEachEffectModule or adding a
            // module to it means checking the 7.
            forEachEffectModule (
                [state, &index] (Tavrin::AudioProcessor& m)
                {
                    m.setProcessingState (state, index >= 7);
                    ++index;
                });
            return;
        }
        // Status and position together decide which instances run, so neither can be passed
        // straight to a module.
        case H::delayStatus:
        case H::reverbStatus: setDelayOrReverbStatus (slot == H::reverbStatus, v); return;
        case H::delayPosition:
        case H::reverbPosition: setDelayOrReverbPosition (slot == H::reverbPosition, v); return;
        case H::chorusStatus:
        case H::flangerStatus:
        case H::phaserStatus:
        case H::tremoloStatus:
        {
            // Both instances of the chosen effect get the same status, and the section is asked
            // for only once, after both are set.
            Tavrin::ProgrammableComponent* pair[2] = {};
            if (slot == H::chorusStatus)
                pair[0] = &chorusA, pair[1] = &chorusB;
            else if (slot == H::flangerStatus)
                pair[0] = &flangerA, pair[1] = &flangerB;
            else if (slot == H::phaserStatus)
                pair[0] = &phaserA, pair[1] = &phaserB;
            else
                pair[0] = &tremoloA, pair[1] = &tremoloB;
            set (*pair[0], modulationStatus);
            set (*pair[1], modulationStatus);
            ensureSectionOn (H::effectsStatus, v);
            return;
        }
        case H::spaceverbStatus:
            set (spaceReverb, Space::Status);
            ensureSectionOn (H::effectsStatus, v);
            return;
        case H::doublerStatus:
            set (doubler, Tavrin::GuitarDoubler::Status);
            ensureSectionOn (H::effectsStatus, v);
            return;
        // Stored as a linear gain, so the power function runs once per change and not wherever the
        // gain is read.
        case H::outputLevel: outputGain.store (decibelGain (v), std::memory_order_relaxed); return;
        // Sent to the instances before and after alike, whichever is running, so a later change of
        // position finds the setting in place.
        case H::effectsTailSpillover:
            for (auto* d : { &delayPreA, &delayPreB, &delayPost })
                set (*d, Delay::TailSpillover);
            for (auto* r : { &reverbPreA, &reverbPreB, &reverbPost })
                set (*r, Reverb::TailSpillover);
            set (spaceReverb, Space::TailSpillover);
            return;
        default: break;
    }

    // parameterChanged passes on slots outside the range, so this check must stay ahead of the
    // table access below.
    if (slot < 0 || slot >= numHostParameters)
        return; // no module's
    const SlotRoute& route = slotRoutes[(size_t)slot];
    // Comes before the table's kinds because a pedal's switch has a second effect: besides the
    // tracer it may turn on the stomps section.
    if (isPedalSwitch (slot))
    {
        set (tracer, route.tracerTarget);
        ensureSectionOn (H::stompsStatus, v);
        return;
    }

    // The index within the module's own parameters, not the host slot.
    const int t = route.target;
    switch (route.kind)
    {
        case SlotRoute::none: return;
        // All three instances follow every knob, including those switched off, so moving the
        // effect between its positions needs no copying of settings.
        case SlotRoute::delays:
            for (auto* d : { &delayPreA, &delayPreB, &delayPost })
                set (*d, t);
            return;
        case SlotRoute::reverbs:
            for (auto* r : { &reverbPreA, &reverbPreB, &reverbPost })
                set (*r, t);
            return;
        case SlotRoute::space: set (spaceReverb, t); return;
        case SlotRoute::tracer: set (tracer, t); return;
        case SlotRoute::chorus:
            set (chorusA, t);
            set (chorusB, t);
            return;
        case SlotRoute::flanger:
            set (flangerA, t);
            set (flangerB, t);
            return;
        case SlotRoute::phaser:
            set (phaserA, t);
            set (phaserB, t);
            return;
        case SlotRoute::tremolo:
            set (tremoloA, t);
            set (tremoloB, t);
            return;
        case SlotRoute::doubler: set (doubler, t); return;
    }
}

// Keeps one side running: the two instances before, or the single one after. With v = 1 and the
// position at 0.3, both pre instances get 1 and post gets 0; at 0.5 or above it is the reverse.
// With v below 0.5, all three get v.
void KorvelProfilerAudioProcessor::setDelayOrReverbStatus (bool reverbs, float v)
{
    Tavrin::TailSpilloverProcessor* pre[2] = { &delayPreA, &delayPreB };
    Tavrin::TailSpilloverProcessor* post = &delayPost;
    if (reverbs)
        pre[0] = &reverbPreA, pre[1] = &reverbPreB, post = &reverbPost;
    if (v >= 0.5f)
    {
        // Switching on never replays an old tail. The modules clear themselves on the audio
        // thread before their kernels run again; asked first, so no block runs unclear.
        if (hostValue (H::effectsTailSpillover) < 0.5f)
            for (auto* m : { pre[0], pre[1], post })
                m->requestClear();
        // Read from the stored slots, so the latest position counts even if it is still waiting to
        // be routed.
        const bool isPost = hostValue (reverbs ? H::reverbPosition : H::delayPosition) >= 0.5f;
        for (auto* m : pre)
            (void)m->setParameterValue (statusParameter, isPost ? 0.0f : 1.0f);
        (void)post->setParameterValue (statusParameter, isPost ? 1.0f : 0.0f);
    }
    else
    {
        for (auto* m : pre)
            (void)m->setParameterValue (statusParameter, v);
        (void)post->setParameterValue (statusParameter, v);
    }
    ensureSectionOn (H::effectsStatus, v);
}

// The counterpart of setDelayOrReverbStatus: here v is the new position and the status is read
// back. If the effect is on, v = 0.5 already means post, so pre gets 0 and post gets 1; if it is
// off, all three get 0. It neither requests a clear nor asks for the section.
void KorvelProfilerAudioProcessor::setDelayOrReverbPosition (bool reverbs, float v)
{
    Tavrin::ProgrammableComponent* pre[2] = { &delayPreA, &delayPreB };
    Tavrin::ProgrammableComponent* post = &delayPost;
    if (reverbs)
        pre[0] = &reverbPreA, pre[1] = &reverbPreB, post = &reverbPost;
    const bool on = hostValue (reverbs ? H::reverbStatus : H::delayStatus) >= 0.5f;
    for (auto* m : pre)
        (void)m->setParameterValue (statusParameter, v < 0.5f && on ? 1.0f : 0.0f);
    (void)post->setParameterValue (statusParameter, v >= 0.5f && on ? 1.0f : 0.0f);
}

// Turns a section on when something inside it is switched on, and never turns one off. It does
// nothing for v below 0.5, for a section already on, or while a profile load or program push is in
// progress, so those do not have their section switches overridden.
void KorvelProfilerAudioProcessor::ensureSectionOn (int sectionSlot, float v)
{
    if (routingChangedSlots || profileLoadInProgress || v < 0.5f || programPushInProgress
        || hostValue (sectionSlot) >= 0.5f)
        return;
    // isInsideProcess is tested as well as the thread, since the message thread may itself be
    // running a block.
    if (isInsideProcess() || std::this_thread::get_id() != messageThread
        || ! juce::MessageManager::existsAndIsCurrentThread())
    {
        // The host is told from the message thread (a MIDI binding runs this on the audio thread).
        (sectionSlot == H::stompsStatus ? pendingStompsSection : pendingEffectsSection).store (true);
        return;
    }
    if (auto* p = getHostParameter (sectionSlot))
    {
        // The gesture calls must stay paired around the change: hosts use them to group an edit
        // when recording automation.
        p->beginChangeGesture();
        p->setValueNotifyingHost (1.0f);
        p->endChangeGesture();
    }
}

} // namespace Korvel
