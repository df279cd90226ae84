#include "core/text/Base64.h"

#include <cstdlib>
#include <cstring>

namespace Tavrin
{

Result base64Decode (unsigned char** output, const char* input, int64_t n, int64_t& outputLength, const char* alphabet)
{
    *output = nullptr;
    outputLength = 0;
    if (n < 0 || (n > 0 && input == nullptr) || alphabet == nullptr || std::strlen (alphabet) != 65)
        return Result::fail (String ("Base64 text not valid."));

    unsigned char values[256];
    std::memset (values, 255, sizeof (values));
    for (int i = 0; i < 65; ++i)
        values[static_cast<unsigned char> (alphabet[i])] = static_cast<unsigned char> (i);
    const char pad = alphabet[64];

    // Room for the decoded bytes: 3 per 4 characters, less one per pad character.
    int64_t room = (n / 4) * 3 + ((n % 4) * 3) / 4;
    const void* firstPad = n > 0 ? std::memchr (input, pad, static_cast<size_t> (n)) : nullptr;
    if (firstPad != nullptr)
    {
        const int64_t k = static_cast<const char*> (firstPad) - input;
        if (k > 0)
            room -= n - k;
    }
    if (room < 0)
        room = 0;

    auto* bytes = static_cast<unsigned char*> (std::malloc (static_cast<size_t> (room) + 1));
    if (bytes == nullptr)
        return Result::fail (String ("Out of memory."));

    bool valid = (n % 4) == 0;
    int64_t written = 0;
    for (int64_t i = 0; i < n; i += 4)
    {
        unsigned v[4];
        for (int j = 0; j < 4; ++j)
            v[j] = i + j < n ? values[static_cast<unsigned char> (input[i + j])] : 255u;

        const bool lastGroup = i + 4 >= n;
        // A group needs two digits; pad characters may only close the last group.
        const bool groupValid = v[0] <= 63 && v[1] <= 63 && (v[2] <= 63 || (v[2] == 64 && v[3] == 64 && lastGroup))
                                && (v[3] <= 63 || (v[3] == 64 && lastGroup));

        unsigned char decoded[3];
        int count = 0;
        if (v[0] <= 63 && v[1] <= 63)
        {
            decoded[count++] = static_cast<unsigned char> ((v[0] << 2) | (v[1] >> 4));
            if (v[2] <= 63)
            {
                decoded[count++] = static_cast<unsigned char> ((v[1] << 4) | (v[2] >> 2));
                if (v[3] <= 63)
                    decoded[count++] = static_cast<unsigned char> ((v[2] << 6) | v[3]);
            }
        }
        for (int j = 0; j < count && written < room; ++j)
            bytes[written++] = decoded[j];
        if (! groupValid)
        {
            valid = false; // keep what the broken group held, then stop
            break;
        }
    }
    bytes[written] = 0;
    *output = bytes;
    outputLength = written;
    return valid ? Result::ok() : Result::fail (String ("Base64 text not valid."));
}

} // namespace Tavrin
