#include "core/io/OutputStream.h"

#include <cstring>

namespace Tavrin
{

OutputStream::OutputStream() : status (Result::ok()) {}
OutputStream::~OutputStream() = default;

Result OutputStream::close()
{
    flush();
    return status;
}

void OutputStream::setStatusFromErrno() { status = Result::fromReturnCode (-1); }

bool OutputStream::writeText (const String& text, bool asUTF16, bool writeByteOrderMark)
{
    const char* const bytes = text.toRawUTF8();
    const int64_t numBytes = text.getNumBytesAsUTF8();

    if (! asUTF16)
    {
        int64_t runStart = 0;
        for (int64_t i = 0; i < numBytes; ++i)
        {
            if (bytes[i] != '\n' || (i > 0 && bytes[i - 1] == '\r'))
                continue;

            if (i > runStart && ! write (bytes + runStart, i - runStart))
                return false;
            if (! write ("\r\n", (int64_t)2))
                return false;
            runStart = i + 1;
        }
        return numBytes <= runStart || write (bytes + runStart, numBytes - runStart);
    }

    if (writeByteOrderMark && ! write ("\xff\xfe", (int64_t)2))
        return false;

    auto writeUnit = [this] (uint32_t unit)
    {
        const unsigned char le[2] = { (unsigned char)(unit & 0xff), (unsigned char)(unit >> 8) };
        return write (le, (int64_t)2);
    };

    auto p = reinterpret_cast<const unsigned char*> (bytes);
    const auto end = p + numBytes;
    uint32_t previous = 0;

    while (p < end)
    {
        const uint32_t c = utf8::decode (p);

        if (c == '\n' && previous != '\r' && ! writeUnit ('\r'))
            return false;

        if (c >= 0x10000)
        {
            // Outside the basic plane: a surrogate pair.
            const uint32_t v = c - 0x10000;
            if (! writeUnit (0xD800 + (v >> 10)) || ! writeUnit (0xDC00 + (v & 0x3FF)))
                return false;
        }
        else if (! writeUnit (c))
        {
            return false;
        }

        previous = c;
    }

    return true;
}

bool OutputStream::write (const String& text) { return writeText (text, false, false); }
bool OutputStream::write (const char* text) { return text == nullptr || write (text, (int64_t)std::strlen (text)); }

bool OutputStream::writeValue (int8_t v) { return write (&v, (int64_t)sizeof v); }
bool OutputStream::writeValue (int16_t v) { return write (&v, (int64_t)sizeof v); }
bool OutputStream::writeValue (uint16_t v) { return write (&v, (int64_t)sizeof v); }
bool OutputStream::writeValue (int32_t v) { return write (&v, (int64_t)sizeof v); }
bool OutputStream::writeValue (uint32_t v) { return write (&v, (int64_t)sizeof v); }
bool OutputStream::writeValue (int64_t v) { return write (&v, (int64_t)sizeof v); }
bool OutputStream::writeValue (uint64_t v) { return write (&v, (int64_t)sizeof v); }
bool OutputStream::writeValue (float v) { return write (&v, (int64_t)sizeof v); }
bool OutputStream::writeValue (double v) { return write (&v, (int64_t)sizeof v); }
bool OutputStream::writeValue (uint8_t v) { return write (&v, (int64_t)sizeof v); }
bool OutputStream::writeValue (char v) { return write (&v, (int64_t)sizeof v); }
bool OutputStream::writeValue (char32_t v) { return write (&v, (int64_t)sizeof v); }

// The stream operators chain; a write that fails shows in the stream itself.
OutputStream& OutputStream::operator<< (bool v)
{
    (void)write (String (v ? "true" : "false"));
    return *this;
}
OutputStream& OutputStream::operator<< (int v)
{
    (void)write (String::formatSigned (v, "%i"));
    return *this;
}
OutputStream& OutputStream::operator<< (unsigned int v)
{
    (void)write (String::formatUnsigned (v, "%u"));
    return *this;
}
OutputStream& OutputStream::operator<< (short v)
{
    (void)write (String::formatSigned (v, "%i"));
    return *this;
}
OutputStream& OutputStream::operator<< (unsigned short v)
{
    (void)write (String::formatUnsigned (v, "%u"));
    return *this;
}
OutputStream& OutputStream::operator<< (long v)
{
    (void)write (String::formatSigned (v, "%lld"));
    return *this;
}
OutputStream& OutputStream::operator<< (unsigned long v)
{
    (void)write (String::formatUnsigned (v, "%llu"));
    return *this;
}
OutputStream& OutputStream::operator<< (long long v)
{
    (void)write (String::formatSigned (v, "%lld"));
    return *this;
}
OutputStream& OutputStream::operator<< (unsigned long long v)
{
    (void)write (String::formatUnsigned (v, "%llu"));
    return *this;
}
OutputStream& OutputStream::operator<< (float v)
{
    (void)write (String::formatDouble ("%f", (double)v));
    return *this;
}
OutputStream& OutputStream::operator<< (double v)
{
    (void)write (String::formatDouble ("%f", v));
    return *this;
}
OutputStream& OutputStream::operator<< (char v)
{
    (void)write (String::fromCodePoint ((unsigned char)v));
    return *this;
}
OutputStream& OutputStream::operator<< (char32_t v)
{
    (void)write (String::fromCodePoint ((uint32_t)v));
    return *this;
}
OutputStream& OutputStream::operator<< (const char* text)
{
    (void)write (String (text));
    return *this;
}
OutputStream& OutputStream::operator<< (const String& text)
{
    (void)write (text);
    return *this;
}

} // namespace Tavrin
