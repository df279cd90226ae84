/*
 * Checks how containers treat String elements, whose text is shared and reference counted. The
 * array test follows the count of one text through copies, moves and removals back to its starting
 * value. The set and map tests then pin down which texts count as equal, above all a String
 * without text.
 */
#include <gtest/gtest.h>

#include "core/containers/Array.h"
#include "core/containers/HashMap.h"
#include "core/containers/Set.h"
#include "core/text/String.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using Tavrin::Array;
using Tavrin::String;

namespace
{
// A String without a buffer has no counter to read and gives 0.
int referencesOf (const String& s)
{
    return s.getCharPointer() != nullptr ? s.getCharPointer()->getReferenceCount() : 0;
}
} // namespace

TEST (ArrayOfStrings, SharesTextsAndBalancesReferences)
{
    const String a ("a"), b ("b"), c ("c"), x ("x");
    // Measured instead of assumed, so the checks below are about changes alone: one more for each
    // array that holds the text.
    const int base = referencesOf (a);
    {
        Array<String> texts;
        texts.add (a);
        texts.add (b);
        texts.add (c);
        EXPECT_EQ (referencesOf (a), base + 1);

        texts.insert (1, x);
        EXPECT_EQ (referencesOf (x), base + 1);
        EXPECT_EQ (referencesOf (b), base + 1);

        {
            Array<String> copy (texts);
            EXPECT_EQ (referencesOf (a), base + 2);
        }
        EXPECT_EQ (referencesOf (a), base + 1);

        // The order goes from a, x, b, c to x, b, c, a and then c, b, x, a. Elements change places
        // without gaining or losing a reference.
        texts.move (0, 3);
        texts.swap (0, 2);
        EXPECT_EQ (referencesOf (a), base + 1);

        const String removed = texts.removeAt (0);
        EXPECT_EQ (referencesOf (removed), base + 1) << "the reference moves from the array to the result";

        texts.clearValues();
        EXPECT_FALSE (texts == texts) << "a String without text equals nothing";
        EXPECT_FALSE (texts[0].hasBuffer());
    }
    EXPECT_EQ (referencesOf (a), base);
    EXPECT_EQ (referencesOf (x), base);
}

TEST (ArrayOfStrings, SetKeepsCaseDistinctTexts)
{
    Tavrin::Set<String> names;
    EXPECT_TRUE (names.add (String ("abc")));
    EXPECT_TRUE (names.add (String ("ABC")));
    EXPECT_FALSE (names.add (String ("abc")));
    // Two Strings without text do not equal each other, so the set takes both.
    EXPECT_TRUE (names.add (String()));
    EXPECT_TRUE (names.add (String()));
}

TEST (HashMapOfStrings, HashAndKeyRules)
{
    // Each step is h * 31 + character: 78, then 2515, 78074 and 2420395 for "Name". Longer texts
    // wrap around in 32 bits, which is how "Parameter" comes out negative.
    EXPECT_EQ (Tavrin::DefaultHashGenerator::generateHash (String ("Name")), 2420395);
    EXPECT_EQ (Tavrin::DefaultHashGenerator::generateHash (String ("Parameter")), -336538743);
    EXPECT_EQ (Tavrin::DefaultHashGenerator::generateHash (String()), 0);

    Tavrin::HashMap<String, String> map;
    map.set (String ("Name"), String ("one"));
    map.set (String ("name"), String ("two"));
    EXPECT_EQ (map.count, 2);
    EXPECT_EQ (map.get (String ("Name")).toStdString(), "one");

    // A key without text is the empty text: stored once and found again.
    map.set (String(), String ("empty"));
    map.set (String (""), String ("still empty"));
    EXPECT_EQ (map.count, 3);
    EXPECT_EQ (map.get (String()).toStdString(), "still empty");

    // Looking up a missing key gives a String without a buffer and must not add an entry.
    EXPECT_FALSE (map.get (String ("missing")).hasBuffer());
    EXPECT_EQ (map.count, 3);
}
