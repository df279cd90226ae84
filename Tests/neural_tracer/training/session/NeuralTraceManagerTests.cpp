/*
 * Takes a tracing from its recording to a finished trace, using the audio files that TracingFiles
 * provides. The wrapper tests start real training runs that progress on another thread; what a run
 * posts for the message thread collects in a MessageQueue until waitUntilIdle pumps it. The
 * manager tests follow the order a user would: a recording is analysed, a model is set, the trace
 * is completed for saving, then matched with a player. Metadata in traceProgram is the state these
 * steps share, so many checks read it back after a call, above all after a refused one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <fstream>
#include <thread>

#include "cabinet/model/CabinetPack.h"
#include "core/crypto/AES128.h"
#include "neural_tracer/player/NeuralTracePlayer.h"
#include "neural_tracer/training/NeuralTraceManager.h"
#include "neural_tracer/training/TraceChecksum.h"
#include "neural_tracer/training/TraceMetadata.h"
#include "neural_tracer/training/TrainingSession.h"
#include "support/Signals.h"
#include "support/TemporaryFolder.h"
#include "support/TracingFiles.h"

using namespace Tavrin;
using KorvelTest::smallNetwork;
using KorvelTest::TracingFiles;

namespace
{

// The message thread of the test: tasks run when the test pumps them.
struct MessageQueue
{
    // Guards tasks: the poster's function may be called from a training thread while the test
    // thread pumps.
    std::mutex lock;
    std::deque<std::function<void()>> tasks;
    // The returned function keeps a pointer to this queue, so the queue has to outlive whoever
    // holds the poster. The test below declares the queue before the wrapper, which means it is
    // destroyed after it.
    GlobalTrainingWrapper::MessageThreadPoster poster()
    {
        return [this] (std::function<void()> f)
        {
            std::lock_guard<std::mutex> g (lock);
            tasks.push_back (std::move (f));
        };
    }
    void pump()
    {
        // The tasks are swapped out under the lock and run without it. A task that posts another
        // would otherwise lock the same mutex twice on one thread; as it is, the new task simply
        // waits for the next pump.
        std::deque<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> g (lock);
            now.swap (tasks);
        }
        for (auto& f : now)
            f();
    }
};

// Polls the state every 5 ms for at most 60 seconds, then pumps once. The result is false when the
// run is still going at that point, so a hanging run fails the test instead of blocking it.
bool waitUntilIdle (GlobalTrainingWrapper& w, MessageQueue& q)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (w.getState().inProgress && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    // A task posted just after the flag clears would miss the single pump below; the pause gives
    // it 20 ms to arrive.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    q.pump();
    return ! w.getState().inProgress;
}

} // namespace

TEST (GlobalTrainingWrapper, RunsToTheStopRuleAndDisposesOfTheSession)
{
    TracingFiles files;
    MessageQueue queue;
    GlobalTrainingWrapper w (queue.poster());
    w.cpuThreads = 2;
    EXPECT_EQ (w.initiateNewTraining (files.reference, files.processed, 24000, "EWA_STANDARD", TrainingBackend::CPU,
                                      "ESC_SCENARIO_1", smallNetwork (3)),
               "");
    // The same arguments were accepted a moment ago, so the refusal comes from the run in progress
    // and not from the request. The first run must go on undisturbed, which the epoch count of 3
    // confirms further down.
    EXPECT_EQ (w.initiateNewTraining (files.reference, files.processed, 24000, "EWA_STANDARD", TrainingBackend::CPU,
                                      "ESC_SCENARIO_1", smallNetwork (3)),
               "Tracing already in progress");
    ASSERT_TRUE (waitUntilIdle (w, queue));
    const auto s = w.getState();
    EXPECT_TRUE (s.succeeded);
    EXPECT_EQ (s.progress, 1.0);
    EXPECT_EQ (s.modelJson["epochs"], 3);
    EXPECT_EQ (s.modelJson["samplerate"], 24000.0);
    EXPECT_EQ (s.modelJson["ref_file_path"], "TracerTone.wav"); // no local folders in a trace
    EXPECT_NE (s.statusText.find (", steps: 3"), std::string::npos) << s.statusText;
    // Checked after the pump inside waitUntilIdle, so work left to the message thread has had its
    // turn.
    EXPECT_EQ (w.getSession(), nullptr);

    // a cancelled run ends too, without success
    ASSERT_EQ (w.initiateNewTraining (files.reference, files.processed, 24000, "EWA_STANDARD", TrainingBackend::CPU,
                                      "ESC_SCENARIO_1", smallNetwork (1000)),
               "");
    // With 1000 epochs asked for, the cancel arrives long before the run could end by itself, so a
    // missing success below is the cancel's doing.
    w.cancel();
    // a run still going is cancelling (one that had not begun an epoch may have ended already)
    if (const auto cancelling = w.getState(); cancelling.inProgress)
    {
        EXPECT_TRUE (cancelling.cancelInProgress);
    }
    ASSERT_TRUE (waitUntilIdle (w, queue));
    EXPECT_FALSE (w.getState().succeeded);
    // The cancel flag has to fall with the run, or the next run would look cancelled from its
    // start.
    EXPECT_FALSE (w.getState().cancelInProgress);
}

TEST (GlobalTrainingWrapper, RefusalsComeBackAsTextAndLeaveNoRunBehind)
{
    // This wrapper gets no poster, as each start here is expected to be refused before a run
    // exists.
    TracingFiles files;
    GlobalTrainingWrapper w;
    const std::string tooShort = w.initiateNewTraining (files.reference, files.tooShort, 24000, "EWA_STANDARD",
                                                        TrainingBackend::CPU, "ESC_SCENARIO_1");
    EXPECT_NE (tooShort.find ("different lengths"), std::string::npos) << tooShort;
    EXPECT_NE (w.initiateNewTraining (files.reference, files.processed, 24000, "EWA_STANDARD", TrainingBackend::Cloud,
                                      "ESC_SCENARIO_1"),
               "");
    // head_bias becomes the number 1 where a boolean belongs. The call must turn that failure into
    // text; rfind with position 0 equals 0 just when the text begins with the prefix, which leaves
    // the detail after it free.
    auto bad = smallNetwork (3);
    bad["config"]["layers"][0]["head_bias"] = 1;
    EXPECT_EQ (w.initiateNewTraining (files.reference, files.processed, 24000, "EWA_STANDARD", TrainingBackend::CPU,
                                      "ESC_SCENARIO_1", bad)
                   .rfind ("Tracing could not start: ", 0),
               0u);
    // A seed of "0" is usable, as the tests of the training request show, so the negative epoch
    // limit is the reason to refuse here.
    bad = smallNetwork (3);
    bad["random_state"] = "0";
    bad["override_stopping_criteria"]["maximum_epochs"] = -1;
    EXPECT_NE (w.initiateNewTraining (files.reference, files.processed, 24000, "EWA_STANDARD", TrainingBackend::CPU,
                                      "ESC_SCENARIO_1", bad),
               "");
    EXPECT_FALSE (w.getState().inProgress);
}

TEST (NeuralTraceManager, PublishesTheTraceAndGuardsItsSteps)
{
    TracingFiles files;
    std::vector<std::pair<int, float>> parameters;
    std::vector<std::pair<std::string, std::string>> data;
    // The constructor already publishes the initial state through both callbacks: 15 parameters
    // and 22 metadata entries arrive before any other call. The vectors are captured by reference
    // and must therefore outlive the manager.
    NeuralTraceManager m (
        files.folder.path ("User Traces").string(), files.reference, "zelvtrc",
        [&] (int i, float v) {
            parameters.push_back ({ i, v });
        },
        [&] (const String& k, const Variant& v) {
            data.push_back ({ k.toStdString(), v.toString().toStdString() });
        },
        nullptr);
    // An ASSERT, because the next check reads index 14 and would run past the end of a shorter
    // list. The same holds for the 22 entries and index 6.
    ASSERT_EQ (parameters.size(), 15u);
    EXPECT_EQ (parameters[14], std::make_pair (14, 1.0f));
    ASSERT_EQ (data.size(), 22u);
    EXPECT_EQ (data[6], std::make_pair (std::string ("TonestackModel"), std::string ("TonestackModelGenericAmp")));
    EXPECT_EQ (m.traceProgram.getParameter (2).name, String ("TonestackBass"));
    EXPECT_TRUE (m.getTraceFolderNames().empty());

    EXPECT_EQ (m.startTraining(), "Please load a processed audio file");

    // Drops the constructor's entries, so that the count of 2 below covers just the calls that
    // follow.
    data.clear();
    // Plants a stale spectrum. Setting a model must blank it, since it belonged to the previous
    // one. The first entry published is the model's JSON, which also shows that setMetadataValue
    // on the program publishes nothing itself.
    m.traceProgram.setMetadataValue ("CompensationSpectrum", Variant ("abc"));
    m.setTrainedModel ({ { "version", "0.5.0" } });
    ASSERT_EQ (data.size(), 2u);
    EXPECT_EQ (data[0].second, "{\"version\":\"0.5.0\"}");
    EXPECT_EQ (m.traceProgram.getMetadataEntry ("CompensationSpectrum").value.toString(), String (""));

    // The analysis takes its input from these two fields, so both are set before the call.
    m.processedAudioFile = files.processed;
    m.sampleRate = 24000;
    m.analyseProcessedAudio();
    EXPECT_TRUE (m.levelsOk) << m.levelsMessage;
    EXPECT_FALSE (m.traceProgram.getMetadataEntry ("ProcessedTracerAudioFileHeadroomDb").value.toString().isEmpty());

    // saving: the required texts first; the recording keeps its path in what is stored
    EXPECT_EQ (m.completeTraceForSaving().getMessage(), String ("Please select a Trace instrument type"));
    // The required texts are checked in a fixed order and the first one missing is reported:
    // filling in the instrument type moves the message on to the gain type.
    m.traceProgram.setMetadataValue ("InstrumentType", Variant ("Guitar"));
    EXPECT_EQ (m.completeTraceForSaving().getMessage(), String ("Please select a Trace gain type"));
    m.traceProgram.setMetadataValue ("GainType", Variant ("High Gain"));
    m.traceProgram.setMetadataValue ("TraceType", Variant ("Amp"));
    m.traceProgram.setMetadataValue ("Cabinet", Variant ("4x12"));
    ASSERT_TRUE (m.completeTraceForSaving().wasOk());
    EXPECT_EQ (m.traceProgram.getMetadataEntry ("ProcessedTracerAudioFilePath").value.toString(),
               String (files.processed));
    // Cabinet was set to "4x12" above; completing a trace of type Amp empties it.
    EXPECT_EQ (m.traceProgram.getMetadataEntry ("Cabinet").value.toString(), String (""));
    const String checksum = m.traceProgram.getMetadataEntry ("ProcessedTracerAudioFileChecksum").value.toString();
    EXPECT_EQ (checksum.toStdString(), TraceChecksum::ofFile (files.processed).value());
    // A digest of 16 bytes written as hexadecimal gives 32 characters.
    EXPECT_EQ (checksum.length(), 32);
    const auto stored = TraceMetadata::decodeTraceData (m.traceProgram.getMetadataEntry ("TraceData").value.toString());
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ ((*stored)["version"], "0.5.0");

    // stored trace texts: the key's first 16 bytes, the vector in front
    const std::string plain = "{\"Name\":\"My Trace\"}";
    HeapBlock<unsigned char> key (16), cipher;
    std::memcpy (key.getData(), "0123456789abcdef", 16);
    ASSERT_TRUE (AES128::encryptWithNewVector (reinterpret_cast<const unsigned char*> (plain.data()),
                                               static_cast<int64_t> (plain.size()), cipher, key)
                     .wasOk());
    // Built with an explicit length, because cipher bytes may include zeros that would cut a C
    // string short.
    const std::string text (reinterpret_cast<const char*> (cipher.getData()),
                            static_cast<std::size_t> (cipher.getSize()));
    EXPECT_FALSE (m.decryptProgramText (text).has_value()); // no key yet
    // 21 characters: the first 16 equal the key used for encrypting, and the other five must not
    // change the result.
    m.programTextKey = "0123456789abcdefEXTRA";
    EXPECT_EQ (m.decryptProgramText (text), plain);
    // The first 16 bytes are the vector alone, with no cipher text after it. That yields an empty
    // text that is present, unlike the missing value returned without a key.
    EXPECT_EQ (m.decryptProgramText (text.substr (0, 16)), std::string());
    // With encryption off the text passes through unchanged, although a key is still set.
    m.encryptedTraces = false;
    EXPECT_EQ (m.decryptProgramText ("plain"), std::string ("plain"));

    m.resetTrace();
    EXPECT_TRUE (m.processedAudioFile.empty());
    EXPECT_STREQ (m.getTonestackModel().identifier, "TonestackModelGenericAmp");
}

// Storing refuses what would store a trace without its model or with the checksum of nothing,
// whatever the thread; the trace program stays as it was.
TEST (NeuralTraceManager, SavingRefusesAnEmptyModelAndUnreadableFiles)
{
    TracingFiles files;
    const nlohmann::json model = { { "version", "0.5.0" } };
    const std::string missing = files.folder.path ("missing.wav").string();
    struct Case
    {
        nlohmann::json model;
        std::string tone, recording, message;
    };
    const std::string noModel = "There is no traced model to save. Please complete the tracing first.";
    // Null, an empty object and an empty array all count as no model, even with readable files.
    // The last case names a folder, a path that exists but has no file content to take a checksum
    // of.
    const Case cases[] = {
        { nullptr, files.reference, files.processed, noModel },
        { nlohmann::json::object(), files.reference, files.processed, noModel },
        { nlohmann::json::array(), files.reference, files.processed, noModel },
        { model, missing, files.processed, "Cannot read the tracing tone " + missing },
        { model, files.reference, missing, "Cannot read the processed audio file " + missing },
        { model, files.reference, files.folder.path ("").string(),
          "Cannot read the processed audio file " + files.folder.path ("").string() },
    };
    for (const auto& c : cases)
    {
        // Fresh for each case, so that the empty traceData below cannot be a leftover or hide one.
        NeuralTraceManager::TraceSavingData out;
        EXPECT_EQ (
            NeuralTraceManager::prepareTraceForSaving (c.model, c.tone, c.recording, out).getMessage().toStdString(),
            c.message);
        EXPECT_TRUE (out.traceData.isEmpty());
    }

    // what it prepares holds the model without its folders, as buildTraceProgram leaves it
    nlohmann::json recorded = model;
    // An absolute path goes in and just the file name may come out, so that no folder of the
    // user's machine travels with a trace.
    recorded["ref_file_path"] = "/home/someone/TracerTone.wav";
    NeuralTraceManager::TraceSavingData prepared;
    ASSERT_TRUE (
        NeuralTraceManager::prepareTraceForSaving (recorded, files.reference, files.processed, prepared).wasOk());
    const auto stored = TraceMetadata::decodeTraceData (prepared.traceData);
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ ((*stored)["ref_file_path"], "TracerTone.wav");
    EXPECT_EQ (prepared.recordingChecksum.toStdString(), TraceChecksum::ofFile (files.processed).value());
    EXPECT_EQ (prepared.recording.toStdString(), files.processed);

    // Empty callbacks are allowed: this manager has nobody to publish to.
    NeuralTraceManager m (files.folder.path ("User Traces").string(), files.reference, "zelvtrc", {}, {}, nullptr);
    // With the required texts and the recording in place, the missing model is the one thing left
    // to refuse.
    m.traceProgram.setMetadataValue ("InstrumentType", Variant ("Bass"));
    m.traceProgram.setMetadataValue ("GainType", Variant ("Clean"));
    m.traceProgram.setMetadataValue ("TraceType", Variant ("Amp"));
    m.traceProgram.setMetadataValue ("Stomp", Variant ("kept"));
    m.processedAudioFile = files.processed;
    EXPECT_EQ (m.completeTraceForSaving().getMessage().toStdString(), noModel);
    EXPECT_EQ (m.traceProgram.getMetadataEntry ("Stomp").value.toString(), String ("kept"));
    EXPECT_TRUE (m.traceProgram.getMetadataEntry ("TraceData").value.toString().isEmpty());
}

// A new recording starts the training over: a finished run and its model never carry over to
// it, and a refused one changes nothing.
TEST (NeuralTraceManager, AnAcceptedRecordingStartsTheTrainingOver)
{
    TracingFiles files;
    NeuralTraceManager m (files.folder.path ("User Traces").string(), files.reference, "zelvtrc", {}, {}, nullptr);
    m.sampleRate = 24000;
    m.processedAudioFile = files.processed;
    m.analyseProcessedAudio();
    ASSERT_TRUE (m.levelsOk) << m.levelsMessage;
    const std::string verdict = m.levelsMessage;

    // A reference to the live state, which lets the test stage a finished run with begin and
    // endRun without training anything.
    TrainingState& state = m.trainingWrapper.getTrainingState();
    const nlohmann::json model = { { "version", "0.5.0" } };
    ASSERT_TRUE (state.begin (TrainingBackend::CPU, "Local Tracing in progress..."));
    state.endRun ("done", true, &model);

    // refused: too short; the last recording, its verdict and the finished run stay
    const auto refused = NeuralTraceManager::analyseRecording (files.reference, files.tooShort, 24000);
    EXPECT_FALSE (refused.ok);
    EXPECT_FALSE (refused.message.empty());
    EXPECT_FALSE (m.takeAnalysis (files.tooShort, refused));
    EXPECT_EQ (m.processedAudioFile, files.processed);
    EXPECT_TRUE (m.levelsOk);
    EXPECT_EQ (m.levelsMessage, verdict);
    EXPECT_TRUE (m.trainingWrapper.getState().succeeded);

    // accepted: the run, its progress and its model are gone
    const auto accepted = NeuralTraceManager::analyseRecording (files.reference, files.processed, 24000);
    ASSERT_TRUE (accepted.ok);
    EXPECT_TRUE (m.takeAnalysis (files.processed, accepted));
    const auto after = m.trainingWrapper.getState();
    EXPECT_FALSE (after.succeeded);
    EXPECT_EQ (after.progress, 0.0);
    EXPECT_TRUE (after.modelJson.is_null());
    EXPECT_TRUE (m.levelsOk);

    // the synchronous check of a file that cannot be used says why
    m.processedAudioFile = files.tooShort;
    m.analyseProcessedAudio();
    EXPECT_FALSE (m.levelsOk);
    EXPECT_EQ (m.levelsMessage, refused.message);
}

// The save step's matching: the player gets the trace as the plug-in hands it over, and
// what matching writes comes back into the trace program.
TEST (NeuralTraceManager, MatchingCompletesTheTraceForItsPlayers)
{
    TracingFiles files;
    std::vector<std::string> published;
    NeuralTraceManager m (
        files.folder.path ("User Traces").string(), files.reference, "zelvtrc", {},
        [&] (const String& k, const Variant&) { published.push_back (k.toStdString()); }, nullptr);
    m.processedAudioFile = files.processed;
    NeuralTracePlayer player ("Trace Player");
    player.setSampleRate (48000.0f);
    player.setMaximumBlockSize (512);
    // Looks the entry up again on each call, so it shows what the latest match wrote.
    auto spectrum = [&m] (const char* key) { return m.traceProgram.getMetadataEntry (key).value.toString(); };
    EXPECT_EQ (m.matchTrace (player, files.reference).getMessage(), String ("There is no trained model to match"));

    // one layer array of two channels, kernel 2, one layer: 23 weights
    const nlohmann::json layer = { { "input_size", 1 },      { "condition_size", 1 }, { "channels", 2 },
                                   { "head_size", 1 },       { "kernel_size", 2 },    { "dilations", { 1 } },
                                   { "activation", "Tanh" }, { "gated", false },      { "head_bias", false } };
    // The 23 weights add up as 2 to widen the input to two channels, 2*2*2+2 = 10 for the
    // convolution with its bias, 2 for the condition, 2*2+2 = 6 for the 1x1 layer, 2 for the head
    // without a bias, and 1 for the head scale. Another count would not fit this config.
    m.setTrainedModel ({ { "version", "0.5.0" },
                         { "architecture", "WaveNet" },
                         { "config", { { "layers", { layer } }, { "head_scale", 0.5 } } },
                         { "weights", std::vector<float> (23, 0.25f) } });
    m.traceProgram.setMetadataValue ("TraceType", Variant ("Amp"));
    // Setting the model published entries of its own; they must not count as output of the failed
    // match below.
    published.clear();
    EXPECT_EQ (m.matchTrace (player, files.folder.path ("none.wav").string()).getMessage(),
               String ("Can't load audio file for tone stack matching"));
    EXPECT_TRUE (spectrum ("CompensationSpectrum").isEmpty());
    EXPECT_TRUE (published.empty());

    // The generic tone stack maps to one particular player model, while the other keeps its name
    // without the prefix. The second round uses the same player, so it also shows that a match
    // replaces the previous choice.
    for (const auto& [traceTonestack, playerTonestack] :
         { std::pair { "TonestackModelGenericAmp", "MarshallJCM800" },
           std::pair { "TonestackModelBognerUberschall", "BognerUberschall" } })
    {
        m.traceProgram.setMetadataValue ("TonestackModel", Variant (traceTonestack));
        published.clear();
        ASSERT_TRUE (m.matchTrace (player, files.reference).wasOk());
        EXPECT_EQ (player.getMetadataValue ("TonestackModel").toString(), String (playerTonestack));
        EXPECT_EQ (spectrum ("CompensationSpectrum").length(), 10928);             // 2049 floats
        // Both lengths are those of Base64 text, four characters for each three bytes begun:
        // 2049*4 = 8196 bytes give 2732*4 = 10928, and 2051*8 = 16408 bytes give 5470*4 = 21880.
        EXPECT_EQ (spectrum ("ProcessedTracerAudioFileSpectrum").length(), 21880); // 2051 doubles
        EXPECT_EQ (spectrum ("CompensationSpectrum"), player.getMetadataValue ("CompensationSpectrum").toString());
        EXPECT_EQ (published,
                   (std::vector<std::string> { "CompensationSpectrum", "ProcessedTracerAudioFileSpectrum" }));
    }
}

TEST (TraceChecksum, KnownDigests)
{
    struct Case
    {
        std::string text, digest;
    };
    // MD5 digests of inputs of different sizes. MD5 works on blocks of 64 bytes: the first three
    // texts fit one block with their padding, while 1000 bytes fill 15 blocks and leave 40 over.
    const Case cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6" },
        { std::string (1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TraceChecksum::ofBytes (c.text.data(), c.text.size()), c.digest) << c.text.size();
    // A file that cannot be read gives no value, which keeps it apart from an empty file and its
    // valid digest.
    EXPECT_FALSE (TraceChecksum::ofFile ("/nonexistent/TracerTone.wav").has_value());
}
