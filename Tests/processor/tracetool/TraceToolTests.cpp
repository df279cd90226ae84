// The tracing tool as a user runs it: a trace it writes must play in the plug-in's amp slot,
// and every failure is a message and a non-zero exit.

#include "processor/KorvelProfilerAudioProcessor.h"

#include "StandinService.h"

#include "cabinet/model/CabinetPack.h"
#include "core/text/JSON.h"
#include "dsp/audiofile/AudioFile.h"
#include "AmpRender.h"
#include "chain/KorvelTracer.h"
#include "chain/TracerParameters.h"
#include "neural_tracer/player/NamModelLoader.h"
#include "neural_tracer/player/WaveNetModel.h"
#include "neural_tracer/training/TraceMetadata.h"
#include "support/TemporaryFolder.h"
#include "support/TemporaryUserData.h"
#include "support/TestMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace
{
using Korvel::KorvelProfilerAudioProcessor;
using Tavrin::String;
using Tavrin::Variant;
namespace fs = std::filesystem;

const auto* const environment = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);

std::string readText (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ToolRun
{
    int code = -1;
    std::string output;         // standard output, then standard error
    std::string standardOutput; // the tool's report alone
};

ToolRun runTool (const std::string& arguments, const fs::path& log, const std::string& environment = {})
{
    const fs::path errors = log.string() + ".err";
    const std::string command =
        environment + "'" KORVEL_TRACE_TOOL "' " + arguments + " > '" + log.string() + "' 2> '" + errors.string() + "'";
    const int status = std::system (command.c_str());
    const std::string out = readText (log);
    return { WIFEXITED (status) ? WEXITSTATUS (status) : -1, out + readText (errors), out };
}

// The first seconds of the tracing tone: the shortest tone with a validation part and a
// batch of training audio after the alignment.
std::vector<float> shortTone (double seconds)
{
    Tavrin::AudioFile tone;
    EXPECT_EQ (Tavrin::readAudioFile (tone, KORVEL_TRACER_TONE, 0, false), 0);
    const auto n = std::min<std::size_t> (tone.frames, static_cast<std::size_t> (seconds * 48000));
    return std::vector<float> (tone.getChannel (0), tone.getChannel (0) + n);
}

void writeWav (const fs::path& path, const std::vector<float>& x)
{
    const auto bytes = Tavrin::makeFloatWav (x.data(), static_cast<int> (x.size()), 48000);
    std::ofstream (path, std::ios::binary)
        .write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}

// A float WAV of any rate and channel count, its samples interleaved.
void writeWav (const fs::path& path, const std::vector<float>& interleaved, uint32_t rate, uint16_t channels)
{
    std::ofstream wav (path, std::ios::binary);
    auto u32 = [&wav] (uint32_t v) { wav.write (reinterpret_cast<const char*> (&v), 4); };
    auto u16 = [&wav] (uint16_t v) { wav.write (reinterpret_cast<const char*> (&v), 2); };
    const auto bytes = static_cast<uint32_t> (interleaved.size() * sizeof (float));
    wav.write ("RIFF", 4);
    u32 (36 + bytes);
    wav.write ("WAVEfmt ", 8);
    u32 (16);
    u16 (3);
    u16 (channels);
    u32 (rate);
    u32 (rate * 4u * channels);
    u16 (static_cast<uint16_t> (4 * channels));
    u16 (32);
    wav.write ("data", 4);
    u32 (bytes);
    wav.write (reinterpret_cast<const char*> (interleaved.data()), bytes);
}

// One epoch of the smallest network on the first 13 s of the tone, written to folder/out as
// "T"; 3 is a trace written over the goal, as one epoch is.
ToolRun trainOneEpoch (const KorvelTest::TemporaryFolder& folder, const std::string& out)
{
    if (! fs::exists (folder.path ("Tone.wav")))
        writeWav (folder.path ("Tone.wav"), shortTone (13.0));
    const ToolRun run =
        runTool ("--tone '" + folder.path ("Tone.wav").string() + "' --out '" + folder.path (out).string()
                     + "' --name T --config EWA_FEATHER --epochs 1 --goal 0 --threads 2",
                 folder.path ("train.log"));
    EXPECT_TRUE (run.code == 0 || run.code == 3) << run.output;
    return run;
}

// The tone through a processor whose amp slot plays the trace, as a host would run it; the
// RMS of the last two seconds.
double renderThroughAmpSlot (const Tavrin::Program& trace, const std::vector<float>& tone)
{
    KorvelProfilerAudioProcessor processor;
    processor.setNonRealtime (true);
    processor.setPlayConfigDetails (1, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (processor.setMetadataValue ("AmpType", Variant ("TracerAmp")).wasOk());
    processor.exportProgramFile (trace, "TracerAmpTrace");
    EXPECT_TRUE (processor.decodeTracePayload ("TracerAmpTrace").isObject());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const std::size_t from = 24000, count = 4 * 48000, measured = 2 * 48000;
    double sum = 0.0;
    for (std::size_t at = 0; at < count; at += 512)
    {
        buffer.clear();
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, tone[from + at + static_cast<std::size_t> (i)]);
        processor.processBlock (buffer, midi);
        if (at >= count - measured)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    sum += static_cast<double> (buffer.getSample (c, i)) * buffer.getSample (c, i);
    }
    return std::sqrt (sum / (2.0 * measured));
}

// The held-out part of the 13 s tone (its last 9 s, after a second that settles the model):
// its RMS through the chain's amp slot playing the trace, loaded as the processor loads it, and
// with the cabinet slots off (the trace was recorded without a cabinet). The processor doubles
// its input and halves its players' input: here neither, and the model hears the tone as the
// amp did.
constexpr std::size_t heldOutFrom = 4 * 48000, heldOutTo = 25 * 24000;

double rmsOf (const std::vector<double>& x)
{
    double sum = 0.0;
    for (std::size_t i = heldOutFrom; i < heldOutTo; ++i)
        sum += x[i] * x[i];
    return std::sqrt (sum / static_cast<double> (heldOutTo - heldOutFrom));
}

double heldOutInAmpSlot (const Tavrin::Program& trace, const std::vector<float>& tone)
{
    Tavrin::KorvelTracer chain;
    chain.setSampleRate (48000.0f);
    chain.prepareAmp();
    chain.setMaximumBlockSize (512);
    for (int slot : { Tavrin::TracerSlots::stompsStatus, 111, 121 }) // the stomps, cabinet slots 1 and 2
        chain.setParameterValue (slot, 0.0f);
    auto entry = [&trace] (const char* key) { return trace.getMetadataEntry (key).value.toString(); };
    const auto model = Tavrin::TraceMetadata::decodeTraceData (entry ("TraceData"));
    EXPECT_TRUE (model.has_value());
    for (const auto& [key, value] : { std::pair<const char*, String> { "PlayerAmpType", "PlayerAmpTypeNeuralTracer" },
                                      { "NeuralTracerAmpNamModelData", String (model ? model->dump() : std::string()) },
                                      { "NeuralTracerAmpTraceType", "Amp" },
                                      { "NeuralTracerAmpTonestackModel",
                                        KorvelProfilerAudioProcessor::findTonestackModel (entry ("TonestackModel")) },
                                      { "NeuralTracerAmpCompensationSpectrum", entry ("CompensationSpectrum") } })
        EXPECT_TRUE (chain.setMetadataValue (key, Variant (value)).wasOk()) << key;
    std::vector<double> x (tone.begin(), tone.end()), y (tone.size(), 0.0);
    for (std::size_t i = 0; i + 512 <= x.size(); i += 512)
        chain.processDoubleMono (x.data() + i, y.data() + i, 512);
    return rmsOf (y);
}

// The same part of the tone through the modelled amp as the tool records it.
double heldOutThroughAmp (const std::vector<float>& tone)
{
    std::vector<float> played;
    std::string error;
    EXPECT_TRUE (KorvelTrace::renderAmp (tone, 48000.0f, {}, played, error)) << error;
    return rmsOf (std::vector<double> (played.begin(), played.end()));
}
} // namespace

