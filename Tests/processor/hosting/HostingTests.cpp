#include "PluginHost.h"

#include "support/AudioThreadGuard.h"
#include "support/TestMarks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <thread>

#include <dlfcn.h>
#include <link.h>

using namespace HostingTest;

namespace
{
// Output stays far below this for any setting: a larger value is a fault, not a loud preset.
constexpr float ceiling = 64.0f;

class Hosting : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        KORVEL_SKIP_WITHOUT_BUNDLES();
        if (underThreadSanitizer && GetParam() == Format::lv2)
            GTEST_SKIP() << lv2UnderThreadSanitizer;
    }

    std::unique_ptr<juce::AudioPluginInstance> make (double rate = 48000.0, int maximumBlock = 512)
    {
        juce::String error;
        auto instance = createInstance (GetParam(), rate, maximumBlock, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    void expectQuietAudioThread (const Render& r) const
    {
        const auto juceOwn = juceOwnWorkPerBlock (GetParam());
        EXPECT_EQ (r.allocations, (int64_t)juceOwn.allocations * r.countedBlocks)
            << "heap allocations on the audio thread beyond JUCE's own";
        if (KorvelTest::AudioThreadGuard::countsLocks())
        {
            EXPECT_EQ (r.locks, (int64_t)juceOwn.locks * r.countedBlocks) << "mutex locks beyond JUCE's own";
        }
    }

    juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& p, int index) const
    {
        return *hostSlots (p, GetParam())[(size_t)index];
    }

    // Every host slot at a value of its own, the same for a given seed.
    static std::vector<float> randomValues (int64_t seed)
    {
        juce::Random random (seed);
        std::vector<float> values (numHostParameters);
        for (auto& v : values)
            v = random.nextFloat();
        return values;
    }
};

std::string formatName (const ::testing::TestParamInfo<Format>& info) { return nameOf (info.param); }
} // namespace

INSTANTIATE_TEST_SUITE_P (Formats, Hosting, ::testing::Values (Format::vst3, Format::lv2), formatName);

TEST_P (Hosting, ShowsTheHostTheBuiltPluginAndItsParameters)
{
    const auto* d = descriptionOf (GetParam());
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->name, "Korvel Pell");
    EXPECT_EQ (d->manufacturerName, "Zelvane");
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (d->version, "2.0.1");
    }

    auto p = make();
    ASSERT_NE (p, nullptr);
    const auto parameters = hostSlots (*p, GetParam());
    ASSERT_EQ ((int)parameters.size(), numHostParameters) << "every host slot, under the same name in both formats";

    std::set<juce::String> names;
    for (int i = 0; i < numHostParameters; ++i)
    {
        const auto name = parameters[i]->getName (128);
        EXPECT_TRUE (name.isNotEmpty()) << i;
        names.insert (name);
    }
    EXPECT_EQ ((int)names.size(), numHostParameters) << "host names must be distinct";

    EXPECT_EQ (parameters[113]->getName (128), "Output Level");
    EXPECT_EQ (parameters[77]->getName (128), "Delay Time (Tempo Division)");
    EXPECT_EQ (parameters[1]->getName (128), "UNUSED 02");
    // JUCE's LV2 wrapper describes values by number only; VST3 hosts show the plug-in's texts.
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (parameters[2]->getText (0.0f, 32), "OFF");
        EXPECT_EQ (parameters[110]->getText (1.0f, 32), "On");
        EXPECT_EQ (parameters[95]->getText (0.0f, 32), "Pre");
    }
}

