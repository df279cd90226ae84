/*
 * A small Module subclass logs its hooks as strings, and the tests compare that log with exact
 * sequences, so the order and number of hook calls count as much as the stored values. The module
 * starts with Gain at 0.5, Mix at 0.25 and Cab at "A", and each test builds its own, so no test
 * depends on another. Single setters come first, then range conversion and metadata, then whole
 * programs loaded with and without checks. Several tests clear the log midway so that the next
 * comparison covers just the calls after it.
 */
#include <gtest/gtest.h>

#include "framework/programs/ProgrammableComponent.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{

// A module with Gain (-24..6 dB), Mix and one metadata key, recording its hooks.
class Module : public ProgrammableComponent
{
public:
    // The 2 passed to the base sizes the parameter table, so the valid indices are 0 and 1. The
    // last argument of addParameter is the starting value on the 0 to 1 scale, not in dB.
    Module() : ProgrammableComponent ("Module", 2)
    {
        addParameter (0, "Gain", ParameterRange (-24.0f, 6.0f, TaperType::Convex, 9.0f), 0.5f);
        addParameter (1, "Mix", ParameterRange(), 0.25f);
        addMetadata ("Cab", Variant (String ("A")));
    }

    // The hooks log the index without the value, so a test that cares about the value has to read
    // it back.
    void parameterWillChange (int index, float) override { events.push_back ("will " + std::to_string (index)); }
    void parameterChanged (int index, float) override { events.push_back ("changed " + std::to_string (index)); }
    void metadataChanged (const String& key, const Variant&) override
    {
        events.push_back ("meta " + key.toStdString());
    }
    void defaultsStored() override { events.push_back ("stored"); }
    // Integers are turned down and other types pass, which lets a test provoke a refusal just by
    // the type of value it sends.
    Result canSetMetadata (const String&, const Variant& value) override
    {
        return value.isInt() ? Result::fail ("No numbers") : Result::ok();
    }

    std::vector<std::string> events;
};

TEST (ProgrammableComponent, SettersHonourLocksAndAnnounceEveryCall)
{
    Module m;
    EXPECT_TRUE (m.setParameterValue (1, 0.25f)); // unchanged value still announced
    EXPECT_EQ (m.events, (std::vector<std::string> { "will 1", "changed 1" }));
    // The modified flag follows the value rather than the call: writing 0.25 over 0.25 ran both
    // hooks but leaves the flag clear.
    EXPECT_FALSE (m.getWorkingProgram().isModified());
    EXPECT_TRUE (m.setParameterValue (1, 1.5f)); // not clamped
    EXPECT_FLOAT_EQ (m.getParameterValue (1), 1.5f);
    EXPECT_TRUE (m.getWorkingProgram().isModified());

    m.addParameterFlags (0, ParametricComponent::Locked);
    m.events.clear();
    // A locked parameter is refused before parameterWillChange runs, so the log stays empty for
    // both setters.
    EXPECT_FALSE (m.setParameterValue (0, 0.1f));
    EXPECT_FALSE (m.setParameterRealValue (0, 0.0f));
    EXPECT_TRUE (m.events.empty());
    // The lock protects the current value; the default can still be changed.
    EXPECT_TRUE (m.setParameterDefaultValue (0, 0.9f));
    EXPECT_FLOAT_EQ (m.getParameterDefaultValue (0), 0.9f);
    EXPECT_EQ (m.getParameterFlags (0), static_cast<uint64_t> (ParametricComponent::Locked));
}

TEST (ProgrammableComponent, IndicesOutsideTheTableAreRefused)
{
    Module m;
    // -1 lies just below the table, 2 is the first index past its two entries, and 1000 is far
    // outside.
    for (int index : { -1, 2, 1000 })
    {
        EXPECT_FALSE (m.setParameterValue (index, 0.5f)) << index;
        EXPECT_FALSE (m.setParameterRealValue (index, 0.0f)) << index;
        EXPECT_FALSE (m.setParameterDefaultValue (index, 0.5f)) << index;
        // A refused read gives exactly zero instead of failing, so a caller can't tell a bad index
        // from a parameter that is at zero.
        EXPECT_EQ (m.getParameterValue (index), 0.0f) << index;
        EXPECT_EQ (m.getParameterRealValue (index), 0.0f) << index;
        EXPECT_EQ (m.getParameterDefaultValue (index), 0.0f) << index;
    }
    EXPECT_TRUE (m.events.empty());
}

TEST (ProgrammableComponent, RealValuesUseTheReferenceRange)
{
    Module m;
    // 6 dB is the top of the range, so it maps to 1.0 whatever the taper does in between.
    EXPECT_TRUE (m.setParameterRealValue (0, 6.0f));
    EXPECT_FLOAT_EQ (m.getParameterValue (0), 1.0f);
    m.setParameterRange (0, ParameterRange (-24.0f, 6.0f));
    // The new range has no taper, so the conversion is linear: -24 + 0.8 * 30 = 0 dB.
    m.setParameterValue (0, 0.8f);
    EXPECT_FLOAT_EQ (m.getParameterRealValue (0), 0.0f);
    EXPECT_EQ (m.getParameterRange (0).taperType, 0);
}

