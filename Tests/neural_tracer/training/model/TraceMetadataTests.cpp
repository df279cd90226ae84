#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "core/text/Variant.h"
#include "framework/programs/Program.h"
#include "neural_tracer/training/TraceMetadata.h"

using namespace Tavrin;
namespace TM = Tavrin::TraceMetadata;

namespace
{
Program makeTraceProgram()
{
    Program program;
    TM::addTo (program);
    return program;
}

std::string text (const Program& p, const char* key)
{
    return p.getMetadataEntry (key).value.getString().toStdString();
}

nlohmann::json sampleModel()
{
    return nlohmann::json { { "version", "0.5.0" },
                            { "architecture", "WaveNet" },
                            { "weights", { 0.5, -0.25 } },
                            { "ref_file_path", "/home/someone/Documents/Zelv/Korvel Pell/Audio/TracerTone.wav" },
                            { "proc_file_path", "/home/someone/Recordings/réamp.wav" } };
}
} // namespace

TEST (TraceMetadata, FreshProgramHasEveryKeyWithItsDefault)
{
    const Program p = makeTraceProgram();
    ASSERT_EQ (TM::getKeys().size(), 22u);
    EXPECT_EQ (p.getNumMetadata(), 22);
    for (const char* key : TM::getKeys())
    {
        ASSERT_TRUE (p.hasMetadata (key)) << key;
        const Variant& v = p.getMetadataEntry (key).value;
        const std::string k = key;
        if (k == "TonestackModel")
            EXPECT_EQ (v.getString().toStdString(), "TonestackModelGenericAmp");
        else if (k == "CabMatchingAudioFileStartTime")
            EXPECT_EQ (v.getDouble(), 0.08799999952316284);
        else if (k == "CabMatchingAudioFileEndTime")
            EXPECT_EQ (v.getDouble(), 0.33500000834465027);
        else
            EXPECT_TRUE (v.isString() && v.getString().isEmpty()) << key;
    }
}

TEST (TraceMetadata, TraceTypesAndTheirDeviceTexts)
{
    EXPECT_EQ (TM::getTraceTypeLabels().size(), 5u);
    const struct
    {
        const char* type;
        const char* player;
        bool amplifier, cabinet, microphone, stomp;
    } cases[] = {
        { "Amp", "Amp", true, false, false, false },
        { "Amp + Cab", "AmpCab", true, true, true, false },
        { "Stomp", "Stomp", false, false, false, true },
        { "Stomp + Amp", "StompAmp", true, false, false, true },
        { "Stomp + Amp + Cab", "StompAmpCab", true, true, true, true },
        { "", "", true, true, true, true },
        { "amp", "", true, true, true, true },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (TM::playerTraceType (c.type), c.player);
        Program p = makeTraceProgram();
        p.setMetadataValue ("TraceType", Variant (c.type));
        for (const char* key : { "Amplifier", "Cabinet", "Microphone", "Stomp" })
            p.setMetadataValue (key, Variant (key));
        buildTraceProgram (p);
        const Program once = p;
        buildTraceProgram (p);
        for (const Program* q : { &once, static_cast<const Program*> (&p) })
        {
            EXPECT_EQ (text (*q, "Amplifier"), c.amplifier ? "Amplifier" : "") << c.type;
            EXPECT_EQ (text (*q, "Cabinet"), c.cabinet ? "Cabinet" : "") << c.type;
            EXPECT_EQ (text (*q, "Microphone"), c.microphone ? "Microphone" : "") << c.type;
            EXPECT_EQ (text (*q, "Stomp"), c.stomp ? "Stomp" : "") << c.type;
        }
    }
    EXPECT_STREQ (TM::defaultTonestackFor ("Stomp"), "TonestackModelGenericStomp");
    EXPECT_STREQ (TM::defaultTonestackFor ("Stomp + Amp"), "TonestackModelGenericAmp");
}