// What a host draws: switches and choices with their steps, knobs with their units, and
// nothing but the plug-in's own parameters (and the VST3 wrapper's bypass).
TEST_P (Hosting, TellsTheHostWhichParametersAreSwitchesChoicesAndKnobs)
{
    const auto* d = descriptionOf (GetParam());
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->category, GetParam() == Format::vst3 ? "Fx|Distortion" : "Simulator Plugin");

    auto p = make();
    ASSERT_NE (p, nullptr);
    const auto& all = p->getParameters();
    // VST3 hosts pass MIDI controllers only through JUCE's "MIDI CC ch|n" stand-ins, which MIDI
    // learn needs; they must not reach a host's automation list, where only ours and Bypass go.
    int automatable = 0;
    for (auto* parameter : all)
    {
        const bool standIn = parameter->getName (128).startsWith ("MIDI CC");
        EXPECT_TRUE (! standIn || GetParam() == Format::vst3) << parameter->getName (128);
        EXPECT_NE (standIn, parameter->isAutomatable()) << parameter->getName (128);
        automatable += parameter->isAutomatable() ? 1 : 0;
    }
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (automatable, numHostParameters + 1);
        EXPECT_EQ (p->getBypassParameter(), all[numHostParameters]);
    }

    const auto continuous = juce::AudioProcessor::getDefaultNumParameterSteps();
    const auto degree = juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
    const struct
    {
        int slot;
        int steps; // the default count when continuous
        bool boolean;
        juce::String label;                  // the unit; JUCE's LV2 host reads none
        const char *atZero, *atHalf, *atOne; // the choices' texts (halfway only past two)
    } cases[] = {
        { 3, 2, true, "", "Off", "", "On" },           // Stomps Status
        { 9, 2, true, "", "Off", "", "On" },           // EQ Status
        { 86, 2, true, "", "Off", "", "On" },          // Reverb Status
        { 150, 2, true, "", "Off", "", "On" },         // Effects Tail Spillover
        { 95, 2, false, "", "Pre", "", "Post" },       // Reverb Position
        { 77, 21, false, "", "1/32 T", "1/4", "2 D" }, // Delay Time (Tempo Division)
        { 113, continuous, false, "dB", "", "", "" },  // Output Level
        { 14, continuous, false, "ms", "", "", "" },   // Compressor Attack
        { 47, continuous, false, "KHz", "", "", "" },  // Cab1 Lopass
        { 44, continuous, false, degree, "", "", "" }, // Cab1 Mic Angle
        { 13, continuous, false, ": 1", "", "", "" },  // Compressor Ratio
        { 37, continuous, false, "%", "", "", "" },    // Amp Bias
        { 2, continuous, false, "", "", "", "" },      // Gate Threshold: its text carries the unit
        { 30, continuous, false, "", "", "", "" },     // Amp Gain
        { 17, continuous, false, "", "", "", "" },     // UNUSED 42, a status the host is not shown
    };
    const auto slots = hostSlots (*p, GetParam());
    ASSERT_EQ ((int)slots.size(), numHostParameters);
    for (const auto& c : cases)
    {
        const auto& parameter = *slots[(size_t)c.slot];
        SCOPED_TRACE (parameter.getName (128).toStdString());
        EXPECT_EQ (parameter.getNumSteps(), c.steps);
        EXPECT_EQ (parameter.isDiscrete(), c.steps != continuous);
        if (GetParam() == Format::lv2)
        {
            EXPECT_EQ (parameter.isBoolean(), c.boolean); // VST3 has no such flag: two steps say it
        }
        else
        {
            EXPECT_EQ (parameter.getLabel(), c.label);
        }
        if (GetParam() == Format::vst3 && c.steps != continuous)
        {
            EXPECT_EQ (parameter.getText (0.0f, 64), c.atZero);
            if (*c.atHalf != 0)
            {
                EXPECT_EQ (parameter.getText (0.5f, 64), c.atHalf);
            }
            EXPECT_EQ (parameter.getText (1.0f, 64), c.atOne);
        }
    }
    // The eleven on/off switches, the two pre/post choices and the tempo division only.
    int discrete = 0, booleans = 0;
    for (const auto* parameter : slots)
    {
        discrete += parameter->isDiscrete() ? 1 : 0;
        booleans += parameter->isBoolean() ? 1 : 0;
    }
    EXPECT_EQ (discrete, 14);
    EXPECT_EQ (booleans, GetParam() == Format::lv2 ? 11 : 0);
}

TEST_P (Hosting, ProcessesEveryBusLayoutItAccepts)
{
    auto p = make();
    ASSERT_NE (p, nullptr);
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto input = noise (2, 24000, 0.25f, 7);

    int accepted = 0;
    for (const auto& in : { mono, stereo })
        for (const auto& out : { mono, stereo })
        {
            SCOPED_TRACE (in.getDescription() + " to " + out.getDescription());
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in);
            layout.outputBuses.add (out);
            p->releaseResources();
            if (! p->setBusesLayout (layout))
            {
                // The LV2 ports are fixed when the bundle is written: only the default layout.
                EXPECT_EQ (GetParam(), Format::lv2);
                continue;
            }
            ++accepted;
            p->prepareToPlay (48000.0, 512);
            ASSERT_EQ (p->getTotalNumOutputChannels(), out.size());
            const auto r = render (*p, input, { 512 });
            EXPECT_LT (peakOf (r.output), ceiling);
            for (int ch = 0; ch < out.size(); ++ch)
                EXPECT_GT (rmsOf (r.output, ch, 12000), 1.0e-4) << "channel " << ch << " is silent";
            expectQuietAudioThread (r);
        }
    EXPECT_EQ (accepted, GetParam() == Format::vst3 ? 4 : 1);

    juce::AudioProcessor::BusesLayout surround;
    surround.inputBuses.add (juce::AudioChannelSet::create5point1());
    surround.outputBuses.add (juce::AudioChannelSet::create5point1());
    p->releaseResources();
    EXPECT_FALSE (p->setBusesLayout (surround));
}

