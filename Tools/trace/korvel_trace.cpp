// korvel-trace: makes a trace of our own modelled amp from the tracing tone, as a user would
// with a real one. The tone is re-amped through the high-gain preamp, tone stack and power
// amp (no cabinet), the recording is written beside the trace, and the training run prints
// one line per epoch. Ctrl-C ends the run after the epoch under way (twice: at once). The
// written trace is then played in the trace player, matched and previewed raw, against the
// modelled amp on the held-out audio. --check-amp measures whether the recording can be
// learnt at all; --compare plays an earlier model against the recording without training.

#include <algorithm>
#include <charconv>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "AmpRender.h"
#include "EsrPlot.h"
#include "cabinet/convolver/ImpulseResponseResampler.h"
#include "cabinet/model/CabinetPack.h"
#include "chain/KorvelCore.h"
#include "core/io/DiagnosticLog.h"
#include "core/io/File.h"
#include "core/io/OutsideFile.h"
#include "core/io/FileOutputStream.h"
#include "core/text/JSON.h"
#include "dsp/audiofile/AudioFile.h"
#include "dsp/fft/FFTWRealTransform.h"
#include "neural_tracer/player/CompensationData.h"
#include "neural_tracer/player/NamModelLoader.h"
#include "neural_tracer/player/NeuralTracePlayer.h"
#include "neural_tracer/player/WaveNetModel.h"
#include "neural_tracer/training/ModelConfigurations.h"
#include "neural_tracer/training/NeuralTraceManager.h"
#include "neural_tracer/training/TraceMetadata.h"
#include "neural_tracer/training/TracingAudio.h"
#include "neural_tracer/training/TrainingSession.h"
#if KORVEL_GPU
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu-device.h"
#endif
#if KORVEL_TRACE_CLOUD
#include "sharing/SwapnelCloudTraining.h"
#include "sharing/SwapnelHttp.h"
#endif

using namespace Tavrin;

namespace
{

using KorvelTrace::Recording;
using KorvelTrace::renderAmp;

std::atomic<int> interrupts { 0 };
void onInterrupt (int) { interrupts.fetch_add (1); }

struct Options
{
    std::string tone = KORVEL_DEFAULT_TONE;
    std::string whiteNoise = KORVEL_DEFAULT_NOISE;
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
    bool softwareGpu = false; // lets a software adapter train: only to measure the GPU path's overhead
    bool check = false;
    bool help = false;
    bool verbose = false;
    std::string compare;                         // a written model to compare with the recording, without training
    std::string cloud;                           // a sharing service's address: it trains the trace as a cloud job
    std::string account = "account-korvel_demo"; // the maker-account token it signs in with
    std::string userRoot;                        // the user folders (the service session among them) below this folder
    Recording recording;
};

bool isConfigName (const std::string& name)
{
    for (int i = 0; i < ModelConfigurations::count; ++i)
        if (name == ModelConfigurations::getName (i))
            return true;
    return false;
}

std::string configNames()
{
    std::string names;
    for (int i = 0; i < ModelConfigurations::count; ++i)
        names += (i > 0 ? ", " : "") + std::string (ModelConfigurations::getName (i));
    return names;
}

// What the run's result is judged against: the stop goal, or with --goal 0 (every epoch
// runs) the tracing goal of 0.01.
double verdictGoal (const Options& o) noexcept { return o.goal > 0.0 ? o.goal : 0.01; }

void usage (std::ostream& to)
{
    to << "usage: korvel-trace [options]\n"
          "Re-amps the tracing tone through the modelled high-gain amp (no cabinet), trains a trace on the\n"
          "recording and writes OUT/NAME.zelvtrc (the trace), NAME.nam (the model), Processed.wav (the\n"
          "recording) and NAME ESR.png (held-out ESR per epoch).\n"
          "\n"
          "  --tone FILE        the tracing tone (default: the installed " KORVEL_DEFAULT_TONE ");\n"
          "                     only its first channel is read\n"
          "  --noise FILE       the white noise the tone matching uses (default: " KORVEL_DEFAULT_NOISE ")\n"
          "  --out FOLDER       where the files go (default: trace-out)\n"
          "  --name TEXT        the trace's name and the files' base name (default: Korvel High Gain)\n"
          "  --config NAME      the network: "
       << configNames() << " (default: EWA_STANDARD)\n"
       << "  --threads N        CPU threads for training, 1 to 64 (default: 4)\n"
          "  --rate HZ          the training rate: 48000 or 96000 (default: 48000)\n"
          "  --epochs N         at most N epochs, 1 or more (default: 100)\n"
          "  --min-epochs N     at least N epochs before the goal may end the run (default: 1)\n"
          "  --goal ESR         end the run once the held-out ESR is below this; 0 runs every epoch and\n"
          "                     judges the result against 0.01 (default: 0.01)\n"
          "  --seed TEXT        the training's random seed\n"
          "  --stop-rule NAME   a predefined stop rule in place of the goal (e.g. ESC_SCENARIO_1)\n"
          "  --gain G           the modelled preamp's gain knob, 0 to 1 (default: the amp's own)\n"
          "  --bandwidth HZ     the recording's anti-alias filter passes up to here (default: 98 % of the band)\n"
          "  --gpu              train on the WebGPU device (.cache/gpu or KORVEL_GPU_DIR)\n"
          "  --software-gpu     also accept a software adapter (lavapipe), for overhead figures only\n"
          "  --check-amp        check whether the re-amp is learnable, and train nothing\n"
          "  --compare MODEL    play a written model against OUT/Processed.wav, and train nothing\n"
          "  --cloud ADDRESS    have a sharing service (http://127.0.0.1:PORT) train the trace as a cloud job\n"
          "  --account TOKEN    the maker-account token the cloud run signs in with (default: account-korvel_demo)\n"
          "  --user-root FOLDER the user folders (the service session among them) below this folder\n"
          "  --verbose          also print the trainer's and the tone matching's own progress lines\n"
          "  --help             print this and exit\n"
          "\n"
          "Exit codes: 0 the trace was written and met its goal (or a check or comparison ran); 1 an error\n"
          "(a file that cannot be read or written, a tone or recording that cannot be used, a failed\n"
          "training); 2 the arguments were refused; 3 the trace was written but missed its goal.\n";
}

// Whole numbers and numbers only: atoi would take "abc" for 0 and "12x" for 12.
bool wholeNumber (const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars (text.data(), end, value);
    return error == std::errc() && at == end && ! text.empty();
}

bool realNumber (const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text.c_str(), &end);
    return ! text.empty() && end == text.c_str() + text.size() && std::isfinite (value);
}

