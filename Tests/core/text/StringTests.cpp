/*
 * Checks the UTF-8 String, its lower-case table and Result against literal bytes, code point
 * counts and buffer pointers. Text is compared through bytesOf, while sharing is proved by equal
 * getCharPointer() values or by the reference count. Larger sets of inputs sit in local case
 * tables walked by one loop. Two kinds of blank text run through the tests: a null String without
 * a buffer and an empty one with a buffer, which compare and concatenate differently. The tests
 * share no state except errno, which the Result test sets itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/text/LowerCaseTable.h"
#include "core/text/Result.h"
#include "core/text/String.h"

using Tavrin::String;

namespace
{
std::string bytesOf (const String& s) { return s.toStdString(); }
} // namespace

// One input with the text it must turn into. length counts code points after replacement, not
// bytes: "ab\xE2\x82" is 4 bytes, becomes 5 bytes because U+FFFD takes three, and has length 3.
struct NormalisationCase
{
    const char* name;
    std::string input;
    std::string expected;
    int64_t length;
};

TEST (StringNormalisation, TableOfCases)
{
    // Literals are split after a hex escape when the next letter is itself a hex digit:
    // "\xF8bcdef" would be read as one oversized escape, so "a\xF8" and "bcdefg" stand apart.
    const NormalisationCase cases[] = {
        { "two-byte letter", "\xC3\xA9", "\xC3\xA9", 1 },
        { "ascii", "abc", "abc", 3 },
        { "four-byte", "\xF0\x9F\x8E\xB8", "\xF0\x9F\x8E\xB8", 1 },
        // Invalid sequences become U+FFFD, byte by byte up to the first that breaks them.
        { "stray continuation byte", "\x80", "\xEF\xBF\xBD", 1 },
        { "overlong quote", "\xC0\xA2", "\xEF\xBF\xBD\xEF\xBF\xBD", 2 },
        { "overlong letter", "\xC1\x81", "\xEF\xBF\xBD\xEF\xBF\xBD", 2 },
        { "three-byte overlong slash", "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3 },
        { "four-byte overlong", "\xF0\x8F\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 4 },
        { "surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3 },
        { "last before surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF", 1 },
        { "highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 1 },
        { "lead byte F8 with continuations", "\xF8\x88\x80\x80\x80",
          "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 5 },
        // Invalid sequences are replaced, and never end or drop the text after them.
        { "first byte F8 replaced",
          "a\xF8"
          "bcdefg",
          "a\xEF\xBF\xBD"
          "bcdefg",
          8 },
        { "missing continuation keeps next letter",
          "\xC3"
          "A",
          "\xEF\xBF\xBD"
          "A",
          2 },
        { "overlong zero replaced", "x\xC0\x80y", "x\xEF\xBF\xBD\xEF\xBF\xBDy", 4 },
        { "above U+10FFFF replaced", "\xF4\x90\x80\x80z", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz", 5 },
        { "cut at the end", "ab\xE2\x82", "ab\xEF\xBF\xBD", 3 },
        { "bytes FF FE", "\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD", 2 },
    };
    for (const auto& c : cases)
    {
        // The constructor given only a pointer is the one that repairs bad sequences. It has no
        // length to go by, so a row cannot hold a zero byte inside its input.
        const String s (c.input.c_str());
        EXPECT_EQ (bytesOf (s), c.expected) << c.name;
        EXPECT_EQ (s.length(), c.length) << c.name;
        // Counts the stored bytes after replacement and without a terminator: the single stray
        // byte 0x80 yields 3.
        EXPECT_EQ (s.getNumBytesAsUTF8(), static_cast<int64_t> (c.expected.size())) << c.name;
        // Normalising again changes nothing.
        EXPECT_EQ (bytesOf (String (bytesOf (s))), c.expected) << c.name;
    }
}

TEST (StringNormalisation, ByteRangeKeepsBytesAsTheyStand)
{
    // The array has five elements including the terminator, so the count of 4 passed below leaves
    // the terminator out. Given a count, the constructor stores C3 and F8 unrepaired.
    const char bytes[] = "\xC3"
                         "A\xF8z";
    const String s (bytes, 4);
    EXPECT_EQ (bytesOf (s), std::string (bytes, 4));
    // Counted by stepping with the decoder: a letter after a cut sequence is a character.
    EXPECT_EQ (s.length(), 4);
    // A lead byte that announces two more bytes, with none inside the range. Decoding has to stop
    // at the end of the buffer and still count one character.
    const String cut ("\xE2", 1);
    EXPECT_EQ (cut.length(), 1);
    EXPECT_EQ (cut.getNumBytesAsUTF8(), 1);
}

TEST (StringBasics, NullAndEmptyTexts)
{
    const String none;
    const String empty ("");
    const String nullText (static_cast<const char*> (nullptr));
    EXPECT_EQ (none.length(), 0);
    EXPECT_EQ (empty.length(), 0);
    EXPECT_FALSE (none.hasBuffer());
    EXPECT_FALSE (nullText.hasBuffer());
    // hasBuffer() is what tells the two blank texts apart: "" owns a buffer of length 0, while a
    // default String and one made from a null pointer own none.
    EXPECT_TRUE (empty.hasBuffer());
    EXPECT_STREQ (none.toRawUTF8(), "");
    EXPECT_EQ (none.getNumBytesAsUTF8(), 0);
    // A string without a buffer equals nothing, not even itself, so == cannot be used to detect a
    // null text.
    EXPECT_FALSE (none == none);
    EXPECT_FALSE (none == empty);
    EXPECT_TRUE (empty == String (""));
    EXPECT_FALSE (none.equalsIgnoreCase (empty));
    EXPECT_FALSE (empty.equalsIgnoreCase (none));
    EXPECT_TRUE (empty.equalsIgnoreCase (String ("")));
}

TEST (StringBasics, CopiesShareTheBuffer)
{
    const String a ("shared text");
    String b (a);
    EXPECT_EQ (a.getCharPointer(), b.getCharPointer());
    EXPECT_EQ (a.getCharPointer()->getReferenceCount(), 2);
    // Self-assignment has to keep the count balanced: a release without a matching retain would
    // leave 1 here while two strings still use the buffer.
    b = b;
    EXPECT_EQ (a.getCharPointer()->getReferenceCount(), 2);
    b = "other";
    EXPECT_EQ (a.getCharPointer()->getReferenceCount(), 1);
    String c;
    c = a;
    // The move hands over c's reference instead of adding one, which leaves c a null text.
    String d (std::move (c));
    EXPECT_FALSE (c.hasBuffer());
    EXPECT_EQ (d.getCharPointer(), a.getCharPointer());
    // Assigning the string's own bytes changes nothing.
    const auto* before = d.getCharPointer();
    // The source pointer lies inside d's own buffer, so releasing that buffer before reading from
    // it would leave the pointer dangling.
    d = d.toRawUTF8();
    EXPECT_EQ (d.getCharPointer(), before);
}

TEST (StringBasics, SharedAcrossThreads)
{
    const String source ("text shared by threads");
    std::vector<std::thread> threads;
    // Each pass takes and drops two references, which makes 80,000 of each over four threads. A
    // count that was not updated atomically could lose some and end at a value other than 1. The
    // lambda captures by reference, so the threads themselves hold none.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&source]
            {
                for (int i = 0; i < 10000; ++i)
                {
                    String copy (source);
                    String other = copy;
                    (void)other;
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (source.getCharPointer()->getReferenceCount(), 1);
}

TEST (StringBuilding, Concatenation)
{
    const String left ("left");
    // With nothing to add on the right, be it empty or null, concatenate returns the left string's
    // own buffer and allocates no new text.
    EXPECT_EQ (String::concatenate (left, String ("")).getCharPointer(), left.getCharPointer());
    EXPECT_EQ (String::concatenate (left, String()).getCharPointer(), left.getCharPointer());
    // Unlike concatenate, operator+ spells out a null right operand as "<null>". A null left
    // operand adds nothing, as the "x" case below shows.
    EXPECT_EQ (bytesOf (left + String()), "left<null>");
    EXPECT_EQ (bytesOf (left + "\xC3\xA9"), "left\xC3\xA9");
    EXPECT_EQ ((left + String ("\xC3\xA9")).length(), 5);
    EXPECT_EQ (bytesOf (String() + String ("x")), "x");
    String built ("a");
    built += String ("b");
    EXPECT_EQ (bytesOf (built), "ab");
}

TEST (StringBuilding, Substrings)
{
    // Positions count code points and the end is exclusive. The accented letter is position 1
    // although it takes two bytes, so (1, 4) covers it and both l's, and w is position 6.
    const String s ("h\xC3\xA9llo w\xC3\xB6rld");
    EXPECT_EQ (bytesOf (s.substring (1, 4)), "\xC3\xA9ll");
    EXPECT_EQ (bytesOf (s.substring (6)), "w\xC3\xB6rld");
    // Out-of-range positions are clamped, not refused: a start past the end or after the end
    // position gives an empty text, and a negative start counts as 0. Only a null source gives a
    // null result.
    EXPECT_EQ (bytesOf (s.substring (20)), "");
    EXPECT_EQ (bytesOf (s.substring (-3, 1)), "h");
    EXPECT_EQ (bytesOf (s.substring (5, 2)), "");
    EXPECT_FALSE (String().substring (0).hasBuffer());
}

TEST (StringBuilding, Replace)
{
    struct Case
    {
        const char *text, *from, *to, *expected;
    };
    // Matches are taken left to right without overlap, and replaced text is not searched again.
    // "aaaa" with "aa" to "a" has two matches and gives "aa", where a second pass would give "a";
    // "a" to "aa" would never finish. An empty search text matches nothing.
    const Case cases[] = {
        { "aaaa", "aa", "a", "aa" },       { "aa", "a", "aa", "aaaa" },
        { "a/b/c", "/", "\\", "a\\b\\c" }, { "\xC3\xA9t\xC3\xA9", "\xC3\xA9", "e", "ete" },
        { "abc", "x", "y", "abc" },        { "abc", "", "y", "abc" },
        { "ab", "abc", "y", "ab" },        { "xabcx", "abc", "", "xx" },
    };
    for (const auto& c : cases)
    {
        const String result = String (c.text).replace (String (c.from), String (c.to));
        EXPECT_EQ (bytesOf (result), c.expected) << c.text << " " << c.from << " " << c.to;
        EXPECT_EQ (result.length(), String (c.expected).length());
    }
    const String source ("nothing to do");
    // A replacement that changes nothing returns the source's own buffer, both when there is no
    // match and when the two texts are equal.
    EXPECT_EQ (source.replace (String ("zz"), String ("y")).getCharPointer(), source.getCharPointer());
    EXPECT_EQ (source.replace (String ("to"), String ("to")).getCharPointer(), source.getCharPointer());
}

TEST (StringSearch, IndexOfAndLastIndexOf)
{
    const String s ("a/b/c");
    EXPECT_EQ (s.indexOf (String ("/")), 1);
    EXPECT_EQ (s.indexOf (String ("/"), 2), 3);
    // A start equal to the length, here 5, or beyond it finds nothing instead of reading past the
    // end.
    EXPECT_EQ (s.indexOf (String ("/"), 5), -1);
    EXPECT_EQ (s.indexOf (String ("/"), 99), -1);
    EXPECT_EQ (s.indexOf (String ("")), -1);
    EXPECT_EQ (s.indexOf (String ("a/b/c/")), -1);
    EXPECT_EQ (s.lastIndexOf (String ("/")), 3);
    EXPECT_EQ (s.lastIndexOf (String ("/"), 2), 1);
    // The second argument limits the last character a match may cover, not where it starts. "b/c"
    // fills positions 2 to 4, so a limit of 3 rejects it and 4 accepts it.
    EXPECT_EQ (s.lastIndexOf (String ("b/c"), 3), -1);
    EXPECT_EQ (s.lastIndexOf (String ("b/c"), 4), 2);
    EXPECT_EQ (s.lastIndexOf (String ("")), -1);
    EXPECT_EQ (String ("").lastIndexOf (String ("a")), -1);
    EXPECT_EQ (s.getCharPointer()->lastIndexOf (*String ("/").getCharPointer()), 3);
    EXPECT_EQ (s.getCharPointer()->lastIndex(), 4);

    const String accents ("\xC3\xA9\xC3\xAA\xC3\xA9");
    // The search starts at code point 1, which is byte 2, and the hit at byte 4 is reported as
    // code point 2.
    EXPECT_EQ (accents.indexOf (String ("\xC3\xA9"), 1), 2);
    EXPECT_EQ (accents.lastIndexOf (String ("\xC3\xAA")), 1);
    EXPECT_EQ (accents.codePointAt (1), 0xEAu);
    // Reading at the length gives 0, the same value a terminator would have.
    EXPECT_EQ (accents.codePointAt (3), 0u);
}

TEST (StringSearch, EndsAndStartsWith)
{
    EXPECT_TRUE (String ("file.json").endsWith (String (".json")));
    EXPECT_FALSE (String ("json").endsWith (String ("a.json")));
    // The two accented letters share the lead byte C3 and differ only in the second byte, so
    // comparing lead bytes alone would wrongly match.
    EXPECT_FALSE (String ("caf\xC3\xAA").endsWith (String ("\xC3\xA9")));
    EXPECT_TRUE (String ("caf\xC3\xA9").endsWith (String ("\xC3\xA9")));
    EXPECT_TRUE (String ("abc").endsWith (String ("")));
    EXPECT_TRUE (String ("abc").startsWith (String ("ab")));
    EXPECT_FALSE (String ("abc").startsWith (String ("abcd")));
}

TEST (StringCase, LowerCaseTable)
{
    ASSERT_EQ (Tavrin::detail::lowerCaseTableSize, 669);
    // Strictly rising capitals mean the table is sorted and has no capital twice. A new entry has
    // to go in at its sorted place, and the size above has to change with it.
    for (int i = 1; i < Tavrin::detail::lowerCaseTableSize; ++i)
        ASSERT_LT (Tavrin::detail::lowerCaseTable[i - 1].capital, Tavrin::detail::lowerCaseTable[i].capital);

    struct Case
    {
        uint32_t capital, lower;
    };
    // Rows with two equal numbers must come back unchanged: 0xE0 and 0x61 are lower case already,
    // and 0xD7, the multiplication sign, has no case though it sits among accented capitals.
    const Case cases[] = {
        { 0x41, 0x61 },     { 0xC0, 0xE0 },     { 0xD7, 0xD7 },     { 0x130, 0x69 },    { 0x18E, 0x258 },
        { 0x10A0, 0x10D0 }, { 0x10C5, 0x10F5 }, { 0x1E9E, 0x1E9E }, { 0x189, 0x189 },   { 0x1F2, 0x1F2 },
        { 0x1FBA, 0x1FBA }, { 0x1FDB, 0x1FDB }, { 0x40D, 0x40D },   { 0x401, 0x451 },   { 0x531, 0x561 },
        { 0x24B6, 0x24D0 }, { 0xFF21, 0xFF41 }, { 0x391, 0x3B1 },   { 0x1E00, 0x1E01 }, { 0x1C5, 0x1C6 },
        { 0xE0, 0xE0 },     { 0x61, 0x61 },     { 0x2C00, 0x2C00 }, { 0x1F08, 0x1F00 },
    };
    for (const auto& c : cases)
    {
        const String capital = String::fromCodePoint (c.capital);
        EXPECT_EQ (capital.toLowerCase().codePointAt (0), c.lower) << std::hex << c.capital;
    }
    // Capitals deliberately left out of the table stay unchanged.
    for (uint32_t leftOut :
         { 0x189u,  0x1A6u,  0x1F2u,  0x1F6u,  0x1F7u,  0x1F8u,  0x3CFu,  0x3D8u,  0x3DAu,  0x3DCu,  0x3DEu,
           0x3E0u,  0x40Du,  0x48Au,  0x48Cu,  0x48Eu,  0x4C0u,  0x4C5u,  0x4C9u,  0x4CDu,  0x4ECu,  0x4F6u,
           0x1E9Eu, 0x1FBAu, 0x1FBBu, 0x1FBCu, 0x1FC8u, 0x1FC9u, 0x1FCAu, 0x1FCBu, 0x1FCCu, 0x1FDAu, 0x1FDBu })
        EXPECT_EQ (String::fromCodePoint (leftOut).toLowerCase().codePointAt (0), leftOut) << std::hex << leftOut;
    // The static overload works on raw text. C3 80 is U+00C0 and turns into U+00E0, which is C3
    // A0.
    EXPECT_EQ (bytesOf (String::toLowerCase ("\xC3\x80"
                                             "B")),
               "\xC3\xA0"
               "b");
    // Bad bytes are replaced here as well, and the letter after them is still lowered.
    EXPECT_EQ (bytesOf (String::toLowerCase ("Ab\xF8"
                                             "C")),
               "ab\xEF\xBF\xBD"
               "c");
}

TEST (StringCase, IgnoringCase)
{
    EXPECT_TRUE (String ("Rock").equalsIgnoreCase (String ("rOCK")));
    EXPECT_TRUE (String ("\xC3\x89T\xC3\x89").equalsIgnoreCase (String ("\xC3\xA9t\xC3\xA9")));
    EXPECT_FALSE (String ("Rock").equalsIgnoreCase (String ("Rocks")));
    // The order comes from the lowered letters. By raw bytes 'B' (0x42) sorts before 'a' (0x61)
    // and the result would be 1; the next line is the reverse case, as 'Z' (0x5A) is below 'b'
    // (0x62).
    EXPECT_EQ (String::compareIgnoreCase (String ("alpha"), String ("BETA")), -1);
    EXPECT_EQ (String::compareIgnoreCase (String ("Zeta"), String ("b.json")), 1);
    EXPECT_EQ (String::compareIgnoreCase (String ("SAME"), String ("same")), 0);
}

TEST (StringCodePoints, FromCodePoint)
{
    EXPECT_EQ (bytesOf (String::fromCodePoint (0x41)), "A");
    EXPECT_EQ (bytesOf (String::fromCodePoint (0xE9)), "\xC3\xA9");
    EXPECT_EQ (bytesOf (String::fromCodePoint (0x20AC)), "\xE2\x82\xAC");
    EXPECT_EQ (bytesOf (String::fromCodePoint (0x10FFFF)), "\xF4\x8F\xBF\xBF");
    // The first value above U+10FFFF gives a null text, not the replacement character that bad
    // bytes in a text turn into.
    EXPECT_FALSE (String::fromCodePoint (0x110000).hasBuffer());
}

TEST (StringNumbers, FormatTexts)
{
    struct Case
    {
        String actual;
        const char* expected;
    };
    // Zero of either sign is written as a plain "0" whatever the format asks for. A value that
    // merely rounds to zero still goes through the format, so 1e-7 gives "0.000000", while
    // 0.0000009 rounds up to "0.000001".
    const Case cases[] = {
        { String::formatDouble ("%f", 0.0), "0" },
        { String::formatDouble ("%f", -0.0), "0" },
        { String::formatDouble ("%f", 0.5), "0.500000" },
        { String::formatDouble ("%f", -2.25), "-2.250000" },
        { String::formatDouble ("%f", 1e-7), "0.000000" },
        { String::formatDouble ("%f", 0.0000009), "0.000001" },
        { String::formatSigned (-3, "%i"), "-3" },
        { String::formatSigned (42, "%d"), "42" },
        { String::formatSigned (-9000000000LL, "%lld"), "-9000000000" },
        { String::formatUnsigned (7, "%03u"), "007" },
        { String::formatUnsigned (18446744073709551615ULL, "%llu"), "18446744073709551615" },
        { String::formatUnsigned (4000000000U, "%u"), "4000000000" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bytesOf (c.actual), c.expected);
}

TEST (StringNumbers, IntValue)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // Leading blanks and one sign are accepted, and reading stops at the first character that is
    // no decimal digit, so "0x10" gives 0. Values outside int stop at its limits, even when they
    // exceed 64 bits. The lowest int is written as a subtraction because 2147483648 does not fit
    // an int.
    const Case cases[] = {
        { " 42abc", 42 },
        { "abc", 0 },
        { "3000000000", 2147483647 },
        { "-3000000000", -2147483647 - 1 },
        { "+5", 5 },
        { "-17", -17 },
        { "\t\n 8", 8 },
        { "", 0 },
        { "-", 0 },
        { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "99999999999999999999999", 2147483647 },
        { "0x10", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (String (c.text).getIntValue(), c.expected) << c.text;
    EXPECT_EQ (String().getIntValue(), 0);
}

TEST (Result, Conventions)
{
    const Tavrin::Result ok;
    EXPECT_TRUE (ok.success);
    EXPECT_EQ (ok.code, 0);
    EXPECT_EQ (bytesOf (ok.message), "OK");
    const auto ko = Tavrin::Result::fail();
    EXPECT_FALSE (ko.success);
    EXPECT_EQ (bytesOf (ko.message), "KO");
    const auto named = Tavrin::Result::fail (String ("Not a valid JSON root."));
    EXPECT_EQ (bytesOf (named.message), "Not a valid JSON root.");
    const auto copy = named;
    EXPECT_EQ (copy.message.getCharPointer(), named.message.getCharPointer());

    EXPECT_TRUE (Tavrin::Result::fromReturnCode (0).success);
    // A positive return code counts as success too, as with calls that return a count or a
    // descriptor.
    EXPECT_TRUE (Tavrin::Result::fromReturnCode (5).success);
    // The failure text is taken from errno, so it is set directly before the call: another library
    // call in between could overwrite it.
    errno = ENOENT;
    const auto failed = Tavrin::Result::fromReturnCode (-1);
    EXPECT_FALSE (failed.success);
    EXPECT_EQ (bytesOf (failed.message), "No such file or directory");
}