// A host that enables nothing itself gets the buses the plug-in marks as active: both main
// buses must be, or such a host (Ardour) feeds it nothing and hears silence.
TEST_P (Hosting, SoundsWithTheBusesItMarksActive)
{
    juce::String error;
    auto p = createInstance (GetParam(), 48000.0, 512, error, false);
    ASSERT_NE (p, nullptr) << error;
    ASSERT_GE (p->getBusCount (true), 1);
    ASSERT_GE (p->getBusCount (false), 1);
    // LV2 ports are always connected; a VST3 bus that is not active by default gets no audio.
    if (GetParam() == Format::vst3)
    {
        EXPECT_TRUE (p->getBus (true, 0)->isEnabled());
        EXPECT_TRUE (p->getBus (false, 0)->isEnabled());
    }
    const auto r = render (*p, noise (2, 24000, 0.25f, 4), { 512 });
    ASSERT_GT (r.output.getNumChannels(), 0);
    EXPECT_GT (rmsOf (r.output, 0, 12000), 1.0e-4) << "silent with the buses it marks active";
}

KORVEL_SLOW ("*/Hosting.RunsAtEveryRateWithAnyBlockSize/*");
TEST_P (Hosting, RunsAtEveryRateWithAnyBlockSize)
{
    const std::vector<std::vector<int>> patterns = {
        { 1 }, { 64 }, { 4096 }, { 1, 4096, 7, 128, 333, 2048, 64, 1, 999 }
    };
    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        auto p = make (rate, 4096);
        ASSERT_NE (p, nullptr);
        for (const auto& blocks : patterns)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, first block " + juce::String (blocks.front()));
            // Block size 1 costs a call per sample: a shorter run says as much.
            const int length = blocks.size() == 1 && blocks[0] == 1 ? 2048 : 3 * 4096 + (int)(0.05 * rate);
            const auto input = noise (2, length, 0.25f, (int64_t)rate + blocks.front());
            const auto r = render (*p, input, blocks);
            EXPECT_LT (peakOf (r.output), ceiling);
            EXPECT_GT (rmsOf (r.output, 0, length / 2), 1.0e-4);
            expectQuietAudioThread (r);
        }
    }
}