// The arguments into o; an argument that cannot be taken gives the reason.
std::string parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        bool missing = false;
        auto value = [&]() -> std::string
        {
            if (i + 1 >= argc)
            {
                missing = true;
                return {};
            }
            return argv[++i];
        };
        // a number read by read, within low and high
        auto number = [&] (auto& target, auto low, auto high, auto read, const char* kind,
                           const char* what) -> std::string
        {
            const std::string text = value();
            if (missing)
                return a + " needs a value";
            auto v = target;
            if (! read (text, v))
                return a + " " + text + ": not " + kind;
            if (v < low || v > high)
                return a + " " + text + ": " + what;
            target = v;
            return {};
        };
        auto whole = [&] (int& target, int low, int high, const char* what)
        { return number (target, low, high, wholeNumber, "a whole number", what); };
        auto real = [&] (double& target, double low, double high, const char* what)
        { return number (target, low, high, realNumber, "a number", what); };
        auto text = [&] (std::string& target) -> std::string
        {
            target = value();
            return missing ? a + " needs a value" : std::string();
        };
        std::string refused;
        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--tone")
            refused = text (o.tone);
        else if (a == "--noise")
            refused = text (o.whiteNoise);
        else if (a == "--out")
            refused = text (o.out);
        else if (a == "--name")
            refused = text (o.name);
        else if (a == "--config")
        {
            refused = text (o.config);
            if (refused.empty() && ! isConfigName (o.config))
                refused = "--config " + o.config + ": no such configuration; the names are " + configNames();
        }
        else if (a == "--threads")
            refused = whole (o.threads, 1, 64, "threads must be 1 to 64");
        else if (a == "--rate")
        {
            refused = whole (o.rate, 1, std::numeric_limits<int>::max(), "the rate must be 48000 or 96000");
            if (refused.empty() && o.rate != 48000 && o.rate != 96000)
                refused = "--rate " + std::to_string (o.rate) + ": the rate must be 48000 or 96000";
        }
        else if (a == "--epochs")
            refused = whole (o.maxEpochs, 1, std::numeric_limits<int>::max(), "at least one epoch");
        else if (a == "--min-epochs")
            refused = whole (o.minEpochs, 0, std::numeric_limits<int>::max(), "must not be negative");
        else if (a == "--goal")
            refused = real (o.goal, 0.0, 1e9, "the goal must not be negative");
        else if (a == "--seed")
            refused = text (o.seed);
        else if (a == "--stop-rule")
            refused = text (o.stopRule);
        else if (a == "--gain")
        {
            double gain = 0.0;
            refused = real (gain, 0.0, 1.0, "the gain knob runs from 0 to 1");
            if (refused.empty())
                o.recording.gain = static_cast<float> (gain);
        }
        else if (a == "--bandwidth")
            refused = real (o.recording.bandwidth, 0.0, 1e6, "the bandwidth must not be negative");
        else if (a == "--gpu")
            o.gpu = true;
        else if (a == "--software-gpu")
            o.gpu = o.softwareGpu = true;
        else if (a == "--check-amp")
            o.check = true;
        else if (a == "--verbose")
            o.verbose = true;
        else if (a == "--compare")
            refused = text (o.compare);
        else if (a == "--cloud")
            refused = text (o.cloud);
        else if (a == "--account")
            refused = text (o.account);
        else if (a == "--user-root")
            refused = text (o.userRoot);
        else
            refused = "unknown option " + a;
        if (! refused.empty())
            return refused;
    }
    return {};
}

// A whole output file, through a temporary beside it and a rename, so that a failed write
// leaves the earlier file whole. A link is followed only to a file inside its own folder: a
// link in the output folder must not make the tool replace a file somewhere else.
bool writeOutput (const std::string& path, const void* data, std::size_t size, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = fs::absolute (fs::path (path), ec);
    if (fs::is_symlink (target, ec))
    {
        const fs::path folder = fs::weakly_canonical (target.parent_path(), ec);
        const fs::path resolved = fs::weakly_canonical (target, ec);
        const auto [inFolder, inResolved] =
            std::mismatch (folder.begin(), folder.end(), resolved.begin(), resolved.end());
        if (ec || inFolder != folder.end() || inResolved == resolved.end())
        {
            error = "Cannot write " + path + ": it is a link out of its folder";
            return false;
        }
    }
    FileOutputStream stream { File (String (path)) };
    if (! stream.isOpen() || ! stream.write (data, static_cast<int64_t> (size)))
    {
        stream.discard();
        error = "Cannot write " + path;
        return false;
    }
    if (const Result closed = stream.close(); closed.failed())
    {
        error = "Cannot write " + path + ": " + closed.getMessage().toStdString();
        return false;
    }
    return true;
}

bool writeOutput (const std::string& path, const std::string& text, std::string& error)
{
    return writeOutput (path, text.data(), text.size(), error);
}

bool writeWav (const std::string& path, const std::vector<float>& x, int rate, std::string& error)
{
    const auto bytes = makeFloatWav (x.data(), static_cast<int> (x.size()), rate);
    return writeOutput (path, bytes.data(), bytes.size(), error);
}

// What a reader of a tone or recording should know of it, said once: only its first channel
// is read, and a rate other than the training rate (0: none) is converted.
void noticeInput (const char* what, const std::string& path, int channels, double fileRate, int trainingRate)
{
    if (channels > 1)
        std::cout << what << " " << path << " has " << channels << " channels: only the first is read\n";
    if (trainingRate > 0 && fileRate != static_cast<double> (trainingRate))
        std::cout << what << " " << path << " is at " << fileRate << " Hz: it is converted to " << trainingRate
                  << " Hz\n";
}

bool readTone (const std::string& tonePath, std::vector<float>& tone, float& rate, std::string& error,
               int trainingRate = 0)
{
    AudioFile file;
    if (readAudioFile (file, tonePath.c_str(), 0, false) != audioFileOk || file.frames == 0)
    {
        error = "Cannot read the tracing tone " + tonePath;
        return false;
    }
    tone.assign (file.getChannel (0), file.getChannel (0) + file.frames);
    rate = static_cast<float> (file.sampleRate);
    float peak = 0.0f;
    for (float v : tone)
        peak = std::max (peak, std::abs (v));
    // a silent tone would only be found out after the re-amp, as "the amp gave silence"
    if (! (peak >= TracingAudio::silenceLevel))
    {
        error = "The tracing tone " + tonePath + " is silent"
                + (file.channels > 1 ? std::string (" in its first channel (only the first channel is read)")
                                     : std::string());
        return false;
    }
    noticeInput ("The tracing tone", tonePath, file.channels, file.sampleRate, trainingRate);
    return true;
}

