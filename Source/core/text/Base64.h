#pragma once

#include <cstdint>

#include "core/text/Result.h"

namespace Tavrin
{

// The RFC 4648 alphabet followed by the pad character (index 64).
inline constexpr const char* base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// Decodes n bytes of Base64 text into a new malloc'd array (the caller frees it)
// that holds the decoded bytes followed by a NUL. outputLength receives the number
// of bytes actually decoded. Malformed text (a length that is not a multiple of 4,
// characters outside the alphabet, padding before the end) gives a failure; the
// bytes decoded before the fault are still returned.
Result base64Decode (unsigned char** output, const char* input, int64_t n, int64_t& outputLength,
                     const char* alphabet = base64Alphabet);

} // namespace Tavrin