KORVEL_SLOW ("TraceTool.ATraceItWritesPlaysInTheAmpSlot");
TEST (TraceTool, ATraceItWritesPlaysInTheAmpSlot)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KorvelTest::TemporaryFolder folder ("korvel-trace-tool");
    ASSERT_TRUE (folder.isValid());
    const auto tone = shortTone (13.0);
    const auto out = folder.path ("out");
    const ToolRun run = trainOneEpoch (folder, "out");
    ASSERT_FALSE (::testing::Test::HasFailure());
    for (const char* written : { "T.nam", "T.zelvtrc", "T ESR.png", "Processed.wav" })
        EXPECT_TRUE (fs::is_regular_file (out / written)) << written;

    KorvelProfilerAudioProcessor reader;
    Tavrin::Program trace = reader.getNeuralTraceManager().getSchemaProgram();
    Variant stored;
    ASSERT_TRUE (Tavrin::JSON::parse (String (readText (out / "T.zelvtrc")), stored).wasOk());
    ASSERT_TRUE (trace.fromJSON (stored).wasOk());
    auto text = [&trace] (const char* key) { return trace.getMetadataEntry (key).value.toString().toStdString(); };
    // what the save step completes: the matching, the recording's spectrum and headroom
    EXPECT_EQ (text ("CompensationSpectrum").size(), 10928u);
    EXPECT_EQ (text ("ProcessedTracerAudioFileSpectrum").size(), 21880u);
    EXPECT_FALSE (text ("ProcessedTracerAudioFileHeadroomDb").empty());
    EXPECT_EQ (text ("TraceType"), "Amp");
    const auto model = Tavrin::TraceMetadata::decodeTraceData (String (text ("TraceData")));
    ASSERT_TRUE (model.has_value());
    // the .nam file is the model, with the rate also under the public format's name
    auto namFile = nlohmann::json::parse (readText (out / "T.nam"));
    EXPECT_EQ (namFile["sample_rate"], (*model)["samplerate"]);
    namFile.erase ("sample_rate");
    EXPECT_EQ (*model, namFile);
    // a second process trains the same model to the bit: the weights start from the same draws
    // whatever else in the process used the C library's generator first
    trainOneEpoch (folder, "again");
    ASSERT_FALSE (::testing::Test::HasFailure());
    EXPECT_EQ (nlohmann::json::parse (readText (folder.path ("again") / "T.nam"))["weights"], namFile["weights"]);
    // the tool's own answer on standard output, without the trainer's progress or status lines
    EXPECT_EQ (run.output.find ("Total RAM used"), std::string::npos) << run.output;
    EXPECT_EQ (run.output.find ("NeuralTracePlayer::match"), std::string::npos) << run.output;
    EXPECT_EQ (run.standardOutput.find ("seconds for step"), std::string::npos) << run.standardOutput;
    EXPECT_NE (run.standardOutput.find ("epoch   1  ESR"), std::string::npos) << run.standardOutput;

    // In the amp slot, cabinets off, the trace plays at the level of the amp it traced, which
    // its recording lies well below (written at a peak of 0.5).
    const double traced = heldOutInAmpSlot (trace, tone), amp = heldOutThroughAmp (tone);
    EXPECT_NEAR (20.0 * std::log10 (traced / amp), 0.0, 1.0) << traced << " against " << amp;

    // After one epoch the model is quiet, but what the slot plays is the model's: the model's
    // output ten times louder (its head scale, the last weight) makes the slot ten times louder.
    const double played = renderThroughAmpSlot (trace, tone);
    EXPECT_GT (played, 1e-5);
    auto louder = *model;
    louder["weights"].back() = louder["weights"].back().get<double>() * 10.0;
    Tavrin::Program louderTrace = trace;
    louderTrace.setMetadataValue ("TraceData", Variant (Tavrin::TraceMetadata::encodeTraceData (louder)));
    EXPECT_NEAR (renderThroughAmpSlot (louderTrace, tone) / played, 10.0, 0.5);
    // The same trace unmatched is what the tool used to write: the amp slot plays silence.
    Tavrin::Program unmatched = trace;
    unmatched.setMetadataValue ("CompensationSpectrum", Variant (""));
    EXPECT_LT (renderThroughAmpSlot (unmatched, tone), 1e-4 * played);
}

