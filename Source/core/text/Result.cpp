#include "core/text/Result.h"

#include <cerrno>
#include <cstring>

namespace Tavrin
{

namespace
{
const String& okText()
{
    static const String text ("OK");
    return text;
}

const String& koText()
{
    static const String text ("KO");
    return text;
}
} // namespace

Result::Result() : success (true), code (0), message (okText()) {}

Result::Result (bool success_, const String& message_) : success (success_), code (0), message (message_) {}

Result Result::fail (const String& text) { return Result (false, text); }

Result Result::fail() { return Result (false, koText()); }

Result Result::fromReturnCode (int returnCode)
{
    if (returnCode == -1)
    {
        const int error = errno;
        char text[256];
        // GNU strerror_r: thread-safe, returns the text (not always in the given array).
        return Result (false, String (strerror_r (error, text, sizeof (text))));
    }
    return Result();
}

} // namespace Tavrin
