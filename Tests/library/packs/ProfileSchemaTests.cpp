/*
 * Pins down the schema that packs are read against: the number, order, names and defaults of its
 * parameters, its metadata keys and the application it belongs to. Where the build names a folder
 * of traces, a second test takes the first pack there through scan, picture, bank and index table.
 * Picture and index are filled in by other threads, so the test polls their states for a bounded
 * time before it looks.
 */
#include <gtest/gtest.h>

#include "library/KorvelProfilesManager.h"
#include "library/ProfileSchema.h"

#include <chrono>
#include <thread>

TEST (ProfileSchema, HasTheParametersAndKeysEveryPackIsReadAgainst)
{
    // A folder that does not exist will do, as the schema is there without any pack.
    Korvel::KorvelProfilesManager m (Tavrin::File ("/nonexistent"), 20001);
    const Tavrin::Program& schema = m.getSchema();
    // Stops the test on a mismatch, since the loop below reads every index up to 159.
    ASSERT_EQ (schema.getNumParameters(), 160);
    int zeros = 0, ones = 0, halves = 0;
    for (int i = 0; i < 160; ++i)
    {
        const auto& p = schema.getParameter (i);
        EXPECT_EQ (p.name, Tavrin::String (Korvel::profileSchemaParameters[i].name));
        EXPECT_FALSE (p.name.startsWith ("Parameter "));
        // Each comparison adds 0 or 1. The three totals below, 50, 24 and 86, add up to 160, so no
        // parameter has a default other than 0, 0.5 or 1. These are exact as floats, so == is
        // sound.
        zeros += p.defaultValue == 0.0f;
        ones += p.defaultValue == 1.0f;
        halves += p.defaultValue == 0.5f;
    }
    EXPECT_EQ (zeros, 50);
    EXPECT_EQ (ones, 24);
    EXPECT_EQ (halves, 86);
    // The first, a middle and the last position are named outright, so a shift in the table itself
    // would show too.
    EXPECT_EQ (schema.getParameter (0).name, Tavrin::String ("Input Level"));
    EXPECT_EQ (schema.getParameter (77).name, Tavrin::String ("Delay LPF"));
    EXPECT_EQ (schema.getParameter (159).name, Tavrin::String ("Poweramp Sag"));
    EXPECT_EQ (schema.getNumMetadata(), 19);
    EXPECT_TRUE (schema.hasMetadata ("ReverbAlgorithm"));
    EXPECT_EQ (schema.getMetadataEntry ("TraceArtist").defaultValue.getString(), Tavrin::String (""));

    const auto& descriptor = Korvel::KorvelProfilesManager::ApplicationDescriptor::getInstance();
    EXPECT_EQ (descriptor.getName(), Tavrin::String ("Korvel - Tracer"));
    EXPECT_EQ (descriptor.getVersionNumber(), 2010);
}

#ifdef KORVEL_TEST_TRACES_DIR
// The core pack the tool builds loads, and its first preset is the default program's profile.
TEST (CorePack, LoadsWithTheDefaultProgramsPreset)
{
    Korvel::KorvelProfilesManager m (Tavrin::File (KORVEL_TEST_TRACES_DIR), 20001);
    ASSERT_TRUE (m.getScanResult().wasOk());
    // Guards the reference to pack 0 taken next.
    ASSERT_GE (m.getNumPacks(), 1);
    EXPECT_EQ (m.getReference (0).name, Tavrin::String ("Korvel Pell Core"));
    // Its picture decodes when the window asks for it.
    const auto& core = m.getReference (0);
    for (int i = 0; i < 5000 && core.pictureState.load() < Korvel::KorvelProfilesManager::pictureRead; ++i)
    {
        m.requestPicture (0);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_EQ (core.pictureState.load(), Korvel::KorvelProfilesManager::pictureRead);
    EXPECT_TRUE (core.picture.isValid());
    const Tavrin::ProgramBank& bank = m.getPackBank (0);
    ASSERT_GE (bank.getNumPrograms(), 5);
    const int preset = bank.findProgramIndex ("01 Jubilee Maxon High Gain C414");
    // A name that is not found must stop here, before the index is used.
    ASSERT_GE (preset, 0);
    const Tavrin::Program& p = bank.getProgram (preset);
    EXPECT_EQ (p.getMetadataEntry ("PreampModel").value.getString(), Tavrin::String ("Wizard"));
    EXPECT_EQ (p.getMetadataEntry ("TonestackModel").value.getString(), Tavrin::String ("JCM800"));
    EXPECT_EQ (p.getParameter (p.findParameterIndex ("Stomps Status")).value, 1.0f);
    EXPECT_EQ (p.getParameter (p.findParameterIndex ("Effects Status")).value, 0.0f);
    for (int i = 0; i < 2000 && m.getIndexesState() < 2; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (m.getReference (0).indexState.load(), Korvel::KorvelProfilesManager::indexRead);
    // One row for each program and one for the header: a bank of 5 programs needs 6 rows.
    EXPECT_EQ (m.getReference (0).index.getNumRows(), bank.getNumPrograms() + 1);
    // Counts the header's cells. A table whose rows differ from its header is refused, so the
    // other rows have 13 as well.
    EXPECT_EQ (m.getReference (0).index.getRow (0).cells.size(), 13);
}
#endif
