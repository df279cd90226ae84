#include "processor/KorvelProfilerAudioProcessor.h"

#include "chain/TracerParameters.h"
#include "library/ProfileSchema.h"

#include <cmath>
#include <cstring>

namespace Korvel
{

namespace
{
using Tavrin::ParameterBinder;
using Tavrin::String;

void bindRun (ParameterBinder& binder, int firstSlot, int lastSlot, int firstTarget)
{
    for (int s = firstSlot; s <= lastSlot; ++s)
        binder.bind (s, firstTarget + s - firstSlot);
}

struct SectionRun
{
    int first, last, code;
};

constexpr SectionRun sectionRuns[] = {
    { 3, 3, 1 },   { 11, 29, 1 }, { 114, 132, 1 }, { 145, 149, 1 }, { 151, 155, 1 }, { 162, 179, 1 }, { 9, 9, 2 },
    { 62, 74, 2 }, { 10, 10, 3 }, { 75, 112, 3 },  { 133, 144, 3 }, { 150, 150, 3 }, { 156, 161, 3 },
};

// The on/off switch of each pedal and tracer stomp.
constexpr int pedalSwitches[] = { 11, 17, 21, 25, 114, 116, 123, 128, 145, 147, 151, 162, 168, 174 };

bool isPedalSwitch (int slot)
{
    for (int s : pedalSwitches)
        if (s == slot)
            return true;
    return false;
}

float decibelGain (float v) { return std::pow (10.0f, (v * 48.0f - 24.0f) * 0.05f); }

// While the audio thread routes slots other threads changed: their section switches were
// asked for when they were made.
thread_local bool routingChangedSlots = false;
} // namespace

void KorvelProfilerAudioProcessor::fillBinders()
{
    // Host slots to the chain's slots.
    bindRun (tracerBinder, 3, 7, 1);
    tracerBinder.bind (8, 7);
    tracerBinder.bind (9, 8);
    tracerBinder.bind (10, 9);
    bindRun (tracerBinder, 11, 16, 20);
    bindRun (tracerBinder, 17, 29, 44);
    bindRun (tracerBinder, 30, 34, 89);
    bindRun (tracerBinder, 35, 39, 95);
    bindRun (tracerBinder, 40, 74, 101);
    bindRun (tracerBinder, 114, 115, 57);
    bindRun (tracerBinder, 116, 122, 69);
    bindRun (tracerBinder, 123, 132, 59);
    bindRun (tracerBinder, 145, 149, 15);
    bindRun (tracerBinder, 151, 155, 10);
    bindRun (tracerBinder, 162, 179, 26);

    const std::pair<int, int> delays[] = { { 75, 0 }, { 76, 1 }, { 77, 2 }, { 78, 3 },  { 79, 4 },
                                           { 80, 6 }, { 81, 8 }, { 82, 9 }, { 83, 11 }, { 84, 12 } };
    for (const auto& [slot, target] : delays)
        delayBinder.bind (slot, target);
    const std::pair<int, int> reverbs[] = { { 86, 0 }, { 87, 3 }, { 88, 2 }, { 89, 4 }, { 90, 5 },
                                            { 91, 8 }, { 92, 9 }, { 93, 7 }, { 94, 6 } };
    for (const auto& [slot, target] : reverbs)
        reverbBinder.bind (slot, target);
    const std::pair<int, int> chorus[] = { { 96, 0 }, { 97, 3 }, { 98, 2 }, { 99, 4 } };
    for (const auto& [slot, target] : chorus)
        chorusBinder.bind (slot, target);
    const std::pair<int, int> flanger[] = { { 100, 0 }, { 101, 4 }, { 102, 3 }, { 103, 5 }, { 104, 2 }, { 105, 6 } };
    for (const auto& [slot, target] : flanger)
        flangerBinder.bind (slot, target);
    const std::pair<int, int> phaser[] = { { 106, 0 }, { 107, 3 }, { 108, 2 }, { 109, 4 } };
    for (const auto& [slot, target] : phaser)
        phaserBinder.bind (slot, target);
    const std::pair<int, int> tremolo[] = { { 110, 0 }, { 111, 3 }, { 112, 2 } };
    for (const auto& [slot, target] : tremolo)
        tremoloBinder.bind (slot, target);
    const std::pair<int, int> space[] = {
        { 133, 0 },  { 134, 2 },  { 135, 1 },  { 136, 3 },  { 137, 6 },  { 138, 23 },
        { 139, 24 }, { 140, 25 }, { 141, 26 }, { 142, 19 }, { 143, 20 }, { 144, 21 }
    };
    for (const auto& [slot, target] : space)
        spaceReverbBinder.bind (slot, target);
    bindRun (doublerBinder, 156, 161, 0);

    // Pack presets: by name onto the host slots, the pre equaliser and the dry level onto the chain.
    const Tavrin::Program& profile = profileSchema();
    const auto& table = hostParameterTable();
    for (int i = 0; i < profile.getNumParameters(); ++i)
    {
        if (i == 0 || i == 1 || i == 108 || (i >= 29 && i <= 41) || i == 146)
            continue;
        const String& name = profile.getParameter (i).name;
        for (int h = 0; h < numHostParameters; ++h)
            if (std::strcmp (name.toRawUTF8(), table[(size_t)h].name) == 0) // no String made per pair
            {
                profileBinder.bind (i, h);
                break;
            }
    }
    profileBinder.bindNames ("ReverbAlgorithm", "ReverbAlgorithm");
    bindRun (profileTracerBinder, 29, 41, 76);
    profileTracerBinder.bind (146, 100);
    for (const char* key : { "PreampModel", "TonestackModel", "PowerampModel", "PowerampTubes", "MatchingEq" })
        profileTracerBinder.bindNames (key, key);

    // Trace programs onto the host slots, and the trace being built onto the preview player.
    const std::pair<int, int> ampTrace[] = { { 0, 30 }, { 1, 34 }, { 2, 31 }, { 3, 32 },
                                             { 4, 33 }, { 5, 35 }, { 6, 36 }, { 7, 39 } };
    for (const auto& [from, to] : ampTrace)
        ampTraceBinder.bind (from, to);
    bindRun (ampTraceBinder, 8, 14, 41);
    ParameterBinder* stompBinders[] = { &stompTrace1Binder, &stompTrace2Binder, &stompTrace3Binder };
    for (int k = 0; k < 3; ++k)
    {
        const int base = 163 + 6 * k;
        stompBinders[k]->bind (0, base);
        stompBinders[k]->bind (1, base + 1);
        stompBinders[k]->bind (4, base + 2);
        stompBinders[k]->bind (2, base + 3);
        stompBinders[k]->bind (3, base + 4);
    }
    bindRun (previewTraceBinder, 0, 14, 1);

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
        route.tracerTarget = tracerBinder.getBoundIndexOr (s, -1);
        for (const auto& [binder, kind] : routed)
            if (binder->isIndexBound (s))
            {
                route.kind = kind;
                route.target = binder->getBoundIndex (s);
                break;
            }
    }

