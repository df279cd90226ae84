/*
 * Exercises a component's table of parameters and metadata: declaring entries, setting them by
 * index or name, resetting, storing defaults and copying. Most tests start from a Program, whose
 * constructor supplies numbered placeholder slots, and then declare real parameters over them,
 * because a declaration past the last slot is ignored. Values are stored as proportions, and the
 * real-value setters convert through the parameter's range and taper. A recording subclass shows
 * which operations pass through the virtual setters.
 */
#include <gtest/gtest.h>

#include "framework/parameters/ParametricComponent.h"
#include "framework/programs/Program.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{

// Records the overridable setters that resetToDefaults goes through.
class RecordingComponent : public Program
{
public:
    // The three slots match the later fill (c, 3). The using lines keep base overloads, such as
    // the setter that takes a name, visible beside the overrides that would otherwise hide them.
    RecordingComponent() : Program ("Recorder", 3, "Test") {}
    using Program::setMetadataValue;
    using Program::setParameterValue;

    void setParameterValue (int index, float value) override
    {
        // Only calls that arrive through virtual dispatch are logged; forwarding afterwards keeps
        // the stored value correct.
        calls.push_back (index);
        Program::setParameterValue (index, value);
    }
    void setMetadataValue (const String& key, const Variant& value) override
    {
        metadataCalls.push_back (key.toStdString());
        Program::setMetadataValue (key, value);
    }

    std::vector<int> calls;
    std::vector<std::string> metadataCalls;
};

// Declares n parameters over the placeholders a program starts with.
void fill (ParametricComponent& c, int n)
{
    // The component needs at least n slots already, or the later declarations are dropped. The
    // empty label makes the display name fall back to "P0", "P1" and so on.
    for (int i = 0; i < n; ++i)
        c.addParameter (i, String ("P") + String::formatSigned (i, "%i"), ParameterRange(), String (""), false, 0.5f,
                        1);
}

TEST (ParametricComponent, DeclaringReplacesPlaceholdersAndRefusesIndicesPastTheEnd)
{
    Program c ("Schema", 3, "Test");
    fill (c, 3);
    ASSERT_EQ (c.getNumParameters(), 3);
    EXPECT_EQ (c.getParameter (2).name.toStdString(), "P2");
    EXPECT_EQ (c.getParameter (2).info.displayName.toStdString(), "P2");

    c.addParameter (3, "Beyond", ParameterRange(), "", false, 0.1f, 1);
    EXPECT_EQ (c.getNumParameters(), 3);
    // Declaring an occupied index replaces the whole entry and leaves the count alone. The 0.8 is
    // a proportion and serves as both value and default: -24 + 0.8 * 30 gives a real value of 0.
    c.addParameter (2, "Gain", ParameterRange (-24.0f, 6.0f), "Input Gain", true, 0.8f, 3);
    ASSERT_EQ (c.getNumParameters(), 3);
    const auto& gain = c.getParameter (2);
    EXPECT_EQ (gain.name.toStdString(), "Gain");
    EXPECT_EQ (gain.info.displayName.toStdString(), "Input Gain");
    EXPECT_TRUE (gain.info.isMeta);
    EXPECT_EQ (gain.info.versionHint, 3);
    EXPECT_FLOAT_EQ (gain.value, 0.8f);
    EXPECT_FLOAT_EQ (gain.defaultValue, 0.8f);
    EXPECT_EQ (gain.info.kind, 1);
    EXPECT_EQ (gain.info.decimals, 2);
    EXPECT_FLOAT_EQ (gain.getRealValue(), 0.0f);
}

TEST (ParametricComponent, SettersByIndexAndName)
{
    // Copying the Program into the base type keeps its two placeholders; a plain
    // ParametricComponent would start empty.
    ParametricComponent c = Program ("Schema", 2, "Test");
    fill (c, 2);
    c.addParameter (1, "Gain", ParameterRange (-24.0f, 6.0f, TaperType::Convex, 9.0f), "", false, 0.5f, 1);

    c.setParameterValue (0, 1.7f); // only the real-value setter clamps
    EXPECT_FLOAT_EQ (c.getParameter (0).value, 1.7f);
    // Name lookup is case-sensitive and yields -1 when nothing matches.
    EXPECT_EQ (c.findParameterIndex ("Gain"), 1);
    EXPECT_EQ (c.findParameterIndex ("gain"), -1);
    c.setParameterValue ("gain", 0.1f); // unknown names change nothing
    EXPECT_FLOAT_EQ (c.getParameter (1).value, 0.5f);

    for (float real : { 6.0f, 100.0f })
    {
        c.setParameterRealValue ("Gain", real);
        EXPECT_FLOAT_EQ (c.getParameter (1).value, 1.0f);
    }
    c.setParameterRealValue (1, -24.0f);
    EXPECT_FLOAT_EQ (c.getParameter (1).value, 0.0f);
    // -21 is 3 / 30 = 0.1 of the span, and undoing the convex taper turns 0.1 into 0.5.
    c.setParameterRealValue (1, -21.0f);
    EXPECT_NEAR (c.getParameter (1).value, 0.5f, 1e-5f);
    c.setParameterRealValue (0, 0.37f); // linear 0..1 stores the real value
    EXPECT_FLOAT_EQ (c.getParameter (0).value, 0.37f);

    // Flags accumulate: the second call, by name, reaches the same parameter and adds its bit to
    // the first.
    c.addParameterFlags (0, ParametricComponent::Locked);
    c.addParameterFlags ("P0", ParametricComponent::NotSaved);
    EXPECT_EQ (c.getParameter (0).info.flags, 0x6u);
}

