#include "NeuralFixtures.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

#include "neural_tracer/player/NamModelRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <sstream>
#include <thread>

using namespace Tavrin;
using namespace NeuralFixtures;
namespace Signals = KorvelTest::Signals;

namespace
{
const std::vector<ArrayShape> small { { 1, 1, 4, 4, 3, { 1, 2, 4 }, false }, { 4, 1, 4, 1, 3, { 1, 2 }, true } };

nlohmann::json smallModel (double rate = 48000.0)
{
    auto j = namJson (small, randomWeights (weightCount (small), 8));
    j["samplerate"] = rate;
    return j;
}

std::vector<double> runMono (NamModelRunner& r, const std::vector<double>& x, const std::vector<int>& blocks)
{
    std::vector<double> y (x.size());
    size_t at = 0, b = 0;
    while (at < x.size())
    {
        const int n = std::min<int> (blocks[b++ % blocks.size()], int (x.size() - at));
        r.process (0, x.data() + at, y.data() + at, n);
        at += size_t (n);
    }
    return y;
}

// Where the peak of a band-limited pulse lies, by a parabola through its three top samples.
double pulseCentre (const std::vector<double>& y)
{
    size_t m = 1;
    for (size_t i = 1; i + 1 < y.size(); ++i)
        if (std::fabs (y[i]) > std::fabs (y[m]))
            m = i;
    const double a = y[m - 1], b = y[m], c = y[m + 1];
    return double (m) + 0.5 * (a - c) / (a - 2 * b + c);
}
// Primes both and feeds them x in pushes of 1 to push samples; they must make the same stream
// to the bit.
void expectTheSameStream (SincResampler& a, SincResampler& b, const std::vector<double>& x, int push, uint32_t seed)
{
    a.prime();
    b.prime();
    std::vector<double> ya (size_t (2 * push + 64)), yb (ya.size());
    std::mt19937 rng { seed };
    for (size_t at = 0; at < x.size();)
    {
        const int n = std::min (int (x.size() - at), 1 + int (rng() % uint32_t (push)));
        a.push (x.data() + at, n);
        b.push (x.data() + at, n);
        at += size_t (n);
        const int made = a.produce (ya.data(), int (ya.size()));
        ASSERT_EQ (made, b.produce (yb.data(), int (yb.size())));
        for (int i = 0; i < made; ++i)
            ASSERT_EQ (ya[size_t (i)], yb[size_t (i)]) << a.inputRate << " to " << a.outputRate << " at " << at;
    }
}
} // namespace

TEST (NamModelRunner, EqualRatesRunTheModelWithoutDelay)
{
    NamModelRunner runner;
    runner.prepare (48000.0, 256);
    const auto x = Signals::noise (2000, 1, 0.3);
    EXPECT_EQ (runMono (runner, x, { 256 }), x); // no model: a copy
    runner.loadModel (smallModel());
    auto reference = loadNamModel (smallModel());
    const auto y = runMono (runner, x, { 100, 256, 3 });
    std::vector<double> r (x.size());
    runNeuralBlock (*reference, x.data(), r.data(), x.size(), 0, true, 1.0f, 1.0f, -92.0f);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], r[i], 1e-6);
    EXPECT_EQ (runner.getCurrentEngine()->hostToModel[0], nullptr);
}

struct RateCase
{
    double host, model;
    int primeUp, primeDown;
};

class RunnerRates : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (RunnerRates, FifoHoldsTenAndTheDelayFollowsThePriming)
{
    const auto c = GetParam();
    NamModelRunner runner;
    runner.prepare (c.host, 512);
    runner.clearModels(); // a model-less engine at the chosen model rate
    {
        auto j = smallModel (c.model);
        runner.loadModel (j);
        runner.clearModels();
    }
    std::vector<double> x (8);
    runner.process (0, x.data(), x.data(), 8); // takes the engine
    const auto* e = runner.getCurrentEngine();
    ASSERT_NE (e->hostToModel[0], nullptr);
    EXPECT_EQ (e->modelSampleRate, c.model);

