#include <gtest/gtest.h>

#include "library/KorvelProfilesManager.h"
#include "library/ProfileSchema.h"

TEST (ProfileSchema, HasTheParametersAndKeysEveryPackIsReadAgainst)
{
    KorvelProfilesManager m (Tavrin::File ("/nonexistent"), 20001);
    const Tavrin::Program& schema = m.getSchema();
    ASSERT_EQ (schema.getNumParameters(), 160);
    int zeros = 0, ones = 0, halves = 0;
    for (int i = 0; i < 160; ++i)
    {
        const auto& p = schema.getParameter (i);
        EXPECT_EQ (p.name, Tavrin::String (profileSchemaParameters[i].name));
        EXPECT_FALSE (p.name.startsWith ("Parameter "));
        zeros += p.defaultValue == 0.0f;
        ones += p.defaultValue == 1.0f;
        halves += p.defaultValue == 0.5f;
    }
    EXPECT_EQ (zeros, 50);
    EXPECT_EQ (ones, 24);
    EXPECT_EQ (halves, 86);
    EXPECT_EQ (schema.getParameter (0).name, Tavrin::String ("Input Level"));
    EXPECT_EQ (schema.getParameter (77).name, Tavrin::String ("Delay LPF"));
    EXPECT_EQ (schema.getParameter (159).name, Tavrin::String ("Poweramp Sag"));
    EXPECT_EQ (schema.getNumMetadata(), 19);
    EXPECT_TRUE (schema.hasMetadata ("ReverbAlgorithm"));
    EXPECT_EQ (schema.getMetadataEntry ("TraceArtist").defaultValue.getString(), Tavrin::String (""));

    const auto& descriptor = KorvelProfilesManager::ApplicationDescriptor::getInstance();
    EXPECT_EQ (descriptor.getName(), Tavrin::String ("Korvel - Tracer"));
    EXPECT_EQ (descriptor.getVersionNumber(), 2010);
}