// The shortest tone that gives the trainer one batch of segments after the held-out part:
// a shorter one would run epochs of no training step and save an untrained trace.
std::string checkToneLength (const std::vector<float>& tone, double fileRate, const Options& o)
{
    const double seconds = static_cast<double> (tone.size()) / fileRate;
    const double segment = static_cast<double> (TracingAudio::segmentLengthFor (o.rate));
    const uint64_t batch = TrainingSession().batchSize;
    // the alignment may cost the recording some samples at its start: a little to spare
    const double least = TracingAudio::validationSeconds + (static_cast<double> (batch) * segment + 1024.0) / o.rate;
    if (seconds >= least)
        return {};
    char text[400];
    std::snprintf (text, sizeof (text),
                   "The tracing tone %s is too short to train: %.1f s, and %s needs at least %.1f s at %d Hz "
                   "(%.0f s held out, then one batch of %llu segments of %.0f samples)",
                   o.tone.c_str(), seconds, o.config.c_str(), std::ceil (least * 10.0) / 10.0, o.rate,
                   TracingAudio::validationSeconds, static_cast<unsigned long long> (batch), segment);
    return text;
}

// The gain the recording was written with: the modelled amp's output peaks well above full
// scale, so its recording is brought down to a peak of 0.5.
double recordingGain = 1.0;
float lastGainKnob = 0.0f;

// The tone through the modelled amp, written as the recording.
bool reamp (const std::vector<float>& tone, float rate, const std::string& recordingPath, const Recording& how,
            std::string& error)
{
    std::vector<float> recording;
    if (! renderAmp (tone, rate, how, recording, error, &lastGainKnob))
        return false;
    // recorded with headroom, as the tracer's level advice asks
    float peak = 0.0f;
    for (float v : recording)
        peak = std::max (peak, std::abs (v));
    if (! (peak > 0.0f))
    {
        error = "The modelled amp gave silence";
        return false;
    }
    recordingGain = 0.5 / static_cast<double> (peak);
    for (float& v : recording)
        v *= 0.5f / peak;
    return writeWav (recordingPath, recording, static_cast<int> (rate), error);
}

// The preparation's message as the tool says it: durations to a tenth of a second.
std::string analysisText (const TracingAudioAnalysis& a)
{
    if (a.ok || a.message.rfind ("Files have significantly different lengths", 0) != 0 || a.sampleRate <= 0.0)
        return a.message;
    char text[160];
    std::snprintf (text, sizeof (text), "Files have significantly different lengths: %.1f s and %.1f s",
                   a.referenceLength / a.sampleRate, a.processedLength / a.sampleRate);
    return text;
}

// The level advice of a usable recording that is not at a good level (clipping, or too much
// or too little headroom): a run goes on with it, and says so.
void printLevelAdvice (const TracingAudioAnalysis& a)
{
    if (a.ok && a.levelStatus != TracingLevelStatus::Good)
        std::cout << a.message << "\n";
}

double energy (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double e = 0.0;
    for (std::size_t i = from; i < std::min (to, x.size()); ++i)
        e += static_cast<double> (x[i]) * x[i];
    return e;
}