TEST_P (Hosting, EveryParameterAutomatedAcrossItsRangeKeepsTheOutputSound)
{
    auto p = make (48000.0, 64);
    ASSERT_NE (p, nullptr);
    constexpr int blocksPerSweep = 8;
    constexpr int blocksPerSlot = blocksPerSweep + 1;
    const int length = (numHostParameters * blocksPerSlot + 1) * 64;
    const auto input = noise (2, length, 0.25f, 11);
    const auto slots = hostSlots (*p, GetParam());
    ASSERT_EQ ((int)slots.size(), numHostParameters);

    std::vector<float> defaults (numHostParameters);
    for (int i = 0; i < numHostParameters; ++i)
        defaults[(size_t)i] = slots[(size_t)i]->getDefaultValue();

    // Slot s rises from 0 to 1 over its first eight blocks and returns to its default in the
    // ninth; at the next block its value is read back before anything else moves.
    std::vector<float> readBack (numHostParameters, -1.0f);
    const auto r = render (
        *p, input, { 64 },
        [&] (int start, int)
        {
            const int block = start / 64;
            const int slot = block / blocksPerSlot;
            const int step = block % blocksPerSlot;
            if (step == 0 && slot > 0)
                readBack[(size_t)slot - 1] = slots[(size_t)slot - 1]->getValue();
            if (slot >= numHostParameters)
                return;
            const float value = step < blocksPerSweep ? (float)step / (blocksPerSweep - 1) : defaults[(size_t)slot];
            slots[(size_t)slot]->setValue (value);
        },
        2,
        [&]
        {
            // Meanwhile the message thread reads every value and its text, as a host's window does.
            for (auto* q : slots)
                (void)q->getText (q->getValue(), 32);
        });

    EXPECT_LT (peakOf (r.output), ceiling);
    for (int i = 0; i < numHostParameters; ++i)
        EXPECT_NEAR (readBack[(size_t)i], defaults[(size_t)i], 1.0e-4) << "slot " << i << " did not keep its value";

    // What the changes of each slot cost on the audio thread beyond JUCE's own per block. Each
    // change that reaches the plug-in also takes JUCE's parameter listener lock, and the
    // framework's message-thread check takes JUCE's thread-id mutex twice: three per change,
    // uncontended.
    const auto juceOwn = juceOwnWorkPerBlock (GetParam());
    std::string allocating, locking;
    for (int slot = 0; slot < numHostParameters; ++slot)
    {
        int64_t allocations = 0, locks = 0;
        for (int b = std::max (2, slot * blocksPerSlot); b < (slot + 1) * blocksPerSlot && b < r.blocks; ++b)
        {
            allocations += r.blockAllocations[(size_t)b] - juceOwn.allocations;
            locks += r.blockLocks[(size_t)b] - juceOwn.locks - 3;
        }
        if (allocations > 0)
            allocating += " " + std::to_string (slot) + " (" + std::to_string (allocations) + ")";
        if (locks > 0 && KorvelTest::AudioThreadGuard::countsLocks())
            locking += " " + std::to_string (slot) + " (" + std::to_string (locks) + ")";
    }
    EXPECT_EQ (allocating, "") << "slots whose changes allocate on the audio thread (allocations):" << allocating;
    EXPECT_EQ (locking, "") << "slots whose changes take more locks on the audio thread (locks):" << locking;
}

TEST_P (Hosting, AThreadMovingEveryParameterLeavesTheAudioThreadQuiet)
{
    // A thread of the host's own (not its message thread) moves every slot but the switches
    // without pause while the audio plays, as a host's automation or control surface does.
    auto p = make (48000.0, 64);
    ASSERT_NE (p, nullptr);
    const auto slots = hostSlots (*p, GetParam());
    ASSERT_EQ ((int)slots.size(), numHostParameters);
    std::vector<juce::AudioProcessorParameter*> moving;
    std::vector<float> defaults;
    for (auto* q : slots)
        if (! q->getName (64).containsIgnoreCase ("Status") && q->getNumSteps() > 2
            && ! q->getText (0.0f, 16).equalsIgnoreCase ("Off") && ! q->getText (0.0f, 16).equalsIgnoreCase ("Pre"))
        {
            moving.push_back (q);
            defaults.push_back (q->getValue());
        }
    std::atomic<bool> playing { true };
    std::thread mover (
        [&]
        {
            for (int pass = 0; playing.load(); ++pass)
            {
                const float offset = 0.2f * std::sin ((float)pass * 0.05f);
                for (size_t i = 0; i < moving.size(); ++i)
                    moving[i]->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, defaults[i] + offset));
            }
        });
    const auto r = render (*p, noise (2, 48000, 0.25f, 17), { 64 });
    playing.store (false);
    mover.join();

    EXPECT_TRUE (allFinite (r.output));
    EXPECT_LT (peakOf (r.output), ceiling);
    // The format wrapper hands each change to the plug-in on the audio thread, under that
    // parameter's listener lock: one lock per moving slot and block at most, no more of ours.
    const auto juceOwn = juceOwnWorkPerBlock (GetParam());
    EXPECT_EQ (r.allocations, (int64_t)juceOwn.allocations * r.countedBlocks)
        << "heap allocations on the audio thread beyond JUCE's own";
    if (KorvelTest::AudioThreadGuard::countsLocks())
    {
        EXPECT_LE (r.locks, (int64_t)(juceOwn.locks + (int)moving.size()) * r.countedBlocks)
            << "mutex locks beyond JUCE's own";
    }
}

