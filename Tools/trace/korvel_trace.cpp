// korvel-trace: makes a trace of our own modelled amp from the tracing tone, as a user would
// with a real one. The tone is re-amped through the high-gain preamp, tone stack and power
// amp (no cabinet), the recording is written beside the trace, and the training run prints
// one line per epoch. Ctrl-C ends the run after the epoch under way (twice: at once).

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "EsrPlot.h"
#include "cabinet/convolver/ImpulseResponseResampler.h"
#include "cabinet/model/CabinetPack.h"
#include "chain/KorvelCore.h"
#include "core/text/JSON.h"
#include "dsp/audiofile/AudioFile.h"
#include "neural_tracer/player/NamModelLoader.h"
#include "neural_tracer/player/WaveNetModel.h"
#include "neural_tracer/training/ModelConfigurations.h"
#include "neural_tracer/training/NeuralTraceManager.h"
#include "neural_tracer/training/TraceMetadata.h"
#include "neural_tracer/training/TrainingSession.h"

using namespace Tavrin;

namespace
{

std::atomic<int> interrupts { 0 };
void onInterrupt (int) { interrupts.fetch_add (1); }

struct Options
{
    std::string tone = KORVEL_DEFAULT_TONE;
    std::string out = "trace-out";
    std::string name = "Korvel High Gain";
    std::string config = "EWA_STANDARD";
    int threads = 4;
    int rate = 48000;
    int maxEpochs = 100;
    int minEpochs = 1;
    double goal = 0.01;
    std::string seed;
    std::string stopRule; // a predefined rule in place of the goal run
    bool gpu = false;
    float gain = -1.0f; // the preamp's gain knob, 0 to 1; below 0 its default
};

void usage()
{
    std::cout << "usage: korvel-trace [--tone TracerTone.wav] [--out folder] [--name text] [--config EWA_STANDARD]\n"
                 "                    [--threads 4] [--rate 48000] [--epochs 100] [--min-epochs 1] [--goal 0.01]\n"
                 "                    [--seed n] [--stop-rule ESC_SCENARIO_1] [--gain 0..1] [--gpu]\n";
}

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--tone")
            o.tone = value();
        else if (a == "--out")
            o.out = value();
        else if (a == "--name")
            o.name = value();
        else if (a == "--config")
            o.config = value();
        else if (a == "--threads")
            o.threads = std::atoi (value().c_str());
        else if (a == "--rate")
            o.rate = std::atoi (value().c_str());
        else if (a == "--epochs")
            o.maxEpochs = std::atoi (value().c_str());
        else if (a == "--min-epochs")
            o.minEpochs = std::atoi (value().c_str());
        else if (a == "--goal")
            o.goal = std::atof (value().c_str());
        else if (a == "--seed")
            o.seed = value();
        else if (a == "--stop-rule")
            o.stopRule = value();
        else if (a == "--gain")
            o.gain = static_cast<float> (std::atof (value().c_str()));
        else if (a == "--gpu")
            o.gpu = true;
        else
            return false;
    }
    return o.threads >= 1 && o.threads <= 64 && (o.rate == 48000 || o.rate == 96000) && o.maxEpochs >= 1
           && o.minEpochs >= 0;
}

bool writeWav (const std::string& path, const std::vector<float>& x, int rate)
{
    const auto bytes = makeFloatWav (x.data(), static_cast<int> (x.size()), rate);
    std::ofstream file (path, std::ios::binary);
    file.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    return static_cast<bool> (file);
}