// A cloud run: the stand-in service trains the job on its own trainer, and the trace the tool
// saves from the downloaded model plays in the amp slot like a local one.
KORVEL_SLOW ("TraceTool.ACloudTraceFromTheServicePlaysInTheAmpSlot");
TEST (TraceTool, ACloudTraceFromTheServicePlaysInTheAmpSlot)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KorvelTest::TemporaryFolder folder ("korvel-trace-tool");
    ASSERT_TRUE (folder.isValid());
    const auto tone = shortTone (13.0);
    // the service trains on its own copy of the tone; the name is the one cloud runs accept
    writeWav (folder.path ("TracerTone.wav"), tone);
    KorvelStandin::StandinOptions options;
    options.store = folder.path ("store");
    options.tracerTone = folder.path ("TracerTone.wav");
    options.trainingEpochs = 1;
    KorvelStandin::StandinService service (options);
    std::string error;
    ASSERT_TRUE (service.start (error)) << error;

    const auto out = folder.path ("out");
    fs::create_directories (folder.path ("user/home/Documents"));
    // the tool keeps its service session in user folders of its own
    const ToolRun run = runTool ("--cloud " + service.baseUrl() + " --user-root '" + folder.path ("user").string()
                                     + "' --tone '" + folder.path ("TracerTone.wav").string() + "' --out '"
                                     + out.string() + "' --name T --config EWA_FEATHER --threads 2",
                                 folder.path ("cloud.log"));
    ASSERT_EQ (run.code, 0) << run.output;
    EXPECT_NE (run.output.find ("Cloud Tracing finished"), std::string::npos) << run.output;
    for (const char* written : { "T.nam", "T.zelvtrc", "Processed.wav" })
        EXPECT_TRUE (fs::is_regular_file (out / written)) << written;

    // the job went through the service's routes, its recording to the storage address; the
    // refreshes come one after another
    std::vector<std::string> routes;
    for (const auto& r : service.requests())
    {
        std::string path = r.path;
        if (path.rfind ("/v1/trace_jobs/", 0) == 0)
            path = "/v1/trace_jobs/<id>";
        else if (path.rfind ("/storage/", 0) == 0)
            path = path.substr (0, path.find ('/', 9));
        if (routes.empty() || routes.back() != r.method + " " + path)
            routes.push_back (r.method + " " + path);
    }
    EXPECT_EQ (routes, (std::vector<std::string> { "POST /v1/login", "POST /v1/trace_jobs", "PUT /storage/uploads",
                                                   "POST /v1/trace_jobs/<id>", "GET /v1/trace_jobs/<id>",
                                                   "GET /storage/results" }));

    KorvelProfilerAudioProcessor reader;
    Tavrin::Program trace = reader.getNeuralTraceManager().getSchemaProgram();
    Variant stored;
    ASSERT_TRUE (Tavrin::JSON::parse (String (readText (out / "T.zelvtrc")), stored).wasOk());
    ASSERT_TRUE (trace.fromJSON (stored).wasOk());
    const auto model = Tavrin::TraceMetadata::decodeTraceData (trace.getMetadataEntry ("TraceData").value.toString());
    ASSERT_TRUE (model.has_value());
    EXPECT_EQ ((*model)["epochs"], 1);
    // the .nam file is the model, with the rate also under the public format's name
    auto namFile = nlohmann::json::parse (readText (out / "T.nam"));
    EXPECT_EQ (namFile["sample_rate"], (*model)["samplerate"]);
    namFile.erase ("sample_rate");
    EXPECT_EQ (*model, namFile);
    // the tool's own answer on standard output, without the trainer's progress lines
    EXPECT_EQ (run.output.find ("Total RAM used"), std::string::npos) << run.output;
    EXPECT_EQ (run.output.find ("NeuralTracePlayer::match"), std::string::npos) << run.output;
    EXPECT_GT (renderThroughAmpSlot (trace, tone), 1e-5);
}

