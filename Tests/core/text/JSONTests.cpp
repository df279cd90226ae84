#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <malloc.h>
#include <string>

#include "core/text/JSON.h"
#include "support/TestMarks.h"

using Tavrin::String;
using Tavrin::Variant;
namespace JSON = Tavrin::JSON;

namespace
{
// The bytes the C library's heap holds for the program, headers and rounding included.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

Tavrin::Result parse (const std::string& text, Variant& target)
{
    return JSON::parse (String (text.data(), static_cast<int64_t> (text.size())), target);
}

std::string write (const Variant& v) { return JSON::toString (v).toStdString(); }

Variant read (const std::string& text)
{
    Variant v;
    const auto result = parse (text, v);
    EXPECT_TRUE (result.success) << text << ": " << result.message.toStdString();
    return v;
}
} // namespace

TEST (JSONReader, ErrorTexts)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        { "x", "Not a valid JSON root." },
        { "  5", "Not a valid JSON root." },
        { "{", "Unexpected end-of-input in object declaration" },
        { "{ \"a\" : 1, ", "Unexpected end-of-input in object declaration" },
        { "[", "Unexpected end-of-input in object declaration." },
        { "[1,", "Unexpected end-of-input in object declaration." },
        { "{\"abc", "Expected terminating \" char." },
        { "{\"a\" 1 ", "Expected ':' char." },
        { "{ x }", "Expected object member declaration." },
        { "{\"\":1}", "Expected object member declaration." },
        { "{\"a\":1 \"b\":2}", "Expected object member declaration." },
        { "{\"a\":1", "Expected object member declaration." },
        { "{\"a\":tru}", "Expected object member declaration." },
        { "[tru]", "Expected end of array character ']'." },
        { "[1 2]", "Expected end of array character ']'." },
        { "[1", "Expected end of array character ']'." },
        { "[,1]", "Unexpected value." },
        { "{\"a\":}", "Unexpected value." },
        { "[\"a\\nb\"]", "Invalid character escaping sequence." },
        { "[\"abc", "Expected end of string character '\"'." },
        { "{\"a\":1.5.3}", "Number format not valid: 1.5.3" },
        { "[12abc]", "Number format not valid: 12abc" },
        { "[-]", "Number format not valid: -" },
        { "[1e]", "Number format not valid: 1e" },
        { "[1e999]", "Number format not valid: 1e999" },
        { "[0x10]", "Number format not valid: 0x10" },
        // The innermost failure reaches the caller unchanged.
        { "[ { \"a\" : [ 1, { \"b\" : 1.5.3 } ] } ]", "Number format not valid: 1.5.3" },
    };
    for (const auto& c : cases)
    {
        Variant v;
        const auto result = parse (c.text, v);
        EXPECT_FALSE (result.success) << c.text;
        EXPECT_EQ (result.code, 0);
        EXPECT_EQ (result.message.toStdString(), c.message) << c.text;
    }
}

TEST (JSONReader, RootsAndLeniency)
{
    for (const char* blank : { "", "   ", "\n\t\r " })
    {
        Variant v (5);
        const auto result = parse (blank, v);
        EXPECT_TRUE (result.success);
        EXPECT_EQ (result.message.toStdString(), "OK");
        EXPECT_TRUE (v.isNull());
    }
    Variant none (5);
    EXPECT_TRUE (JSON::parse (String(), none).success);
    EXPECT_TRUE (none.isNull());

    Variant untouched (5);
    EXPECT_FALSE (parse ("x", untouched).success);
    EXPECT_EQ (untouched.getInt(), 5);

    EXPECT_TRUE (read ("\n  { \"a\" : 1 }") == read ("{\"a\":1}"));
    EXPECT_TRUE (read ("{\"a\":1} trailing garbage") == read ("{\"a\":1}"));
    EXPECT_TRUE (read ("{\"a\":1,}") == read ("{\"a\":1}"));
    EXPECT_TRUE (read ("[1,2,]") == read ("[1,2]"));
    EXPECT_TRUE (read ("{\"a\" junk :1}") == read ("{\"a\":1}"));

    const Variant twice = read ("{\"a\":1,\"b\":2,\"a\":3}");
    ASSERT_EQ (twice.getObject()->size(), 2);
    EXPECT_EQ ((*twice.getObject())[0].name.toStdString(), "a");
    EXPECT_EQ ((*twice.getObject())[0].value.getInt(), 3);

    const Variant words = read ("[true, false, null]");
    ASSERT_EQ (words.getArray()->size(), 3);
    EXPECT_TRUE ((*words.getArray())[0].getBool());
    EXPECT_TRUE ((*words.getArray())[1].isBool());
    EXPECT_TRUE ((*words.getArray())[2].isNull());
}