namespace
{
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
{
    float worst = a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples()
                      ? 0.0f
                      : std::numeric_limits<float>::infinity();
    for (int ch = 0; ch < a.getNumChannels() && std::isfinite (worst); ++ch)
        for (int i = from; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

// The level of a - b against the level of a, over every channel.
double relativeDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double difference = 0.0, level = 0.0;
    for (int ch = 0; ch < std::min (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
        {
            const double d = (double)a.getSample (ch, i) - b.getSample (ch, i);
            difference += d * d;
            level += (double)a.getSample (ch, i) * a.getSample (ch, i);
        }
    return level > 0.0 ? std::sqrt (difference / level) : std::sqrt (difference);
}
} // namespace

KORVEL_SLOW ("*/Hosting.StateRestoresEveryParameterAndTheSameOutput/*");
TEST_P (Hosting, StateRestoresEveryParameterAndTheSameOutput)
{
    auto original = make();
    ASSERT_NE (original, nullptr);
    // With the effects section off: the modulation effects' phases and the delay and reverb
    // tails keep the original's automation glides for seconds, which the comparison with
    // the original below would take for a difference of state.
    auto values = randomValues (23);
    values[10] = 0.0f;
    for (int i = 0; i < numHostParameters; ++i)
        parameter (*original, i).setValue (values[(size_t)i]);
    // The values reach the plug-in with the next block, as they do in a host.
    (void)render (*original, noise (2, 2048, 0.25f, 1), { 512 });

    juce::MemoryBlock state;
    original->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    // Two instances restored from it hold the same values and give the same output.
    auto restored = make();
    auto twin = make();
    ASSERT_NE (restored, nullptr);
    ASSERT_NE (twin, nullptr);
    restored->setStateInformation (state.getData(), (int)state.getSize());
    twin->setStateInformation (state.getData(), (int)state.getSize());
    for (auto* p : { restored.get(), twin.get() })
        (void)render (*p, noise (2, 2048, 0.25f, 1), { 512 });
    // JUCE's LV2 host keeps showing the defaults after a restore (nothing tells it the values);
    // the LV2 state is judged by what it saves again and by its output.
    for (int i = 0; i < numHostParameters && GetParam() == Format::vst3; ++i)
    {
        EXPECT_NEAR (parameter (*restored, i).getValue(), values[(size_t)i], 1.0e-4) << "slot " << i;
        EXPECT_NEAR (parameter (*restored, i).getValue(), parameter (*original, i).getValue(), 1.0e-6) << "slot " << i;
    }
    // Saved again, the restored instance restores a third that plays the same.
    juce::MemoryBlock again;
    restored->getStateInformation (again);
    auto third = make();
    ASSERT_NE (third, nullptr);
    third->setStateInformation (again.getData(), (int)again.getSize());
    (void)render (*third, noise (2, 2048, 0.25f, 1), { 512 });
    for (int i = 0; i < numHostParameters && GetParam() == Format::vst3; ++i)
        EXPECT_NEAR (parameter (*third, i).getValue(), values[(size_t)i], 1.0e-4) << "slot " << i;

    const auto input = noise (2, 36000, 0.25f, 5);
    const auto a = render (*restored, input, { 512 });
    const auto b = render (*twin, input, { 512 });
    const auto c = render (*third, input, { 512 });
    EXPECT_TRUE (allFinite (a.output));
    EXPECT_LT (largestDifference (a.output, b.output), 1.0e-6f);
    EXPECT_LT (largestDifference (a.output, c.output), 1.0e-6f);
}

TEST_P (Hosting, RecallingTheStateJustSavedKeepsTheProgramAndTheBytes)
{
    // A host's undo, compare or session reload restores into the instance that saved.
    auto p = make();
    ASSERT_NE (p, nullptr);
    parameter (*p, 113).setValue (0.4f);
    (void)render (*p, noise (2, 2048, 0.25f, 1), { 512 });
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);
    const auto programs = p->getNumPrograms();

    for (int recall = 1; recall <= 3; ++recall)
    {
        p->setStateInformation (saved.getData(), (int)saved.getSize());
        (void)render (*p, noise (2, 1024, 0.25f, 2), { 512 });
        juce::MemoryBlock again;
        p->getStateInformation (again);
        // The format wraps the plug-in's text: the same bytes are the same program and values.
        EXPECT_EQ (again.getSize(), saved.getSize()) << "recall " << recall;
        EXPECT_TRUE (again == saved) << "recall " << recall;
        EXPECT_EQ (p->getNumPrograms(), programs);
    }
}

TEST_P (Hosting, RestoredInstanceSoundsLikeTheOneSaved)
{
    // The default program at another output level, saved after it played a while; the one
    // restored from it plays the same while first, so both have heard the same.
    const auto first = noise (2, 48000, 0.25f, 8);
    auto original = make();
    ASSERT_NE (original, nullptr);
    parameter (*original, 113).setValue (0.25f); // -12 dB, 6 dB below the default
    (void)render (*original, first, { 512 });
    juce::MemoryBlock state;
    original->getStateInformation (state);

    auto restored = make();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int)state.getSize());
    (void)render (*restored, first, { 512 });