TEST (TraceTool, CompareRefusesModelsItCannotPlayWithAMessage)
{
    KorvelTest::TemporaryFolder folder ("korvel-trace-tool");
    ASSERT_TRUE (folder.isValid());
    const nlohmann::json wavenet = { { "version", "0.6.0" },
                                     { "architecture", "WaveNet" },
                                     { "config", { { "layers", nlohmann::json::array() }, { "head_scale", 0.02 } } },
                                     { "weights", { 0.5 } } };
    std::ofstream (folder.path ("new.nam")) << wavenet.dump();
    std::ofstream (folder.path ("lstm.nam")) << R"({"version":"0.5.4","architecture":"LSTM","config":{},"weights":[]})";
    std::ofstream (folder.path ("text.nam")) << "not a model";
    fs::create_directory (folder.path ("folder.nam"));
    ASSERT_EQ (mkfifo (folder.path ("fifo.nam").c_str(), 0600), 0); // opened, it would wait for a writer
    const struct
    {
        const char* file;
        const char* message;
    } cases[] = {
        { "new.nam", "Model config is an unsupported version" },
        { "lstm.nam", "Unrecognized architecture" },
        { "text.nam", "Cannot read the model" },
        { "folder.nam", "Cannot read the model" },
        { "missing.nam", "Cannot read the model" },
        { "fifo.nam", "not a regular file" },
    };
    for (const auto& c : cases)
    {
        const ToolRun run =
            runTool ("--compare '" + folder.path (c.file).string() + "' --out '" + folder.path ("out").string() + "'",
                     folder.path ("compare.log"));
        EXPECT_EQ (run.code, 1) << c.file << ": " << run.output;
        EXPECT_NE (run.output.find (c.message), std::string::npos) << c.file << ": " << run.output;
    }
}

