/*
 * Checks the taper curves that bend a proportion within 0..1, their inverses, and the range type
 * that combines a taper with a minimum and maximum. A table pins single results, a sweep confirms
 * that the inverse undoes each continuous curve, and the range tests convert to real values and
 * back.
 */
#include <gtest/gtest.h>

#include "framework/parameters/ParameterRange.h"
#include "framework/parameters/Taper.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{

struct TaperCase
{
    // A plain int lets the table pass a number that names no curve, such as 8. The other inputs
    // are the proportion p and the curve settings d and m, whose meaning depends on the type.
    int type;
    float p, d, m;
    float expected;
};

class ApplyTaperTable : public ::testing::TestWithParam<TaperCase>
{
};

TEST_P (ApplyTaperTable, MatchesWorkedValue)
{
    const auto& c = GetParam();
    EXPECT_NEAR (applyTaper (c.type, c.p, c.d, c.m), c.expected, 1e-6f)
        << "type " << c.type << " p " << c.p << " d " << c.d << " m " << c.m;
}

// SCurve at 0.25 is half of Convex at 0.5: 0.1 / 2 = 0.05. Breakpoint joins two straight lines at
// (d, m), so 0.75 gives 0.8 + 0.5 * 0.2 = 0.9. Stepped returns the middle of a step: with 4 steps,
// input 0 gives 0.5 / 4 = 0.125, and input 1 stays in the last step at 0.875. Unknown types return
// p unchanged.
INSTANTIATE_TEST_SUITE_P (
    WorkedValues, ApplyTaperTable,
    ::testing::Values (TaperCase { TaperType::Convex, 0.5f, 9.0f, 0.0f, 0.1f },
                       TaperCase { TaperType::Concave, 0.1f, 9.0f, 0.0f, 0.5f },
                       TaperCase { TaperType::SCurve, 0.5f, 9.0f, 0.0f, 0.5f },
                       TaperCase { TaperType::InverseSCurve, 0.5f, 9.0f, 0.0f, 0.5f },
                       TaperCase { TaperType::SCurve, 0.25f, 9.0f, 0.0f, 0.05f },
                       TaperCase { TaperType::Breakpoint, 0.25f, 0.5f, 0.8f, 0.4f },
                       TaperCase { TaperType::Breakpoint, 0.75f, 0.5f, 0.8f, 0.9f },
                       TaperCase { TaperType::InverseBreakpoint, 0.4f, 0.5f, 0.8f, 0.25f },
                       TaperCase { TaperType::Breakpoint, 0.25f, 2.0f, 0.8f, 0.4f }, // d >= 1 breaks at 0.5
                       TaperCase { TaperType::Breakpoint, 0.2f, 0.3f, 0.0f, 0.2f },  // degenerate: identity
                       TaperCase { TaperType::Breakpoint, 0.2f, 0.3f, 1.0f, 0.2f },
                       TaperCase { TaperType::Stepped, 0.0f, 4.0f, 0.0f, 0.125f },
                       TaperCase { TaperType::Stepped, 1.0f, 4.0f, 0.0f, 0.875f },
                       TaperCase { TaperType::Stepped, 0.5f, 2.5f, 0.0f, 0.75f },  // 2.5 rounds to 2 steps
                       TaperCase { TaperType::Stepped, 0.5f, 3.5f, 0.0f, 0.625f }, // 3.5 rounds to 4 steps
                       TaperCase { 8, 0.3f, 9.0f, 0.5f, 0.3f }, TaperCase { TaperType::None, 0.3f, 9.0f, 0.5f, 0.3f }));

TEST (Taper, InverseUndoesEveryContinuousCurve)
{
    // Stepped is left out because many inputs share one output, so it cannot be undone.
    const struct
    {
        int type;
        float d, m;
    } curves[] = {
        { TaperType::Convex, 9.0f, 0.0f },     { TaperType::Concave, 9.0f, 0.0f },
        { TaperType::SCurve, 4.0f, 0.0f },     { TaperType::InverseSCurve, 4.0f, 0.0f },
        { TaperType::Breakpoint, 0.3f, 0.8f }, { TaperType::InverseBreakpoint, 0.5f, 0.2f },
    };
    for (const auto& c : curves)
        for (float p = 0.0f; p <= 1.0f; p += 0.05f)
            EXPECT_NEAR (inverseTaper (c.type, applyTaper (c.type, p, c.d, c.m), c.d, c.m), p, 2e-5f)
                << "type " << c.type << " p " << p;
    EXPECT_NEAR (inverseTaper (TaperType::Convex, 0.1f, 9.0f, 0.0f), 0.5f, 1e-6f);
}

TEST (Taper, EndsAreFixedExceptStepped)
{
    for (int type = 0; type <= 6; ++type)
    {
        EXPECT_FLOAT_EQ (applyTaper (type, 0.0f, 3.0f, 0.7f), 0.0f) << type;
        EXPECT_FLOAT_EQ (applyTaper (type, 1.0f, 3.0f, 0.7f), 1.0f) << type;
    }
    // The inverse of Stepped passes its input through unchanged.
    EXPECT_FLOAT_EQ (inverseTaper (TaperType::Stepped, 0.3f, 4.0f, 0.0f), 0.3f);
}

TEST (ParameterRange, DefaultsAndConversions)
{
    const ParameterRange def;
    EXPECT_EQ (def.minimum, 0.0f);
    EXPECT_EQ (def.maximum, 1.0f);
    EXPECT_EQ (def.taperType, 0);
    EXPECT_TRUE (def.includesMinimum && def.includesMaximum);

    const ParameterRange db (-24.0f, 6.0f);
    // 0.8 of the 30 dB span is 24, and -24 + 24 = 0. Below, -30 clamps to proportion 0.
    EXPECT_FLOAT_EQ (db.proportionToValue (0.8f), 0.0f);
    EXPECT_FLOAT_EQ (db.valueToProportion (6.0f), 1.0f);
    EXPECT_FLOAT_EQ (db.valueToProportion (-30.0f), 0.0f);
    const ParameterRange tapered (0.0f, 10.0f, TaperType::Convex, 9.0f);
    EXPECT_FLOAT_EQ (tapered.valueToProportion (10.0f), 1.0f);
    // The round trip holds only if one direction applies the taper and the other removes it with
    // the same settings.
    EXPECT_NEAR (tapered.valueToProportion (tapered.proportionToValue (0.37f)), 0.37f, 1e-5f);
}

} // namespace