    NamModelRunner fresh;
    fresh.prepare (c.host, 512);
    fresh.loadModel (smallModel (c.model));
    fresh.clearModels();
    // Without models: a pulse comes out band-limited, centred at the delay the priming gives.
    std::vector<double> pulse (4000, 0.0);
    pulse[1000] = 1.0;
    fresh.process (0, pulse.data(), pulse.data(), 0);
    const auto* engine = fresh.getCurrentEngine();
    const double expected = 10 + (c.primeUp + 1) + (c.primeDown + 1) * c.host / c.model;
    const auto y = runMono (fresh, pulse, { 512, 17, 300, 1, 64 });
    EXPECT_NEAR (pulseCentre (y) - 1000.0, expected, 0.6) << c.host << " " << c.model;
    for (int ch = 0; ch < 1; ++ch)
    {
        const auto& f = engine->fifoIndices;
        const int length = int (engine->outputFifo[0].size());
        EXPECT_EQ ((f[0] - f[1] + length) % length, 10);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, RunnerRates,
                          // Priming counts trunc (H + 2 + in / out), with H = 12 where the rate goes up
                          // and ceil (31 out / in) where it goes down: 59.9 samples for a 44.1 kHz host
                          // with a 48 kHz model, 64.3 the other way round, 107 for 96 kHz into 48 kHz.
                          ::testing::Values (RateCase { 44100, 48000, 14, 37 }, RateCase { 48000, 44100, 37, 14 },
                                             RateCase { 96000, 48000, 66, 14 }, RateCase { 22050, 48000, 14, 72 },
                                             RateCase { 48000, 96000, 14, 66 }));

KORVEL_ONE_THREAD ("NamModelRunner.ResamplerPassbandAndAliasRejection");
TEST (NamModelRunner, ResamplerPassbandAndAliasRejection)
{
    // A Hann-windowed single-bin measurement, clear of the start and end of the stream.
    auto level = [] (const std::vector<double>& y, double f, double fs)
    {
        const int start = 2000, n = int (y.size()) - 4000;
        double re = 0, im = 0, sum = 0;
        for (int i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2 * M_PI * i / (n - 1));
            sum += w;
            re += w * y[size_t (start + i)] * std::cos (2 * M_PI * f / fs * i);
            im += w * y[size_t (start + i)] * std::sin (2 * M_PI * f / fs * i);
        }
        return Signals::toDecibels (2 * std::hypot (re, im) / sum);
    };
    // A 48 kHz model in a 44.1 kHz host on the way out, a 96 kHz host into a 48 kHz model, and
    // the Lanczos kernel where the rate goes up.
    for (auto [in, out] : { std::pair { 48000.0, 44100.0 }, { 96000.0, 48000.0 }, { 44100.0, 48000.0 } })
    {
        auto tone = [&] (double f)
        {
            SincResampler s { static_cast<float> (in), static_cast<float> (out) };
            s.prime();
            const auto x = Signals::sine (f, in, int (in / 2));
            std::vector<double> y (static_cast<size_t> (out));
            s.push (x.data(), int (x.size()));
            y.resize (size_t (s.produce (y.data(), int (y.size()))));
            return y;
        };
        const double nyquist = std::min (in, out) / 2;
        const double ripple = out < in ? 0.01 : 0.15;
        for (double f = 0.05 * nyquist; f <= 0.9 * nyquist; f += 0.0837 * nyquist)
            EXPECT_NEAR (level (tone (f), f, out), 0.0, ripple) << in << " to " << out << " at " << f;
        // Every tone whose alias would land below 0.9 of the output's Nyquist frequency.
        if (out < in)
        {
            for (double f = 1.1 * nyquist; f < in / 2; f += 0.07 * nyquist)
                EXPECT_LT (level (tone (f), out - f, out), -85.0) << in << " to " << out << " tone " << f;
        }
    }
}

TEST (NamModelRunner, RebuildsAreRepeatableAndInPlaceWorks)
{
    NamModelRunner runner;
    const auto x = Signals::noise (3000, 4, 0.5);
    std::vector<std::vector<double>> outputs;
    for (int i = 0; i < 2; ++i)
    {
        runner.prepare (44100.0, 512);
        auto y = x;
        for (size_t at = 0; at < y.size(); at += 300)
            runner.process (1, y.data() + at, y.data() + at, int (std::min<size_t> (300, y.size() - at)));
        outputs.push_back (y);
    }
    EXPECT_EQ (outputs[0], outputs[1]);
    EXPECT_GT (Signals::rms (outputs[0], 1000), 0.1);
}

TEST (NamModelRunner, NonIntegralRatesAreReportedAndTruncated)
{
    std::stringstream captured;
    auto* old = std::cerr.rdbuf (captured.rdbuf());
    const auto rate = toIntegerSampleRate (44100.5);
    std::cerr.rdbuf (old);
    EXPECT_EQ (rate, 44100);
    EXPECT_EQ (captured.str(), "Expected long-like sample rate; got 44100.5 instead! Truncating...\n");
    SincResampler a (44100.0f, 48000.0f);
    EXPECT_EQ (a.inputStep, 160);
    EXPECT_EQ (a.outputStep, 147);
    EXPECT_EQ (a.primingCount(), 14);
}

