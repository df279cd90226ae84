#pragma once

#include <cstdint>

#include "core/text/String.h"

namespace Tavrin
{

// Outcome of an operation, returned by value instead of throwing. The message is
// "OK" on success; on failure a text naming the problem, or "KO".
class [[nodiscard]] Result
{
public:
    // Success, "OK".
    Result();

    static Result ok() { return Result(); }
    static Result fail (const String& message);
    static Result fail();

    // -1 gives a failure with the text of the current errno; anything else is success.
    static Result fromReturnCode (int returnCode);

    bool wasOk() const noexcept { return success; }
    bool failed() const noexcept { return ! success; }
    explicit operator bool() const noexcept { return success; }
    const String& getMessage() const noexcept { return message; }

    bool success = true;
    int32_t code = 0;
    String message;

private:
    Result (bool success, const String& message);
};

} // namespace Tavrin
