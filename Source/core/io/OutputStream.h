#pragma once

#include "core/text/Result.h"
#include "core/text/String.h"

#include <cstdint>

namespace Tavrin
{

// Base of the byte sinks. Never throws: operations return a flag, and the status
// keeps the last system error as its message.
class OutputStream
{
public:
    OutputStream();
    virtual ~OutputStream();

    [[nodiscard]] virtual bool write (const void* data, int64_t count) = 0;
    virtual void flush() = 0;
    virtual int64_t getPosition() = 0;
    [[nodiscard]] virtual bool setPosition (int64_t newPosition) = 0;

    // Ends the stream and gives its final status.
    virtual Result close();

    // Writes the text with every LF that does not follow a CR turned into CR LF,
    // as UTF-8 or as UTF-16 little-endian (optionally after the mark FF FE).
    [[nodiscard]] virtual bool writeText (const String& text, bool asUTF16, bool writeByteOrderMark);

    [[nodiscard]] virtual bool write (const String& text);
    [[nodiscard]] virtual bool write (const char* text);

    // The value's own bytes, little-endian.
    [[nodiscard]] bool writeValue (int8_t value);
    [[nodiscard]] bool writeValue (int16_t value);
    [[nodiscard]] bool writeValue (uint16_t value);
    [[nodiscard]] bool writeValue (int32_t value);
    [[nodiscard]] bool writeValue (uint32_t value);
    [[nodiscard]] bool writeValue (int64_t value);
    [[nodiscard]] bool writeValue (uint64_t value);
    [[nodiscard]] bool writeValue (float value);
    [[nodiscard]] bool writeValue (double value);
    [[nodiscard]] bool writeValue (uint8_t value);
    [[nodiscard]] bool writeValue (char value);
    [[nodiscard]] bool writeValue (char32_t value);

    // Texts of values: numbers as "%i", "%u", "%lld", "%llu" and "%f" (zero as "0"),
    // a char as the character of its byte value, a char32_t as that code point.
    OutputStream& operator<< (bool value);
    OutputStream& operator<< (int value);
    OutputStream& operator<< (unsigned int value);
    OutputStream& operator<< (short value);
    OutputStream& operator<< (unsigned short value);
    OutputStream& operator<< (long value);
    OutputStream& operator<< (unsigned long value);
    OutputStream& operator<< (long long value);
    OutputStream& operator<< (unsigned long long value);
    OutputStream& operator<< (float value);
    OutputStream& operator<< (double value);
    OutputStream& operator<< (char value);
    OutputStream& operator<< (char32_t value);
    OutputStream& operator<< (const char* text);
    OutputStream& operator<< (const String& text);

    const Result& getStatus() const noexcept { return status; }

protected:
    // Records errno's text as the status.
    void setStatusFromErrno();

    Result status;
};

} // namespace Tavrin
