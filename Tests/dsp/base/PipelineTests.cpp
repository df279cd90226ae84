#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "dsp/base/Pipeline.h"
#include "support/Signals.h"

using namespace Tavrin;

namespace
{
// A nonlinear one-pole: any element run out of order or on the wrong sample shows.
struct OnePole
{
    double gain, s = 0.0;
    double tick (double x) noexcept
    {
        s = gain * s + 0.2 * x + 0.01 * x * x;
        return s;
    }
};

// Skewed inside itself: its output at a step is that of the sample before its input.
struct TwoPart
{
    static constexpr int depth = 2;
    double held = 0.0, s1 = 0.0, s2 = 0.0;
    double tickParts (double x, bool first, bool second) noexcept
    {
        double out = 0.0;
        if (second)
        {
            s2 = 0.5 * s2 + held;
            out = s2;
        }
        if (first)
        {
            s1 = 0.9 * s1 + x;
            held = 0.3 * s1 * s1;
        }
        return out;
    }
    double tick (double x) noexcept { return tickParts (x, true, true); }
};

using Chain = std::tuple<OnePole, TwoPart, OnePole, TwoPart, OnePole>; // seven steps deep
Chain freshChain() { return { OnePole { 0.7 }, TwoPart {}, OnePole { -0.4 }, TwoPart {}, OnePole { 0.95 } }; }
} // namespace

// Blocks shorter than the pipeline, which never fill it, and longer ones that do, in any mix:
// the stream is the one a single call gives, bit for bit.
TEST (Pipeline, CallsOfAnyLengthGiveTheStreamOfOneCall)
{
    const auto x = KorvelTest::Signals::noise (400, 3, 0.8);
    auto reference = x;
    Chain whole = freshChain();
    Pipeline::run (whole, reference.data(), static_cast<int> (reference.size()));

    for (const std::vector<int>& lengths :
         { std::vector<int> { 1 }, std::vector<int> { 2, 6, 3, 5, 4 }, std::vector<int> { 1, 7, 30, 6, 1, 64 } })
    {
        Chain pieces = freshChain();
        auto y = x;
        for (int at = 0, call = 0; at < static_cast<int> (y.size()); ++call)
        {
            const int n = std::min (lengths[(size_t)call % lengths.size()], static_cast<int> (y.size()) - at);
            Pipeline::run (pieces, y.data() + at, n);
            at += n;
        }
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ (std::memcmp (&y[i], &reference[i], sizeof (double)), 0)
                << "calls of " << lengths[0] << "..., sample " << i << ": " << y[i] << " against " << reference[i];
    }
}
