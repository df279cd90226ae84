#include "core/text/String.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>

#include "core/text/LowerCaseTable.h"

namespace Tavrin
{

//==============================================================================
namespace utf8
{
int64_t countCharacters (const char* text) noexcept
{
    int64_t count = 0;
    while (*text != 0)
    {
        text = step (text);
        ++count;
    }
    return count;
}

uint32_t decode (const unsigned char*& p) noexcept
{
    const Sequence sequence = readSequence (p, 4);
    p += sequence.length;
    return sequence.codePoint;
}

int encode (uint32_t cp, char* out) noexcept
{
    if (cp < 0x80)
    {
        out[0] = static_cast<char> (cp);
        return 1;
    }
    if (cp < 0x800)
    {
        out[0] = static_cast<char> (0xC0 | (cp >> 6));
        out[1] = static_cast<char> (0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000)
    {
        out[0] = static_cast<char> (0xE0 | (cp >> 12));
        out[1] = static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char> (0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp <= 0x10FFFF)
    {
        out[0] = static_cast<char> (0xF0 | (cp >> 18));
        out[1] = static_cast<char> (0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char> (0x80 | (cp & 0x3F));
        return 4;
    }
    return 0;
}
} // namespace utf8

namespace
{
uint32_t toLower (uint32_t cp) noexcept
{
    if (cp < 0x80)
        return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    const auto* begin = detail::lowerCaseTable;
    const auto* end = begin + detail::lowerCaseTableSize;
    const auto* found = std::lower_bound (
        begin, end, cp, [] (const detail::LowerCasePair& pair, uint32_t value) { return pair.capital < value; });
    return (found != end && found->capital == cp) ? found->lower : cp;
}

uint32_t identity (uint32_t cp) noexcept { return cp; }

char* allocateBytes (int64_t numBytes)
{
    // +1 for the terminator; calloc leaves it in place.
    auto* data = static_cast<char*> (std::calloc (static_cast<size_t> (numBytes) + 1, 1));
    if (data == nullptr)
        throw std::bad_alloc();
    return data;
}

// Decodes a C text and re-encodes it through map, in two passes so that the
// result is allocated at its exact size.
template <typename Map>
char* transcode (const char* text, Map map, int64_t& numBytesOut)
{
    char scratch[4];
    int64_t total = 0;
    for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0;)
        total += utf8::encode (map (utf8::decode (p)), scratch);

    char* data = allocateBytes (total);
    char* out = data;
    for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0;)
        out += utf8::encode (map (utf8::decode (p)), out);
    numBytesOut = total;
    return data;
}

const char* pointerAtIndex (const char* text, int64_t index, int64_t& byteOffset) noexcept
{
    const char* p = text;
    for (int64_t i = 0; i < index && *p != 0; ++i)
        p = utf8::step (p);
    byteOffset = p - text;
    return p;
}

// Search helpers over raw buffers (text of n characters and textBytes bytes).
int64_t findFirst (const char* text, int64_t textBytes, int64_t n, const char* needle, int64_t needleBytes,
                   int64_t needleChars, int64_t from) noexcept
{
    if (needleChars <= 0 || from < 0 || from >= n || needleChars > n)
        return -1;
    int64_t offset = 0;
    const char* p = pointerAtIndex (text, from, offset);
    for (int64_t position = from; *p != 0; ++position)
    {
        if (*p == *needle)
        {
            if (n - position < needleChars)
                return -1;
            if (textBytes - (p - text) >= needleBytes
                && std::memcmp (p, needle, static_cast<size_t> (needleBytes)) == 0)
                return position;
        }
        p = utf8::step (p);
    }
    return -1;
}

uint32_t firstCodePoint (const char* text) noexcept
{
    auto* p = reinterpret_cast<const unsigned char*> (text);
    return *p != 0 ? utf8::decode (p) : 0;
}

int64_t findLast (const char* text, int64_t textBytes, int64_t n, const char* needle, int64_t needleBytes,
                  int64_t needleChars, int64_t limit) noexcept
{
    if (needleChars <= 0 || needleChars > n)
        return -1;
    const int64_t last = std::min (limit, n - 1);
    if (last < 0)
        return -1;
    const uint32_t first = firstCodePoint (needle);
    int64_t best = -1;
    const char* p = text;
    for (int64_t position = 0; position <= last && *p != 0; ++position)
    {
        if (firstCodePoint (p) == first)
        {
            if (last - position + 1 < needleChars)
                return best;
            if (textBytes - (p - text) >= needleBytes
                && std::memcmp (p, needle, static_cast<size_t> (needleBytes)) == 0)
                best = position;
        }
        p = utf8::step (p);
    }
    return best;
}

locale_t classicLocale() noexcept
{
    static const locale_t locale = newlocale (LC_ALL_MASK, "C", static_cast<locale_t> (nullptr));
    return locale;
}

// Number texts must not depend on the locale the host process has set.
template <typename... Args>
String formatClassic (const char* format, Args... args)
{
    const locale_t previous = uselocale (classicLocale());
    char small[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int needed = std::snprintf (small, sizeof (small), format, args...);
    String result;
    if (needed < 0)
        result = String ("");
    else if (needed < static_cast<int> (sizeof (small)))
        result = String (small, needed);
    else
    {
        std::string big (static_cast<size_t> (needed) + 1, '\0');
        std::snprintf (big.data(), big.size(), format, args...);
        result = String (big.data(), needed);
    }
#pragma GCC diagnostic pop
    uselocale (previous);
    return result;
}

// Length modifier and conversion of a printf format with one integer argument.
bool isLongFormat (const char* format) noexcept
{
    return std::strchr (format, 'l') != nullptr || std::strchr (format, 'j') != nullptr
           || std::strchr (format, 'z') != nullptr;
}

bool isUnsignedFormat (const char* format) noexcept
{
    const char* percent = std::strchr (format, '%');
    if (percent == nullptr)
        return false;
    const char* conversion = percent + 1 + std::strspn (percent + 1, "0123456789-+ #.*hljzt");
    return *conversion == 'u' || *conversion == 'x' || *conversion == 'X' || *conversion == 'o';
}

} // namespace

//==============================================================================
UTF8Buffer::Position UTF8Buffer::pointerAt (int64_t characterIndex) const noexcept
{
    int64_t offset = 0;
    const char* p = pointerAtIndex (getData(), std::max<int64_t> (0, characterIndex), offset);
    return { p, offset };
}

int64_t UTF8Buffer::lastIndexOf (const CharPointer& other) const noexcept
{
    const int64_t n = lastIndex() + 1;
    if (n <= 0)
        return -1;
    return findLast (getData(), numBytes, n, other.getData(), other.numBytes, other.lastIndex() + 1, n - 1);
}

uint32_t UTF8Buffer::codePointAt (int64_t characterIndex) const noexcept
{
    if (characterIndex < 0)
        return 0;
    return firstCodePoint (pointerAt (characterIndex).pointer);
}

void UTF8Buffer::freeData() noexcept
{
    std::free (data);
    data = nullptr;
    numBytes = 0;
}

bool UTF8Buffer::equals (const CharPointer& other) const noexcept
{
    return numBytes == other.numBytes && std::memcmp (getData(), other.getData(), static_cast<size_t> (numBytes)) == 0;
}

//==============================================================================
String::String (UTF8Buffer* newBuffer) noexcept { take (newBuffer); }

void String::take (UTF8Buffer* newBuffer) noexcept
{
    newBuffer->incReferenceCount();
    buffer = newBuffer;
    numCharacters = utf8::countCharacters (newBuffer->getData());
}

String String::fromMallocedBytes (char* data, int64_t numBytes) noexcept
{
    return String (new UTF8Buffer (data, numBytes));
}

String::String (const char* text)
{
    if (text == nullptr)
        return;
    int64_t numBytes = 0;
    char* data = transcode (text, identity, numBytes);
    take (new UTF8Buffer (data, numBytes));
}

String::String (const std::string& text) : String (text.c_str()) {}

String::String (const char* bytes, int64_t numBytes)
{
    if (numBytes < 0)
        numBytes = 0;
    char* data = allocateBytes (numBytes);
    if (numBytes > 0)
        std::memcpy (data, bytes, static_cast<size_t> (numBytes));
    // An embedded NUL ends the text, as it does for every reader of the bytes.
    take (new UTF8Buffer (data, static_cast<int64_t> (std::strlen (data))));
}

String::String (const String& other) noexcept : buffer (other.buffer), numCharacters (other.numCharacters)
{
    if (buffer != nullptr)
        buffer->incReferenceCount();
}

String::String (String&& other) noexcept : buffer (other.buffer), numCharacters (other.numCharacters)
{
    other.buffer = nullptr;
    other.numCharacters = 0;
}

String& String::operator= (const String& other) noexcept
{
    if (buffer != other.buffer)
    {
        if (other.buffer != nullptr)
            other.buffer->incReferenceCount();
        UTF8Buffer* old = buffer;
        buffer = other.buffer;
        ReferenceCountedObject::release (old);
    }
    numCharacters = other.numCharacters;
    return *this;
}

String& String::operator= (String&& other) noexcept
{
    if (this != &other)
    {
        UTF8Buffer* old = buffer;
        buffer = other.buffer;
        numCharacters = other.numCharacters;
        other.buffer = nullptr;
        other.numCharacters = 0;
        ReferenceCountedObject::release (old);
    }
    return *this;
}

String& String::operator= (const char* text)
{
    if (buffer != nullptr && text == buffer->getData())
        return *this;
    return *this = String (text);
}

String::~String() { ReferenceCountedObject::release (buffer); }

bool String::equals (const String& other) const noexcept
{
    return buffer != nullptr && other.buffer != nullptr && buffer->equals (*other.buffer);
}

String String::operator+ (const char* text) const { return concatenate (*this, String (text)); }

String String::operator+ (const String& other) const
{
    if (other.buffer == nullptr)
        return concatenate (*this, String ("<null>"));
    return concatenate (*this, other);
}

String& String::operator+= (const String& other) { return *this = *this + other; }

String String::concatenate (const String& left, const String& right)
{
    if (right.length() < 1)
        return left;
    const int64_t leftBytes = left.getNumBytesAsUTF8();
    const int64_t rightBytes = right.getNumBytesAsUTF8();
    char* data = allocateBytes (leftBytes + rightBytes);
    std::memcpy (data, left.toRawUTF8(), static_cast<size_t> (leftBytes));
    std::memcpy (data + leftBytes, right.toRawUTF8(), static_cast<size_t> (rightBytes));
    return fromMallocedBytes (data, leftBytes + rightBytes);
}

String String::substring (int64_t start) const { return substring (start, numCharacters); }

String String::substring (int64_t start, int64_t end) const
{
    if (buffer == nullptr)
        return String();
    start = std::clamp<int64_t> (start, 0, numCharacters);
    end = std::clamp<int64_t> (end, start, numCharacters);
    const auto first = buffer->pointerAt (start);
    int64_t endOffset = 0;
    pointerAtIndex (first.pointer, end - start, endOffset);
    return String (first.pointer, endOffset);
}

String String::replace (const String& from, const String& to) const
{
    if (buffer == nullptr || from.buffer == nullptr)
        return *this;
    const char* text = buffer->getData();
    const int64_t textBytes = buffer->byteLength (0);
    const char* needle = from.toRawUTF8();
    const int64_t needleBytes = from.getNumBytesAsUTF8();

    int64_t found = findFirst (text, textBytes, numCharacters, needle, needleBytes, from.length(), 0);
    if (found < 0 || from.equals (to))
        return *this;

    // One pass over the source: after a match the search goes on behind it, so
    // occurrences never overlap and inserted text is never searched.
    std::string work;
    work.reserve (static_cast<size_t> (textBytes));
    const int64_t needleChars = from.length();
    const char* p = text;
    const char* copiedTo = text;
    for (int64_t position = 0; *p != 0;)
    {
        if (*p == *needle)
        {
            if (numCharacters - position < needleChars)
                break;
            if (textBytes - (p - text) >= needleBytes
                && std::memcmp (p, needle, static_cast<size_t> (needleBytes)) == 0)
            {
                work.append (copiedTo, static_cast<size_t> (p - copiedTo));
                work.append (to.toRawUTF8(), static_cast<size_t> (to.getNumBytesAsUTF8()));
                p += needleBytes;
                copiedTo = p;
                position += needleChars;
                continue;
            }
        }
        p = utf8::step (p);
        ++position;
    }
    work.append (copiedTo, static_cast<size_t> (textBytes - (copiedTo - text)));
    return String (work.data(), static_cast<int64_t> (work.size()));
}

String String::toLowerCase (const char* text)
{
    if (text == nullptr)
        return String();
    int64_t numBytes = 0;
    char* data = transcode (text, toLower, numBytes);
    return fromMallocedBytes (data, numBytes);
}

String String::fromCodePoint (uint32_t codePoint)
{
    char bytes[4];
    const int n = utf8::encode (codePoint, bytes);
    return n > 0 ? String (bytes, n) : String();
}

String String::formatSigned (int64_t value, const char* format)
{
    if (isLongFormat (format))
        return formatClassic (format, static_cast<long long> (value));
    if (isUnsignedFormat (format))
        return formatClassic (format, static_cast<unsigned int> (value));
    return formatClassic (format, static_cast<int> (value));
}

String String::formatUnsigned (uint64_t value, const char* format)
{
    if (isLongFormat (format))
        return formatClassic (format, static_cast<unsigned long long> (value));
    return formatClassic (format, static_cast<unsigned int> (value));
}

String String::formatDouble (const char* format, double value)
{
    if (value == 0.0)
        return String ("0");
    return formatClassic (format, value);
}

int64_t String::indexOf (const String& needle, int64_t from) const noexcept
{
    if (buffer == nullptr || needle.buffer == nullptr)
        return -1;
    return findFirst (buffer->getData(), buffer->byteLength (0), numCharacters, needle.toRawUTF8(),
                      needle.getNumBytesAsUTF8(), needle.length(), from);
}

int64_t String::lastIndexOf (const String& needle, int64_t limit) const noexcept
{
    if (buffer == nullptr || needle.buffer == nullptr)
        return -1;
    return findLast (buffer->getData(), buffer->byteLength (0), numCharacters, needle.toRawUTF8(),
                     needle.getNumBytesAsUTF8(), needle.length(), limit);
}

bool String::startsWith (const String& prefix) const noexcept
{
    const int64_t prefixBytes = prefix.getNumBytesAsUTF8();
    return buffer != nullptr && prefix.buffer != nullptr && prefixBytes <= getNumBytesAsUTF8()
           && std::memcmp (toRawUTF8(), prefix.toRawUTF8(), static_cast<size_t> (prefixBytes)) == 0;
}

bool String::endsWith (const String& suffix) const noexcept
{
    if (buffer == nullptr || suffix.buffer == nullptr || suffix.length() > numCharacters)
        return false;
    const auto start = buffer->pointerAt (numCharacters - suffix.length());
    const int64_t restBytes = getNumBytesAsUTF8() - start.byteOffset;
    return restBytes == suffix.getNumBytesAsUTF8()
           && std::memcmp (start.pointer, suffix.toRawUTF8(), static_cast<size_t> (restBytes)) == 0;
}

uint32_t String::codePointAt (int64_t characterIndex) const noexcept
{
    if (buffer == nullptr || characterIndex < 0 || characterIndex >= numCharacters)
        return 0;
    return buffer->codePointAt (characterIndex);
}

bool String::equalsIgnoreCase (const String& other) const
{
    if (buffer == nullptr || other.buffer == nullptr)
        return false;
    if (buffer == other.buffer)
        return true;
    return toLowerCase().equals (other.toLowerCase());
}

int String::compareIgnoreCase (const String& text, const String& other)
{
    const String a = toLowerCase (text.toRawUTF8());
    const String b = toLowerCase (other.toRawUTF8());
    const int c = std::strcmp (a.toRawUTF8(), b.toRawUTF8());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int String::getIntValue() const noexcept
{
    const char* p = toRawUTF8();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');
    if (*p < '0' || *p > '9')
        return 0;
    int64_t value = 0;
    const int64_t limit =
        negative ? -static_cast<int64_t> (std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min<int64_t> (value * 10 + (*p - '0'), limit + 1);
    value = std::min (value, limit);
    return static_cast<int> (negative ? -value : value);
}

} // namespace Tavrin