// The model keeps no folder; the recording keeps its path in the local file (an upload strips it).
TEST (TraceMetadata, TraceDataInBothFormsAndNoFoldersInTheModel)
{
    const nlohmann::json model = sampleModel();
    const String encoded = TM::encodeTraceData (model);
    EXPECT_NE (encoded.toStdString().front(), '{');
    EXPECT_EQ (encoded.toStdString().find_first_of ("\n\r -_"), std::string::npos);
    EXPECT_EQ (TM::decodeTraceData (encoded), model);
    EXPECT_EQ (TM::decodeTraceData (String (model.dump())), model);
    EXPECT_FALSE (TM::decodeTraceData (String ("")));
    EXPECT_FALSE (TM::decodeTraceData (String ("not base64 at all!")));
    EXPECT_FALSE (TM::decodeTraceData (String ("{ broken")));

    for (bool asBase64 : { true, false })
    {
        Program p = makeTraceProgram();
        p.setMetadataValue ("TraceType", Variant ("Amp"));
        p.setMetadataValue ("ProcessedTracerAudioFilePath", Variant ("/home/someone/Recordings/réamp.wav"));
        p.setMetadataValue ("TraceData", Variant (asBase64 ? encoded : String (model.dump())));
        buildTraceProgram (p);
        EXPECT_EQ (text (p, "ProcessedTracerAudioFilePath"), "/home/someone/Recordings/réamp.wav");
        const std::string stored = text (p, "TraceData");
        EXPECT_EQ (stored.front() == '{', ! asBase64);
        const auto back = TM::decodeTraceData (String (stored));
        ASSERT_TRUE (back);
        EXPECT_EQ ((*back)["ref_file_path"], "TracerTone.wav");
        EXPECT_EQ ((*back)["proc_file_path"], "réamp.wav");
        EXPECT_EQ ((*back)["weights"], model["weights"]);
        EXPECT_EQ (stored.find ("/home/"), std::string::npos);
    }
}

TEST (TraceMetadata, FileNamesOfPathsFromAnySystem)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/home/me/tone.wav", "tone.wav" },
        { "C:\\Users\\me\\tone.wav", "tone.wav" },
        { "\\\\studio\\share\\Takes\\take 2.wav", "take 2.wav" },
        { "C:/Users/me\\Mixed\\réamp.wav", "réamp.wav" },
        { "D:\\Folder/other/last.wav", "last.wav" },
        { "tone.wav", "tone.wav" },
        { "/home/me/", "" },
        { "", "" },
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ (TM::fileNameOnly (path), name) << path;

    // A model made on Windows and stored here keeps no Windows folder either.
    Program p = makeTraceProgram();
    nlohmann::json model = sampleModel();
    model["ref_file_path"] = "C:\\Users\\me\\Documents\\TracerTone.wav";
    p.setMetadataValue ("ProcessedTracerAudioFilePath", Variant ("C:\\Users\\me\\Recordings\\di.wav"));
    p.setMetadataValue ("TraceData", Variant (String (model.dump())));
    buildTraceProgram (p);
    EXPECT_EQ (text (p, "ProcessedTracerAudioFilePath"), "C:\\Users\\me\\Recordings\\di.wav");
    const auto back = TM::decodeTraceData (String (text (p, "TraceData")));
    ASSERT_TRUE (back);
    EXPECT_EQ ((*back)["ref_file_path"], "TracerTone.wav");
}

TEST (TraceMetadata, FolderNamesAndIdentifiers)
{
    const std::vector<String> banks { "Default", "default", "Folder 10", "folder 2", "Amps" };
    std::vector<std::string> names;
    for (const auto& n : TM::getTraceFolderNames (banks))
        names.push_back (n.toStdString());
    EXPECT_EQ (names, (std::vector<std::string> { "Amps", "default", "folder 2", "Folder 10" }));
    EXPECT_TRUE (TM::getTraceFolderNames ({ "Default" }).empty());

    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
    {
        const std::string id = TM::makeTraceUuid();
        ASSERT_EQ (id.size(), 32u);
        EXPECT_EQ (id.find_first_not_of ("0123456789abcdef"), std::string::npos) << id;
        EXPECT_EQ (id[12], '4') << id;
        EXPECT_NE (std::string ("89ab").find (id[16]), std::string::npos) << id;
        EXPECT_TRUE (seen.insert (id).second);
    }
}