// Whether the recording is a target a causal network can learn: the same every time, free of
// noise, with its onset after the tone's and its memory inside the receptive field.
int checkAmp (const Options& o)
{
    std::vector<float> tone, first, second;
    float rate = 0.0f;
    std::string error;
    const Recording how = o.recording;
    if (! readTone (o.tone, tone, rate, error) || ! renderAmp (tone, rate, how, first, error)
        || ! renderAmp (tone, rate, how, second, error))
    {
        std::cerr << error << "\n";
        return 1;
    }
    double largest = 0.0, peak = 0.0;
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        largest = std::max (largest, static_cast<double> (std::abs (first[i] - second[i])));
        peak = std::max (peak, static_cast<double> (std::abs (first[i])));
    }
    std::printf ("Two renders: largest difference %.3g (peak %.4f, %.1f s at %.0f Hz)\n", largest, peak,
                 static_cast<double> (tone.size()) / rate, static_cast<double> (rate));

    // the same analysis a training run makes of the pair, on the normalised recording
    std::vector<float> recording = first;
    for (float& v : recording)
        v *= static_cast<float> (0.5 / peak);
    TracingAudioData data;
    const auto analysis = TracingAudio::prepare (tone, recording, rate, data);
    std::printf ("Onsets: tone %d, recording %d; shift %d; headroom %.1f dB; %s\n", analysis.referenceOnset,
                 analysis.processedOnset, analysis.alignmentShift, analysis.headroomDb,
                 analysis.ok ? "ok" : analysis.message.c_str());

    // the delay of the whole chain, from a click at a low and at a playing level
    const auto sr = static_cast<std::size_t> (rate);
    for (const float level : { 0.001f, 0.1f, 0.5f })
    {
        std::vector<float> click (3 * sr, 0.0f), response;
        const std::size_t at = sr;
        click[at] = level;
        if (! renderAmp (click, rate, how, response, error))
        {
            std::cerr << error << "\n";
            return 1;
        }
        std::size_t top = 0;
        for (std::size_t i = 0; i < response.size(); ++i)
            if (std::abs (response[i]) > std::abs (response[top]))
                top = i;
        const double whole = energy (response, at - sr / 2, response.size());
        const double idle = energy (response, at - sr / 2, at - 64) / whole;
        const double before = energy (response, at - 64, at) / whole;
        const double beyond = energy (response, at + 4093, response.size()) / whole;
        std::printf ("Click of %.3f: peak %+ld samples, energy before the click %.2e (%.2e in the 64 samples "
                     "before it), beyond 4093 samples %.2e\n",
                     static_cast<double> (level), static_cast<long> (top) - static_cast<long> (at), idle, before,
                     beyond);
    }
    // memory beyond the receptive field: the same two seconds of the tone after a second of
    // silence and after the tone that leads up to them; past 4093 samples a network that sees
    // only 4093 cannot tell the two apart, so their difference is the floor of its ESR
    for (const double at : { 30.0, 60.0, 120.0, 165.0 })
    {
        const auto start = static_cast<std::size_t> (at * rate);
        if (start + 2 * sr > tone.size())
            continue;
        std::vector<float> quiet (3 * sr, 0.0f), led (tone.begin() + static_cast<std::ptrdiff_t> (start - sr),
                                                      tone.begin() + static_cast<std::ptrdiff_t> (start + 2 * sr));
        std::copy (led.begin() + static_cast<std::ptrdiff_t> (sr), led.end(),
                   quiet.begin() + static_cast<std::ptrdiff_t> (sr));
        std::vector<float> a, b;
        if (! renderAmp (quiet, rate, how, a, error) || ! renderAmp (led, rate, how, b, error))
            return 1;
        double e = 0.0, sig = 0.0;
        for (std::size_t i = sr + 4093; i < 3 * sr; ++i)
        {
            e += (static_cast<double> (a[i]) - b[i]) * (static_cast<double> (a[i]) - b[i]);
            sig += static_cast<double> (b[i]) * b[i];
        }
        std::printf ("Memory at %.0f s: the two renders differ by an ESR of %.2e past the receptive field\n", at,
                     e / sig);
    }
    // what the oversampling leaves in the band: the 4x render against a 16x one of 20 s
    {
        const std::size_t start = static_cast<std::size_t> (60.0 * rate), n = 20 * sr;
        std::vector<float> part (tone.begin() + static_cast<std::ptrdiff_t> (start),
                                 tone.begin() + static_cast<std::ptrdiff_t> (start + n));
        std::vector<float> four, eight;
        Recording fine = how, finer = how;
        fine.linearPhase = finer.linearPhase = true;
        finer.factor = 16;
        if (! renderAmp (part, rate, fine, four, error) || ! renderAmp (part, rate, finer, eight, error))
            return 1;
        double best = 1e9;
        int bestLag = 0;
        for (int lag = -8; lag <= 8; ++lag)
        {
            double e = 0.0, sig = 0.0;
            for (std::size_t i = sr; i < n - sr; ++i)
            {
                const double d =
                    static_cast<double> (four[i]) - eight[static_cast<std::size_t> (static_cast<long> (i) + lag)];
                e += d * d;
                sig += static_cast<double> (four[i]) * four[i];
            }
            if (e / sig < best)
            {
                best = e / sig;
                bestLag = lag;
            }
        }
        std::printf ("The 4x render against a 16x one: ESR %.2e (lag %d)\n", best, bestLag);
    }
    // how hard the setting drives: the harmonics of a 110 Hz note at three playing levels
    for (const double level : { 0.02, 0.1, 0.5 })
    {
        std::vector<float> note (sr), played;
        const double w = 2.0 * 3.14159265358979 * 110.0 / rate;
        for (std::size_t i = 0; i < sr; ++i)
            note[i] = static_cast<float> (level * std::sin (w * static_cast<double> (i)));
        if (! renderAmp (note, rate, how, played, error))
            return 1;
        // a whole number of periods past the onset
        const std::size_t from = sr / 2, count = static_cast<std::size_t> (std::floor (55 * rate / 110.0 / 2)) * 2;
        double c = 0.0, q = 0.0, all = 0.0, mean = 0.0;
        for (std::size_t i = from; i < from + count; ++i)
            mean += played[i];
        mean /= static_cast<double> (count);
        for (std::size_t i = from; i < from + count; ++i)
        {
            const double y = played[i] - mean;
            c += y * std::cos (w * static_cast<double> (i));
            q += y * std::sin (w * static_cast<double> (i));
            all += y * y;
        }
        const double fundamental = 2.0 * (c * c + q * q) / static_cast<double> (count);
        std::printf ("A 110 Hz note of %.2f: harmonics %.1f %% of the output's energy (THD %.0f %%)\n", level,
                     100.0 * std::max (0.0, all - fundamental) / all,
                     100.0 * std::sqrt (std::max (0.0, all - fundamental) / fundamental));
    }
    std::vector<float> silence (3 * sr, 0.0f), hiss;
    if (! renderAmp (silence, rate, how, hiss, error))
        return 1;
    std::printf ("Silence in: output RMS %.2e\n", std::sqrt (energy (hiss, 0, hiss.size()) / hiss.size()));
    return 0;
}

// The held-out audio with a lead-in from the end of the training audio, so that the fade-in
// of a freshly loaded model has passed when the held-out part begins.
struct HeldOut
{
    std::vector<double> input;
    std::vector<float> target;
    std::vector<double> leadTarget; // the recording over the lead-in and the held-out part
    std::size_t from = 0;           // where the held-out part starts in input
    std::size_t count = 0;          // the samples a training run validates on
};

HeldOut makeHeldOut (const TracingAudioData& data, uint64_t segment, uint64_t batch, double rate)
{
    HeldOut h;
    const auto& training = data.trainingSplit->input;
    const auto& validation = *data.validationSplit;
    const std::size_t lead = std::min<std::size_t> (training.size(), static_cast<std::size_t> (rate));
    h.input.assign (training.end() - static_cast<std::ptrdiff_t> (lead), training.end());
    h.input.insert (h.input.end(), validation.input.begin(), validation.input.end());
    h.target = validation.target;
    const auto& recorded = data.trainingSplit->target;
    h.leadTarget.assign (recorded.end() - static_cast<std::ptrdiff_t> (lead), recorded.end());
    h.leadTarget.insert (h.leadTarget.end(), validation.target.begin(), validation.target.end());
    h.from = lead;
    // whole batches of segments, as the trainer's validation reads them
    const uint64_t segments = (validation.target.size() + segment - 1) / segment;
    h.count = std::min<std::size_t> (validation.target.size(), (segments / batch) * batch * segment);
    return h;
}

double esrOf (const std::vector<double>& out, const std::vector<double>& target, std::size_t from, std::size_t count)
{
    double e = 0.0, s = 0.0;
    for (std::size_t i = from; i < from + count; ++i)
    {
        const double d = out[i] - target[i];
        e += d * d;
        s += target[i] * target[i];
    }
    return s > 0.0 ? e / s : -1.0;
}

double esrOf (const std::vector<double>& out, const HeldOut& h) { return esrOf (out, h.leadTarget, h.from, h.count); }

// The recording through the runtime's own output high-pass: what the trace would be heard
// against when both pass the same filter.
std::vector<double> throughOutputHighPass (const nlohmann::json& model, const HeldOut& h)
{
    auto net = loadNamModel (model);
    std::vector<double> y (h.leadTarget.size(), 0.0);
    if (net == nullptr)
        return y;
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t j = 0; j < y.size(); ++j)
    {
        const double w = h.leadTarget[j] - net->a1 * s1 - net->a2 * s2;
        y[j] = net->b0 * w + net->b1 * s1 + net->b2 * s2;
        s2 = s1;
        s1 = w;
    }
    return y;
}

