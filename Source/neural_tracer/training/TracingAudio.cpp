/*
 * Turns a reference file and a recording of it into aligned training and validation samples. Each
 * file is decoded, checked and brought to the training rate, then the start of the sound in both
 * is used to line them up, the recording's level is judged, and the tail of the aligned range
 * becomes the validation split. Clipping or a poor level only changes the advice, while a refusal
 * resets both splits and leaves its reason in the message. The analysis is both returned and
 * stored in the caller's data.
 */
#include "neural_tracer/training/TracingAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cabinet/convolver/ImpulseResponseResampler.h"
#include "dsp/audiofile/AudioFile.h"

namespace Tavrin
{

namespace TracingAudio
{
namespace
{
std::string fixed (const char* format, double v)
{
    char text[64];
    std::snprintf (text, sizeof (text), format, v);
    return text;
}

float peakOf (const std::vector<float>& x) noexcept
{
    float p = 0.0f;
    for (float s : x)
        p = std::max (p, std::abs (s));
    return p;
}
} // namespace

// 8192 samples at 48 kHz, scaled to the rate and cut to a whole number: 7526 at 44.1 kHz.
uint64_t segmentLengthFor (double rate) noexcept { return static_cast<uint64_t> (8192.0 * rate / 48000.0); }
// 6000 samples at 44.1 kHz, scaled likewise: 6530 at 48 kHz.
int64_t noiseWindowFor (double rate) noexcept { return static_cast<int64_t> (6000.0 * rate / 44100.0); }
int64_t validationLengthFor (double rate) noexcept { return static_cast<int64_t> (validationSeconds * rate); }

// Measures the noise peak in an opening window and returns the first later sample that rises above
// it, or n when none does. Sound that starts inside the window counts as noise and raises the
// threshold. Input no longer than the window gives n.
int64_t findOnset (const float* x, int64_t n, double rate) noexcept
{
    const int64_t window = std::min (n, noiseWindowFor (rate));
    float noise = 0.0f;
    for (int64_t i = 0; i < window; ++i)
        noise = std::max (noise, std::abs (x[i]));
    // The fixed step of 0.001 rules for noise below 0.1 and the 1% margin above it: noise of 0.002
    // gives 0.003, noise of 0.5 gives 0.505.
    const float threshold = std::max (1.01f * noise, noise + 0.001f);
    for (int64_t i = window; i < n; ++i)
        if (std::abs (x[i]) > threshold)
            return i;
    return n;
}

bool clips (const float* x, int64_t n) noexcept
{
    // Takes two neighbouring samples beyond the level on the same side; a single full-scale peak
    // does not count. Fewer than two samples give false.
    for (int64_t i = 1; i < n; ++i)
        if ((x[i - 1] > clippingLevel && x[i] > clippingLevel) || (x[i - 1] < -clippingLevel && x[i] < -clippingLevel))
            return true;
    return false;
}

TracingLevelStatus levelStatusFor (double headroomDb, bool clipping, std::string& advice)
{
    const bool good = ! clipping && headroomDb > 3.1 && headroomDb < 20.0;
    // Advice aims at 5 dB of headroom: 25 dB gives an increase of 20, 2 dB a reduction of 3. With
    // clipping the measured headroom does not show how far the signal went over, so a fixed 5 dB
    // reduction is advised.
    const double change = good ? 0.0 : (clipping ? -5.0 : headroomDb - 5.0);
    const std::string headroom = "Imported audio file has " + fixed ("%.1f", headroomDb) + "dB of headroom.";
    if (good)
    {
        advice = "Tracing levels are good!\n\n" + headroom;
        return TracingLevelStatus::Good;
    }
    if (clipping)
    {
        advice = "Imported audio file has clipping.\n\nWe recommend to REDUCE the level of your signal chain by "
                 + fixed ("%.1f", std::abs (change)) + "dB and reprocess your audio.";
        return TracingLevelStatus::Clipping;
    }
    advice = std::string ("We recommended to ") + (change > 0.0 ? "INCREASE" : "REDUCE")
             + " the level of your signal chain by " + fixed ("%.1f", std::abs (change))
             + "dB and reprocess your audio.\n\n" + headroom;
    return TracingLevelStatus::Adjust;
}

// A negative onset asks for a search here; zero or more is used as given and must count samples at
// the training rate.
TracingAudioAnalysis prepare (std::vector<float> reference, std::vector<float> recording, double rate,
                              TracingAudioData& data, int64_t referenceOnsetFound, int64_t recordingOnsetFound)
{
    TracingAudioAnalysis a;
    a.sampleRate = rate;
    a.segmentLength = segmentLengthFor (rate);
    a.referenceLength = static_cast<int32_t> (reference.size());
    a.processedLength = static_cast<int32_t> (recording.size());
    a.ok = true;

    // Each return below goes through this, so data.analysis matches the returned copy. Fields
    // filled in before a failure are kept, and an empty text means success and leaves the message
    // alone.
    auto finish = [&] (const std::string& failure)
    {
        if (! failure.empty())
        {
            a.ok = false;
            a.message = failure;
            data.trainingSplit.reset();
            data.validationSplit.reset();
        }
        data.analysis = a;
        return a;
    };
    data.trainingSplit.reset();
    data.validationSplit.reset();

    const double refLength = static_cast<double> (a.referenceLength);
    // The tolerance is a tenth of the reference: for 100 s, recordings from 90 to 110 s pass.
    if (std::abs (refLength - a.processedLength) > 0.1 * refLength)
        return finish ("Files have significantly different lengths: " + std::to_string (refLength / rate) + "s and "
                       + std::to_string (a.processedLength / rate) + "s");

    // Silence has no level to advise on and nothing to learn from.
    if (peakOf (reference) < silenceLevel)
        return finish ("Reference file is silent");
    const float peak = peakOf (recording);
    if (peak < silenceLevel)
        return finish ("Imported audio file is silent: check your signal chain and reprocess your audio.");
    const bool clipping = clips (recording.data(), static_cast<int64_t> (recording.size()));
    // A peak of 1.0 is 0 dB of headroom and 0.5 is about 6 dB; a peak above 1.0 gives a negative
    // value.
    const double headroomDb = -20.0 * static_cast<double> (std::log10 (peak));

    const int64_t refOnset = referenceOnsetFound >= 0
                                 ? referenceOnsetFound
                                 : findOnset (reference.data(), static_cast<int64_t> (reference.size()), rate);
    const int64_t procOnset = recordingOnsetFound >= 0
                                  ? recordingOnsetFound
                                  : findOnset (recording.data(), static_cast<int64_t> (recording.size()), rate);
    // An onset equal to the length is how both findOnset and a converted file report that no start
    // was found.
    if (refOnset >= static_cast<int64_t> (reference.size()))
        return finish ("Could not find the start of the tracing tone in the reference file");
    if (procOnset >= static_cast<int64_t> (recording.size()))
        return finish ("Could not find the start of the tracing tone in the imported audio file");
    a.referenceOnset = static_cast<int32_t> (refOnset);
    a.processedOnset = static_cast<int32_t> (procOnset);
    const int64_t d = procOnset - refOnset;
    a.alignmentShift = static_cast<int32_t> (d - alignmentLag);

    // Cuts the front of one side so that the recording's onset ends up exactly alignmentLag
    // samples after the reference's. If d is 30 above the lag, the recording loses its first 30
    // samples; if d is 30 below it, the reference loses 30.
    const int64_t refStart = d > alignmentLag ? 0 : alignmentLag - d;
    const int64_t procStart = d > alignmentLag ? d - alignmentLag : 0;
    // Can be negative when the cut is longer than the file; the length check below refuses that,
    // and its message shows 0.0 s.
    a.alignedLength = std::min (static_cast<int64_t> (reference.size()) - refStart,
                                static_cast<int64_t> (recording.size()) - procStart);
    a.headroomDb = headroomDb;

    const int64_t V = validationLengthFor (rate);
    // The validation part plus at least one whole training segment.
    const int64_t shortest = V + static_cast<int64_t> (a.segmentLength);
    if (a.alignedLength < shortest)
        return finish ("Imported audio is too short: " + fixed ("%.1f", std::max<int64_t> (0, a.alignedLength) / rate)
                       + "s after alignment, at least " + fixed ("%.1f", shortest / rate) + "s are needed");

    a.levelStatus = levelStatusFor (headroomDb, clipping, a.message);

    const int64_t T = a.alignedLength - V;
    // Applies one offset and count to both sides, so input and target samples with the same index
    // belong together.
    auto part = [&] (int64_t from, int64_t count)
    {
        TracingAudioSplit s;
        s.input.assign (reference.begin() + refStart + from, reference.begin() + refStart + from + count);
        s.target.assign (recording.begin() + procStart + from, recording.begin() + procStart + from + count);
        return s;
    };
    data.trainingSplit = part (0, T);
    data.validationSplit = part (T, V);
    return finish ({});
}
} // namespace TracingAudio

namespace
{
// The first channel at the training rate; false when the file does not decode. A converted
// file's onset is found before the conversion, at the file's own rate, and given at the
// training rate: the converter rings ahead of a sharp attack (a click rings hundreds of
// samples early at twice the rate), and that ringing is not the start of the audio.
// Rates a recording may have: beyond them a conversion to the training rate would make a few
// kilobytes into gigabytes.
constexpr double lowestFileRate = 8000.0, highestFileRate = 768000.0;

// `problem` says what is wrong with a file that decodes (its rate, its samples); empty when the
// file does not decode at all.
bool loadAtRate (const std::string& path, double rate, std::vector<float>& out, double& fileRate, int& channels,
                 int64_t& onset, std::string& problem)
{
    AudioFile file;
    channels = 0;
    onset = -1;
    problem.clear();
    // On failure problem stays empty, which the caller reports as a file that could not be read.
    if (path.empty() || readAudioFile (file, path.c_str(), 0, false) != audioFileOk)
        return false;
    fileRate = file.sampleRate;
    channels = file.channels;
    // Written as a negated range so that a NaN rate is refused too.
    if (! (fileRate >= lowestFileRate && fileRate <= highestFileRate))
    {
        char text[96];
        std::snprintf (text, sizeof (text), "has a sample rate of %.0f Hz; rates from 8 to 768 kHz can be traced",
                       fileRate);
        problem = text;
        return false;
    }
    const float* first = file.getChannel (0);
    // Counts as read, with out left empty: the caller checks the channel count, and prepare()
    // handles the empty audio.
    if (first == nullptr || file.frames == 0)
        return true;
    // A NaN compares false in the peak, clipping and onset tests, so it would pass through them
    // unnoticed into the training data.
    for (uint32_t i = 0; i < file.frames; ++i)
        if (! std::isfinite (first[i]))
        {
            problem = "holds samples that are not numbers (NaN or infinite)";
            return false;
        }
    // Without a conversion the onset stays -1 and prepare() searches for it in these same samples.
    if (fileRate == rate)
    {
        out.assign (first, first + file.frames);
        return true;
    }
    const double length = static_cast<double> (file.frames) * (rate / fileRate);
    // The upper bound keeps the length within the int that the resampler call casts it to.
    if (! (length >= 1.0 && length < double (INT32_MAX)))
        return false;
    out.assign (static_cast<std::size_t> (length), 0.0f);
    const int64_t frames = static_cast<int64_t> (file.frames);
    const int64_t found = TracingAudio::findOnset (first, frames, fileRate);
    // No onset in the file becomes the output length, which prepare() reads as not found.
    // Otherwise the position is scaled and rounded: 8820 at 44.1 kHz becomes 9600 at 48 kHz. The
    // min keeps rounding from passing the end.
    onset = found >= frames
                ? static_cast<int64_t> (out.size())
                : std::min (static_cast<int64_t> (out.size()),
                            static_cast<int64_t> (std::llround (static_cast<double> (found) * rate / fileRate)));
    return resampleImpulseResponse (first, static_cast<int> (file.frames), out.data(), static_cast<int> (out.size()),
                                    static_cast<float> (fileRate), static_cast<float> (rate));
}
} // namespace

TracingAudioAnalysis prepareTracingAudio (const std::string& referencePath, const std::string& processedPath,
                                          int trainingRate, TracingAudioData& data)
{
    const double rate = trainingRate;
    std::vector<float> reference, recording;
    double referenceRate = 0.0, processedRate = 0.0;
    int referenceChannels = 0, processedChannels = 0;
    int64_t referenceOnset = -1, processedOnset = -1;
    std::string referenceProblem, processedProblem;
    // A rate of zero or less skips the decoding, which would divide and scale by it; the range
    // check further down then refuses it.
    const bool referenceRead = trainingRate > 0
                               && loadAtRate (referencePath, rate, reference, referenceRate, referenceChannels,
                                              referenceOnset, referenceProblem);
    const bool processedRead = trainingRate > 0
                               && loadAtRate (processedPath, rate, recording, processedRate, processedChannels,
                                              processedOnset, processedProblem);

    // Reads the sizes of both sample vectors, so it must not be used after they are moved into
    // prepare().
    auto refuse = [&] (const std::string& message)
    {
        TracingAudioAnalysis a;
        a.sampleRate = rate;
        a.segmentLength = TracingAudio::segmentLengthFor (rate);
        a.referenceSampleRate = referenceRate;
        a.processedSampleRate = processedRate;
        a.referenceLength = static_cast<int32_t> (reference.size());
        a.processedLength = static_cast<int32_t> (recording.size());
        a.referencePath = referencePath;
        a.processedPath = processedPath;
        a.message = message;
        data.trainingSplit.reset();
        data.validationSplit.reset();
        data.analysis = a;
        return a;
    };
    if (trainingRate < 8000 || trainingRate > 384000)
        return refuse ("Unsupported training sample rate: " + std::to_string (trainingRate));
    // Asked before the read flag, since a file with a problem also counts as not read and would
    // get the less exact message.
    if (! referenceProblem.empty())
        return refuse ("Reference file " + referenceProblem + ": " + referencePath);
    if (! referenceRead)
        return refuse ("Reference file could not be read: " + referencePath);
    if (referenceChannels < 1)
        return refuse ("Reference file has wrong number of channels: " + std::to_string (referenceChannels));
    if (! processedProblem.empty())
        return refuse ("Imported audio file " + processedProblem + ": " + processedPath);
    if (! processedRead || processedChannels < 1)
        return refuse ("Imported audio file could not be read: " + processedPath);

    TracingAudioAnalysis a = TracingAudio::prepare (std::move (reference), std::move (recording), rate, data,
                                                    referenceOnset, processedOnset);
    a.referenceSampleRate = referenceRate;
    a.processedSampleRate = processedRate;
    a.referencePath = referencePath;
    a.processedPath = processedPath;
    // prepare() has already stored its analysis, but without the file rates and paths, so the
    // completed one replaces it.
    data.analysis = a;
    return a;
}

} // namespace Tavrin
