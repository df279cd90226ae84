/*
 * Checks how a proportion from 0 to 1 becomes display text, and how typed text becomes a
 * proportion or a value again. The mapper tests go through a single taper, range and unit, while
 * the level tests split the proportion span between a label and a dB range. Parsing reports
 * success through the return value and writes its result to an out argument, which keeps its old
 * content when the text is refused.
 */
#include <gtest/gtest.h>

#include "framework/parameters/GenericParameter.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{

std::string text (const String& s) { return s.toStdString(); }

TEST (ParameterTextToValueMapper, FormatsThroughTaperAndUnit)
{
    // The taper turns 0.5 into 0.1 here, so the value is -24 + 0.1 * 30 = -21.
    ParameterTextToValueMapper mapper (TaperType::Convex, 1, "dB", -24.0f, 6.0f);
    EXPECT_EQ (text (mapper.proportionToText (0.5f)), "-21.0");
    EXPECT_EQ (text (mapper.proportionToTextWithUnit (0.5f)), "-21.0 dB");
    EXPECT_EQ (text (mapper.getName()), "ParameterTextToValueMapper");
    EXPECT_FLOAT_EQ (mapper.getProportion(), 0.5f);

    ParameterTextToValueMapper linear (TaperType::None, 0, "ms", 50.0f, 500.0f);
    EXPECT_FLOAT_EQ (linear.proportionToValue (0.5f), 275.0f);
    EXPECT_EQ (text (linear.getTextWithUnit()), "275 ms");

    ParameterTextToValueMapper unitless (TaperType::None, 2, "", 0.0f, 1.0f);
    EXPECT_EQ (text (unitless.proportionToTextWithUnit (0.25f)), "0.25");
}

TEST (ParameterTextToValueMapper, ParsesTypedText)
{
    ParameterTextToValueMapper mapper (TaperType::Convex, 1, "dB", -24.0f, 6.0f);
    // Outer spaces, letter case and a missing unit are tolerated, and numbers outside -24..6 clamp
    // to an end. Text with no number, or with leftovers such as "dBx" or ",5", is refused.
    const struct
    {
        const char* typed;
        bool ok;
        float proportion;
    } cases[] = {
        { "  -21 dB  ", true, 0.5f }, { "-21DB", true, 0.5f }, { "-21", true, 0.5f },
        { "-30", true, 0.0f }, // below the range
        { "7", true, 1.0f },   // above the range
        { "-24", true, 0.0f },        { "6 dB", true, 1.0f },  { "-21 dBx", false, 0.25f },
        { "12,5", false, 0.25f },     { "", false, 0.25f },    { "dB", false, 0.25f },
    };
    for (const auto& c : cases)
    {
        // No accepted row expects 0.25, so finding it afterwards proves that a refused text left p
        // alone.
        float p = 0.25f;
        EXPECT_EQ (mapper.textToProportion (c.typed, p), c.ok) << c.typed;
        EXPECT_NEAR (p, c.proportion, 1e-5f) << c.typed;
    }

    ParameterTextToValueMapper plain (TaperType::None, 1, "", 0.0f, 100.0f);
    float value = -1.0f;
    EXPECT_TRUE (plain.textToValue ("1e1", value));
    EXPECT_FLOAT_EQ (value, 10.0f);
    // Unlike textToProportion, this call refuses an out-of-range number instead of clamping it.
    EXPECT_FALSE (plain.textToValue ("150", value)); // outside every slice
    EXPECT_FLOAT_EQ (value, 10.0f);

    // Only the trailing unit is cut, even where its letters also occur in the number.
    ParameterTextToValueMapper exponent (TaperType::None, 1, "e", 0.0f, 10000.0f);
    EXPECT_TRUE (exponent.textToValue ("1e3 e", value));
    EXPECT_FLOAT_EQ (value, 1000.0f);
}

GenericParameter<float> makeLevel()
{
    // The label slice keeps the default range 0..1, which matters when typed numbers are matched
    // to slices.
    ParameterRange off;
    return GenericParameter<float> (
        "Level",
        { new LabeledParameterRangeSlice<float> (0.0f, 1e-9f, false, off, "OFF"),
          new NumericParameterRangeSlice<float> (1e-9f, 1.0f, false, ParameterRange (-92.0f, 0.0f), "dB", "%.1f") },
        0.0f);
}

TEST (GenericParameter, LabelledAndNumericSlices)
{
    auto level = makeLevel();
    EXPECT_EQ (text (level.getText()), "OFF");
    EXPECT_EQ (text (level.getSliceText (1)), "-92.0 dB"); // the numeric slice's view of proportion 0
    level.setProportion (1.0f);                            // the last slice holds its end
    // Zero prints without decimals despite the "%.1f" format.
    EXPECT_EQ (text (level.getText()), "0");
    EXPECT_EQ (text (level.getTextWithUnit()), "0 dB");
    level.setProportion (1e-9f); // a boundary belongs to the next slice
    EXPECT_EQ (text (level.getText()), "-92.0");

    float p = -1.0f;
    // A slice whose range holds the number wins before any clamping: -46 is halfway through
    // -92..0, so it lands midway through the dB slice, while 0.5 fits only the label's 0..1.
    ASSERT_TRUE (level.textToProportion ("-46", p));
    EXPECT_FLOAT_EQ (p, 1e-9f + (1.0f - 1e-9f) * 0.5f);
    ASSERT_TRUE (level.textToProportion ("0.5", p));
    EXPECT_LE (p, 1e-9f);
    ASSERT_TRUE (level.textToProportion ("5", p));
    EXPECT_FLOAT_EQ (p, 1.0f);
    p = 0.3f;
    ASSERT_TRUE (level.textToProportion ("-100", p)); // below the first slice's minimum 0
    EXPECT_FLOAT_EQ (p, 0.0f);
}

TEST (GenericParameter, AssignmentTakesTheDefaultAndDeepCopiesSlices)
{
    auto source = makeLevel();
    source.setProportion (0.7f);
    ParameterTextToValueMapper target (TaperType::None, 1, "ms", 0.0f, 10.0f);
    // The cast selects the base-class assignment, since source is not a mapper. The result sits at
    // the default 0, not at the 0.7 that source currently holds.
    static_cast<GenericParameter<float>&> (target) = source;
    EXPECT_FLOAT_EQ (target.getProportion(), 0.0f);
    EXPECT_FLOAT_EQ (target.getDefaultProportion(), 0.0f);
    ASSERT_EQ (target.getNumSlices(), 2);
    EXPECT_TRUE (target.getSlice (0) == source.getSlice (0));
    EXPECT_TRUE (target.getSlice (1) == source.getSlice (1));
    EXPECT_TRUE (target.getSlice (0) != source.getSlice (1));
    EXPECT_EQ (text (target.getText()), "OFF");
}

} // namespace
