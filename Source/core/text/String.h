#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "core/text/CharPointer.h"

namespace Tavrin
{

// Reference-counted UTF-8 text. Copies share one immutable buffer, so strings
// can be copied and released on any thread. Lengths and indices count
// characters (code points), not bytes.
//
// A default-constructed string has no buffer ("no text"); String("") holds the
// empty text. Both have length 0 but a string without a buffer equals nothing.
class String
{
public:
    String() noexcept = default;

    // Normalised copy of C text (invalid UTF-8 sequences become U+FFFD). Null gives no text.
    String (const char* text);

    // Normalised copy of the text up to its first NUL.
    String (const std::string& text);

    // Exactly numBytes bytes plus a terminator, as they stand (no normalisation).
    String (const char* bytes, int64_t numBytes);

    String (const String& other) noexcept;
    String (String&& other) noexcept;
    String& operator= (const String& other) noexcept;
    String& operator= (String&& other) noexcept;
    String& operator= (const char* text);
    ~String();

    int64_t length() const noexcept { return numCharacters; }
    bool isEmpty() const noexcept { return numCharacters == 0; }
    bool hasBuffer() const noexcept { return buffer != nullptr; }
    bool isNull() const noexcept { return buffer == nullptr; }

    const UTF8Buffer* getCharPointer() const noexcept { return buffer; }

    // Never null: "" for a string without text.
    const char* toRawUTF8() const noexcept { return buffer != nullptr ? buffer->getData() : ""; }
    int64_t getNumBytesAsUTF8() const noexcept { return buffer != nullptr ? buffer->byteLength (0) : 0; }

    std::string toStdString() const { return std::string (toRawUTF8(), static_cast<size_t> (getNumBytesAsUTF8())); }

    // Same bytes; a string without a buffer equals nothing, not even another one.
    bool equals (const String& other) const noexcept;
    bool operator== (const String& other) const noexcept { return equals (other); }
    bool operator!= (const String& other) const noexcept { return ! equals (other); }

    String operator+ (const char* text) const;
    String operator+ (const String& other) const;
    String& operator+= (const String& other);

    // Right side shorter than one character: the result shares the left buffer.
    static String concatenate (const String& left, const String& right);

    String substring (int64_t start) const;
    String substring (int64_t start, int64_t end) const;

    // Every occurrence of from, left to right; inserted text is not searched again.
    String replace (const String& from, const String& to) const;

    static String toLowerCase (const char* text);
    String toLowerCase() const { return toLowerCase (buffer != nullptr ? buffer->getData() : nullptr); }

    // The one-character text of a code point; no text above U+10FFFF.
    static String fromCodePoint (uint32_t codePoint);

    // snprintf of the value with a printf format ("%i", "%d", "%lld", "%u", "%03u" ...).
    static String formatSigned (int64_t value, const char* format);
    static String formatUnsigned (uint64_t value, const char* format);
    // Exactly "0" for zero (either sign), otherwise snprintf with the format.
    static String formatDouble (const char* format, double value);

    // Character index of the first occurrence at or after from, or -1. An empty needle is never found.
    int64_t indexOf (const String& needle, int64_t from = 0) const noexcept;
    // Character index of the last occurrence lying wholly at or before limit, or -1.
    int64_t lastIndexOf (const String& needle, int64_t limit = std::numeric_limits<int64_t>::max()) const noexcept;
    bool contains (const String& needle) const noexcept { return indexOf (needle) >= 0; }
    bool startsWith (const String& prefix) const noexcept;
    bool endsWith (const String& suffix) const noexcept;

    // Code point of a character; 0 for an index outside the text.
    uint32_t codePointAt (int64_t characterIndex) const noexcept;

    bool equalsIgnoreCase (const String& other) const;
    // -1, 0 or 1 as the byte order of the lower-case forms.
    static int compareIgnoreCase (const String& text, const String& other);

    // Leading blanks, sign and digits as a 32-bit int; 0 when there is no number,
    // the nearest limit when out of range.
    int getIntValue() const noexcept;

private:
    explicit String (UTF8Buffer* newBuffer) noexcept;
    static String fromMallocedBytes (char* data, int64_t numBytes) noexcept;
    void take (UTF8Buffer* newBuffer) noexcept;

    UTF8Buffer* buffer = nullptr;
    int64_t numCharacters = 0;
};

inline String operator+ (const char* left, const String& right) { return String (left) + right; }

} // namespace Tavrin
