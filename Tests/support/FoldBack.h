#pragma once

// A nonlinear stage mended to fold back less, against what it did before: checked on a
// treble note and on a low one whose harmonics must stay what they were.

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace KorvelTest
{

// `run` (signal, before) gives the stage's output as it was (before true) and as it is, at
// rate fs. A 5 kHz note of `amplitude` must fold back at least `by` dB less than before and
// at most `bound` dBc; a 1 kHz note's first three harmonics must stay within 0.5 dB (those
// it makes at all: above -100 dBc).
template <class Run>
void expectLessFoldBack (Run&& run, double fs, double amplitude, double by, double bound)
{
    const int settle = static_cast<int> (fs / 20.0), length = static_cast<int> (fs / 10.0);
    const auto note = Signals::sine (5000.0, fs, settle + length, amplitude);
    const double was = Signals::nonHarmonicDb (run (note, true), 5000.0, fs, settle, length);
    const double is = Signals::nonHarmonicDb (run (note, false), 5000.0, fs, settle, length);
    ::testing::Test::RecordProperty ("nonHarmonicDbcBefore", std::to_string (was));
    ::testing::Test::RecordProperty ("nonHarmonicDbc", std::to_string (is));
    EXPECT_LT (is, was - by) << "non-harmonic energy " << was << " dBc before, " << is << " now";
    EXPECT_LT (is, bound);

    const auto low = Signals::sine (1000.0, fs, settle + length, amplitude);
    const auto a = run (low, true), b = run (low, false);
    const double fundamental = Signals::magnitudeAt (a, 1000.0, fs, settle, length);
    for (double h : { 1.0, 2.0, 3.0 })
    {
        const double was = Signals::magnitudeAt (a, 1000.0 * h, fs, settle, length);
        const double is = Signals::magnitudeAt (b, 1000.0 * h, fs, settle, length);
        // A symmetric stage makes no even harmonic: rounding noise has no level to keep.
        if (std::max (was, is) < 1e-5 * fundamental)
            continue;
        EXPECT_NEAR (Signals::toDecibels (is / was), 0.0, 0.5) << "harmonic " << h;
    }
}

} // namespace KorvelTest
