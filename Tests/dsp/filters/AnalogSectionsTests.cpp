#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "dsp/filters/AnalogSections.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using Tavrin::AnalogSectionDesigner;
using Tavrin::SectionCascade;
using Tavrin::SectionCascadeState;

namespace
{
using Complex = std::complex<long double>;

// Coefficients (entry i of s^i) of the product of the given factors, in long double.
struct Prototype
{
    std::vector<long double> b { 1.0L }, a { 1.0L };

    static void multiply (std::vector<long double>& p, std::initializer_list<long double> factor)
    {
        std::vector<long double> f (factor);
        std::vector<long double> r (p.size() + f.size() - 1, 0.0L);
        for (size_t i = 0; i < p.size(); ++i)
            for (size_t j = 0; j < f.size(); ++j)
                r[i + j] += p[i] * f[j];
        p = r;
    }
    // Resonance at w0 (rad/s) with quality q: s^2 + w0/q s + w0^2.
    Prototype& pole2 (long double w0, long double q)
    {
        multiply (a, { w0 * w0, w0 / q, 1.0L });
        return *this;
    }
    Prototype& pole1 (long double w0)
    {
        multiply (a, { w0, 1.0L });
        return *this;
    }
    Prototype& zero2 (long double w0, long double q)
    {
        multiply (b, { w0 * w0, w0 / q, 1.0L });
        return *this;
    }
    Prototype& zero1 (long double w0)
    {
        multiply (b, { w0, 1.0L });
        return *this;
    }
    Prototype& scale (long double g)
    {
        for (auto& x : b)
            x *= g;
        return *this;
    }
    int order() const { return static_cast<int> (std::max (a.size(), b.size())) - 1; }
    void coefficients (double* bd, double* ad) const
    {
        for (int i = 0; i <= order(); ++i)
        {
            bd[i] = i < static_cast<int> (b.size()) ? static_cast<double> (b[static_cast<size_t> (i)]) : 0.0;
            ad[i] = i < static_cast<int> (a.size()) ? static_cast<double> (a[static_cast<size_t> (i)]) : 0.0;
        }
    }
    // The digital response the bilinear transform must give: H(j 2 fs tan(w / 2)).
    Complex expected (double frequency, double sampleRate) const
    {
        const long double w = 2.0L * std::numbers::pi_v<long double> * frequency / sampleRate;
        const Complex s (0.0L, 2.0L * sampleRate * std::tan (w / 2.0L));
        auto eval = [&] (const std::vector<long double>& p)
        {
            Complex v = 0.0L;
            for (size_t i = p.size(); i-- > 0;)
                v = v * s + p[i];
            return v;
        };
        return eval (b) / eval (a);
    }
};

constexpr double twoPi = 2.0 * std::numbers::pi;

double worstRelativeError (const Prototype& p, const SectionCascade<8>& c, double sampleRate)
{
    double worst = 0.0;
    for (double f = 20.0; f < 0.49 * sampleRate; f *= 1.07)
    {
        const Complex e = p.expected (f, sampleRate);
        const std::complex<double> h = c.response (f, sampleRate);
        const Complex diff = Complex (h.real(), h.imag()) - e;
        worst = std::max (worst, static_cast<double> (std::abs (diff) / std::abs (e)));
    }
    return worst;
}
} // namespace

// The response is evaluated in double, which alone costs a few 1e-9 where zeros sit at DC; the
// goal the filters must meet is 1e-6.
// High-order prototypes of the kinds the pedals, amps and tone stacks use, at every rate a
// filter runs at: the sections must follow the analog response at the prewarped frequencies.
TEST (AnalogSections, FollowThePrototypeAtEveryRate)
{
    const Prototype cases[] = {
        Prototype()
            .pole2 (twoPi * 80.0, 0.7)
            .pole2 (twoPi * 900.0, 2.0)
            .pole2 (twoPi * 4000.0, 0.9)
            .pole1 (twoPi * 30.0)
            .zero2 (twoPi * 700.0, 1.5)
            .zero1 (twoPi * 10.0)
            .scale (3.0e4),
        Prototype()
            .pole1 (twoPi * 20.0)
            .pole1 (twoPi * 45.0)
            .pole1 (twoPi * 3000.0)
            .pole1 (twoPi * 9000.0)
            .pole1 (twoPi * 16000.0)
            .zero1 (0.0)
            .zero1 (0.0)
            .scale (1.0e9),
        Prototype()
            .pole2 (twoPi * 25.0, 0.5)
            .pole2 (twoPi * 60.0, 8.0)
            .pole2 (twoPi * 15000.0, 0.6)
            .pole2 (twoPi * 300.0, 0.51)
            .zero2 (twoPi * 62.0, 40.0)
            .zero2 (twoPi * 2000.0, 0.3)
            .scale (1.0e8),
        Prototype().pole2 (twoPi * 1000.0, 0.707).zero1 (0.0).zero1 (0.0), // a plain high-pass
    };
    const double rates[] = { 44100.0, 96000.0, 192000.0, 384000.0 };
    for (size_t i = 0; i < std::size (cases); ++i)
        for (double rate : rates)
        {
            double b[9] {}, a[9] {};
            cases[i].coefficients (b, a);
            AnalogSectionDesigner<8> designer;
            SectionCascade<8> cascade;
            ASSERT_TRUE (designer.design (b, a, cases[i].order(), rate, cascade));
            EXPECT_LT (worstRelativeError (cases[i], cascade, rate), 1.0e-8) << "case " << i << " at " << rate;
        }
}

