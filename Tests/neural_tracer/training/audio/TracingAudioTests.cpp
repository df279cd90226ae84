/*
 * Checks how a reference and a recording of it become aligned training and validation pairs.
 * TA::prepare is tested on sample vectors and prepareTracingAudio on WAV files, beside the smaller
 * functions for lengths and level advice. The helpers build signals with a known onset, delay and
 * gain, so the expected shift and lengths can be worked out by hand. A successful call fills both
 * splits; a refused one must report its message and leave both empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "cabinet/model/CabinetPack.h"
#include "neural_tracer/training/TracingAudio.h"
#include "support/Signals.h"
#include "support/TemporaryFolder.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
namespace TA = Tavrin::TracingAudio;

namespace
{
// Silence, then deterministic noise from `onset` on, `length` samples in all.
std::vector<float> tone (int length, int onset, float gain = 0.5f, uint32_t seed = 7)
{
    // The noise is drawn at full length and then moved to the onset. With equal length, seed and
    // gain, two tones with different onsets therefore hold the same signal at different places,
    // which the alignment test needs for its early recording.
    const auto n = KorvelTest::Signals::noise (length, seed, gain);
    std::vector<float> x (static_cast<std::size_t> (length), 0.0f);
    for (int i = onset; i < length; ++i)
        x[i] = static_cast<float> (n[i - onset]);
    if (onset < length)
        x[onset] = 0.9f * gain; // a clear start, whatever the noise begins with
    return x;
}

// The same signal delayed by `delay` samples and scaled, as a recording of it would be.
std::vector<float> delayed (const std::vector<float>& x, int delay, float gain)
{
    // The result keeps the length of x, so the last delay samples fall off the end. The delay must
    // not be negative.
    std::vector<float> y (x.size(), 0.0f);
    for (std::size_t i = static_cast<std::size_t> (delay); i < x.size(); ++i)
        y[i] = gain * x[i - delay];
    return y;
}

void writeWav (const std::filesystem::path& path, const std::vector<float>& x, int rate)
{
    const auto bytes = makeFloatWav (x.data(), static_cast<int> (x.size()), rate);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test reads it.
    std::ofstream (path, std::ios::binary)
        .write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}

constexpr double rate = 16000.0; // small signals: 9 s of validation is 144000 samples
} // namespace

TEST (TracingAudio, LengthsScaleWithTheRate)
{
    // Lengths scale in proportion to the rate and lose their fraction: 8192 * 44100 / 48000 =
    // 7526.4 gives 7526, and 6000 * 96000 / 44100 = 13061.2 gives 13061. Validation is 9 s, for
    // example 9 * 44100 = 396900.
    const struct
    {
        double rate;
        uint64_t segment;
        int64_t window, validation;
    } cases[] = { { 44100, 7526, 6000, 396900 }, { 48000, 8192, 6530, 432000 }, { 96000, 16384, 13061, 864000 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (TA::segmentLengthFor (c.rate), c.segment) << c.rate;
        EXPECT_EQ (TA::noiseWindowFor (c.rate), c.window) << c.rate;
        EXPECT_EQ (TA::validationLengthFor (c.rate), c.validation) << c.rate;
    }
}

TEST (TracingAudio, LevelAdviceTexts)
{
    // The advice steers towards 5 dB of headroom: 26.0 asks for 26 - 5 = 21 dB more, 2.0 for 5 - 2
    // = 3 dB less. Clipping takes precedence over the measured headroom and asks for a fixed 5 dB
    // less. Headrooms of 3.1 and 20.0 still count as Adjust; a null text means that only the
    // status is compared.
    const struct
    {
        double headroom;
        bool clipping;
        TracingLevelStatus status;
        const char* text;
    } cases[] = {
        { 26.0, false, TracingLevelStatus::Adjust,
          "We recommended to INCREASE the level of your signal chain by 21.0dB and reprocess your audio.\n\n"
          "Imported audio file has 26.0dB of headroom." },
        { 2.0, false, TracingLevelStatus::Adjust,
          "We recommended to REDUCE the level of your signal chain by 3.0dB and reprocess your audio.\n\n"
          "Imported audio file has 2.0dB of headroom." },
        { 3.1, false, TracingLevelStatus::Adjust, nullptr },
        { 20.0, false, TracingLevelStatus::Adjust, nullptr },
        { 12.34, false, TracingLevelStatus::Good,
          "Tracing levels are good!\n\nImported audio file has 12.3dB of headroom." },
        { 0.1, true, TracingLevelStatus::Clipping,
          "Imported audio file has clipping.\n\nWe recommend to REDUCE the level of your signal chain by 5.0dB and "
          "reprocess your audio." },
    };
    for (const auto& c : cases)
    {
        std::string advice;
        EXPECT_EQ (TA::levelStatusFor (c.headroom, c.clipping, advice), c.status) << c.headroom;
        if (c.text != nullptr)
        {
            EXPECT_EQ (advice, c.text);
        }
    }

    // One loud sample on its own is not clipping, not even at 0.99, while two neighbours at -0.97
    // are.
    const float lone[] = { 0.1f, 0.99f, 0.1f, -0.97f, 0.2f };
    EXPECT_FALSE (TA::clips (lone, 5));
    const float pair[] = { 0.1f, -0.97f, -0.97f, 0.2f };
    EXPECT_TRUE (TA::clips (pair, 4));
}

// A recording whose tone starts d samples after the reference's is aligned so that it starts
// exactly 7 samples after it, and the last 9 s become the validation part.
TEST (TracingAudio, AlignsByTheOnsetsAndSplits)
{
    const int length = 160000, onset = 3000;
    const auto reference = tone (length, onset);
    // The delays lie below, at and above the lag of 7, and -20 is a recording that starts before
    // the reference. The expected shifts are -4, 0, 1, 93 and -27.
    for (int d : { 3, 7, 8, 100, -20 })
    {
        TracingAudioData data;
        // delayed() cannot move a signal forward, so for a negative d the tone itself is built
        // with an earlier onset and then delayed by zero.
        const auto recording = delayed (tone (length, onset + std::min (d, 0)), std::max (d, 0), 0.3f);
        const auto a = TA::prepare (reference, recording, rate, data);
        ASSERT_TRUE (a.ok) << d << ": " << a.message;
        EXPECT_EQ (a.referenceOnset, onset) << d;
        EXPECT_EQ (a.processedOnset, onset + d) << d;
        EXPECT_EQ (a.alignmentShift, d - 7) << d;
        // A shift in either direction costs its own size in samples: d = 100 leaves 160000 - 93 =
        // 159907, and d = -20 leaves 160000 - 27 = 159973.
        EXPECT_EQ (a.alignedLength, length - std::abs (d - 7)) << d;
        EXPECT_EQ (a.levelStatus, TracingLevelStatus::Good) << d;
        float top = 0.0f;
        for (float v : recording)
            top = std::max (top, std::abs (v));
        // Headroom is the distance of the recording's peak from full scale: a peak of 0.135, for
        // example, gives 17.4 dB.
        EXPECT_NEAR (a.headroomDb, -20.0 * std::log10 (top), 1e-4) << d;

        ASSERT_TRUE (data.trainingSplit && data.validationSplit);
        const auto& train = *data.trainingSplit;
        const auto& valid = *data.validationSplit;
        EXPECT_EQ (static_cast<int64_t> (valid.input.size()), 144000);
        // Validation takes its 9 * 16000 = 144000 samples from the end and training gets the rest,
        // which is 16000 samples when d is 7.
        EXPECT_EQ (static_cast<int64_t> (train.input.size()), a.alignedLength - 144000);
        EXPECT_EQ (train.input.size(), train.target.size());
        EXPECT_EQ (valid.input.size(), valid.target.size());
        // The target is the input 7 samples later, in both parts.
        for (const auto* s : { &train, &valid })
            for (std::size_t i = 7; i < s->input.size(); i += 997)
                ASSERT_FLOAT_EQ (s->target[i], 0.3f * s->input[i - 7]) << d << " at " << i;
        // The analysis is returned and also stored with the data, and the two must agree.
        EXPECT_EQ (data.analysis.alignedLength, a.alignedLength);
    }
}

TEST (TracingAudio, UnusableAudioIsRefused)
{
    const int length = 160000, onset = 3000;
    const auto reference = tone (length, onset);
    const std::vector<float> silence (length, 0.0f);
    std::vector<float> square (length); // loud from the first sample: nothing rises above it
    for (int i = 0; i < length; ++i)
        square[i] = (i / 50) % 2 ? 0.5f : -0.5f;
    // Some messages follow from the numbers. 100000 samples less the shift of 7 are 6.25 s, shown
    // as 6.2 and below the 9.2 s needed. At 16 kHz the noise window is over 2000 samples, so a
    // tone of 1000 has no room for an onset after it. An empty recording fails the length
    // comparison against the reference's 10 s.
    const struct
    {
        const char* what;
        std::vector<float> reference, recording;
        std::string message;
    } cases[] = {
        { "silent recording", reference, silence,
          "Imported audio file is silent: check your signal chain and reprocess your audio." },
        { "silent reference", silence, reference, "Reference file is silent" },
        { "no onset in the recording", reference, square,
          "Could not find the start of the tracing tone in the imported audio file" },
        { "shorter than the validation part", tone (100000, onset), tone (100000, onset),
          "Imported audio is too short: 6.2s after alignment, at least 9.2s are needed" },
        { "shorter than the noise window", tone (1000, 10), tone (1000, 10),
          "Could not find the start of the tracing tone in the reference file" },
        { "empty recording", reference, {}, "Files have significantly different lengths: 10.000000s and 0.000000s" },
    };
    for (const auto& c : cases)
    {
        TracingAudioData data;
        // A split is put there beforehand, so the check below shows that a refusal clears what the
        // data held and not merely that it adds nothing.
        data.trainingSplit.emplace();
        const auto a = TA::prepare (c.reference, c.recording, rate, data);
        EXPECT_FALSE (a.ok) << c.what;
        EXPECT_EQ (a.message, c.message) << c.what;
        EXPECT_FALSE (data.trainingSplit || data.validationSplit) << c.what;
    }

    // 10 % of the reference length is the tolerance.
    const int seconds60 = 60 * 8000;
    TracingAudioData data;
    auto a = TA::prepare (tone (seconds60, 3000), tone (static_cast<int> (seconds60 * 0.89), 3000), 8000.0, data);
    EXPECT_EQ (a.message, "Files have significantly different lengths: 60.000000s and 53.400000s");
    a = TA::prepare (tone (seconds60, 3000), tone (static_cast<int> (seconds60 * 1.05), 3000), 8000.0, data);
    EXPECT_TRUE (a.ok) << a.message;
}

TEST (TracingAudio, FilesAreReadAndBroughtToTheTrainingRate)
{
    KorvelTest::TemporaryFolder folder;
    // The same tone burst written at 44.1 kHz (reference) and, 100 samples later, at 48 kHz.
    auto burst = [] (double fs, double start, int n)
    {
        std::vector<float> x (static_cast<std::size_t> (n), 0.0f);
        for (int i = 0; i < n; ++i)
        {
            // t is in seconds after the start, so files of different rates hold the same sound and
            // not the same sample values. The 0.3 in the slow factor keeps it away from zero at
            // the onset.
            const double t = i / fs - start;
            if (t >= 0.0)
                x[i] = static_cast<float> (0.4 * std::sin (2.0 * M_PI * 220.0 * t)
                                           * std::sin (2.0 * M_PI * 3.0 * t + 0.3));
        }
        return x;
    };
    writeWav (folder.path ("ref.wav"), burst (44100.0, 0.2, 441000), 44100);
    writeWav (folder.path ("rec.wav"), burst (48000.0, 0.2 + 100.0 / 48000.0, 480000), 48000);
    writeWav (folder.path ("short.wav"), burst (48000.0, 0.2, 100), 48000);
    std::ofstream (folder.path ("junk.wav")) << "not audio at all";
    // 22,000 samples declared at 1 Hz would convert to over a billion at the training rate.
    writeWav (folder.path ("slow.wav"), burst (48000.0, 0.2, 22000), 1);
    writeWav (folder.path ("fast.wav"), burst (48000.0, 0.2, 22000), 800000);
    // Sample 300000 lies 6.25 s into the recording, inside the tone. Everything else equals the
    // valid rec.wav, so a refusal can only come from the replaced value.
    auto withSample = [&] (float value)
    {
        auto x = burst (48000.0, 0.2 + 100.0 / 48000.0, 480000);
        x[300000] = value;
        return x;
    };
    writeWav (folder.path ("nan.wav"), withSample (std::nanf ("")), 48000);
    writeWav (folder.path ("inf.wav"), withSample (INFINITY), 48000);

    TracingAudioData data;
    const std::string ref = folder.path ("ref.wav").string(), rec = folder.path ("rec.wav").string();
    auto a = prepareTracingAudio (ref, rec, 48000, data);
    ASSERT_TRUE (a.ok) << a.message;
    EXPECT_EQ (a.referenceLength, 480000); // 441000 * 48000 / 44100
    EXPECT_EQ (a.processedLength, 480000);
    EXPECT_EQ (a.referenceSampleRate, 44100.0);
    EXPECT_EQ (a.processedSampleRate, 48000.0);
    EXPECT_EQ (a.sampleRate, 48000.0);
    EXPECT_EQ (a.segmentLength, 8192u);
    // The recording starts 100 samples late and the target is to lag by 7, hence 93. The margin of
    // 2 allows for a reference converted from 44.1 kHz while the recording is used at its own
    // rate.
    EXPECT_NEAR (a.alignmentShift, 93, 2);
    EXPECT_EQ (a.referencePath, ref);
    EXPECT_EQ (a.levelStatus, TracingLevelStatus::Good);
    ASSERT_TRUE (data.validationSplit);
    EXPECT_EQ (data.validationSplit->input.size(), 432000u);

    // Each row pairs one unusable file with a valid one, so the start of the message shows which
    // side was blamed. Apart from the length comparison, the path as given ends the message; an
    // empty path leaves nothing after the colon. The 100 samples of short.wav last 100 / 48000 =
    // 0.002083 s.
    const struct
    {
        std::string reference, recording;
        std::string message;
    } refusals[] = {
        { folder.path ("missing.wav").string(), rec,
          "Reference file could not be read: " + folder.path ("missing.wav").string() },
        { ref, folder.path ("junk.wav").string(),
          "Imported audio file could not be read: " + folder.path ("junk.wav").string() },
        { ref, "", "Imported audio file could not be read: " },
        { ref, folder.path ("slow.wav").string(),
          "Imported audio file has a sample rate of 1 Hz; rates from 8 to 768 kHz can be traced: "
              + folder.path ("slow.wav").string() },
        { folder.path ("fast.wav").string(), rec,
          "Reference file has a sample rate of 800000 Hz; rates from 8 to 768 kHz can be traced: "
              + folder.path ("fast.wav").string() },
        { ref, folder.path ("nan.wav").string(),
          "Imported audio file holds samples that are not numbers (NaN or infinite): "
              + folder.path ("nan.wav").string() },
        { ref, folder.path ("inf.wav").string(),
          "Imported audio file holds samples that are not numbers (NaN or infinite): "
              + folder.path ("inf.wav").string() },
        { ref, folder.path ("short.wav").string(),
          "Files have significantly different lengths: 10.000000s and 0.002083s" },
    };
    for (const auto& c : refusals)
    {
        // data still holds the splits of the successful call above when the loop starts, so the
        // first refusal has to remove them.
        a = prepareTracingAudio (c.reference, c.recording, 48000, data);
        EXPECT_FALSE (a.ok) << c.message;
        EXPECT_EQ (a.message, c.message);
        EXPECT_FALSE (data.trainingSplit || data.validationSplit);
    }
    EXPECT_EQ (prepareTracingAudio (ref, rec, 0, data).message, "Unsupported training sample rate: 0");
}

TEST (TracingAudio, ARecordingTrainedAtTwiceItsRateKeepsItsAlignment)
{
    // A tone that starts with a click, and a recording of it 20 samples later whose start is
    // soft, both at 48 kHz and trained at 96 kHz: converted, the click rings hundreds of
    // samples ahead of itself, and an onset found there would leave the target ahead of its
    // input.
    KorvelTest::TemporaryFolder folder;
    // Ten seconds are enough for the 9 s of validation and leave some audio for training.
    constexpr int fileRate = 48000, length = 10 * fileRate, onset = 24000, delay = 20;
    const auto reference = tone (length, onset);
    std::vector<float> recording (reference.size(), 0.0f);
    float state = 0.0f;
    for (std::size_t i = delay; i < reference.size(); ++i)
    {
        // The smoothing moves state a fifth of the way to the input at each sample. The click of
        // 0.45 therefore begins as 0.5 * 0.2 * 0.45 = 0.045 in the recording, a soft start that an
        // onset search could easily place too late.
        state += 0.2f * (reference[i - delay] - state);
        recording[i] = 0.5f * state;
    }
    writeWav (folder.path ("ref.wav"), reference, fileRate);
    writeWav (folder.path ("rec.wav"), recording, fileRate);

    // The first pass trains at the files' own rate and serves as the comparison for the converted
    // one.
    for (const int trainingRate : { 48000, 96000 })
    {
        TracingAudioData data;
        const auto a = prepareTracingAudio (folder.path ("ref.wav").string(), folder.path ("rec.wav").string(),
                                            trainingRate, data);
        ASSERT_TRUE (a.ok) << a.message;
        const int scale = trainingRate / fileRate;
        // Converted onsets must land exactly on the scaled positions, 48000 and 48040 at 96 kHz,
        // with no tolerance for ringing ahead of the click.
        EXPECT_EQ (a.referenceOnset, onset * scale) << trainingRate;
        EXPECT_EQ (a.processedOnset, (onset + delay) * scale) << trainingRate;
        // The delay grows with the rate but the lag is a fixed number of samples: with the 7 of
        // the tests above, the shift is 20 - 7 = 13 at 48 kHz and 40 - 7 = 33 at 96 kHz.
        EXPECT_EQ (a.alignmentShift, delay * scale - TA::alignmentLag) << trainingRate;
    }
}