// Where the error lies: each band's share of the error and its own ESR.
void printErrorBands (const std::vector<double>& out, const HeldOut& h, double rate)
{
    constexpr std::size_t n = 8192;
    FFTWRealTransform<double> fft;
    if (! fft.init (n))
        return;
    const double edges[] = { 0, 100, 300, 1000, 3000, 8000, 16000, 1e9 };
    constexpr int bands = 7;
    double error[bands] = {}, signal[bands] = {};
    std::vector<double> e (n), t (n);
    for (std::size_t at = 0; at + n <= h.count; at += n)
    {
        for (std::size_t j = 0; j < n; ++j)
        {
            t[j] = h.leadTarget[h.from + at + j];
            e[j] = out[h.from + at + j] - t[j];
        }
        for (int pass = 0; pass < 2; ++pass)
        {
            fft.forwardFrom ((pass == 0 ? e : t).data());
            for (std::size_t k = 0; k < fft.numBins(); ++k)
            {
                const double f = static_cast<double> (k) * rate / n;
                const double p2 = fft.spectrum()[2 * k] * fft.spectrum()[2 * k]
                                  + fft.spectrum()[2 * k + 1] * fft.spectrum()[2 * k + 1];
                int b = 0;
                while (b + 1 < bands && f >= edges[b + 1])
                    ++b;
                (pass == 0 ? error : signal)[b] += p2;
            }
        }
    }
    double total = 0.0, all = 0.0;
    for (int b = 0; b < bands; ++b)
    {
        total += error[b];
        all += signal[b];
    }
    for (int b = 0; b < bands; ++b)
        std::printf ("  %5.0f to %5.0f Hz: %4.1f %% of the signal, %4.1f %% of the error, band ESR %.4f\n", edges[b],
                     std::min (edges[b + 1], rate / 2), 100.0 * signal[b] / all, 100.0 * error[b] / total,
                     signal[b] > 0.0 ? error[b] / signal[b] : 0.0);
}

// What the model plays on the held-out input in the player's runtime, with or without its
// output high-pass; nothing when it cannot be played.
std::vector<double> playHeldOut (const nlohmann::json& model, const HeldOut& h, bool withHighPass,
                                 double* rate = nullptr)
{
    auto net = loadNamModel (model);
    if (net == nullptr)
        return {};
    if (! withHighPass)
    {
        net->b0 = 1.0;
        net->b1 = net->b2 = net->a1 = net->a2 = 0.0;
    }
    if (rate != nullptr)
        *rate = net->getSampleRate();
    const uint64_t block = 512;
    net->reserveFrames (block);
    std::vector<double> out (h.input.size());
    for (std::size_t i = 0; i < h.input.size(); i += block)
    {
        const uint64_t count = std::min<uint64_t> (block, h.input.size() - i);
        runNeuralBlock (*net, h.input.data() + i, out.data() + i, count, 0, false, 1.0f, 1.0f, -120.0f);
    }
    return out;
}

// The written model in the player's runtime on the held-out audio; without the runtime's
// 15 Hz output high-pass when asked, to tell its share of the difference.
double runtimeEsr (const nlohmann::json& model, const HeldOut& h, bool withHighPass,
                   const std::vector<double>* against = nullptr, bool printBands = false)
{
    double rate = 0.0;
    const auto out = playHeldOut (model, h, withHighPass, &rate);
    if (out.empty())
        return -1.0;
    if (printBands)
        printErrorBands (out, h, rate);
    return against != nullptr ? esrOf (out, *against, h.from, h.count) : esrOf (out, h);
}

// The trace as the plug-in plays it: the save step's tone matching, on a player set up as the
// plug-in sets up its players (an amp trace without compensation plays silence).
Result matchTrace (NeuralTraceManager& manager, NeuralTracePlayer& player, const Options& o)
{
    player.setSampleRate (static_cast<float> (o.rate));
    player.setMaximumBlockSize (512);
    return manager.matchTrace (player, o.whiteNoise);
}

// The matched trace in the whole trace player, previewed raw (no cabinet), on the held-out audio.
double playerEsr (NeuralTracePlayer& player, const HeldOut& h, const std::vector<double>& filtered,
                  double& againstFiltered)
{
    constexpr int block = 512;
    (void)player.setMetadataValue ("PreviewRawTrace", Variant (true));
    std::vector<double> out (h.input.size());
    for (std::size_t i = 0; i < h.input.size(); i += block)
    {
        const int count = static_cast<int> (std::min<std::size_t> (block, h.input.size() - i));
        player.processDoubleMono (h.input.data() + i, out.data() + i, count);
    }
    againstFiltered = esrOf (out, filtered, h.from, h.count);
    return esrOf (out, h);
}