TEST (JSONReader, Numbers)
{
    struct Case
    {
        const char* token;
        Variant::Type type;
        double value;
    };
    const Case cases[] = {
        { "10", Variant::typeInt, 10 },
        { "+5", Variant::typeInt, 5 },
        { "-7", Variant::typeInt, -7 },
        { "3000000000", Variant::typeInt, 2147483647 },
        { "-3000000000", Variant::typeInt, -2147483648.0 },
        { "10.0", Variant::typeDouble, 10 },
        { "1e3", Variant::typeDouble, 1000 },
        { "1E3", Variant::typeDouble, 1000 },
        { "-2.5e-3", Variant::typeDouble, -0.0025 },
        { "1.", Variant::typeDouble, 1 },
        { "-.5", Variant::typeDouble, -0.5 },
        { "1e-400", Variant::typeDouble, 0 },
    };
    for (const auto& c : cases)
    {
        const Variant v = read (std::string ("[") + c.token + "]");
        ASSERT_EQ (v.getArray()->size(), 1) << c.token;
        const Variant& n = (*v.getArray())[0];
        EXPECT_EQ (n.getType(), c.type) << c.token;
        EXPECT_EQ (n.isInt() ? n.getInt() : n.getDouble(), c.value) << c.token;
    }
}

TEST (JSONReader, Strings)
{
    const Variant v = read ("[\"say \\\"hi\\\" \\\\ there\", \"line\nbreak\", \"\xC3\xA9t\xC3\xA9\"]");
    const auto& e = *v.getArray();
    EXPECT_EQ (e[0].getString().toStdString(), "say \"hi\" \\ there");
    EXPECT_EQ (e[1].getString().toStdString(), "line\nbreak");
    EXPECT_EQ (e[2].getString().toStdString(), "\xC3\xA9t\xC3\xA9");
    // Names are taken as they stand: a backslash means nothing there.
    const Variant named = read ("{\"a\\b\":1}");
    EXPECT_EQ ((*named.getObject())[0].name.toStdString(), "a\\b");
}

TEST (JSONReader, NestingLimit)
{
    const int limit = JSON::maximumNestingDepth;
    Variant v;
    EXPECT_TRUE (
        parse (std::string (static_cast<size_t> (limit), '[') + std::string (static_cast<size_t> (limit), ']'), v)
            .success);
    const auto deep = parse (std::string (static_cast<size_t> (limit) + 1, '['), v);
    EXPECT_FALSE (deep.success);
    EXPECT_EQ (deep.message.toStdString(), "Maximum nesting depth exceeded.");

    std::string objects;
    for (int i = 0; i < 100000; ++i)
        objects += "{\"a\":";
    EXPECT_EQ (parse (objects, v).message.toStdString(), "Maximum nesting depth exceeded.");
}

TEST (JSONReader, FailureKeepsWhatWasReadBefore)
{
    Variant v;
    EXPECT_FALSE (parse ("{\"a\":1,\"b\":[1,x]}", v).success);
    ASSERT_TRUE (v.isObject());
    ASSERT_EQ (v.getObject()->size(), 1);
    EXPECT_EQ (v.getProperty (String ("a")).getInt(), 1);

    // A target that held an object is emptied first.
    Variant reused = read ("{\"old\":1}");
    EXPECT_TRUE (parse ("{\"new\":2}", reused).success);
    EXPECT_EQ (reused.getObject()->size(), 1);
    EXPECT_TRUE (reused.getProperty (String ("old")).isNull());
}