TEST (ParametricComponent, ResetResendsThroughTheOverridesOnlyWhenAsked)
{
    RecordingComponent c;
    fill (c, 3);
    c.addMetadata ("Cab", Variant (String ("A")));
    // The qualified calls bypass the overrides, so these changes go unrecorded. metadataCalls is
    // never cleared, so its final check also covers this step.
    c.ParametricComponent::setParameterValue (1, 0.9f);
    c.ParametricComponent::setMetadataValue ("Cab", Variant (String ("B")));
    c.calls.clear();

    c.resetToDefaults (false);
    EXPECT_TRUE (c.calls.empty());
    EXPECT_FLOAT_EQ (c.getParameter (1).value, 0.5f);
    EXPECT_EQ (c.getMetadataEntry ("Cab").value.getString().toStdString(), "A");

    // Everything is already at its default by now, yet each parameter is sent again, in index
    // order.
    c.resetToDefaults (true);
    EXPECT_EQ (c.calls, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (c.metadataCalls, (std::vector<std::string> { "Cab" }));
}

TEST (ParametricComponent, MetadataAndCopies)
{
    ParametricComponent c = Program ("Schema", 2, "Test");
    fill (c, 2);
    c.addMetadata ("Cab", Variant (1));
    // Setting an undeclared key is ignored and does not create an entry.
    c.setMetadataValue ("Missing", Variant (2));
    EXPECT_FALSE (c.hasMetadata ("Missing"));
    c.setMetadataValue ("Cab", Variant (3));
    c.addMetadataFlags ("Cab", ParametricComponent::Locked);
    c.storeCurrentAsDefaults();
    EXPECT_EQ (c.getMetadataEntry ("Cab").defaultValue.getInt(), 3);

    ParametricComponent copy (c);
    copy.setParameterValue (0, 0.25f);
    EXPECT_FLOAT_EQ (c.getParameter (0).value, 0.5f);
    EXPECT_EQ (copy.getMetadataEntry ("Cab").flags, static_cast<uint64_t> (ParametricComponent::Locked));

    // Values are matched by name, not position: "P1" sits at index 0 here but must land at index 1
    // in c. Entries that c lacks are skipped, and the Locked flag on "Cab" does not stop its value
    // from being overwritten.
    ParametricComponent other = Program ("Other", 2, "Test");
    other.addParameter (0, "P1", ParameterRange(), "", false, 0.75f, 1);
    other.addParameter (1, "Unknown", ParameterRange(), "", false, 0.1f, 1);
    other.addMetadata ("Cab", Variant (9));
    other.addMetadata ("Other", Variant (1));
    c.copyValuesFrom (other);
    EXPECT_FLOAT_EQ (c.getParameter (1).value, 0.75f);
    EXPECT_EQ (c.getMetadataEntry ("Cab").value.getInt(), 9);
    EXPECT_FALSE (c.hasMetadata ("Other"));
}

} // namespace

namespace
{

TEST (ParametricComponent, AnEmptyComponentTakesItsFirstParameterAtAnyIndex)
{
    // With no entries the index is disregarded, so 5 is accepted and the count becomes 1. After
    // that the bounds rule applies, and index 1 is already past the end.
    ParametricComponent c;
    c.addParameter (5, "Only", ParameterRange(), "", false, 0.2f, 1);
    ASSERT_EQ (c.getNumParameters(), 1);
    c.addParameter (1, "Refused", ParameterRange(), "", false, 0.2f, 1);
    EXPECT_EQ (c.getNumParameters(), 1);
    Program placeholders ("P", 180, "M");
    placeholders.addParameter (180, "Past", ParameterRange(), "", false, 0.2f, 1);
    placeholders.addParameter (179, "Last", ParameterRange(), "", false, 0.2f, 1);
    EXPECT_EQ (placeholders.getNumParameters(), 180);
    EXPECT_EQ (placeholders.getParameter (179).name.toStdString(), "Last");
}

} // namespace
