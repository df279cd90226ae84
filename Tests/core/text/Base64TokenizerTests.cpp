#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/text/Base64.h"
#include "core/text/StringTokenizer.h"

using Tavrin::String;

namespace
{
struct Decoded
{
    bool ok;
    std::string bytes;
    bool terminated;
};

Decoded decode (const std::string& text)
{
    unsigned char* out = nullptr;
    int64_t length = -1;
    const auto result = Tavrin::base64Decode (&out, text.data(), static_cast<int64_t> (text.size()), length);
    Decoded d { result.success, std::string (reinterpret_cast<char*> (out), static_cast<size_t> (length)),
                out[length] == 0 };
    std::free (out);
    return d;
}
} // namespace

TEST (Base64, DecodesWellFormedText)
{
    const std::pair<const char*, const char*> cases[] = {
        { "YWJj", "abc" },        { "YQ==", "a" },        { "YWI=", "ab" },           { "", "" },
        { "Zm9vYmFy", "foobar" }, { "Zm9vYg==", "foob" }, { "+/+/", "\xFB\xFF\xBF" },
    };
    for (const auto& [text, expected] : cases)
    {
        const auto d = decode (text);
        EXPECT_TRUE (d.ok) << text;
        EXPECT_EQ (d.bytes, expected) << text;
        EXPECT_TRUE (d.terminated) << text;
    }
}

TEST (Base64, MalformedTextFailsAndReportsOnlyDecodedBytes)
{
    const std::pair<const char*, const char*> cases[] = {
        { "YWJj\nYWJj", "abc" }, // a line break stops decoding
        { "YW-j", "a" },         { "YQ==YWJj", "" }, { "YWJjZA", "abcd" }, { "Y", "" },
        { "====", "" },          { "Y===", "" },     { "YQ=j", "a" },
    };
    for (const auto& [text, expected] : cases)
    {
        const auto d = decode (text);
        EXPECT_FALSE (d.ok) << text;
        EXPECT_EQ (d.bytes, expected) << text;
        EXPECT_TRUE (d.terminated) << text;
    }
}

TEST (StringTokenizer, SplitsAtSeparator)
{
    const auto tokens = [] (const char* text, char separator)
    {
        std::vector<std::string> result;
        Tavrin::StringTokenizer tokenizer (String (text), separator);
        while (tokenizer.position < tokenizer.text.length())
            result.push_back (tokenizer.nextToken().toStdString());
        EXPECT_FALSE (tokenizer.hasMoreTokens());
        EXPECT_EQ (tokenizer.position, tokenizer.text.length());
        return result;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ (tokens ("0.1.0", '.'), (V { "0", "1", "0" }));
    EXPECT_EQ (tokens ("..a..b..", '.'), (V { "a", "b" }));
    EXPECT_EQ (tokens ("|||", '|'), V {});
    EXPECT_EQ (tokens ("", '|'), V {});
    EXPECT_EQ (tokens ("one", '|'), V { "one" });
    EXPECT_EQ (tokens ("a\xC3\xA9"
                       "b\xC3\xA9\xC3\xA9"
                       "c",
                       '\xE9'),
               (V { "a", "b", "c" }));

    Tavrin::StringTokenizer none (String(), '.');
    EXPECT_FALSE (none.text.hasBuffer());
    EXPECT_FALSE (none.hasMoreTokens());
    EXPECT_EQ (none.separatorLength, 1);
    EXPECT_FALSE (none.returnSeparators);
}