    // The level is the last stage: its glide in the original changed nothing before it. What
    // may differ is far below a wrong value (a value restored off by 0.1 dB is -39 dB): the
    // last bits of a value handed through the format's own state sync.
    const auto input = noise (2, 24000, 0.25f, 9);
    const auto a = render (*original, input, { 512 });
    const auto b = render (*restored, input, { 512 });
    EXPECT_LT (relativeDifference (a.output, b.output), 1.0e-4) << "restored output differs by more than -80 dB";
    EXPECT_GT (rmsOf (b.output, 0), 1.0e-4);
    // And it is the level that was saved: the default level sounds louder.
    auto fresh = make();
    ASSERT_NE (fresh, nullptr);
    (void)render (*fresh, first, { 512 });
    const auto c = render (*fresh, input, { 512 });
    EXPECT_GT (rmsOf (c.output, 0), 1.5 * rmsOf (b.output, 0));
}

TEST_P (Hosting, SilenceStaysSilentAndValuesThatAreNotFiniteNeverReachTheHost)
{
    auto p = make (48000.0, 256);
    ASSERT_NE (p, nullptr);

    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    const auto quiet = render (*p, silence, { 256 });
    EXPECT_LT (peakOf (quiet.output), 1.0e-5f);
    expectQuietAudioThread (quiet);

    // Noise with a NaN, an infinity and a huge value in its middle blocks.
    auto input = noise (2, 48000, 0.25f, 3);
    input.setSample (0, 10000, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 10100, std::numeric_limits<float>::infinity());
    input.setSample (0, 20000, -std::numeric_limits<float>::infinity());
    input.setSample (1, 30000, 1.0e30f);
    const auto r = render (*p, input, { 256 });
    EXPECT_TRUE (allFinite (r.output));
    EXPECT_LT (peakOf (r.output), ceiling);
    // It recovers: sound again after the last bad sample.
    for (int ch = 0; ch < r.output.getNumChannels(); ++ch)
        EXPECT_GT (rmsOf (r.output, ch, 40000), 1.0e-4) << "channel " << ch;
    expectQuietAudioThread (r);
}

// Instances share nothing: each renders on its own thread, all at once, what it renders alone.
KORVEL_SLOW ("HostingInstances.ManyAtOnceInBothFormatsRenderWhatEachRendersAlone");
TEST (HostingInstances, ManyAtOnceInBothFormatsRenderWhatEachRendersAlone)
{
    KORVEL_SKIP_WITHOUT_BUNDLES();
    constexpr int count = 6;
    // Both formats side by side; VST3 alone under ThreadSanitizer (see lv2UnderThreadSanitizer).
    const auto formatOf = [] (int i) { return i % 2 == 0 || underThreadSanitizer ? Format::vst3 : Format::lv2; };
    const auto input = noise (2, 24000, 0.25f, 9);
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < count; ++i)
    {
        juce::String error;
        instances.push_back (createInstance (formatOf (i), 48000.0, 256, error));
        ASSERT_NE (instances.back(), nullptr) << error;
        // Each at an output level of its own.
        hostSlots (*instances.back(), formatOf (i))[113]->setValue (0.3f + 0.05f * (float)i);
    }

    std::vector<Render> together (count);
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i)
            threads.emplace_back ([&, i] { together[(size_t)i] = render (*instances[(size_t)i], input, { 256 }); });
        for (auto& t : threads)
            t.join();
    }

    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE ("instance " + std::to_string (i));
        juce::String error;
        auto alone = createInstance (formatOf (i), 48000.0, 256, error);
        ASSERT_NE (alone, nullptr) << error;
        hostSlots (*alone, formatOf (i))[113]->setValue (0.3f + 0.05f * (float)i);
        const auto r = render (*alone, input, { 256 });
        EXPECT_LT (largestDifference (r.output, together[(size_t)i].output), 1.0e-6f);
        EXPECT_GT (rmsOf (r.output, 0, 12000), 1.0e-4);
        const auto juceOwn = juceOwnWorkPerBlock (formatOf (i));
        EXPECT_EQ (together[(size_t)i].allocations, (int64_t)juceOwn.allocations * together[(size_t)i].countedBlocks);
    }
}