// The tone through the modelled amp at four times its rate, as a recording of it would be.
bool reamp (const std::string& tonePath, const std::string& recordingPath, float gain, std::string& error)
{
    AudioFile tone;
    if (readAudioFile (tone, tonePath.c_str(), 0, false) != audioFileOk || tone.frames == 0)
    {
        error = "Cannot read the tracing tone " + tonePath;
        return false;
    }
    const int n = static_cast<int> (tone.frames);
    const float rate = static_cast<float> (tone.sampleRate);
    constexpr int factor = 4;
    std::vector<float> up (static_cast<std::size_t> (n) * factor);
    if (! resampleImpulseResponse (tone.getChannel (0), n, up.data(), static_cast<int> (up.size()), rate,
                                   rate * factor))
    {
        error = "Cannot convert the tracing tone's rate";
        return false;
    }

    KorvelCore amp;
    amp.setSampleRate (rate * factor);
    amp.setMaximumBlockSize (512);
    amp.setParameterValue (KorvelCore::StompsStatusIndex, 0.0f);
    amp.setParameterValue (KorvelCore::PreEqStatusIndex, 0.0f);
    amp.setParameterValue (KorvelCore::AmplifierStatusIndex, 1.0f);
    if (gain >= 0.0f)
        amp.setParameterValue (KorvelCore::PreampGainIndex, std::min (gain, 1.0f));
    std::vector<double> block (512), shaped (512);
    for (std::size_t i = 0; i < up.size(); i += 512)
    {
        const int count = static_cast<int> (std::min<std::size_t> (512, up.size() - i));
        for (int k = 0; k < count; ++k)
            block[static_cast<std::size_t> (k)] = up[i + static_cast<std::size_t> (k)];
        amp.processDoubleMono (block.data(), shaped.data(), count);
        for (int k = 0; k < count; ++k)
            up[i + static_cast<std::size_t> (k)] = static_cast<float> (shaped[static_cast<std::size_t> (k)]);
    }
    std::vector<float> recording (static_cast<std::size_t> (n));
    if (! resampleImpulseResponse (up.data(), static_cast<int> (up.size()), recording.data(), n, rate * factor, rate))
    {
        error = "Cannot convert the recording's rate";
        return false;
    }
    // recorded with headroom, as the tracer's level advice asks
    float peak = 0.0f;
    for (float v : recording)
        peak = std::max (peak, std::abs (v));
    if (! (peak > 0.0f))
    {
        error = "The modelled amp gave silence";
        return false;
    }
    for (float& v : recording)
        v *= 0.5f / peak;
    if (! writeWav (recordingPath, recording, static_cast<int> (tone.sampleRate)))
    {
        error = "Cannot write " + recordingPath;
        return false;
    }
    return true;
}

// The written model in the player's runtime on the held-out audio: the ESR a user hears.
double playerEsr (const nlohmann::json& model, const TracingAudioSplit& heldOut)
{
    auto net = loadNamModel (model);
    if (net == nullptr)
        return -1.0;
    const uint64_t block = 2048;
    net->reserveFrames (block);
    const std::size_t n = heldOut.input.size();
    std::vector<double> in (heldOut.input.begin(), heldOut.input.end()), out (n);
    for (std::size_t i = 0; i < n; i += block)
    {
        const uint64_t count = std::min<uint64_t> (block, n - i);
        runNeuralBlock (*net, in.data() + i, out.data() + i, count, 0, false, 1.0f, 1.0f, -120.0f);
    }
    // skip the first half second: the player's gain ramps start from silence
    double e = 0.0, s = 0.0;
    for (std::size_t i = std::min<std::size_t> (n, 24000); i < n; ++i)
    {
        const double d = out[i] - heldOut.target[i];
        e += d * d;
        s += static_cast<double> (heldOut.target[i]) * heldOut.target[i];
    }
    return s > 0.0 ? e / s : -1.0;
}

long residentMegabytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    long peak = 0;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            peak = std::atol (line.c_str() + 6) / 1024;
    return peak;
}

} // namespace