// The matched trace brought to the level of the amp it traced. The recording lies below the
// amp by its recording gain, and the model a little off it; the amp slot feeds its player the
// input at half level (its players' input level factor). So the trace is played as the slot
// plays it on the held-out audio, against the amp's own output there, and its compensation,
// the last stage of its chain, takes the difference: in the amp slot (cabinet slots off) the
// trace then plays at the amp's level.
Result levelToAmp (NeuralTraceManager& manager, NeuralTracePlayer& player, const HeldOut& h, double& gainDb)
{
    constexpr double slotInputLevel = 1.0;
    CompensationData compensation;
    const String stored = manager.traceProgram.getMetadataEntry ("CompensationSpectrum").value.toString();
    if (const Result decoded = CompensationData::decode (stored, compensation); decoded.failed())
        return decoded;
    constexpr int block = 512;
    (void)player.setMetadataValue ("PreviewRawTrace", Variant (false));
    std::vector<double> in (h.input.size()), out (h.input.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = slotInputLevel * h.input[i];
    for (std::size_t i = 0; i < in.size(); i += block)
    {
        const int count = static_cast<int> (std::min<std::size_t> (block, in.size() - i));
        player.processDoubleMono (in.data() + i, out.data() + i, count);
    }
    double played = 0.0, amp = 0.0;
    for (std::size_t i = 0; i < h.count; ++i)
    {
        played += out[h.from + i] * out[h.from + i];
        const double a = static_cast<double> (h.target[i]) / recordingGain;
        amp += a * a;
    }
    if (! (played > 0.0) || ! std::isfinite (played))
        return Result::fail ("the matched trace plays silence");
    const double gain = std::sqrt (amp / played);
    for (float& tap : compensation.taps)
        tap = static_cast<float> (tap * gain);
    const Variant levelled (CompensationData::encode (compensation.sampleRate, compensation.taps.data(),
                                                      static_cast<int> (compensation.taps.size())));
    manager.traceProgram.setMetadataValue ("CompensationSpectrum", levelled);
    if (const Result r = player.setMetadataValue ("CompensationSpectrum", levelled); r.failed())
        return r;
    gainDb = 20.0 * std::log10 (gain);
    return Result::ok();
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

void compareWithAmp (const nlohmann::json& model, NeuralTracePlayer* matched, const HeldOut& heldOut)
{
    const auto filtered = throughOutputHighPass (model, heldOut);
    std::cout << "Held-out ESR through the player's runtime: " << runtimeEsr (model, heldOut, true)
              << "; without its 15 Hz output high-pass: " << runtimeEsr (model, heldOut, false)
              << "; against the recording through the same high-pass: " << runtimeEsr (model, heldOut, true, &filtered)
              << "\n";
    std::cout << "Where the network's error lies (without the high-pass):\n";
    (void)runtimeEsr (model, heldOut, false, nullptr, true);
    if (matched == nullptr)
        return;
    double playedFiltered = 0.0;
    const double played = playerEsr (*matched, heldOut, filtered, playedFiltered);
    std::cout << "Held-out ESR of the matched trace in the trace player (raw amp preview): " << played
              << "; against the recording through the same high-pass: " << playedFiltered << "\n";
}

// What a model says of its training; a model from outside may say nothing.
void describeModel (const nlohmann::json& model)
{
    const auto epochs = model.find ("epochs");
    const auto loss = model.find ("validation_loss");
    const bool hasEpochs = epochs != model.end() && epochs->is_number();
    const bool hasLoss = loss != model.end() && loss->is_number();
    if (hasEpochs && hasLoss)
        std::cout << "Model of epoch " << *epochs << ", held-out ESR in training " << *loss << "\n";
    else if (hasEpochs)
        std::cout << "Model of epoch " << *epochs << "; it does not carry its held-out ESR in training\n";
    else if (hasLoss)
        std::cout << "Model of held-out ESR " << *loss << " in training; it does not carry its epoch\n";
    else
        std::cout << "The model does not carry its epoch or its held-out ESR in training\n";
}

// The lag of the recording against what the model plays, from the cross-correlation over the
// whole held-out part. The onsets a preparation aligns by rest on one sample crossing a
// threshold, which a little noise in the recording moves; the whole signal does not move.
int lagOfRecording (const nlohmann::json& model, const HeldOut& h, int maxLag)
{
    const auto out = playHeldOut (model, h, true);
    if (out.empty())
        return 0;
    const auto from = static_cast<long> (h.from), end = static_cast<long> (h.from + h.count);
    const auto size = static_cast<long> (h.leadTarget.size());
    double best = -std::numeric_limits<double>::infinity();
    int bestLag = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double c = 0.0;
        for (long i = std::max (from, -static_cast<long> (lag)); i < std::min (end, size - lag); ++i)
            c += out[static_cast<std::size_t> (i)] * h.leadTarget[static_cast<std::size_t> (i + lag)];
        if (c > best)
        {
            best = c;
            bestLag = lag;
        }
    }
    return bestLag;
}

// The recording moved by lag samples against the input (the ends filled with silence).
void shiftRecording (HeldOut& h, int lag)
{
    if (lag == 0)
        return;
    std::vector<double> moved (h.leadTarget.size(), 0.0);
    for (std::size_t i = 0; i < moved.size(); ++i)
    {
        const long j = static_cast<long> (i) + lag;
        if (j >= 0 && j < static_cast<long> (moved.size()))
            moved[i] = h.leadTarget[static_cast<std::size_t> (j)];
    }
    h.leadTarget = std::move (moved);
    for (std::size_t i = 0; i < h.target.size(); ++i)
        h.target[i] = static_cast<float> (h.leadTarget[h.from + i]);
}

// A written model against the recording in the output folder, without training.
int compareModel (const Options& o)
{
    // Outside bytes: a FIFO or a device in its place must not hang the tool, nor swell it.
    std::vector<char> bytes;
    const auto read = Tavrin::OutsideFile::read (o.compare.c_str(), int64_t (256) << 20, bytes);
    nlohmann::json model = read.wasOk() ? nlohmann::json::parse (bytes.begin(), bytes.end(), nullptr, false) : nullptr;
    if (! model.is_object())
    {
        std::cerr << "Cannot read the model " << o.compare
                  << (read.failed() ? ": " + read.getMessage().toStdString() : std::string()) << "\n";
        return 1;
    }
    try
    {
        (void)loadNamModel (model);
    }
    catch (const nlohmann::json::exception&)
    {
        // the JSON library's own text names its internals, not what is wrong with the file
        std::cerr << "Cannot play the model " << o.compare
                  << ": it is not a WaveNet model (a member is missing or of the wrong kind)\n";
        return 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "Cannot play the model " << o.compare << ": " << e.what() << "\n";
        return 1;
    }
    const std::string recording = (std::filesystem::path (o.out) / "Processed.wav").string();
    for (const auto& [what, path] : { std::pair<const char*, std::string> { "The tracing tone", o.tone },
                                      std::pair<const char*, std::string> { "The recording", recording } })
        if (AudioFile header; readAudioFile (header, path.c_str(), 0, true) == audioFileOk)
            noticeInput (what, path, header.channels, header.sampleRate, o.rate);
    TrainingSession session;
    const auto analysis = session.prepareTracingAudio (o.tone, recording, o.rate);
    if (! analysis.ok || session.tracingData == nullptr || ! session.tracingData->validationSplit)
    {
        std::cerr << analysisText (analysis) << "\n";
        return 1;
    }
    printLevelAdvice (analysis);
    std::printf ("Onsets at %d Hz: tone %d, recording %d; shift %d\n", o.rate, analysis.referenceOnset,
                 analysis.processedOnset, analysis.alignmentShift);
    NeuralTraceManager manager ((std::filesystem::path (o.out) / "User Traces").string(), o.tone, "zelvtrc", {}, {},
                                nullptr);
    manager.processedAudioFile = recording;
    manager.setTrainedModel (model);
    manager.traceProgram.setMetadataValue ("TraceType", Variant ("Amp"));
    describeModel (model);
    HeldOut heldOut = makeHeldOut (*session.tracingData, session.segmentLength, session.batchSize, o.rate);
    const int lag = lagOfRecording (model, heldOut, 1024);
    shiftRecording (heldOut, lag);
    std::printf ("The recording lies %d samples from the onsets' alignment (cross-correlation over %.1f s)\n", lag,
                 static_cast<double> (heldOut.count) / o.rate);
    NeuralTracePlayer player ("Trace Player");
    const Result matched = matchTrace (manager, player, o);
    if (matched.failed())
        std::cout << "The trace player could not match the trace: " << matched.getMessage().toStdString() << "\n";
    compareWithAmp (model, matched.wasOk() ? &player : nullptr, heldOut);
    return 0;
}

// The trace of a trained model, as the save step writes it: the model file, the matched trace
// and, after a local run, the plot of its ESR per epoch.
int saveTrace (const Options& o, const std::string& recording, const nlohmann::json& best,
               const std::vector<float>& curve, const HeldOut* heldOut)
{
    std::string error;

    // Every file is written whole or not at all; a failed write is reported, the others are
    // still written, and the run ends with an error.
    bool written = true;
    auto report = [&written] (bool ok, const std::string& failure)
    {
        if (! ok)
            std::cerr << failure << "\n";
        written = written && ok;
    };
    const std::string modelPath = (std::filesystem::path (o.out) / (o.name + ".nam")).string();
    // our "samplerate" and the public format's "sample_rate", so other NAM players know the rate
    nlohmann::json namFile = best;
    if (namFile.contains ("samplerate") && ! namFile.contains ("sample_rate"))
        namFile["sample_rate"] = namFile["samplerate"];
    report (writeOutput (modelPath, namFile.dump(), error), error);

    NeuralTraceManager manager ((std::filesystem::path (o.out) / "User Traces").string(), o.tone, "zelvtrc", {}, {},
                                nullptr);
    manager.processedAudioFile = recording;
    manager.sampleRate = o.rate;
    manager.setTrainedModel (best);
    manager.traceProgram.setName (String (o.name));
    manager.traceProgram.setMetadataValue ("TraceType", Variant ("Amp"));
    manager.traceProgram.setMetadataValue ("InstrumentType", Variant ("Guitar"));
    manager.traceProgram.setMetadataValue ("GainType", Variant ("High Gain"));
    manager.traceProgram.setMetadataValue ("Amplifier", Variant ("Korvel modelled high-gain amp"));
    // what the trace library stamps when it stores a trace
    manager.traceProgram.setMetadataValue ("TraceUuid", Variant (String (TraceMetadata::makeTraceUuid())));
    manager.traceProgram.setMetadataValue ("PluginSavedWith", Variant ("Zelv Korvel Pell"));
    // what the wizard's steps write before saving: the recording's headroom, the tone matching
    manager.analyseProcessedAudio();
    NeuralTracePlayer player ("Trace Player");
    const Result matched = matchTrace (manager, player, o);
    if (matched.failed())
    {
        std::cerr << "The trace cannot be matched: " << matched.getMessage().toStdString() << "\n";
        return 1;
    }
    if (heldOut != nullptr)
    {
        double gainDb = 0.0;
        if (const Result levelled = levelToAmp (manager, player, *heldOut, gainDb); levelled.failed())
        {
            std::cerr << "The trace cannot be brought to the amp's level: " << levelled.getMessage().toStdString()
                      << "\n";
            return 1;
        }
        std::printf ("Level: the recording lies %.1f dB below the modelled amp; the trace's compensation adds "
                     "%.1f dB, so that it plays at the amp's level in the amp slot\n",
                     -20.0 * std::log10 (recordingGain), gainDb);
    }
    const Result saved = manager.completeTraceForSaving();
    if (! saved.wasOk())
    {
        std::cerr << saved.getMessage().toStdString() << "\n";
        return 1;
    }
    Variant program;
    manager.traceProgram.toJSON (program);
    const std::string tracePath = (std::filesystem::path (o.out) / (o.name + ".zelvtrc")).string();
    report (writeOutput (tracePath, JSON::toString (program).toStdString(), error), error);

    const std::string plot = (std::filesystem::path (o.out) / (o.name + " ESR.png")).string();
    const auto png = curve.empty() ? std::vector<uint8_t>() : KorvelTrace::makeEsrPlot (curve, verdictGoal (o));
    if (! png.empty())
    {
        const bool plotted = writeOutput (plot, png.data(), png.size(), error);
        report (plotted, error);
        if (plotted)
            std::cout << "ESR curve: " << plot << "\n";
    }

    // a model from outside (the cloud) may not say how it validated
    const double esr = best.contains ("validation_loss") && best["validation_loss"].is_number()
                           ? best["validation_loss"].get<double>()
                           : std::numeric_limits<double>::quiet_NaN();
    const double goal = verdictGoal (o);
    std::cout << "Trace: " << tracePath << "\nModel: " << modelPath << "\nEpoch " << best["epochs"] << ", held-out ESR "
              << esr << (esr < goal ? " (under the goal of " : " (over the goal of ") << goal << ")\n";
    if (heldOut != nullptr)
        compareWithAmp (best, &player, *heldOut);
    std::cout << "Peak memory: " << residentMegabytes() << " MB\n";
    if (! written)
        return 1;
    return esr < goal || ! o.stopRule.empty() || ! o.cloud.empty() ? 0 : 3;
}

#if KORVEL_TRACE_CLOUD
// Signs in with the maker-account token through the service's login route and keeps the
// service token it answers with as the client's session.
bool signIn (const Korvel::SwapnelClient& client, const std::string& account, std::string& error)
{
    Korvel::SwapnelHttp::Reply reply;
    const auto sent =
        client.sendWithBearer (juce::URL (client.getConfig().loginUrl), "POST", juce::String (account), reply);
    if (sent.failed())
    {
        error = sent.getErrorMessage().toStdString();
        return false;
    }
    const juce::String header = reply.headers.getValue ("authorization", {});
    if (reply.status != 201 || ! header.startsWith ("Bearer ")
        || ! Korvel::SwapnelClient::setToken (header.substring (7)))
    {
        error = reply.status == 404 ? "Please register user" : "Login failed";
        return false;
    }
    return true;
}

// The recording trained by the service as a cloud job, followed as the plug-in follows it, and
// its model saved as a trace.
int runCloud (const Options& o, const std::string& recording)
{
    if (! o.userRoot.empty())
        File::setSpecialLocationRoot (File (String (o.userRoot)));
    const juce::String address = juce::String (o.cloud).trim().trimCharactersAtEnd ("/");
    const Korvel::SwapnelClient client (Korvel::SwapnelClientConfig ("korvel", address, "Zelv Korvel Pell", "2.0.1"));
    std::string error;
    if (! signIn (client, o.account, error))
    {
        std::cerr << "Cannot sign in to " << address << ": " << error << "\n";
        return 1;
    }
    Korvel::SwapnelCloudTraining jobs (client);
    GlobalTrainingWrapper training;
    CloudTraining& cloud = training.getCloudTraining();
    cloud.jobs = &jobs;
    const std::string started =
        training.initiateNewTraining (o.tone, recording, o.rate, o.config, TrainingBackend::Cloud, "ESC_SCENARIO_1");
    if (! started.empty())
    {
        std::cerr << "Error: " << started << "\n";
        return 1;
    }
    std::cout << "Cloud job for " << o.config << " at " << o.rate << " Hz on " << address << "; Ctrl-C cancels it\n";
    std::signal (SIGINT, onInterrupt);
    int shown = -1;
    bool cancelled = false;
    // the plug-in's timer ticks every 5000 ms; the tool ticks more often, which only applies
    // results sooner: refreshes still wait until the last one is 5000 ms old
    while (training.getState().inProgress)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        if (interrupts.load() > 0 && ! cancelled)
        {
            cancelled = true;
            std::cout << "Cancelling the cloud job\n";
            training.cancel();
        }
        training.timerCallback();
        const int percent = static_cast<int> (training.getState().progress * 100.0);
        if (percent != shown)
        {
            shown = percent;
            std::cout << "Cloud job " << (cloud.getJob() ? cloud.getJob()->status : std::string ("starting")) << ", "
                      << percent << " %\n";
            std::fflush (stdout);
        }
    }
    const auto state = training.getState();
    std::cout << state.statusText << "\n";
    if (! state.succeeded || ! state.modelJson.is_object())
    {
        std::cerr << "The cloud job brought no model: no trace written\n";
        return 1;
    }
    std::unique_ptr<HeldOut> heldOut;
    if (const TrainingSession* s = training.getSession();
        s != nullptr && s->tracingData != nullptr && s->tracingData->trainingSplit && s->tracingData->validationSplit)
        heldOut = std::make_unique<HeldOut> (makeHeldOut (*s->tracingData, s->segmentLength, s->batchSize, o.rate));
    describeModel (state.modelJson);
    return saveTrace (o, recording, state.modelJson, {}, heldOut.get());
}
#endif

