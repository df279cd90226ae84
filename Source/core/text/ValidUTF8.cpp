#include "core/text/ValidUTF8.h"

#include "core/text/CharPointer.h"

namespace Tavrin
{

bool isValidUTF8 (const char* bytes, int64_t size, bool nulMustBeLast)
{
    if (bytes == nullptr || size <= 0)
        return true;
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    for (int64_t i = 0; i < size;)
    {
        if (p[i] == 0)
            return ! nulMustBeLast || i == size - 1;
        const utf8::Sequence sequence = utf8::readSequence (p + i, size - i);
        if (! sequence.valid)
            return false;
        i += sequence.length;
    }
    return true;
}

} // namespace Tavrin