TEST (NamModelRunner, BlocksLongerThanTheMaximumArePieced)
{
    NamModelRunner runner;
    runner.prepare (44100.0, 64);
    runner.loadModel (smallModel());
    NamModelRunner reference;
    reference.prepare (44100.0, 64);
    reference.loadModel (smallModel());
    const auto x = Signals::noise (5000, 6, 0.3);
    const auto y = runMono (runner, x, { 1000 });
    const auto r = runMono (reference, x, { 64 });
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], r[i], 1e-9);
}

TEST (NamModelRunner, SwapsReachTheAudioThreadWhole)
{
    NamModelRunner runner;
    runner.prepare (44100.0, 128);
    std::vector<double> left (128, 0.1), right (128, 0.1);
    std::atomic<bool> stop { false };
    std::atomic<int64_t> allocations { 0 }, blocks { 0 };
    std::thread audio (
        [&]
        {
            while (! stop.load())
            {
                KorvelTest::AudioThreadGuard guard;
                runner.process (0, left.data(), left.data(), 128);
                runner.process (1, right.data(), right.data(), 128);
                allocations += guard.allocations() + (KorvelTest::AudioThreadGuard::countsLocks() ? guard.locks() : 0);
                ++blocks;
            }
        });
    for (int i = 0; i < 6; ++i)
    {
        if (i % 3 == 2)
            runner.clearModels();
        else
            runner.loadModel (smallModel (i % 2 == 0 ? 48000.0 : 44100.0));
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    while (blocks.load() < 50)
        std::this_thread::yield();
    stop = true;
    audio.join();
    runner.collectRetired();
    EXPECT_EQ (allocations.load(), 0);
    for (double v : left)
        EXPECT_TRUE (std::isfinite (v));
    EXPECT_THROW (runner.loadModel (smallModel (44100.5)), std::runtime_error);
}

TEST (SincResampler, ARingSizedForItsPushesReadsWhatTheLongestReads)
{
    // Pushes up to the size given, of every length; the downward kernels are the longest.
    const auto x = Signals::noise (40000, 8, 0.5);
    for (auto [in, out, push] : { std::tuple { 44100.0f, 48000.0f, 512 },
                                  { 48000.0f, 44100.0f, 668 },
                                  { 192000.0f, 44100.0f, 64 },
                                  { 48000.0f, 96000.0f, 1 },
                                  { 96000.0f, 48000.0f, 4096 } })
    {
        SincResampler small (in, out, push), longest (in, out);
        ASSERT_LT (small.getRingSize(), longest.getRingSize());
        expectTheSameStream (small, longest, x, push, static_cast<uint32_t> (push));
    }
}

TEST (SincResampler, TheRowsFilledForAPairReadAsTheWholeTable)
{
    // Past one wrap of the longest ring, where the positions round the most; pairs whose
    // positions fall on row boundaries (24 and 32 kHz) and one that needs every row.
    const auto x = Signals::noise (140000, 9, 0.5);
    for (auto [in, out] : { std::pair { 44100, 48000 },
                            { 48000, 44100 },
                            { 96000, 44100 },
                            { 22050, 48000 },
                            { 24000, 48000 },
                            { 48000, 32000 },
                            { 8000, 48000 },
                            { 48000, 47999 } })
    {
        SincResampler rows (float (in), float (out), 0, sincKernelOfItsOwn (in, out, false));
        SincResampler whole (float (in), float (out), 0, sincKernelOfItsOwn (in, out, true));
        expectTheSameStream (rows, whole, x, 512, static_cast<uint32_t> (in + out));
    }
}

// A shared kernel lives while a resampler holds it, on whichever threads they come and go, and
// the next resampler of that ratio gets one that reads as the first, to the bit.
TEST (SincResampler, ASharedKernelGoesWithItsLastHolderAndComesBackTheSame)
{
    const int before = sharedSincKernelCount();
    const auto x = Signals::noise (20000, 10, 0.5);
    for (auto [in, out] : { std::pair { 44100, 48000 }, { 48000, 44100 } })
    {
        auto first = std::make_unique<SincResampler> (float (in), float (out));
        auto second = std::make_unique<SincResampler> (float (in), float (out));
        EXPECT_EQ (sharedSincKernelCount(), before + 1) << in << " to " << out;
        SincResampler own (float (in), float (out), 0, sincKernelOfItsOwn (in, out, false));
        expectTheSameStream (*first, own, x, 512, 1);
        std::thread ([&] { first.reset(); }).join();
        EXPECT_EQ (sharedSincKernelCount(), before + 1) << "the second still holds it";
        std::thread ([&] { second.reset(); }).join();
        EXPECT_EQ (sharedSincKernelCount(), before) << in << " to " << out;

        SincResampler again { float (in), float (out) };
        SincResampler ownAgain { float (in), float (out), 0, sincKernelOfItsOwn (in, out, false) };
        expectTheSameStream (again, ownAgain, x, 512, 2);
    }
    EXPECT_EQ (sharedSincKernelCount(), before);

    // Made and let go on several threads at once, two ratios crossing: each resampler reads
    // what one with a kernel of its own reads, and none is left once they have all gone.
    const std::vector<double> pulse (64, 0.25);
    auto run = [&pulse] (SincResampler&& r)
    {
        r.prime();
        r.push (pulse.data(), int (pulse.size()));
        std::vector<double> y (256);
        y.resize (size_t (r.produce (y.data(), int (y.size()))));
        return y;
    };
    const float rates[2] = { 44100.0f, 96000.0f };
    const std::vector<double> expected[2] = {
        run (SincResampler (rates[0], 48000.0f, 0, sincKernelOfItsOwn (44100, 48000, false))),
        run (SincResampler (rates[1], 48000.0f, 0, sincKernelOfItsOwn (96000, 48000, false)))
    };
    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&, t]
            {
                for (int i = 0; i < 50; ++i)
                {
                    const int which = (i + t) % 2;
                    wrong += run (SincResampler (rates[which], 48000.0f)) == expected[which] ? 0 : 1;
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (wrong.load(), 0);
    EXPECT_EQ (sharedSincKernelCount(), before);
}

TEST (NamModelRunner, ARunnerThatCopiesWithoutModelsResamplesOnlyATrace)
{
    NamModelRunner runner (NamModelRunner::copied);
    runner.prepare (44100.0, 256);
    const auto x = Signals::noise (1000, 3, 0.3);
    EXPECT_EQ (runMono (runner, x, { 256 }), x);
    EXPECT_EQ (runner.getCurrentEngine()->hostToModel[0], nullptr);

    runner.loadModel (smallModel (48000.0));
    NamModelRunner reference;
    reference.prepare (44100.0, 256);
    reference.loadModel (smallModel (48000.0));
    EXPECT_EQ (runMono (runner, x, { 256, 7, 100 }), runMono (reference, x, { 256, 7, 100 }));
    EXPECT_NE (runner.getCurrentEngine()->hostToModel[0], nullptr);

    runner.clearModels();
    EXPECT_EQ (runMono (runner, x, { 256 }), x);
    EXPECT_EQ (runner.getCurrentEngine()->hostToModel[0], nullptr);
}

// A model of the public format at 44.1 kHz ("sample_rate") played at 48 kHz: a post filter that
// rings at a tenth of the model's rate rings at 4410 Hz, not at 4800 Hz as it would if the model
// ran at the host's rate.
TEST (NamModelRunner, AModelKeepsItsPitchAtAnotherHostRate)
{
    const uint64_t taps = 1024;
    auto weights = randomWeights (weightCount (small, 0, taps), 5);
    for (uint64_t n = 0; n < taps; ++n)
        weights[weights.size() - taps + n] = float (std::sin (2.0 * M_PI * 0.1 * double (n))
                                                    * (0.5 - 0.5 * std::cos (2.0 * M_PI * double (n) / double (taps))));
    auto model = namJson (small, weights, 0, taps);
    model["version"] = "0.5.4";
    model["sample_rate"] = 44100;
    NamModelRunner runner;
    runner.prepare (48000.0, 256);
    runner.loadModel (model);
    EXPECT_EQ (runner.getModelSampleRate(), 44100.0);
    const auto y = runMono (runner, Signals::impulse (24000, 12000, 0.5), { 256 });
    const double ring = Signals::magnitudeAt (y, 4410.0, 48000.0, 12000, 4096);
    const double wrong = Signals::magnitudeAt (y, 4800.0, 48000.0, 12000, 4096);
    EXPECT_GT (ring, 10.0 * wrong) << ring << " " << wrong;
    EXPECT_GT (ring, 1e-6);
}

// A runner builds its resamplers when it is prepared, not before: one made and then prepared at
// a host rate equal to the model's builds none (and no kernel tables) to throw away.
TEST (NamModelRunner, ARunnerBuildsNoResamplersBeforeItIsPrepared)
{
    const int kernels = sharedSincKernelCount();
    NamModelRunner runner;
    EXPECT_EQ (runner.getCurrentEngine()->hostToModel[0], nullptr);
    EXPECT_EQ (sharedSincKernelCount(), kernels);
    runner.prepare (48000.0, 512);
    EXPECT_EQ (runner.getCurrentEngine()->hostToModel[0], nullptr);
    EXPECT_EQ (sharedSincKernelCount(), kernels);
    runner.prepare (44100.0, 512); // against the 48 kHz of a model to come
    EXPECT_NE (runner.getCurrentEngine()->hostToModel[0], nullptr);
}
