#include "core/text/JSON.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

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

constexpr int64_t containerUnits = 16;
constexpr int64_t minimumValueUnits = int64_t (1) << 16;
constexpr int64_t maximumValueUnits = int64_t (1) << 24;

class Reader
{
public:
    // What the tree may cost, in units of one value: a fixed floor, then a quarter of a unit
    // per byte of text, so that a text of empty arrays cannot build a tree a hundred times
    // its size.
    Reader (const char* text, int64_t length)
        : p (text)
        , budget (std::min<int64_t> (maximumValueUnits, minimumValueUnits + length / 4))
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

    // Objects and arrays cost the room they reserve; every value and member name one unit.
    bool spend (int64_t units) noexcept
    {
        budget -= units;
        return budget >= 0;
    }
    static Result tooMany() { return Result::fail (String ("The JSON text holds more values than its size allows.")); }

    static Result tooDeep() { return Result::fail (String ("Maximum nesting depth exceeded.")); }

    Result parseObject (Variant& target, int depth)
    {
        if (depth > maximumNestingDepth)
            return tooDeep();
        if (! spend (containerUnits))
            return tooMany();
        Variant::Members& members = target.resetToObject();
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
            if (! spend (1))
                return tooMany();
            const String name (nameStart, nameEnd - nameStart);

            skipBlanks();
            while (*p != 0 && *p != ':')
                ++p;
            if (*p == 0)
                return Result::fail (String ("Expected ':' char."));
            ++p;

            const Variant& existing = Variant::getProperty (members, name);
            if (&existing == &Variant::null())
            {
                // Read straight into a new last member; it is dropped again on failure.
                members.add (NamedVariant (name, Variant()));
                const Result result = parseValue (members[members.size() - 1].value, depth);
                if (! result.success)
                {
                    members.removeLast();
                    return result;
                }
            }
            else
            {
                Variant value;
                const Result result = parseValue (value, depth);
                if (! result.success)
                    return result;
                Variant::setProperty (members, name, value);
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

    Result parseArray (Variant& target, int depth)
    {
        if (depth > maximumNestingDepth)
            return tooDeep();
        if (! spend (containerUnits))
            return tooMany();
        Variant::Elements& elements = target.resetToArray();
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
        if (! spend (1))
            return tooMany();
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
} // namespace

Result parse (const String& text, Variant& target)
{
    return Reader (text.toRawUTF8(), text.getNumBytesAsUTF8()).parseRoot (target);
}

Result parseDocument (const String& text, Variant& target)
{
    Reader reader (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (reader.atEnd())
        return Result::fail (String ("The text is empty."));
    const Result result = reader.parseRoot (target);
    if (result.failed())
        return result;
    // An embedded 0 byte ends the String, so it needs no check of its own here.
    if (! reader.atEnd())
        return Result::fail (String ("Unexpected text after the end of the JSON root."));
    return result;
}

String toString (const Variant& value)
{
    std::string out;
    out.reserve (128);
    write (out, value);
    return String (out);
}

} // namespace Tavrin::JSON