// The processed impulse response is the designed response, and block and sample steps agree.
TEST (AnalogSections, ProcessingMatchesTheDesignedResponse)
{
    const Prototype p = Prototype()
                            .pole2 (twoPi * 500.0, 3.0)
                            .pole2 (twoPi * 2000.0, 0.8)
                            .pole1 (twoPi * 100.0)
                            .zero2 (twoPi * 1500.0, 0.5)
                            .zero1 (twoPi * 50.0)
                            .scale (2000.0);
    double b[6] {}, a[6] {};
    p.coefficients (b, a);
    AnalogSectionDesigner<8> designer;
    SectionCascade<8> cascade;
    ASSERT_TRUE (designer.design (b, a, p.order(), 48000.0, cascade));

    const int n = 1 << 15;
    std::vector<double> h = KorvelTest::Signals::impulse (n);
    std::vector<double> blockOut (static_cast<size_t> (n));
    SectionCascadeState<double, 8> sampleState, blockState;
    blockState.processBlock (cascade, h.data(), blockOut.data(), n);
    for (auto& x : h)
        x = sampleState.processSample (cascade, x);
    for (int i = 0; i < n; i += 97)
        EXPECT_NEAR (h[static_cast<size_t> (i)], blockOut[static_cast<size_t> (i)], 1.0e-15);

    for (double f : { 60.0, 500.0, 1500.0, 2000.0, 9000.0 })
    {
        const double expected = std::abs (p.expected (f, 48000.0));
        EXPECT_NEAR (KorvelTest::Signals::responseMagnitude (h, f, 48000.0) / expected, 1.0, 1.0e-6) << f;
    }
}

// A knob glide: each update starts from the previous roots; the result is the cold design's,
// including where a pair of real poles turns into a resonance, and nothing allocates or locks.
TEST (AnalogSections, GlidesMatchColdDesignsWithoutAllocating)
{
    AnalogSectionDesigner<8> gliding;
    int64_t allocations = 0, locks = 0;
    for (int step = 0; step <= 688; ++step)
    {
        const double q = 0.3 + 2.0 * step / 688.0; // passes q = 0.5, where the poles meet
        const Prototype p = Prototype()
                                .pole2 (twoPi * (200.0 + step), q)
                                .pole2 (twoPi * 3000.0, 1.0)
                                .pole1 (twoPi * 40.0)
                                .zero2 (twoPi * 800.0, 0.7)
                                .scale (1.0e4);
        double b[6] {}, a[6] {};
        p.coefficients (b, a);
        SectionCascade<8> warm, cold;
        {
            KorvelTest::AudioThreadGuard guard;
            ASSERT_TRUE (gliding.design (b, a, p.order(), 192000.0, warm));
            allocations += guard.allocations();
            locks += guard.locks();
        }
        AnalogSectionDesigner<8> fresh;
        ASSERT_TRUE (fresh.design (b, a, p.order(), 192000.0, cold));
        for (double f : { 50.0, 250.0, 900.0, 3000.0, 20000.0 })
        {
            const double w = std::abs (warm.response (f, 192000.0)), c = std::abs (cold.response (f, 192000.0));
            ASSERT_NEAR (w / c, 1.0, 1.0e-9) << "step " << step << " at " << f;
        }
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
}

TEST (AnalogSections, RefusesWhatCannotBeAFilter)
{
    AnalogSectionDesigner<4> designer;
    SectionCascade<4> cascade;
    cascade.numSections = 3; // stays as it was on refusal
    const double b[] = { 1.0, 2.0, 1.0 };
    const double zeros[] = { 0.0, 0.0, 0.0 };
    const double bad[] = { 1.0, NAN, 1.0 };
    EXPECT_FALSE (designer.design (b, zeros, 2, 48000.0, cascade));
    EXPECT_FALSE (designer.design (b, bad, 2, 48000.0, cascade));
    EXPECT_FALSE (designer.design (b, b, 2, 0.0, cascade));
    EXPECT_FALSE (designer.design (b, b, 5, 48000.0, cascade));
    EXPECT_EQ (cascade.numSections, 3);

    // A zero numerator is silence; a constant prototype is a gain.
    ASSERT_TRUE (designer.design (zeros, b, 2, 48000.0, cascade));
    EXPECT_EQ (std::abs (cascade.response (1000.0, 48000.0)), 0.0);
    const double two[] = { 2.0, 0.0, 0.0 }, one[] = { 1.0, 0.0, 0.0 };
    ASSERT_TRUE (designer.design (two, one, 2, 48000.0, cascade));
    EXPECT_DOUBLE_EQ (std::abs (cascade.response (1000.0, 48000.0)), 2.0);
}