// An output that cannot be written ends the run with a message and leaves what was there.
KORVEL_ONE_THREAD ("TraceTool.WritesThatFailAreReported");
TEST (TraceTool, WritesThatFailAreReported)
{
    KorvelTest::TemporaryFolder folder ("korvel-trace-tool");
    ASSERT_TRUE (folder.isValid());
    writeWav (folder.path ("Tone.wav"), shortTone (13.0));
    std::ofstream (folder.path ("elsewhere.wav")) << "keep";
    fs::create_directories (folder.path ("linked"));
    fs::create_symlink (folder.path ("elsewhere.wav"), folder.path ("linked/Processed.wav"));
    fs::create_directories (folder.path ("blocked/Processed.wav"));
    const struct
    {
        const char* out;
        const char* message;
    } cases[] = {
        { "linked", "it is a link out of its folder" },
        { "blocked", "Cannot write" },
    };
    for (const auto& c : cases)
    {
        const ToolRun run = runTool ("--tone '" + folder.path ("Tone.wav").string() + "' --out '"
                                         + folder.path (c.out).string() + "' --config EWA_FEATHER --epochs 1",
                                     folder.path ("write.log"));
        EXPECT_EQ (run.code, 1) << c.out << ": " << run.output;
        EXPECT_NE (run.output.find (c.message), std::string::npos) << c.out << ": " << run.output;
    }
    EXPECT_EQ (readText (folder.path ("elsewhere.wav")), "keep");
    EXPECT_TRUE (fs::is_symlink (folder.path ("linked/Processed.wav")));
}

