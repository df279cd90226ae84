#include <gtest/gtest.h>

#include <set>

#include "core/text/Variant.h"
#include "neural_tracer/training/TonestackModelInfo.h"

using namespace Tavrin;

TEST (TonestackModelInfo, TableIsCompleteAndUnique)
{
    const auto& models = getTonestackModels();
    ASSERT_EQ (models.size(), 33u);
    std::set<std::string> identifiers;
    for (std::size_t i = 0; i < models.size(); ++i)
    {
        EXPECT_EQ (models[i].menuIndex, static_cast<int32_t> (i));
        EXPECT_TRUE (identifiers.insert (models[i].identifier).second) << models[i].identifier;
        EXPECT_EQ (std::string (models[i].identifier).rfind ("TonestackModel", 0), 0u);
        EXPECT_EQ (findTonestackModel (models[i].identifier), &models[i]);
    }
}

TEST (TonestackModelInfo, LookUpsAndKnobs)
{
    const auto* jcm = findTonestackModel ("TonestackModelJCM800");
    ASSERT_NE (jcm, nullptr);
    EXPECT_EQ (jcm->menuIndex + 1, 4);
    EXPECT_STREQ (jcm->displayName, "JCM800");
    EXPECT_EQ (jcm->category, 0);
    EXPECT_TRUE (jcm->hasBass() && jcm->hasMiddle());

    const auto* clean = findTonestackModel ("TonestackModelOrangeRockerverbClean");
    ASSERT_NE (clean, nullptr);
    EXPECT_TRUE (clean->hasBass());
    EXPECT_FALSE (clean->hasMiddle());

    const auto* ts9 = findTonestackModel ("TonestackModelIbanezTS9");
    ASSERT_NE (ts9, nullptr);
    EXPECT_EQ (ts9->category, TonestackModelInfo::stomp);
    EXPECT_EQ (ts9->toneControls, TonestackModelInfo::toneOnly);

    EXPECT_EQ (findTonestackModel ("tonestackmodeljcm800"), nullptr);
    EXPECT_EQ (findTonestackModel (" TonestackModelJCM800"), nullptr);
    for (const Variant& v : { Variant ("tonestackmodeljcm800"), Variant (""), Variant(), Variant (int32_t (3)) })
        EXPECT_STREQ (getTonestackModel (v).identifier, "TonestackModelGenericAmp");
    EXPECT_STREQ (getTonestackModel (Variant ("TonestackModelKlonCentaur")).displayName, "Centaur");
}

TEST (TonestackModelInfo, MenusByTraceKind)
{
    auto makersOf = [] (const TonestackMenu& menu)
    {
        std::vector<std::string> makers;
        for (const auto& g : menu.groups)
            makers.push_back (g.maker);
        return makers;
    };
    const auto stomp = makeTonestackMenu (true);
    EXPECT_STREQ (stomp.generic->displayName, "Generic Stomp");
    EXPECT_EQ (makersOf (stomp), (std::vector<std::string> { "Boss", "EarthQuaker Devices", "Horizon Devices", "Ibanez",
                                                             "Klon", "Maxon", "TC Electronic", "Tech 21", "Xotic" }));

    const auto amp = makeTonestackMenu (false);
    EXPECT_STREQ (amp.generic->displayName, "Generic Amp");
    EXPECT_EQ (makersOf (amp),
               (std::vector<std::string> { "Ampeg", "Bogner", "Diezel", "Driftwood", "EVH", "Fender", "Hiwatt",
                                           "Marshall", "Mesa Boogie", "Orange", "Peavey", "Soldano", "Vox" }));
    auto namesIn = [&] (const char* maker)
    {
        std::vector<std::string> names;
        for (const auto& g : amp.groups)
            if (g.maker == maker)
                for (const auto* m : g.models)
                    names.push_back (m->displayName);
        return names;
    };
    EXPECT_EQ (namesIn ("Diezel"), (std::vector<std::string> { "Herbert - Channel 2", "VH4" }));
    EXPECT_EQ (namesIn ("Fender"), (std::vector<std::string> { "Bassman", "Hot Rod DeVille", "Twin" }));
    EXPECT_EQ (namesIn ("Marshall"), (std::vector<std::string> { "JCM800", "JTM45", "SL100" }));
    EXPECT_EQ (namesIn ("Mesa Boogie"),
               (std::vector<std::string> { "Dual Rectifier 2Ch - Orange Channel", "Dual Rectifier 2Ch - Red Channel",
                                           "Triple Crown" }));
}
