#include "core/text/ValidUTF8.h"

namespace Tavrin
{

bool isValidUTF8 (const char* bytes, int64_t size, bool nulMustBeLast)
{
    if (bytes == nullptr || size <= 0)
        return true;
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    int64_t i = 0;
    while (i < size)
    {
        const unsigned char c = p[i];
        if (c == 0)
            return ! nulMustBeLast || i == size - 1;
        int following = 0;
        if (c < 0xC0)
            following = 0;
        else if (c <= 0xDF)
            following = 1;
        else if (c <= 0xEF)
            following = 2;
        else if (c <= 0xF7)
            following = 3;
        else if (c <= 0xFB)
            following = 4;
        else
            return false;
        if (c >= 0xF0 && size - i < 4)
            return false;
        if (following > size - i - 1)
            return false;
        for (int k = 1; k <= following; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += 1 + following;
    }
    return true;
}

} // namespace Tavrin
