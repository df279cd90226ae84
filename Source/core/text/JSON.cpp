#include "core/text/JSON.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Tavrin::JSON
{

namespace
{
locale_t classicLocale() noexcept
{
    static const locale_t locale = newlocale (LC_ALL_MASK, "C", static_cast<locale_t> (nullptr));
    return locale;
}

// Reads a whole token as a double the way a classic-locale input stream does:
// [sign] digits [. digits] [e [sign] digits], at least one mantissa digit, no
// overflow to infinity.
bool readDouble (const std::string& token, double& value)
{
    const char* p = token.c_str();
    if (*p == '+' || *p == '-')
        ++p;
    int mantissaDigits = 0;
    while (*p >= '0' && *p <= '9')
        ++p, ++mantissaDigits;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p)
            ++mantissaDigits;
    if (mantissaDigits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (*p < '0' || *p > '9')
            return false;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    if (*p != 0)
        return false;
    char* end = nullptr;
    value = strtod_l (token.c_str(), &end, classicLocale());
    return end == token.c_str() + token.size() && std::isfinite (value);
}

bool isBlank (char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// What a tree costs in memory, against the least text that makes each part of it. Heap
// blocks as the C library's allocator rounds them: a 16-byte header, 32 bytes at least, in
// 16-byte steps. A container keeps at most twice the slots it uses (its growth rule gives
// 3n/2 + 1), so every element or member is counted as two slots, and the block of slots as
// one header more.
constexpr int64_t heapBlock (int64_t bytes) { return std::max<int64_t> (32, (bytes + 8 + 15) / 16 * 16); }
constexpr int64_t textCost (int64_t numBytes) { return heapBlock (sizeof (UTF8Buffer)) + heapBlock (numBytes + 1); }
constexpr int64_t stringValueCost (int64_t numBytes) { return heapBlock (sizeof (String)) + textCost (numBytes); }
constexpr int64_t containerCost = heapBlock (std::max (sizeof (Variant::Elements), sizeof (Variant::Members))) + 32;
constexpr int64_t elementCost = 2 * int64_t (sizeof (Variant));
constexpr int64_t memberCost (int64_t nameBytes) { return 2 * int64_t (sizeof (NamedVariant)) + textCost (nameBytes); }
// An entry of an object's name index (a hash node and its bucket), held while the object is read.
constexpr int64_t indexEntryCost =
    heapBlock (sizeof (std::string_view) + 2 * sizeof (void*)) + int64_t (sizeof (void*));

// Each value owns its first byte and the byte after it (a comma or its container's closing
// bracket); a container owns its opening bracket and the byte after its own close. So the
// least text is 2 bytes for a number, a word or a container, 3 for an empty string, and
// 4 more ("a": plus quotes) for a member. Against that, no tree costs more than this per byte
// of its text, whatever its shape: the bound that lets a reader's byte cap bound its memory.
static_assert (elementCost <= treeBytesPerTextByte * 2, "a number in an array");
static_assert (elementCost + containerCost <= treeBytesPerTextByte * 2, "a container in an array");
static_assert (elementCost + stringValueCost (0) <= treeBytesPerTextByte * 3, "an empty string in an array");
static_assert (memberCost (1) + containerCost <= treeBytesPerTextByte * 6, "a member holding a container");
static_assert (memberCost (1) + stringValueCost (0) <= treeBytesPerTextByte * 7, "a member holding a string");
// A longer name or string adds its bytes to both sides (and at most one 16-byte step to the
// tree), so the empty ones are the worst.

// A container the reader fills: empty and without room, so that an empty one costs only its
// record (Variant's own containers start with room for 16).
Variant::Elements& becomeEmptyArray (Variant& target)
{
    target.clear();
    target.payload.arrayValue = new Variant::Elements (0);
    target.type = Variant::typeArray;
    return *target.payload.arrayValue;
}

Variant::Members& becomeEmptyObject (Variant& target)
{
    target.clear();
    target.payload.objectValue = new Variant::Members (0);
    target.type = Variant::typeObject;
    return *target.payload.objectValue;
}

class Reader
{
public:
    Reader (const char* text, int64_t maxTreeBytes)
        : p (text)
        , budget (maxTreeBytes > 0 ? maxTreeBytes : std::numeric_limits<int64_t>::max())
    {
    }

    Result parseRoot (Variant& target)
    {
        skipBlanks();
        if (*p == 0)
        {
            target.clear();
            return Result::ok();
        }
        if (*p == '{')
        {
            ++p;
            return parseObject (target, 1);
        }
        if (*p == '[')
        {
            ++p;
            return parseArray (target, 1);
        }
        return Result::fail (String ("Not a valid JSON root."));
    }

    // True when nothing but blanks is left after what was read.
    bool atEnd() noexcept
    {
        skipBlanks();
        return *p == 0;
    }

private:
    void skipBlanks() noexcept
    {
        while (isBlank (*p))
            ++p;
    }

    static Result tooDeep() { return Result::fail (String ("Maximum nesting depth exceeded.")); }

    // Charges a node of the tree to the reader's bound; false once the tree would cost more.
    bool spend (int64_t bytes) noexcept
    {
        budget -= bytes;
        return budget >= 0;
    }
    static Result tooLarge() { return Result::fail (String (tooLargeMessage)); }

    Result parseObject (Variant& target, int depth)
    {
        if (depth > maximumNestingDepth)
            return tooDeep();
        if (! spend (containerCost))
            return tooLarge();
        Variant::Members& members = becomeEmptyObject (target);
        // Past a few members the names are found through an index, so that an object of a
        // million distinct names is read in linear time. It points into the members' own
        // name texts, which never move.
        std::unordered_map<std::string_view, int> index;
        for (;;)
        {
            skipBlanks();
            if (*p == 0)
                return Result::fail (String ("Unexpected end-of-input in object declaration"));
            if (*p == '}')
            {
                ++p;
                return Result::ok();
            }
            if (*p != '"')
                return Result::fail (String ("Expected object member declaration."));

            const char* nameStart = ++p;
            const char* nameEnd = std::strchr (nameStart, '"');
            if (nameEnd == nullptr)
                return Result::fail (String ("Expected terminating \" char."));
            p = nameEnd + 1;
            if (nameEnd == nameStart)
                return Result::fail (String ("Expected object member declaration."));
            if (! spend (memberCost (nameEnd - nameStart)))
                return tooLarge();
            const String name (nameStart, nameEnd - nameStart);

            skipBlanks();
            while (*p != 0 && *p != ':')
                ++p;
            if (*p == 0)
                return Result::fail (String ("Expected ':' char."));
            ++p;

            const std::string_view key (nameStart, static_cast<size_t> (nameEnd - nameStart));
            int existing = -1;
            if (members.size() < indexedMembers)
            {
                for (int i = 0; i < members.size() && existing < 0; ++i)
                    if (members[i].name == name)
                        existing = i;
            }
            else
            {
                if (index.empty())
                {
                    if (! spend (members.size() * indexEntryCost))
                        return tooLarge();
                    for (int i = 0; i < members.size(); ++i)
                        index.emplace (nameOf (members[i]), i);
                }
                if (const auto found = index.find (key); found != index.end())
                    existing = found->second;
            }
            if (existing < 0)
            {
                // Read straight into a new last member; it is dropped again on failure.
                members.add (NamedVariant (name, Variant()));
                const Result result = parseValue (members[members.size() - 1].value, depth);
                if (! result.success)
                {
                    members.removeLast();
                    return result;
                }
                if (! index.empty())
                {
                    if (! spend (indexEntryCost))
                        return tooLarge();
                    index.emplace (nameOf (members[members.size() - 1]), members.size() - 1);
                }
            }
            else
            {
                Variant value;
                const Result result = parseValue (value, depth);
                if (! result.success)
                    return result;
                members[existing].value = std::move (value); // the first keeps its place
            }

            skipBlanks();
            const char next = *p;
            if (next != 0)
                ++p;
            if (next == '}')
                return Result::ok();
            if (next != ',')
                return Result::fail (String ("Expected object member declaration."));
        }
    }

    static constexpr int indexedMembers = 16;

    static std::string_view nameOf (const NamedVariant& member)
    {
        return { member.name.toRawUTF8(), static_cast<size_t> (member.name.getNumBytesAsUTF8()) };
    }

    Result parseArray (Variant& target, int depth)
    {
        if (depth > maximumNestingDepth)
            return tooDeep();
        if (! spend (containerCost))
            return tooLarge();
        Variant::Elements& elements = becomeEmptyArray (target);
        for (;;)
        {
            skipBlanks();
            if (*p == 0)
                return Result::fail (String ("Unexpected end-of-input in object declaration."));
            if (*p == ']')
            {
                ++p;
                return Result::ok();
            }
            if (! spend (elementCost))
                return tooLarge();
            elements.add (Variant());
            const Result result = parseValue (elements[elements.size() - 1], depth);
            if (! result.success)
            {
                elements.removeLast();
                return result;
            }

            skipBlanks();
            const char next = *p;
            if (next != 0)
                ++p;
            if (next == ']')
                return Result::ok();
            if (next != ',')
                return Result::fail (String ("Expected end of array character ']'."));
        }
    }

    Result parseValue (Variant& target, int depth)
    {
        skipBlanks();
        const char c = *p;
        if (c == '"')
        {
            ++p;
            return parseString (target);
        }
        if (c == '+' || c == '-' || (c >= '0' && c <= '9'))
            return parseNumber (target);
        if (c == '[')
        {
            ++p;
            return parseArray (target, depth + 1);
        }
        if (c == '{')
        {
            ++p;
            return parseObject (target, depth + 1);
        }
        if (c == 'f' || c == 't' || c == 'n')
        {
            const char* word = c == 'f' ? "false" : (c == 't' ? "true" : "null");
            const size_t wordLength = std::strlen (word);
            if (c == 'n')
                target.clear();
            else
                target = Variant (c == 't');
            if (std::strncmp (p, word, wordLength) == 0)
                p += wordLength;
            return Result::ok();
        }
        target.clear();
        return Result::fail (String ("Unexpected value."));
    }

    Result parseString (Variant& target)
    {
        const char* start = p;
        bool escaped = false;
        while (*p != '"')
        {
            if (*p == 0)
            {
                target.clear();
                return Result::fail (String ("Expected end of string character '\"'."));
            }
            if (*p == '\\')
            {
                if (p[1] != '"' && p[1] != '\\')
                {
                    target.clear();
                    return Result::fail (String ("Invalid character escaping sequence."));
                }
                escaped = true;
                p += 2;
                continue;
            }
            p = utf8::step (p);
        }
        const char* end = p++;
        if (! spend (stringValueCost (end - start)))
        {
            target.clear();
            return tooLarge();
        }
        if (! escaped)
        {
            target = String (start, end - start);
            return Result::ok();
        }
        std::string text;
        text.reserve (static_cast<size_t> (end - start));
        // Same walk as above, so a backslash is only an escape where it was one there.
        for (const char* q = start; q < end;)
        {
            if (*q == '\\')
            {
                text.push_back (q[1]);
                q += 2;
                continue;
            }
            const char* next = utf8::step (q);
            text.append (q, static_cast<size_t> (next - q));
            q = next;
        }
        target = String (text.data(), static_cast<int64_t> (text.size()));
        return Result::ok();
    }

    Result parseNumber (Variant& target)
    {
        const char* start = p;
        while (*p != 0 && ! isBlank (*p) && *p != ',' && *p != '}' && *p != ']')
            ++p;
        const std::string token (start, static_cast<size_t> (p - start));
        double value = 0.0;
        if (! readDouble (token, value))
        {
            target.clear();
            return Result::fail (String ("Number format not valid: ")
                                 + String (token.data(), static_cast<int64_t> (token.size())));
        }
        if (token.find_first_of (".eE") == std::string::npos)
            target = Variant (
                static_cast<int32_t> (String (token.data(), static_cast<int64_t> (token.size())).getIntValue()));
        else
            target = Variant (value);
        return Result::ok();
    }

    const char* p;
    int64_t budget;
};

void appendDouble (std::string& out, double value)
{
    if (! std::isfinite (value))
    {
        out += "null";
        return;
    }
    const String fixed = String::formatDouble ("%f", value);
    double back = 0.0;
    if (readDouble (fixed.toStdString(), back) && back == value)
    {
        out.append (fixed.toRawUTF8(), static_cast<size_t> (fixed.getNumBytesAsUTF8()));
        return;
    }
    // "%f" would lose the value (small magnitudes, many digits): shortest exact form.
    char digits[64];
    const auto result = std::to_chars (digits, digits + sizeof (digits), value);
    std::string text (digits, result.ptr);
    if (text.find_first_of (".eE") == std::string::npos)
        text += ".0";
    out += text;
}

// Writes the text character by character through the decoder, so bytes that are not
// valid UTF-8 (a string read from a byte range keeps them) come out as U+FFFD and can
// never turn into a quote or a backslash when the written text is read again.
void appendNormalised (std::string& out, const String& text, bool escape)
{
    char bytes[4];
    for (auto* p = reinterpret_cast<const unsigned char*> (text.toRawUTF8()); *p != 0;)
    {
        // A run of ASCII needing no escape goes in whole: a trace's model text is megabytes
        // of it.
        const auto* run = p;
        while (*p != 0 && *p < 0x80 && ! (escape && (*p == '\\' || *p == '"')))
            ++p;
        out.append (reinterpret_cast<const char*> (run), static_cast<size_t> (p - run));
        if (*p == 0)
            break;
        const uint32_t codePoint = utf8::decode (p);
        if (escape && (codePoint == '\\' || codePoint == '"'))
            out.push_back ('\\');
        out.append (bytes, static_cast<size_t> (utf8::encode (codePoint, bytes)));
    }
}

void write (std::string& out, const Variant& value)
{
    switch (value.type)
    {
        case Variant::typeBool: out += value.payload.boolValue ? "true" : "false"; break;
        case Variant::typeInt: out += String::formatSigned (value.payload.intValue, "%i").toRawUTF8(); break;
        case Variant::typeDouble: appendDouble (out, value.payload.doubleValue); break;
        case Variant::typeString:
            if (! value.payload.stringValue->hasBuffer())
            {
                out += "null";
                break;
            }
            out.push_back ('"');
            appendNormalised (out, *value.payload.stringValue, true);
            out.push_back ('"');
            break;
        case Variant::typeObject:
        {
            const Variant::Members& members = *value.payload.objectValue;
            out += "{ ";
            for (int i = 0; i < members.size(); ++i)
            {
                if (i > 0)
                    out += ", ";
                out.push_back ('"');
                appendNormalised (out, members[i].name, false);
                out += "\" : ";
                write (out, members[i].value);
            }
            out += " }";
            break;
        }
        case Variant::typeArray:
        {
            const Variant::Elements& elements = *value.payload.arrayValue;
            out += "[ ";
            for (int i = 0; i < elements.size(); ++i)
            {
                if (i > 0)
                    out += ", ";
                write (out, elements[i]);
            }
            out += " ]";
            break;
        }
        default: out += "null"; break;
    }
}
Result textAfterTheRoot() { return Result::fail (String ("Unexpected text after the end of the JSON root.")); }
} // namespace

Result parse (const String& text, Variant& target, int64_t maxTreeBytes)
{
    return Reader (text.toRawUTF8(), maxTreeBytes).parseRoot (target);
}

Result parseDocument (const String& text, Variant& target, int64_t maxTreeBytes)
{
    Reader reader (text.toRawUTF8(), maxTreeBytes);
    if (reader.atEnd())
        return Result::fail (String ("The text is empty."));
    const Result result = reader.parseRoot (target);
    if (result.failed())
        return result;
    if (! reader.atEnd())
        return textAfterTheRoot();
    return result;
}

Result parseDocument (const char* bytes, int64_t numBytes, Variant& target, int64_t maxTreeBytes)
{
    if (bytes == nullptr || numBytes <= 0)
        return parseDocument (String(), target);
    // A String ends at a 0 byte: read up to it, and refuse the document when one is there.
    const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, static_cast<size_t> (numBytes)));
    const Result result =
        parseDocument (String (bytes, zero != nullptr ? zero - bytes : numBytes), target, maxTreeBytes);
    if (result.failed() || zero == nullptr)
        return result;
    return textAfterTheRoot();
}

String toString (const Variant& value)
{
    std::string out;
    out.reserve (128);
    write (out, value);
    return String (out);
}

} // namespace Tavrin::JSON
