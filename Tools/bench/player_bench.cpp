// Neural trace player figures: the player with a standard-size model at 48 kHz in mono and
// stereo with the amp-and-cabinet chain on, against its runner alone (counter "overhead" is
// (player - runner) / runner); a model swap on the message thread; matching's total time
// with the installed test signals (run from the build folder's parent, or set
// KORVEL_INSTALLED_DATA_DIR).

#include "../../Tests/neural_tracer/player/runtime/NeuralFixtures.h"
#include "core/io/File.h"
#include "neural_tracer/player/CompensationData.h"
#include "neural_tracer/player/NeuralTracePlayer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace
{
using namespace Tavrin;

// Generates the model's JSON text once and keeps it, so the player and the bare runner load the
// same weights. The first call comes from makePlayer, ahead of the timed loops.
const std::string& standardModel()
{
    static const std::string text = []
    {
        using namespace NeuralFixtures;
        const auto shape = standardShape();
        return namJson (shape, randomWeights (weightCount (shape), 7, 0.3f)).dump();
    }();
    return text;
}

// Returns a player ready to process: rate and block size first, then the model, the trace type,
// the tone stack and the compensation filter.
std::unique_ptr<NeuralTracePlayer> makePlayer (int block)
{
    auto player = std::make_unique<NeuralTracePlayer> ("Neural Tracer Amp Player");
    player->setSampleRate (48000.0f);
    player->setMaximumBlockSize (block);
    player->setMetadataValue ("NamModelData", Variant (standardModel().c_str()));
    player->setMetadataValue ("TraceType", Variant ("AmpCab"));
    player->setMetadataValue ("TonestackModel", Variant ("TonestackModelKlonCentaur"));
    // A unit impulse plus a quarter-size echo five samples later, so the filter's gain lies
    // between 0.75 and 1.25. The full 2048 taps are encoded although two are non-zero, at the rate
    // the player was given.
    std::vector<float> fir (2048, 0.0f);
    fir[0] = 1.0f;
    fir[5] = 0.25f;
    player->setMetadataValue ("CompensationSpectrum", Variant (CompensationData::encode (48000.0f, fir.data(), 2048)));
    return player;
}

// Runs the player and the bare runner in turn within each iteration, on the same input and block
// size, so that slow drifts in machine speed touch both sums.
void BM_Player (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    const bool stereo = state.range (1) != 0;
    auto player = makePlayer (block);
    NamModelRunner runner;
    runner.prepare (48000.0, block);
    runner.loadModel (nlohmann::json::parse (standardModel()));
    std::vector<double> in (static_cast<std::size_t> (block)), l (in.size()), r (in.size());
    // A repeatable, noise-like input from -0.1 to 0.099. For i = 1, 7919 % 200 is 119, which gives
    // 0.019.
    for (int i = 0; i < block; ++i)
        in[i] = 0.1 * ((i * 7919) % 200 - 100) / 100.0;
    double playerSeconds = 0.0, runnerSeconds = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        if (stereo)
            player->processDoubleStereo (in.data(), in.data(), l.data(), r.data(), block);
        else
            player->processDoubleMono (in.data(), l.data(), block);
        auto t1 = Clock::now();
        runner.process (0, in.data(), l.data(), block);
        // The runner takes one channel per call, so the stereo baseline is two passes against the
        // player's single stereo call.
        if (stereo)
            runner.process (1, in.data(), r.data(), block);
        auto t2 = Clock::now();
        playerSeconds += std::chrono::duration<double> (t1 - t0).count();
        runnerSeconds += std::chrono::duration<double> (t2 - t1).count();
        // Reports the player's time alone as the iteration time; the runner's time goes into the
        // counters only. This needs UseManualTime at the registration.
        state.SetIterationTime (std::chrono::duration<double> (t1 - t0).count());
        benchmark::DoNotOptimize (l.data());
    }
    // Counts frames, so a stereo figure per sample covers both channels.
    const double samples = static_cast<double> (state.iterations()) * block;
    state.counters["ns_per_sample"] = playerSeconds / samples * 1e9;
    state.counters["runner_ns_per_sample"] = runnerSeconds / samples * 1e9;
    // A player total of 1.2 s against 1.0 s for the runner gives 0.2, that is 20 percent on top of
    // the model.
    state.counters["overhead"] = (playerSeconds - runnerSeconds) / runnerSeconds;
    // Processing time over the length of the audio: 480000 frames are 10 s, so 0.5 s of work gives
    // 0.05 of a core.
    state.counters["core_share"] = playerSeconds / (samples / 48000.0);
}
BENCHMARK (BM_Player)
    ->ArgsProduct ({ { 64, 128, 256, 512, 1024 }, { 0, 1 } })
    ->ArgNames ({ "block", "stereo" })
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);

void BM_PlayerModelSwap (benchmark::State& state)
{
    auto player = makePlayer (256);
    // The second text drops the closing brace and appends a space and a brace. It parses to the
    // same model but differs as a string, so consecutive iterations do not pass equal text. Both
    // are built before the loop and their construction is not timed.
    const Variant texts[2] = { Variant (standardModel().c_str()),
                               Variant ((standardModel().substr (0, standardModel().size() - 1) + " }").c_str()) };
    int which = 0;
    for (auto _ : state)
    {
        player->setMetadataValue ("NamModelData", texts[which]);
        which ^= 1;
    }
}
BENCHMARK (BM_PlayerModelSwap)->Unit (benchmark::kMillisecond);

void BM_PlayerMatch (benchmark::State& state)
{
    const char* env = std::getenv ("KORVEL_INSTALLED_DATA_DIR");
    const std::string audio = std::string (env != nullptr ? env : "build/InstalledData") + "/Zelv/Korvel Pell/Audio/";
    const File noise ((audio + "WhiteNoise.wav").c_str()), tone ((audio + "TracerTone.wav").c_str());
    // Checked before the player is built, so a missing file ends the run with a message and no
    // match is attempted.
    if (! noise.existsAsFile() || ! tone.existsAsFile())
    {
        state.SkipWithError ("the installed test signals are missing");
        return;
    }
    auto player = makePlayer (512);
    player->setMetadataValue ("CabMatchingAudioFileStartTime", Variant (0.85));
    player->setMetadataValue ("CabMatchingAudioFileEndTime", Variant (0.9));
    for (auto _ : state)
    {
        // The tone itself stands in for the recording of the hardware.
        const Result r = player->match (noise, tone, tone);
        // Turns a failed match into a benchmark error that carries the result's own message.
        if (r.failed())
            state.SkipWithError (r.getMessage().toRawUTF8());
    }
}
// Fixes the count at two instead of letting the library choose how often to repeat the match.
BENCHMARK (BM_PlayerMatch)->Unit (benchmark::kMillisecond)->Iterations (2);

} // namespace
