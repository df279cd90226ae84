/*
 * Checks the computed cabinet response by its shape in decibels, then the built-in table and grid
 * made from the same model. The frequency checks compare levels with one another, so overall gain
 * does not matter. Exact repeatability of the model is tested as well, because the stored table is
 * compared with a fresh computation byte by byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>

#include "cabinet/model/BuiltInCabinet.h"
#include "cabinet/model/CabinetModel.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
using namespace KorvelTest::Signals;

namespace
{
double responseDb (const float* ir, int n, double f)
{
    std::vector<double> h (ir, ir + n);
    return toDecibels (responseMagnitude (h, f, 44100.0));
}
} // namespace

TEST (CabinetModel, SoundsLikeAGuitarCabinet)
{
    const CabinetModel model;
    const auto ir = model.impulseResponse ({}, 2048);
    // A passband from about 70 Hz to 6 kHz with a presence peak and a steep top.
    const double mid = responseDb (ir.data(), 2048, 800.0);
    EXPECT_GT (responseDb (ir.data(), 2048, 100.0), mid - 6.0);
    EXPECT_LT (responseDb (ir.data(), 2048, 40.0), mid - 10.0);
    EXPECT_GT (responseDb (ir.data(), 2048, 2500.0), mid + 2.0);
    EXPECT_LT (responseDb (ir.data(), 2048, 10000.0), mid - 20.0);
    // 7.5 to 15 kHz is one octave, so the top must fall by more than 15 dB per octave.
    EXPECT_LT (responseDb (ir.data(), 2048, 15000.0), responseDb (ir.data(), 2048, 7500.0) - 15.0);
    // The edge of the cone is darker than the dust cap.
    CabinetMicPosition edge;
    edge.radius = 1.0f;
    EXPECT_LT (model.magnitudeDb (edge, 4000.0), model.magnitudeDb ({}, 4000.0) - 4.0);
}

TEST (CabinetModel, ResponsesChangeSmoothlyAndDeterministically)
{
    const CabinetModel model;
    CabinetMicPosition a, b;
    a.radius = 0.40f;
    b.radius = 0.41f;
    a.z = b.z = 0.3f;
    const auto x = model.impulseResponse (a, 2048), y = model.impulseResponse (b, 2048);
    double e = 0.0, r = 0.0;
    for (int i = 0; i < 2048; ++i)
    {
        e += (x[i] - y[i]) * (x[i] - y[i]);
        r += x[i] * x[i];
    }
    // The RMS difference stays under 5 % of the response for a radius step of 0.01.
    EXPECT_LT (std::sqrt (e / r), 0.05);
    // Exact equality, with another position computed in between: a result depends on the position
    // alone.
    EXPECT_EQ (model.impulseResponse (a, 2048), x);
}

TEST (BuiltInCabinet, TableGridAndAngleFilter)
{
    const auto& cabinet = BuiltInCabinet::get();
    // Each of the 2 Z steps has one centre response and 3 rings of 8 angles, so 2 * (1 + 24) = 50
    // responses of 2048 samples.
    ASSERT_EQ (cabinet.table.size(), 50u * 2048u);
    EXPECT_TRUE (cabinet.grid->validate().wasOk());
    const auto& g = *cabinet.grid;
    // Every angle at radius 0 shares the centre response of its Z.
    for (int a = 0; a < 8; ++a)
    {
        // Compares addresses, not values: the eight angles share one stored response.
        EXPECT_EQ (g.table[static_cast<std::size_t> (0 + 2 * (a + 8 * 0))], cabinet.table.data());
        EXPECT_EQ (g.table[static_cast<std::size_t> (1 + 2 * (a + 8 * 0))], cabinet.table.data() + 25 * 2048);
    }
    // Radius 3 at angle 2 is response 1 + 3 * 2 + 2 = 9, because the radii of one angle are stored
    // together after the centre.
    EXPECT_EQ (g.table[static_cast<std::size_t> (0 + 2 * (2 + 8 * 3))], cabinet.table.data() + (1 + 3 * 2 + 2) * 2048);
    for (float v : cabinet.table)
        ASSERT_TRUE (std::isfinite (v));

    // The table comes from the build; it is the model's, bit for bit.
    const std::vector<float> computed = BuiltInCabinet::computeTable();
    // Must stop the test on a mismatch, or memcmp could read past the shorter table.
    ASSERT_EQ (computed.size(), cabinet.table.size());
    EXPECT_EQ (std::memcmp (computed.data(), cabinet.table.data(), computed.size() * sizeof (float)), 0);

    const auto& taps = angleFilterTaps();
    ASSERT_EQ (taps.size(), 138u);
    EXPECT_FLOAT_EQ (taps[0], 0.69183f);
    EXPECT_FLOAT_EQ (taps[1], 0.08298f);
    EXPECT_FLOAT_EQ (taps[2], 0.06720f);
    EXPECT_FLOAT_EQ (taps[3], -0.02246f);
    // The sum of the taps is the filter's gain at DC, about 1.15 dB. Starting from 0.0 makes the
    // addition run in double.
    EXPECT_NEAR (std::accumulate (taps.begin(), taps.end(), 0.0), 1.14178, 1e-5);
}