    parameterSections.fill (0);
    for (const auto& run : sectionRuns)
        for (int s = run.first; s <= run.last; ++s)
            parameterSections[(size_t)s] = run.code;
}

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

int KorvelProfilerAudioProcessor::getParameterSection (int slot) const noexcept
{
    return slot >= 0 && slot < numHostParameters ? parameterSections[(size_t)slot] : 0;
}

float KorvelProfilerAudioProcessor::hostValue (int slot) const
{
    return slot >= 0 && slot < numHostParameters ? slotValues[(size_t)slot].load (std::memory_order_relaxed) : 0.0f;
}

void KorvelProfilerAudioProcessor::setHostValueNotifying (int slot, float value)
{
    if (auto* p = getHostParameter (slot))
        p->setValueNotifyingHost (value);
}

void KorvelProfilerAudioProcessor::parameterChanged (int slot, float v)
{
    if (slot < 0 || slot >= numHostParameters)
        return routeToModules (slot, v);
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
    if (const int section = sectionSwitchedBy (slot); section != 0)
        ensureSectionOn (section, v);
}

bool KorvelProfilerAudioProcessor::routesAtOnce() const noexcept
{
    // A load holding the audio thread out; a thread that runs blocks, between them or from
    // inside one (MIDI, VST3 automation), unless that block is held; the message thread while
    // nothing can play.
    if (audioHold.isHeldByThisThread())
        return true;
    if (isBlockThread())
        return ! isInsideHeldBlock();
    return std::this_thread::get_id() == messageThread && ! prepared.load (std::memory_order_acquire);
}

int KorvelProfilerAudioProcessor::sectionSwitchedBy (int slot) noexcept
{
    switch (slot)
    {
        case 75:
        case 86:
        case 96:
        case 100:
        case 106:
        case 110:
        case 133:
        case 156: return 10;
        default: return isPedalSwitch (slot) ? 3 : 0;
    }
}

void KorvelProfilerAudioProcessor::applyChangedSlots (int numSamples)
{
    // Most blocks find nothing to route: one look at each word then (blocks of one sample).
    bool any = false;
    for (const auto& word : changedSlots)
        any = any || word.load (std::memory_order_relaxed) != 0;
    if (! any)
        return;
    // A bounded share per block, taken in turn from where the last block stopped, so that a
    // thread moving every slot at once costs a block no more than a few knobs do.
    const int limit = std::max (16, numSamples / 2);
    const juce::ScopedValueSetter<bool> routing (routingChangedSlots, true);
    for (int k = 0, applied = 0; k < numHostParameters && applied < limit; ++k)
    {
        const int slot = (applyCursor + k) % numHostParameters;
        const uint64_t bit = uint64_t (1) << (slot % 64);
        auto& word = changedSlots[(size_t)slot / 64];
        if ((word.load (std::memory_order_relaxed) & bit) == 0)
            continue;
        word.fetch_and (~bit, std::memory_order_acquire);
        routeToModules (slot, slotValues[(size_t)slot].load (std::memory_order_relaxed));
        if (++applied == limit)
            applyCursor = (slot + 1) % numHostParameters;
    }
}