TEST (JSONWriter, Layout)
{
    Variant values = Variant::newArray();
    values.append (Variant (1));
    values.append (Variant (2.5));
    Variant root = Variant::newObject();
    root.setProperty (String ("Values"), values);
    EXPECT_EQ (write (root), "{ \"Values\" : [ 1, 2.500000 ] }");
    EXPECT_EQ (write (Variant::newObject()), "{  }");
    EXPECT_EQ (write (Variant::newArray()), "[  ]");
    EXPECT_EQ (write (Variant()), "null");
    EXPECT_EQ (write (Variant (String())), "null");
    EXPECT_EQ (write (Variant (true)), "true");
    EXPECT_EQ (write (Variant ("a\"b\\c\nd")), "\"a\\\"b\\\\c\nd\"");
    // Plain runs between escapes and multi-byte characters, at either end of the text.
    EXPECT_EQ (write (Variant ("\xC3\xA9t\xC3\xA9 \"q\" \\\\ end\xC3\xA9")),
               "\"\xC3\xA9t\xC3\xA9 \\\"q\\\" \\\\\\\\ end\xC3\xA9\"");

    Variant nested = Variant::newObject();
    nested.setProperty (String ("CC"), Variant::newArray());
    nested.setProperty (String ("Data"), Variant());
    nested.setProperty (String ("Tap"), Variant (false));
    EXPECT_EQ (write (nested), "{ \"CC\" : [  ], \"Data\" : null, \"Tap\" : false }");
}