namespace
{
// Built with a WebGPU runtime, every plug-in binary carries a loadable copy of its library
// (not a link into the build machine's cache) where the GPU trainer's loader looks.
void expectWebGpuLibraryBeside (const juce::File& binary)
{
    const juce::File runtime = juce::String (KORVEL_TEST_WEBGPU_RUNTIME).isEmpty()
                                   ? juce::File()
                                   : juce::File (KORVEL_TEST_WEBGPU_RUNTIME).getChildFile ("libwebgpu_wrapper.so");
    if (runtime == juce::File() || ! runtime.existsAsFile())
        return; // built without one: the README says what a user installs
    const auto beside = binary.getParentDirectory().getChildFile ("libwebgpu_wrapper.so");
    ASSERT_TRUE (beside.existsAsFile()) << beside.getFullPathName();
    EXPECT_FALSE (beside.isSymbolicLink());
    EXPECT_EQ (beside.getSize(), runtime.getLinkedTarget().getSize());
    void* library = dlopen (beside.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    EXPECT_NE (dlsym (library, "wgpuGetProcAddress"), nullptr);
    // Never closed: the library keeps threads and static state past its last object.
}
} // namespace

TEST (HostingBundles, TheStandaloneCarriesItsInstalledDataAndLibraries)
{
    KORVEL_SKIP_WITHOUT_BUNDLES();
    const juce::File standalone (KORVEL_TEST_STANDALONE);
    ASSERT_TRUE (standalone.existsAsFile()) << standalone.getFullPathName();
    EXPECT_TRUE (standalone.getSiblingFile ("Resources/Zelv/Korvel Pell/Resources/Korvel.rsc").existsAsFile());
    expectWebGpuLibraryBeside (standalone);
}

// Each bundle's binary finds the installed data in the bundle itself: the loader records the
// bundle's binary as the object that holds its code (what the lookup inside the plug-in reads),
// and the "Resources" folder beside it holds the data. Only the format's entry points are
// visible from outside; our own code stays inside.
TEST (HostingBundles, FindTheirInstalledDataBesideTheirBinary)
{
    KORVEL_SKIP_WITHOUT_BUNDLES();
    const struct
    {
        juce::File binary;
        std::vector<const char*> entryPoints;
    } bundles[] = {
        { juce::File (KORVEL_TEST_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/Korvel Pell.so"),
          { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
        { juce::File (KORVEL_TEST_LV2_BUNDLE).getChildFile ("libKorvel Pell.so"), { "lv2_descriptor" } },
    };
    for (const auto& [binary, entryPoints] : bundles)
    {
        SCOPED_TRACE (binary.getFullPathName().toStdString());
        void* module = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (module, nullptr) << dlerror();
        for (const char* name : entryPoints)
        {
            void* entry = dlsym (module, name);
            ASSERT_NE (entry, nullptr) << name;
            Dl_info info {};
            link_map* map = nullptr;
            ASSERT_NE (dladdr1 (entry, &info, reinterpret_cast<void**> (&map), RTLD_DL_LINKMAP), 0);
            ASSERT_NE (map, nullptr);
            char* resolved = realpath (map->l_name, nullptr);
            ASSERT_NE (resolved, nullptr);
            EXPECT_EQ (juce::File (juce::String::fromUTF8 (resolved)), binary) << name;
            std::free (resolved);
        }
        EXPECT_EQ (dlsym (module, "_ZN6Tavrin4File18getSpecialLocationENS0_19SpecialLocationTypeE"), nullptr);
        expectWebGpuLibraryBeside (binary);

        const auto folder = binary.getParentDirectory().getChildFile ("Resources");
        for (const char* leaf :
             { "Traces/Korvel Pell Core.kvp", "Traces/Korvel Pell Core.kvidx", "Audio/TracerTone.wav",
               "Audio/WhiteNoise.wav", "Resources/Cabinets/4x12 Cali V30 - Dyn 57.kvc", "Resources/Korvel.rsc" })
            EXPECT_TRUE (folder.getChildFile ("Zelv/Korvel Pell").getChildFile (leaf).existsAsFile()) << leaf;
        dlclose (module);
    }
}