void KorvelProfilerAudioProcessor::routeToModules (int slot, float v)
{
    auto set = [v] (Tavrin::ProgrammableComponent& module, int index) { (void)module.setParameterValue (index, v); };
    switch (slot)
    {
        case 0:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8: return;
        case 1: set (guitarTuner, 0); return;
        case 2:
            for (auto* gate : { &noiseGateA, &noiseGateB })
            {
                set (*gate, 1);
                (void)gate->setParameterValue (0, v > 0.0f ? 1.0f : 0.0f);
            }
            set (tracer, Tavrin::TracerSlots::noiseGateThreshold);
            set (previewPlayer, previewGateThresholdIndex);
            return;
        case 10:
        {
            // The section switch: the modules' own "Status" stays, so switching back restores them.
            const int state = v >= 0.5f ? Tavrin::ProcessingMode::Active : Tavrin::ProcessingMode::Bypass;
            int index = 0;
            forEachEffectModule (
                [state, &index] (Tavrin::AudioProcessor& m)
                {
                    m.setProcessingState (state, index >= 7);
                    ++index;
                });
            return;
        }
        case 75:
        case 86: setDelayOrReverbStatus (slot == 86, v); return;
        case 85:
        case 95: setDelayOrReverbPosition (slot == 95, v); return;
        case 96:
        case 100:
        case 106:
        case 110:
        {
            Tavrin::ProgrammableComponent* pair[2] = {};
            if (slot == 96)
                pair[0] = &chorusA, pair[1] = &chorusB;
            else if (slot == 100)
                pair[0] = &flangerA, pair[1] = &flangerB;
            else if (slot == 106)
                pair[0] = &phaserA, pair[1] = &phaserB;
            else
                pair[0] = &tremoloA, pair[1] = &tremoloB;
            set (*pair[0], 0);
            set (*pair[1], 0);
            ensureSectionOn (10, v);
            return;
        }
        case 133:
        case 156:
            set (slot == 133 ? (Tavrin::ProgrammableComponent&)spaceReverb : (Tavrin::ProgrammableComponent&)doubler,
                 0);
            ensureSectionOn (10, v);
            return;
        case outputLevelSlot: outputGain.store (decibelGain (v), std::memory_order_relaxed); return;
        case 150:
            for (auto* d : { &delayPreA, &delayPreB, &delayPost })
                set (*d, 7);
            for (auto* r : { &reverbPreA, &reverbPreB, &reverbPost })
                set (*r, 10);
            set (spaceReverb, 27);
            return;
        default: break;
    }

    if (slot < 0 || slot >= numHostParameters)
        return; // no module's
    const SlotRoute& route = slotRoutes[(size_t)slot];
    if (isPedalSwitch (slot))
    {
        set (tracer, route.tracerTarget);
        ensureSectionOn (3, v);
        return;
    }

    const int t = route.target;
    switch (route.kind)
    {
        case SlotRoute::none: return;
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
        if (hostValue (150) < 0.5f)
            for (auto* m : { pre[0], pre[1], post })
                m->requestClear();
        const bool isPost = hostValue (reverbs ? 95 : 85) >= 0.5f;
        for (auto* m : pre)
            (void)m->setParameterValue (0, isPost ? 0.0f : 1.0f);
        (void)post->setParameterValue (0, isPost ? 1.0f : 0.0f);
    }
    else
    {
        for (auto* m : pre)
            (void)m->setParameterValue (0, v);
        (void)post->setParameterValue (0, v);
    }
    ensureSectionOn (10, v);
}

void KorvelProfilerAudioProcessor::setDelayOrReverbPosition (bool reverbs, float v)
{
    Tavrin::ProgrammableComponent* pre[2] = { &delayPreA, &delayPreB };
    Tavrin::ProgrammableComponent* post = &delayPost;
    if (reverbs)
        pre[0] = &reverbPreA, pre[1] = &reverbPreB, post = &reverbPost;
    const bool on = hostValue (reverbs ? 86 : 75) >= 0.5f;
    for (auto* m : pre)
        (void)m->setParameterValue (0, v < 0.5f && on ? 1.0f : 0.0f);
    (void)post->setParameterValue (0, v >= 0.5f && on ? 1.0f : 0.0f);
}

void KorvelProfilerAudioProcessor::ensureSectionOn (int sectionSlot, float v)
{
    if (routingChangedSlots || profileLoadInProgress || v < 0.5f || programPushInProgress
        || hostValue (sectionSlot) >= 0.5f)
        return;
    if (isInsideProcess() || std::this_thread::get_id() != messageThread
        || ! juce::MessageManager::existsAndIsCurrentThread())
    {
        // The host is told from the message thread (a MIDI binding runs this on the audio thread).
        (sectionSlot == 3 ? pendingStompsSection : pendingEffectsSection).store (true);
        return;
    }
    if (auto* p = getHostParameter (sectionSlot))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (1.0f);
        p->endChangeGesture();
    }
}

} // namespace Korvel