TEST (JSONWriter, DoublesReadBack)
{
    struct Case
    {
        double value;
        const char* text;
    };
    const Case cases[] = {
        { 0.1, "0.100000" },
        { 2.5, "2.500000" },
        { -1.25, "-1.250000" },
        { 0.0, "0" },
        { -0.0, "0" },
        { 1.0, "1.000000" },
        { 1e6, "1000000.000000" },
        { 1e-7, "1e-07" },
        { 0.123456789, "0.123456789" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { 5e-324, "5e-324" },
        { -2.5e-10, "-2.5e-10" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { std::numeric_limits<double>::infinity(), "null" },
        { -std::numeric_limits<double>::infinity(), "null" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (write (Variant (c.value)), c.text);
        if (! std::isfinite (c.value) || c.value == 0.0)
            continue;
        const Variant back = read ("[" + write (Variant (c.value)) + "]");
        EXPECT_TRUE ((*back.getArray())[0].isDouble()) << c.text;
        EXPECT_EQ ((*back.getArray())[0].getDouble(), c.value) << c.text;
    }
}

TEST (JSONWriter, InvalidUTF8DoesNotTruncate)
{
    Variant v;
    // C0 80 would decode to an overlong zero and used to end the written text there.
    ASSERT_TRUE (parse ("{\"Name\":\"a\xC0\x80"
                        "b\",\"Next\":1}",
                        v)
                     .success);
    const std::string text = write (v);
    EXPECT_EQ (text, "{ \"Name\" : \"a\xEF\xBF\xBD\xEF\xBF\xBD"
                     "b\", \"Next\" : 1 }");
    EXPECT_TRUE (read (text).getProperty (String ("Next")) == Variant (1));
}

TEST (JSONWriter, OverlongQuotesCannotInjectMembers)
{
    // C0 A2 is an overlong quote: it must come out as U+FFFD, never as a quote that ends
    // the string and makes "b" a member of its own.
    Variant v;
    ASSERT_TRUE (parse ("{\"a\":\"\xc0\xa2,\xc0\xa2"
                        "b\xc0\xa2:\xc0\xa2x\"}",
                        v)
                     .success);
    const std::string text = write (v);
    const Variant back = read (text);
    ASSERT_TRUE (back.isObject()) << text;
    EXPECT_EQ (back.getObject()->size(), 1) << text;
    EXPECT_TRUE (back.getProperty (String ("b")).isNull()) << text;
    EXPECT_EQ (write (back), text);
}

TEST (JSONReader, ADocumentIsOneRootWithNothingAfterIt)
{
    Variant v;
    EXPECT_TRUE (Tavrin::JSON::parseDocument (String (" { \"a\" : [ 1 ] }\n\t"), v).wasOk());
    EXPECT_TRUE (v.getProperty (String ("a")).isArray());
    for (const char* text : { "{}x", "[1] [2]", "{} ,", "", "   " })
    {
        Variant w;
        EXPECT_TRUE (Tavrin::JSON::parseDocument (String (text), w).failed()) << text;
        EXPECT_TRUE (parse (text, w).wasOk()) << text; // the lenient reader ignores what follows
    }
    // Bytes as read from a file: a 0 byte ends a String, so it must not end the document.
    for (const std::string& bytes : { std::string ("{\"a\":1}\0garbage", 15), std::string ("{\"a\":1}\0", 8),
                                      std::string ("{\"a\":\"x\0\"}", 10), std::string ("\0{}", 3) })
    {
        Variant w;
        EXPECT_TRUE (JSON::parseDocument (bytes.data(), static_cast<int64_t> (bytes.size()), w).failed()) << bytes;
    }
    const std::string whole = "{\"a\":1}\n";
    EXPECT_TRUE (JSON::parseDocument (whole.data(), static_cast<int64_t> (whole.size()), v).wasOk());
    EXPECT_EQ (v.getProperty (String ("a")).getInt(), 1);
}

TEST (JSON, RoundTrips)
{
    const char* texts[] = {
        "{ \"Name\" : \"Clean \\\"Amp\\\" \\\\ 2\", \"Version\" : 3, \"Copyable\" : true, \"Parameters\" : [ { "
        "\"Gain\" : 0.500000 }, "
        "{ \"Bass\" : 0.250000, \"List\" : [ 1, -2, \"x\", false, [  ], {  } ] } ], \"\xC3\x89t\xC3\xA9\" : "
        "\"\xE2\x82\xAC\" }",
        "[ 1, [ 2, [ 3, [ 4 ] ] ], { \"a\" : { \"b\" : { \"c\" : \"deep\" } } } ]",
        "[ 0.000123, 1e-07, 123456.789000, -7 ]",
    };
    for (const char* text : texts)
    {
        const Variant first = read (text);
        const std::string written = write (first);
        EXPECT_EQ (written, text);
        EXPECT_TRUE (read (written) == first) << written;
    }
}

KORVEL_ONE_THREAD ("JSONReader.EveryShapeOfTextLoadsWithinItsMemoryBound");
KORVEL_SLOW ("JSONReader.EveryShapeOfTextLoadsWithinItsMemoryBound");
TEST (JSONReader, EveryShapeOfTextLoadsWithinItsMemoryBound)
{
    // The cheapest text per value of each kind of node, many times over: each loads, and the
    // heap it holds afterwards stays within the bound per byte of text.
    auto repeated = [] (const std::string& open, const std::string& item, int count, const std::string& close)
    {
        std::string text = open;
        for (int i = 0; i < count; ++i)
            text += (i > 0 ? "," : "") + item;
        return text + close;
    };
    auto nested = [] (int depth, int count)
    {
        const std::string item =
            std::string (static_cast<size_t> (depth), '[') + "0" + std::string (static_cast<size_t> (depth), ']');
        std::string text = "[";
        for (int i = 0; i < count; ++i)
            text += (i > 0 ? "," : "") + item;
        return text + "]";
    };
    auto members = [] (int count, const std::string& value)
    {
        std::string text = "{";
        for (int i = 0; i < count; ++i)
            text += (i > 0 ? ",\"" : "\"") + std::to_string (i) + "\":" + value;
        return text + "}";
    };
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        { "numbers", repeated ("[", "0", 1 << 20, "]") },
        { "empty strings", repeated ("[", "\"\"", 1 << 19, "]") },
        { "empty arrays", repeated ("[", "[]", 1 << 19, "]") },
        { "empty objects", repeated ("{\"a\":[", "{}", 1 << 19, "]}") },
        { "arrays of one number", repeated ("[", "[0]", 1 << 19, "]") },
        { "nested arrays", nested (200, 4000) },
        { "objects of one member", repeated ("[", "{\"a\":0}", 1 << 18, "]") },
        { "members holding empty strings", members (1 << 18, "\"\"") },
        { "members holding empty arrays", members (1 << 18, "[]") },
        { "one member many times", repeated ("{", "\"a\":[0,0]", 1 << 18, "}") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const String text (c.text.data(), static_cast<int64_t> (c.text.size()));
        const size_t before = heapInUse();
        // A reader's own bound that the text fits does not refuse it.
        const int64_t ample = JSON::treeBytesPerTextByte * static_cast<int64_t> (c.text.size()) + 256;
        {
            Variant v;
            const Tavrin::Result r = JSON::parseDocument (text, v, ample);
            EXPECT_TRUE (r.wasOk()) << r.getMessage().toStdString();
            const double perByte = double (heapInUse() - before) / double (c.text.size());
            EXPECT_LE (perByte, double (JSON::treeBytesPerTextByte));
        }
        // One whose tree would cost more is refused as soon as it does, holding no more than it.
        Variant v;
        const int64_t bound = 4 * static_cast<int64_t> (c.text.size());
        const Tavrin::Result refused =
            JSON::parseDocument (c.text.data(), static_cast<int64_t> (c.text.size()), v, bound);
        EXPECT_EQ (refused.getMessage().toStdString(), JSON::tooLargeMessage);
        EXPECT_LE (static_cast<int64_t> (heapInUse() - before), bound);
    }
}
