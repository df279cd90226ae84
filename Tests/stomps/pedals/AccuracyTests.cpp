/*
 * Compares the impulse responses of the pedals' higher-order filters with stored high-precision
 * results. Each reference case names a filter, a rate and knob positions and holds the prototype's
 * coefficients, which are checked first so that a changed circuit is told apart from a numerical
 * error. The filter is then reset, fed an impulse, and judged by its worst deviation relative to
 * the reference peak. A disabled test prints the prototypes from which the references are
 * generated.
 */
#include "PedalTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
using namespace pedaltest;

namespace
{

// The prototypes and rates of the high-precision references (Tools/pedals).
constexpr float referenceRates[] = { 44100.0f, 96000.0f, 192000.0f, 384000.0f };
constexpr float referenceKnobs[][3] = { { 0.5f, 0.5f, 0.5f }, { 0.15f, 0.85f, 0.3f } };

// One filter at one rate and knob setting. An order n filter uses n + 1 entries of a (denominator)
// and b (numerator), so the arrays allow up to order 7. y holds the response at the positions in
// referenceIndices, and peak is the scale for the error.
struct ReferenceCase
{
    const char* name;
    float sampleRate;
    float knobs[3];
    int order;
    double a[8];
    double b[8];
    double peak;
    double y[48];
};

// Impulse-response samples stored per case: the first sixteen, then spread to 4095.
constexpr int referenceIndices[48] = { 0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,
                                       12,   13,   14,   15,   20,   25,   32,   40,   50,   64,   80,   100,
                                       128,  160,  200,  256,  320,  400,  512,  640,  800,  1024, 1280, 1600,
                                       2048, 2300, 2560, 2800, 3072, 3300, 3500, 3700, 3850, 3950, 4050, 4095 };
// One more than the last stored index, 4095; a larger index would read past the response.
constexpr int referenceLength = 4096;

// The included rows are plain aggregate initialisers, so they depend on the order of the members
// above.
const ReferenceCase referenceCases[] = {
#include "ReferenceResponses.inc"
};

// The result points into the given vector, which must stay alive and unchanged while it is used.
const FilterCase* findCase (const std::vector<FilterCase>& all, const char* name)
{
    for (const auto& c : all)
        if (c.name == name)
            return &c;
    return nullptr;
}

double relativeError (const std::vector<double>& y, const ReferenceCase& r)
{
    double worst = 0.0;
    for (int i = 0; i < 48; ++i)
        worst = std::fmax (worst, std::fabs (y[static_cast<size_t> (referenceIndices[i])] - r.y[i]));
    // Dividing by the response's peak, not by each sample, keeps the decayed tail near zero from
    // dominating the error.
    return worst / r.peak;
}

// The process callback carries its own state, so the filter must be at rest before the call.
std::vector<double> runImpulse (const std::function<double (double)>& process)
{
    std::vector<double> y (referenceLength);
    for (int n = 0; n < referenceLength; ++n)
        y[static_cast<size_t> (n)] = process (n == 0 ? 1.0 : 0.0);
    return y;
}

} // namespace

// Writes the prototypes the reference generator works from:
//   stomps_pedals_tests --gtest_also_run_disabled_tests --gtest_filter='*WritePrototypes*'
TEST (FilterAccuracy, DISABLED_WritePrototypes)
{
    for (const auto& c : allCircuitFilters())
    {
        // Filters of order 1 and 2 are left out of the references.
        if (c.make().order < 3)
            continue;
        for (const auto& knobs : referenceKnobs)
            for (float fs : referenceRates)
            {
                auto probe = c.make();
                // Three knob values are printed for each filter, but only those it has are set.
                // The rate is printed without being applied, since the coefficients written are
                // the analog ones.
                for (int k = 0; k < probe.numKnobs; ++k)
                    probe.setKnob (k, knobs[k]);
                std::printf ("%s %.9g %.9g %.9g %.9g %d", c.name.c_str(), static_cast<double> (fs),
                             static_cast<double> (knobs[0]), static_cast<double> (knobs[1]),
                             static_cast<double> (knobs[2]), probe.order);
                // Seventeen significant digits let a double be read back exactly. Denominator
                // comes first, then numerator, both from index 0 up.
                for (int i = 0; i <= probe.order; ++i)
                    std::printf (" %.17g", probe.analogDenominator()[i]);
                for (int i = 0; i <= probe.order; ++i)
                    std::printf (" %.17g", probe.analogNumerator()[i]);
                std::printf ("\n");
            }
    }
}

// Every filter of order 3 and above runs within 1e-6 of the exact bilinear transform of its
// prototype, run in 50-digit arithmetic, at every rate from 44.1 to 384 kHz.
TEST (FilterAccuracy, SectionsFollowTheHighPrecisionReference)
{
    // Kept in a variable because findCase hands out pointers into it.
    const auto all = allCircuitFilters();
    ASSERT_GT (std::size (referenceCases), 0u);
    double worst = 0.0;
    for (const auto& r : referenceCases)
    {
        const auto* c = findCase (all, r.name);
        ASSERT_NE (c, nullptr) << r.name;
        auto probe = c->make();
        for (int k = 0; k < probe.numKnobs; ++k)
            probe.setKnob (k, r.knobs[k]);
        probe.setRate (r.sampleRate);
        // The prototype is still the one the reference was made from.
        for (int i = 0; i <= r.order; ++i)
        {
            // The tolerance is relative, so a coefficient that is zero in the reference must be
            // exactly zero here.
            EXPECT_NEAR (probe.analogDenominator()[i], r.a[i], 1e-12 * std::fabs (r.a[i])) << r.name;
            EXPECT_NEAR (probe.analogNumerator()[i], r.b[i], 1e-12 * std::fabs (r.b[i])) << r.name;
        }
        // Clears the state after the knobs and rate are set, so that the response belongs to the
        // impulse alone.
        probe.reset();
        const double err = relativeError (runImpulse (probe.processSample), r);
        EXPECT_LT (err, 1e-6) << r.name << " at " << r.sampleRate << " Hz, knob 0 = " << r.knobs[0];
        worst = std::fmax (worst, err);
    }
    std::printf ("worst relative error of the sections: %.3g\n", worst);
}

// The direct form of the same coefficients misses the 1e-6 goal at high rates, which is why
// these filters run as sections.
TEST (FilterAccuracy, DirectFormOfTheHM2EqualiserDriftsAtHighRates)
{
    for (const auto& r : referenceCases)
    {
        if (std::strcmp (r.name, "HM2Eq") != 0 || r.sampleRate != 384000.0f || r.knobs[0] != 0.5f)
            continue;
        BossHM2EqFilter eq;
        eq.setSampleRate (r.sampleRate);
        // A single seventh-order recursion is fed the very coefficients the filter computed, so
        // the difference from the reference comes from the structure and its rounding.
        TDFII<double> direct (7);
        const double err = relativeError (
            runImpulse ([&] (double x)
                        { return direct.processSample<7> (x, eq.digitalNumerator, eq.digitalDenominator); }),
            r);
        // The bound is five times the 1e-6 goal. The test fails if the direct form ever gets close
        // enough to make the sections needless.
        EXPECT_GT (err, 5e-6);
        return;
    }
    // Reached only if no row matched, so a missing reference cannot pass unnoticed.
    FAIL() << "no reference for the HM-2 equaliser at 384 kHz";
}