int main (int argc, char** argv)
{
    Options o;
    if (! parse (argc, argv, o))
    {
        usage();
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories (o.out, ec);
    const std::string recording = (std::filesystem::path (o.out) / "Processed.wav").string();
    std::string error;
    const auto t0 = std::chrono::steady_clock::now();
    if (! reamp (o.tone, recording, o.gain, error))
    {
        std::cerr << error << "\n";
        return 1;
    }
    std::cout << "Re-amped the tracing tone through the modelled amp in "
              << std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count() << " s: " << recording
              << "\n";

    GlobalTrainingWrapper training;
    training.cpuThreads = o.threads;
    std::vector<float> curve;
    nlohmann::json best;
    float bestEsr = 0.0f;
    training.onEpoch = [&] (const TrainingSession& s)
    {
        if (s.validationLossHistory.empty() || s.runEnd.load() == TrainingSession::RunEnd::error)
            return;
        const double train = s.lastTrainingSeconds, validation = s.lastValidationSeconds;
        curve.push_back (s.validationLossHistory.back());
        // the state holds this epoch's model already: keep the best one seen
        if (best.is_null() || curve.back() < bestEsr)
        {
            bestEsr = curve.back();
            best = training.getState().modelJson;
        }
        std::printf ("epoch %3llu  ESR %.6f  %.1f s (training %.1f s, validation %.1f s = %.1f %%)  %s, %d threads\n",
                     static_cast<unsigned long long> (s.epochs), static_cast<double> (s.validationLossHistory.back()),
                     train + validation, train, validation, 100.0 * validation / std::max (1e-9, train + validation),
                     s.trainer->isUsingGpu() ? s.trainer->getBackendName() : "CPU", o.threads);
        std::fflush (stdout);
    };

    nlohmann::json extra = nlohmann::json::object();
    if (o.stopRule.empty())
        extra["override_stopping_criteria"] = { { "minimum_epochs", o.minEpochs },
                                                { "maximum_epochs", o.maxEpochs },
                                                { "minimum_validation_loss", o.goal } };
    if (! o.seed.empty())
        extra["random_state"] = o.seed;
    const auto backend = o.gpu ? TrainingBackend::GPU : TrainingBackend::CPU;
    const std::string started = training.initiateNewTraining (
        o.tone, recording, o.rate, o.config, backend, o.stopRule.empty() ? "ESC_SCENARIO_1" : o.stopRule, extra);
    if (! started.empty())
    {
        std::cerr << "Error: " << started << "\n";
        return 1;
    }
    if (TrainingSession* s = training.getSession())
    {
        std::cout << "Training " << o.config << " at " << o.rate << " Hz on "
                  << (s->trainer->isUsingGpu() ? s->trainer->getBackendName() : "CPU") << ", "
                  << s->trainer->getMemoryUsed() / 1048576 << " MB of buffers, receptive field "
                  << s->trainer->getReceptiveField() << "; Ctrl-C ends the run after this epoch\n";
    }

    std::signal (SIGINT, onInterrupt);
    int handled = 0;
    while (training.getState().inProgress)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        const int seen = interrupts.load();
        if (seen == handled)
            continue;
        handled = seen;
        if (seen == 1)
        {
            std::cout << "Cancelling: the epoch under way completes first (Ctrl-C again stops at once)\n";
            training.cancel();
        }
        else
        {
            std::cout << "Stopping now\n";
            break;
        }
    }
    const auto state = training.getState();
    const TracingAudioData* data =
        training.getSession() != nullptr ? training.getSession()->tracingData.get() : nullptr;
    std::unique_ptr<TracingAudioSplit> heldOut;
    if (data != nullptr && data->validationSplit)
        heldOut = std::make_unique<TracingAudioSplit> (*data->validationSplit);
    training.reset();

    std::cout << state.statusText << "\n";
    const std::string plot = (std::filesystem::path (o.out) / (o.name + " ESR.png")).string();
    if (! curve.empty() && KorvelTrace::writeEsrPlot (plot, curve, o.goal))
        std::cout << "ESR curve: " << plot << "\n";
    if (! state.modelJson.is_object() || ! best.is_object())
    {
        std::cerr << "No epoch completed: no trace written\n";
        return 1;
    }
    const double lastEsr = state.modelJson["validation_loss"].get<double>();
    std::cout << "Last epoch " << state.modelJson["epochs"] << ": held-out ESR " << lastEsr
              << "; the trace keeps epoch " << best["epochs"] << ", the lowest\n";

    const std::string modelPath = (std::filesystem::path (o.out) / (o.name + ".nam")).string();
    std::ofstream (modelPath) << best.dump();

    NeuralTraceManager manager ((std::filesystem::path (o.out) / "User Traces").string(), o.tone, "zelvtrc", {}, {},
                                nullptr);
    manager.processedAudioFile = recording;
    manager.setTrainedModel (best);
    manager.traceProgram.setName (String (o.name));
    manager.traceProgram.setMetadataValue ("TraceType", Variant ("Amp"));
    manager.traceProgram.setMetadataValue ("InstrumentType", Variant ("Guitar"));
    manager.traceProgram.setMetadataValue ("GainType", Variant ("High Gain"));
    manager.traceProgram.setMetadataValue ("Amplifier", Variant ("Korvel modelled high-gain amp"));
    // what the trace library stamps when it stores a trace
    manager.traceProgram.setMetadataValue ("TraceUuid", Variant (String (TraceMetadata::makeTraceUuid())));
    manager.traceProgram.setMetadataValue ("PluginSavedWith", Variant ("Zelv Korvel Pell"));
    const Result saved = manager.completeTraceForSaving();
    if (! saved.wasOk())
    {
        std::cerr << saved.getMessage().toStdString() << "\n";
        return 1;
    }
    Variant program;
    manager.traceProgram.toJSON (program);
    const std::string tracePath = (std::filesystem::path (o.out) / (o.name + ".zelvtrc")).string();
    std::ofstream (tracePath) << JSON::toString (program).toStdString();

    const double esr = best["validation_loss"].get<double>();
    std::cout << "Trace: " << tracePath << "\nModel: " << modelPath << "\nEpoch " << best["epochs"] << ", held-out ESR "
              << esr << (esr < o.goal ? " (goal reached)" : " (goal not reached)") << "\n";
    if (heldOut != nullptr)
        std::cout << "Held-out ESR through the player's runtime: " << playerEsr (best, *heldOut) << "\n";
    std::cout << "Peak memory: " << residentMegabytes() << " MB\n";
    return esr < o.goal || ! o.stopRule.empty() ? 0 : 3;
}
