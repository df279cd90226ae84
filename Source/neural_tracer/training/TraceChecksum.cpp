/*
 * Computes MD5 digests of memory and files as lowercase hex text. Both entry points feed bytes to
 * one incremental hasher, which gathers them in a 64-byte block and mixes each full block into
 * four state words. Finishing sends the padding through the same path and then prints the state,
 * so a hasher object serves a single message.
 */
#include "neural_tracer/training/TraceChecksum.h"

#include "core/io/FileInputStream.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace Tavrin
{
namespace TraceChecksum
{
namespace
{
// RFC 1321: four rounds of sixteen steps over 64-byte blocks.
class Md5
{
public:
    // Takes the input in pieces of any size; the digest depends only on the bytes in order. On
    // return fill is below 64: 100 bytes given to an empty hasher fill and mix one block and leave
    // fill at 36.
    void add (const uint8_t* p, std::size_t n)
    {
        length += n;
        while (n > 0)
        {
            const std::size_t take = std::min (n, std::size_t (64) - fill);
            std::memcpy (block.data() + fill, p, take);
            fill += take;
            p += take;
            n -= take;
            if (fill == 64)
            {
                transform();
                fill = 0;
            }
        }
    }

    std::string finish()
    {
        // Taken before the padding, because add() counts the padding bytes in length as well.
        const uint64_t bits = length * 8;
        const uint8_t one = 0x80, zero = 0;
        add (&one, 1);
        // The last 8 bytes of the final block are kept for the bit count. After a 60-byte message
        // the 0x80 makes fill 61, three zeros complete that block and 56 more open the next.
        while (fill != 56)
            add (&zero, 1);
        uint8_t size[8];
        for (int i = 0; i < 8; ++i)
            size[i] = static_cast<uint8_t> (bits >> (8 * i));
        // These 8 bytes bring fill from 56 to 64, which runs the last transform; the state is
        // final only after this call.
        add (size, 8);
        static const char* hex = "0123456789abcdef";
        std::string out;
        for (uint32_t word : state)
            for (int i = 0; i < 4; ++i)
            {
                // Low byte first: a word 0x67452301 prints as "01234567".
                const auto b = static_cast<uint8_t> (word >> (8 * i));
                out += hex[b >> 4];
                out += hex[b & 15];
            }
        return out;
    }

private:
    // Valid for c from 1 to 31, as a shift by 32 is undefined; the table below stays within 4 to
    // 23.
    static uint32_t rotate (uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

    void transform()
    {
        static const int shifts[64] = { 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21 };
        static const std::array<uint32_t, 64> sines = []
        {
            std::array<uint32_t, 64> k {};
            for (int i = 0; i < 64; ++i)
                k[static_cast<std::size_t> (i)] =
                    static_cast<uint32_t> (std::floor (std::fabs (std::sin (i + 1.0)) * 4294967296.0));
            return k;
        }();
        uint32_t m[16];
        // Built from single bytes by shifts, so the result does not depend on the host's byte
        // order.
        for (int i = 0; i < 16; ++i)
            m[i] = uint32_t (block[static_cast<std::size_t> (4 * i)])
                   | uint32_t (block[static_cast<std::size_t> (4 * i + 1)]) << 8
                   | uint32_t (block[static_cast<std::size_t> (4 * i + 2)]) << 16
                   | uint32_t (block[static_cast<std::size_t> (4 * i + 3)]) << 24;
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        for (int i = 0; i < 64; ++i)
        {
            uint32_t f;
            int g;
            if (i < 16)
                f = (b & c) | (~b & d), g = i;
            else if (i < 32)
                f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
            else if (i < 48)
                f = b ^ c ^ d, g = (3 * i + 5) % 16;
            else
                f = c ^ (b | ~d), g = (7 * i) % 16;
            const uint32_t next = d;
            d = c;
            c = b;
            b = b + rotate (a + f + sines[static_cast<std::size_t> (i)] + m[g], shifts[i]);
            a = next;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
    }

    std::array<uint32_t, 4> state { 0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u };
    std::array<uint8_t, 64> block {};
    std::size_t fill = 0;
    uint64_t length = 0;
};
} // namespace

std::string ofBytes (const void* data, std::size_t size)
{
    Md5 md5;
    md5.add (static_cast<const uint8_t*> (data), size);
    return md5.finish();
}

std::optional<std::string> ofFile (const std::string& path)
{
    FileInputStream file (File (path.c_str())); // a FIFO or a device is refused at the open
    if (! file.openedOk())
        return std::nullopt;
    Md5 md5;
    std::vector<char> chunk (1 << 16);
    for (;;)
    {
        const int64_t got = file.read (chunk.data(), static_cast<int64_t> (chunk.size()));
        if (got <= 0)
            break;
        md5.add (reinterpret_cast<const uint8_t*> (chunk.data()), static_cast<std::size_t> (got));
    }
    // The loop also ends on a read error; without this check the digest of a partly read file
    // would pass for the whole file's.
    if (file.getStatus().failed())
        return std::nullopt;
    return md5.finish();
}
} // namespace TraceChecksum
} // namespace Tavrin