// Every refused argument says why, with the usage, and exits 2; --help is an answer, not an error.
TEST (TraceTool, RefusedArgumentsSayWhy)
{
    KorvelTest::TemporaryFolder folder ("korvel-trace-tool");
    ASSERT_TRUE (folder.isValid());
    const ToolRun help = runTool ("--help", folder.path ("help.log"));
    EXPECT_EQ (help.code, 0) << help.output;
    for (const char* said : { "TracerTone.wav", "--rate HZ", "48000 or 96000", "Exit codes", "--verbose" })
        EXPECT_NE (help.output.find (said), std::string::npos) << said;

    const struct
    {
        const char* arguments;
        const char* message;
    } cases[] = {
        { "--rate 44100", "--rate 44100: the rate must be 48000 or 96000" },
        { "--threads 0", "--threads 0: threads must be 1 to 64" },
        { "--epochs abc", "--epochs abc: not a whole number" },
        { "--epochs 12x", "--epochs 12x: not a whole number" },
        { "--gain 2", "--gain 2: the gain knob runs from 0 to 1" },
        { "--out", "--out needs a value" },
        { "--config BOGUS", "--config BOGUS: no such configuration; the names are EWA_FEATHER, " },
        { "--frobnicate", "unknown option --frobnicate" },
    };
    for (const auto& c : cases)
    {
        const ToolRun run = runTool (c.arguments, folder.path ("refused.log"));
        EXPECT_EQ (run.code, 2) << c.arguments << ": " << run.output;
        EXPECT_NE (run.output.find (c.message), std::string::npos) << c.arguments << ": " << run.output;
        EXPECT_NE (run.output.find ("usage: korvel-trace"), std::string::npos) << c.arguments;
    }
}

// A silent tone is named as the tone, not found out later as a silent amp; of a stereo tone
// only the first channel is read, and the message says so.
TEST (TraceTool, ASilentToneIsNamed)
{
    KorvelTest::TemporaryFolder folder ("korvel-trace-tool");
    ASSERT_TRUE (folder.isValid());
    const auto tone = shortTone (2.0);
    writeWav (folder.path ("Silent.wav"), std::vector<float> (tone.size(), 0.0f));
    std::vector<float> interleaved (2 * tone.size(), 0.0f);
    for (std::size_t i = 0; i < tone.size(); ++i)
        interleaved[2 * i + 1] = tone[i];
    writeWav (folder.path ("Right.wav"), interleaved, 48000, 2); // the tone in its right channel
    const struct
    {
        const char* file;
        const char* message;
    } cases[] = {
        { "Silent.wav", "Silent.wav is silent" },
        { "Right.wav", "Right.wav is silent in its first channel (only the first channel is read)" },
    };
    for (const auto& c : cases)
    {
        const ToolRun run = runTool ("--tone '" + folder.path (c.file).string() + "' --out '"
                                         + folder.path ("out").string() + "' --epochs 1",
                                     folder.path ("silent.log"));
        EXPECT_EQ (run.code, 1) << c.file << ": " << run.output;
        EXPECT_NE (run.output.find (c.message), std::string::npos) << c.file << ": " << run.output;
    }
}