int run (const Options& o)
{
    if (o.check)
        return checkAmp (o);
    if (! o.compare.empty())
        return compareModel (o);
    // the tone first: one that cannot train is refused before anything is made
    std::string error;
    std::vector<float> tone;
    float toneRate = 0.0f;
    if (! readTone (o.tone, tone, toneRate, error, o.rate))
    {
        std::cerr << error << "\n";
        return 1;
    }
    if (const std::string tooShort = checkToneLength (tone, toneRate, o); ! tooShort.empty())
    {
        std::cerr << tooShort << "\n";
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories (o.out, ec);
    if (! std::filesystem::is_directory (o.out, ec))
    {
        std::cerr << "Cannot make the output folder " << o.out << "\n";
        return 1;
    }
    const std::string recording = (std::filesystem::path (o.out) / "Processed.wav").string();
    const auto t0 = std::chrono::steady_clock::now();
    if (! reamp (tone, toneRate, recording, o.recording, error))
    {
        std::cerr << error << "\n";
        return 1;
    }
    std::cout << "Re-amped the tracing tone through the modelled amp (preamp gain " << lastGainKnob << ") in "
              << std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count() << " s: " << recording
              << "\n";

    if (! o.cloud.empty())
    {
#if KORVEL_TRACE_CLOUD
        return runCloud (o, recording);
#else
        std::cerr << "This build of korvel-trace has no sharing client (it needs JUCE)\n";
        return 1;
#endif
    }

    TrainingWrapper::acceptSoftwareGpu = o.softwareGpu;
#if KORVEL_GPU
    // the project's WebGPU runtime (Tools/gpu/install-webgpu.sh, or KORVEL_GPU_DIR) when there is one
    if (o.gpu)
        (void)ggml_wgpu_use_runtime_folder (ggml_wgpu_default_runtime_folder().c_str());
#endif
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
        const TrainingSession* s = training.getSession();
        std::cerr << "Error: "
                  << (s != nullptr && s->tracingData != nullptr && ! s->tracingData->analysis.ok
                          ? analysisText (s->tracingData->analysis)
                          : started)
                  << "\n";
        return 1;
    }
    if (TrainingSession* s = training.getSession())
    {
        if (s->tracingData != nullptr)
            printLevelAdvice (s->tracingData->analysis);
        std::cout << "Training " << o.config << " at " << o.rate << " Hz on "
                  << (s->trainer->isUsingGpu() ? s->trainer->getBackendName() : "CPU") << ", "
                  << s->trainer->getMemoryUsed() / 1048576 << " MB of buffers, receptive field "
                  << s->trainer->getReceptiveField() << "; Ctrl-C ends the run after this epoch\n";
        if (o.gpu && ! s->trainer->isUsingGpu())
        {
            std::string why;
            if (ggml_backend* b = TrainingWrapper::makeGpuBackend (&why))
                ggml_backend_free (b);
            std::cout << "No GPU for the run: " << why << "\n";
        }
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
    std::unique_ptr<HeldOut> heldOut;
    if (data != nullptr && data->trainingSplit && data->validationSplit)
        heldOut = std::make_unique<HeldOut> (
            makeHeldOut (*data, training.getSession()->segmentLength, training.getSession()->batchSize, o.rate));
    training.reset();

    // the trainer's own status line: the epoch lines above are the tool's report
    std::cerr << state.statusText << "\n";
    if (! state.modelJson.is_object() || ! best.is_object())
    {
        std::cerr << "No epoch completed: no trace written\n";
        return 1;
    }
    const double lastEsr = state.modelJson["validation_loss"].get<double>();
    std::cout << "Last epoch " << state.modelJson["epochs"] << ": held-out ESR " << lastEsr
              << "; the trace keeps epoch " << best["epochs"] << ", the lowest\n";
    return saveTrace (o, recording, best, curve, heldOut.get());
}

} // namespace

int main (int argc, char** argv)
{
    // Every failure is a message and a non-zero exit, also what escapes the steps above.
    try
    {
        Options o;
        if (const std::string refused = parse (argc, argv, o); ! refused.empty())
        {
            std::cerr << "korvel-trace: " << refused << "\n\n";
            usage (std::cerr);
            return 2;
        }
        if (o.help)
        {
            usage (std::cout);
            return 0;
        }
        if (! o.verbose)
            DiagnosticLog::setSink ([] (const char*) {});
        return run (o);
    }
    catch (const std::exception& e)
    {
        std::cerr << "korvel-trace: " << e.what() << "\n";
    }
    catch (...)
    {
        std::cerr << "korvel-trace: an unknown error ended the run\n";
    }
    return 1;
}