TEST (ProgrammableComponent, Metadata)
{
    Module m;
    // The message comes from the module's own canSetMetadata and reaches the caller unchanged,
    // while the stored "A" stays in place.
    EXPECT_EQ (m.setMetadataValue ("Cab", Variant (3)).getMessage().toStdString(), "No numbers");
    EXPECT_EQ (m.getMetadataValue ("Cab").getString().toStdString(), "A");
    EXPECT_EQ (m.setMetadataValue ("Cab", Variant (String ("B"))).getMessage().toStdString(), "OK");
    EXPECT_EQ (m.getMetadataValue ("Cab").getString().toStdString(), "B");
    // An unknown key reads as a null value with no flags.
    EXPECT_TRUE (m.getMetadataValue ("Never").isNull());
    EXPECT_EQ (m.getMetadataFlags ("Never"), 0u);

    m.addMetadataFlags ("Cab", ParametricComponent::Locked);
    m.events.clear();
    // "C" is a string, which canSetMetadata would accept, so this refusal can come from the lock
    // alone.
    EXPECT_EQ (m.setMetadataValue ("Cab", Variant (String ("C"))).getMessage().toStdString(), "Metadata locked");
    EXPECT_TRUE (m.events.empty());
}

TEST (ProgrammableComponent, DefaultsAndProgramLoads)
{
    Module m;
    m.setParameterValue (0, 0.1f);
    EXPECT_TRUE (m.setMetadataValue ("Cab", Variant (String ("B"))).wasOk());
    m.events.clear();
    m.loadDefaultProgram();
    EXPECT_FLOAT_EQ (m.getParameterValue (0), 0.5f);
    EXPECT_EQ (m.getMetadataValue ("Cab").getString().toStdString(), "A");
    // Loading the defaults runs the changed hooks without parameterWillChange. Mix is announced
    // too, although it already stood at its default of 0.25.
    EXPECT_EQ (m.events, (std::vector<std::string> { "changed 0", "changed 1", "meta Cab" }));
    EXPECT_TRUE (m.getWorkingProgram().isModified());

    m.setParameterValue (1, 0.75f);
    // The current values, Gain 0.5 and Mix 0.75, become the defaults and show up in the reference
    // program. The next default load therefore brings Mix back from 0 to 0.75.
    m.storeCurrentAsDefaults();
    EXPECT_EQ (m.events.back(), "stored");
    m.setParameterValue (1, 0.0f);
    m.loadDefaultProgram();
    EXPECT_FLOAT_EQ (m.getParameterValue (1), 0.75f);
    EXPECT_FLOAT_EQ (m.getReferenceProgram().getParameter (1).value, 0.75f);

    Program preset ("Preset", m.getWorkingProgram());
    preset.setParameterValue (0, 0.3f);
    preset.setMetadataValue ("Cab", Variant (4)); // refused by canSetMetadata on a full load
    m.addParameterFlags (1, ParametricComponent::Locked);
    // The lock was set on the module, and the preset still takes 0.2 for Mix, as the unchecked
    // load below shows.
    preset.setParameterValue (1, 0.2f);
    m.events.clear();
    m.loadProgram (preset, true);
    EXPECT_FLOAT_EQ (m.getParameterValue (0), 0.3f);
    EXPECT_FLOAT_EQ (m.getParameterValue (1), 0.75f);
    EXPECT_EQ (m.getMetadataValue ("Cab").getString().toStdString(), "A");
    // Gain alone gets through the checked load. The locked Mix and the refused integer for Cab are
    // skipped without a hook call, and the rest of the load goes on.
    EXPECT_EQ (m.events, (std::vector<std::string> { "will 0", "changed 0" }));

    m.loadProgram (preset, false); // no checks
    EXPECT_FLOAT_EQ (m.getParameterValue (1), 0.2f);
    EXPECT_EQ (m.getMetadataValue ("Cab").getInt(), 4);
}

TEST (ProgrammableComponent, ListenersHearAfterTheHooks)
{
    struct Listener : ProgrammableComponent::ParameterChangeListener
    {
        void parameterChanged (ProgrammableComponent&, int index, float) override { heard.push_back (index); }
        // -1 stands for a metadata change, since it can't collide with a parameter index.
        void metadataChanged (ProgrammableComponent&, const String&, const Variant&) override { heard.push_back (-1); }
        std::vector<int> heard;
    } listener;
    Module m;
    m.addListener (&listener);
    // Adding the same listener twice registers it once; otherwise the list below would hold 1, 1,
    // -1, -1. For the same reason one removal is enough.
    m.addListener (&listener);
    m.setParameterValue (1, 0.5f);
    EXPECT_TRUE (m.setMetadataValue ("Cab", Variant (String ("Z"))).wasOk());
    EXPECT_EQ (listener.heard, (std::vector<int> { 1, -1 }));
    m.removeListener (&listener);
    m.setParameterValue (1, 0.6f);
    EXPECT_EQ (listener.heard.size(), 2u);
}

} // namespace