// What a user's files are told: a tone too short to train is refused before anything is made;
// a clipped recording is compared with its level advice; a converted rate and a second
// channel are said once; lengths that differ are said in tenths of a second.
KORVEL_SLOW ("TraceTool.InputsAreToldWhatTheyGive");
TEST (TraceTool, InputsAreToldWhatTheyGive)
{
    KorvelTest::TemporaryFolder folder ("korvel-trace-tool");
    ASSERT_TRUE (folder.isValid());
    const auto tone = shortTone (13.0);
    std::vector<float> clean (tone.size()), clipped (tone.size()), stereo, longer;
    for (std::size_t i = 0; i < tone.size(); ++i)
    {
        clean[i] = 0.5f * tone[i]; // 6.9 dB of headroom: a good level
        clipped[i] = std::clamp (4.0f * tone[i], -1.0f, 1.0f);
        stereo.insert (stereo.end(), { tone[i], 0.0f });
    }
    for (int k = 0; k < 3; ++k)
        longer.insert (longer.end(), tone.begin(), tone.end());
    writeWav (folder.path ("Tone.wav"), tone);
    writeWav (folder.path ("Short.wav"), std::vector<float> (tone.begin(), tone.begin() + 10 * 48000));
    writeWav (folder.path ("Tone44.wav"), tone, 44100, 1);
    writeWav (folder.path ("Stereo.wav"), stereo, 48000, 2);
    // the model plays its input through one tanh
    const nlohmann::json model = { { "version", "0.5.0" },
                                   { "architecture", "WaveNet" },
                                   { "config",
                                     { { "layers",
                                         { { { "input_size", 1 },
                                             { "condition_size", 1 },
                                             { "head_size", 1 },
                                             { "channels", 1 },
                                             { "kernel_size", 1 },
                                             { "dilations", { 1 } },
                                             { "activation", "Tanh" },
                                             { "gated", false },
                                             { "head_bias", true } } } },
                                       { "head_scale", 1.0 } } },
                                   { "weights", { 1.0, 1.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0 } },
                                   { "samplerate", 48000.0 } };
    std::ofstream (folder.path ("M.nam")) << model.dump();
    const struct
    {
        const char* name;
        const char* tone;
        const std::vector<float>* recording; // with --compare, the recording; else a training run
        uint32_t recordingRate;
        int code;
        std::vector<std::string> said; // each said exactly once
        const char* unsaid;
    } cases[] = {
        { "short",
          "Short.wav",
          nullptr,
          0,
          1,
          { "Short.wav is too short to train: 10.0 s, and EWA_FEATHER needs at least 11.8 s at 48000 Hz" },
          "Re-amped" },
        { "clean",
          "Tone.wav",
          &clean,
          48000,
          0,
          { "Held-out ESR through the player's runtime" },
          "Imported audio file has" },
        { "clipped",
          "Tone.wav",
          &clipped,
          48000,
          0,
          { "Imported audio file has clipping.\n\nWe recommend to REDUCE the level of your signal chain by 5.0dB" },
          "" },
        { "converted",
          "Tone44.wav",
          &tone,
          44100,
          0,
          { "Tone44.wav is at 44100 Hz: it is converted to 48000 Hz",
            "Processed.wav is at 44100 Hz: it is converted to 48000 Hz" },
          "" },
        { "stereo", "Stereo.wav", &tone, 48000, 0, { "Stereo.wav has 2 channels: only the first is read" }, "" },
        { "lengths",
          "Tone.wav",
          &longer,
          48000,
          1,
          { "Files have significantly different lengths: 13.0 s and 39.0 s" },
          "000000" },
    };
    for (const auto& c : cases)
    {
        const fs::path out = folder.path (c.name);
        std::string arguments = "--tone '" + folder.path (c.tone).string() + "' --out '" + out.string() + "'";
        if (c.recording != nullptr)
        {
            fs::create_directories (out);
            writeWav (out / "Processed.wav", *c.recording, c.recordingRate, 1);
            arguments += " --compare '" + folder.path ("M.nam").string() + "'";
        }
        else
            arguments += " --config EWA_FEATHER --epochs 1";
        const ToolRun run = runTool (arguments, folder.path ("inputs.log"));
        EXPECT_EQ (run.code, c.code) << c.name << ": " << run.output;
        for (const auto& said : c.said)
        {
            const auto at = run.output.find (said);
            EXPECT_NE (at, std::string::npos) << c.name << ": " << run.output;
            EXPECT_EQ (run.output.find (said, at + 1), std::string::npos) << c.name << ", twice: " << run.output;
        }
        if (*c.unsaid != '\0')
        {
            EXPECT_EQ (run.output.find (c.unsaid), std::string::npos) << c.name << ": " << run.output;
        }
    }
    // the short tone made nothing
    EXPECT_FALSE (fs::exists (folder.path ("short")));
}

namespace
{
std::vector<float> playModel (const nlohmann::json& model, const std::vector<float>& input)
{
    auto net = Tavrin::loadNamModel (model);
    EXPECT_NE (net, nullptr);
    std::vector<double> in (input.begin(), input.end()), out (input.size());
    if (net == nullptr)
        return {};
    net->reserveFrames (512);
    for (std::size_t i = 0; i < in.size(); i += 512)
    {
        const auto n = std::min<std::size_t> (512, in.size() - i);
        Tavrin::runNeuralBlock (*net, in.data() + i, out.data() + i, n, 0, false, 1.0f, 1.0f, -120.0f);
    }
    return std::vector<float> (out.begin(), out.end());
}

double printedNumber (const std::string& output, const std::string& after)
{
    const auto at = output.find (after);
    return at == std::string::npos ? -1.0 : std::atof (output.c_str() + at + after.size());
}
} // namespace

