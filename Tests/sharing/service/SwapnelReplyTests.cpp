// The one reader of replies: what it lets through to JUCE's recursive parser, and how much
// of a stream it reads.

#include <gtest/gtest.h>

#include "sharing/SwapnelReply.h"
#include "sharing/SwapnelTokenStore.h"

#include <cstring>
#include <string>

namespace
{
std::string repeated (const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

juce::Result check (const std::string& text) { return Korvel::SwapnelReply::check (text.data(), text.size()); }

TEST (SwapnelReply, NestingIsCountedAsJuceReadsIt)
{
    const int limit = Korvel::SwapnelReply::maxNesting;
    struct Case
    {
        const char* name;
        std::string text;
        const char* failure; // nullptr: let through
    };
    const Case cases[] = {
        { "arrays at the limit", repeated ("[", limit) + repeated ("]", limit), nullptr },
        { "objects at the limit", repeated ("{\"a\":", limit) + "1" + repeated ("}", limit), nullptr },
        { "one level past it", repeated ("[", limit + 1) + repeated ("]", limit + 1),
          Korvel::SwapnelReply::tooDeepText },
        { "mixed, past it", repeated ("[{\"a\":", limit / 2 + 1) + "1", Korvel::SwapnelReply::tooDeepText },
        { "brackets inside strings", "[\"" + repeated ("[", 1000) + "\", '" + repeated ("{", 1000) + "']", nullptr },
        { "an escaped quote keeps the string open", "[\"\\\"" + repeated ("[", 1000) + "\"]", nullptr },
        // JUCE takes single-quoted strings: a double quote inside one opens nothing.
        { "a double quote inside single quotes", "['\"', " + repeated ("[", limit + 1) + "\"\"",
          Korvel::SwapnelReply::tooDeepText },
        // Closing first would let the count hide a deep text after it.
        { "closing what never opened", repeated ("]", 1000) + repeated ("[", 1000 + limit / 2),
          Korvel::SwapnelReply::notJsonText },
        // JUCE adds up an integer part in 64 bits and an exponent in 32, unchecked.
        { "numbers at their limits",
          "[123456789012345678, -123456789012345678, 1e123456789, 1.5E-000000001, "
          "0.1234567890123456789012345678901234567890, \"12345678901234567890123\"]",
          nullptr },
        { "an integer of 19 digits", "[1234567890123456789]", Korvel::SwapnelReply::tooLongNumberText },
        { "a negative one", "{\"a\":-1234567890123456789}", Korvel::SwapnelReply::tooLongNumberText },
        { "an exponent of 10 digits", "[1.5e+1234567890]", Korvel::SwapnelReply::tooLongNumberText },
        { "a minus sign before no digit", "[-;12345678901234567]", Korvel::SwapnelReply::notJsonText },
        { "a minus sign and a blank", "[- 1]", Korvel::SwapnelReply::notJsonText },
        { "empty", "", Korvel::SwapnelReply::notJsonText },
        { "invalid UTF-8", "{\"a\":\"\xc3\x28\"}", Korvel::SwapnelReply::notJsonText },
        // JUCE's parser would stop at the NUL and take the text before it.
        { "a NUL", std::string ("{\"a\":1}\0[[[", 11), Korvel::SwapnelReply::notJsonText },
    };
    for (const auto& c : cases)
    {
        const auto result = check (c.text);
        if (c.failure == nullptr)
            EXPECT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
        else
            EXPECT_EQ (result.getErrorMessage(), juce::String (c.failure)) << c.name;
    }

    std::string big (static_cast<std::size_t> (Korvel::SwapnelReply::maxBytes) + 1, ' ');
    EXPECT_EQ (check (big).getErrorMessage(), juce::String (Korvel::SwapnelReply::tooLargeText));
    EXPECT_TRUE (Korvel::SwapnelReply::check (big.data(), big.size(), Korvel::SwapnelReply::maxBytes + 1).wasOk());
}

TEST (SwapnelReply, ParsesOnlyWhatItChecked)
{
    juce::var parsed ("old");
    ASSERT_TRUE (Korvel::SwapnelReply::parse (juce::String ("{\"detail\":\"No.\",\"n\":[1,2]}"), parsed).wasOk());
    EXPECT_EQ (Korvel::SwapnelReply::detailOf (parsed), "No.");
    EXPECT_EQ (parsed["n"].size(), 2);

    // A refused or broken text leaves nothing behind for a caller to read.
    for (const char* text : { "[[[[", "{\"detail\":\"No.\"", "<html>", "   ", "null" })
    {
        parsed = juce::var ("old");
        EXPECT_TRUE (Korvel::SwapnelReply::parse (juce::String (text), parsed).failed()) << text;
        EXPECT_TRUE (parsed.isVoid()) << text;
        EXPECT_EQ (Korvel::SwapnelReply::detailOf (parsed), "") << text;
    }
    parsed = juce::var();
    ASSERT_TRUE (Korvel::SwapnelReply::parse (juce::String ("[{\"detail\":\"No.\"}]"), parsed).wasOk());
    EXPECT_EQ (Korvel::SwapnelReply::detailOf (parsed), "");
}

// A stream that never ends, like a hostile host that keeps sending.
class EndlessStream final : public juce::InputStream
{
public:
    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return false; }
    int read (void* destination, int bytes) override
    {
        std::memset (destination, '[', static_cast<std::size_t> (bytes));
        served += bytes;
        return bytes;
    }
    juce::int64 getPosition() override { return served; }
    bool setPosition (juce::int64) override { return false; }
    juce::int64 served = 0;
};

TEST (SwapnelReply, ReadsAStreamUpToItsCapAndNoFurther)
{
    EndlessStream endless;
    juce::MemoryBlock body;
    const auto result = Korvel::SwapnelReply::readCapped (endless, 100000, body);
    EXPECT_EQ (result.getErrorMessage(), juce::String (Korvel::SwapnelReply::tooLargeText));
    EXPECT_EQ (body.getSize(), 0u);
    EXPECT_LT (endless.served, 100000 + 65536);

    const std::string text (100000, 'x');
    juce::MemoryInputStream exact (text.data(), text.size(), false);
    body.reset();
    ASSERT_TRUE (Korvel::SwapnelReply::readCapped (exact, 100000, body).wasOk());
    EXPECT_EQ (body.toString().length(), 100000);
}

// The claims of a token from the service's header go through the same reader.
TEST (SwapnelReply, ATokenWithDeepClaimsHoldsNoSession)
{
    const auto tokenOf = [] (const std::string& claims)
    { return "e30." + juce::Base64::toBase64 (claims.data(), claims.size()).removeCharacters ("=") + ".sig"; };
    EXPECT_TRUE (Korvel::SwapnelTokenStore::decodeToken (tokenOf ("{\"sub\":\"u1\",\"exp\":2000000000}")).has_value());
    const std::string deep = "{\"sub\":\"u1\",\"exp\":2000000000,\"x\":" + repeated ("[", 12000) + "}";
    EXPECT_FALSE (Korvel::SwapnelTokenStore::decodeToken (tokenOf (deep)).has_value());
}

} // namespace