// --compare against a recording that is the model's own output: the ESR is that of an exact
// match, also after -60 dBFS of noise moves the recording's onset.
KORVEL_SLOW ("TraceTool.CompareAlignsByTheWholeSignal");
TEST (TraceTool, CompareAlignsByTheWholeSignal)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KorvelTest::TemporaryFolder folder ("korvel-trace-tool");
    ASSERT_TRUE (folder.isValid());
    const auto tone = shortTone (13.0);
    trainOneEpoch (folder, "trained");
    ASSERT_FALSE (::testing::Test::HasFailure());
    auto model = nlohmann::json::parse (readText (folder.path ("trained/T.nam")));
    // louder by its head, so the model's own output is a recording of a usable level
    const auto quiet = playModel (model, tone);
    float peak = 0.0f;
    for (float v : quiet)
        peak = std::max (peak, std::abs (v));
    ASSERT_GT (peak, 0.0f);
    model["weights"].back() = model["weights"].back().get<double>() * (0.5 / peak);
    std::ofstream (folder.path ("M.nam")) << model.dump();
    const auto recording = playModel (model, tone);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0e-3f * std::sqrt (3.0f), 1.0e-3f * std::sqrt (3.0f));
    for (const bool noisy : { false, true })
    {
        auto r = recording;
        if (noisy)
            for (float& v : r)
                v += noise (random);
        fs::create_directories (folder.path ("compare"));
        writeWav (folder.path ("compare/Processed.wav"), r);
        const ToolRun run =
            runTool ("--tone '" + folder.path ("Tone.wav").string() + "' --compare '" + folder.path ("M.nam").string()
                         + "' --out '" + folder.path ("compare").string() + "'",
                     folder.path ("compare.log"));
        ASSERT_EQ (run.code, 0) << run.output;
        const double esr = printedNumber (run.output, "Held-out ESR through the player's runtime: ");
        EXPECT_GE (esr, 0.0) << run.output;
        // the noise alone is 1e-6 / 0.02 of the recording's power or less
        EXPECT_LT (esr, noisy ? 1e-3 : 1e-6) << (noisy ? "noisy: " : "clean: ") << run.output;
    }
}

// A model that does not say how it trained is said to, not reported as epoch 0 and ESR -1.
KORVEL_SLOW ("TraceTool.CompareSaysWhatAModelDoesNotCarry");
TEST (TraceTool, CompareSaysWhatAModelDoesNotCarry)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KorvelTest::TemporaryFolder folder ("korvel-trace-tool");
    ASSERT_TRUE (folder.isValid());
    trainOneEpoch (folder, "out");
    ASSERT_FALSE (::testing::Test::HasFailure());
    auto model = nlohmann::json::parse (readText (folder.path ("out/T.nam")));
    model.erase ("epochs");
    model.erase ("validation_loss");
    std::ofstream (folder.path ("bare.nam")) << model.dump();
    auto broken = model;
    broken["config"]["layers"] = 3;
    std::ofstream (folder.path ("broken.nam")) << broken.dump();

    const ToolRun bare =
        runTool ("--tone '" + folder.path ("Tone.wav").string() + "' --compare '" + folder.path ("bare.nam").string()
                     + "' --out '" + folder.path ("out").string() + "'",
                 folder.path ("bare.log"));
    EXPECT_EQ (bare.code, 0) << bare.output;
    EXPECT_NE (bare.output.find ("The model does not carry its epoch or its held-out ESR in training"),
               std::string::npos)
        << bare.output;
    const ToolRun wrong =
        runTool ("--tone '" + folder.path ("Tone.wav").string() + "' --compare '" + folder.path ("broken.nam").string()
                     + "' --out '" + folder.path ("out").string() + "'",
                 folder.path ("broken.log"));
    EXPECT_EQ (wrong.code, 1) << wrong.output;
    EXPECT_NE (wrong.output.find ("Model key config.layers is a number, not a list"), std::string::npos)
        << wrong.output;
    EXPECT_EQ (wrong.output.find ("json.exception"), std::string::npos) << wrong.output;
}
