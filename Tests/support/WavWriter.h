#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace KorvelTest
{

namespace detail
{
// Little-endian stores at fixed offsets into fixed-size arrays: a growing byte vector here
// trips GCC's -Wstringop-overflow under the sanitizer builds.
inline void putLE32 (unsigned char* at, uint32_t v)
{
    const unsigned char bytes[4] = { static_cast<unsigned char> (v), static_cast<unsigned char> (v >> 8),
                                     static_cast<unsigned char> (v >> 16), static_cast<unsigned char> (v >> 24) };
    std::memcpy (at, bytes, sizeof (bytes));
}

inline void putLE16 (unsigned char* at, uint32_t v)
{
    const unsigned char bytes[2] = { static_cast<unsigned char> (v), static_cast<unsigned char> (v >> 8) };
    std::memcpy (at, bytes, sizeof (bytes));
}
} // namespace detail

// A mono 32-bit float WAV file.
inline bool writeFloatWav (const std::string& path, const std::vector<double>& x, uint32_t rate)
{
    const uint32_t dataBytes = static_cast<uint32_t> (x.size() * 4);

    std::array<unsigned char, 44> header {};
    std::memcpy (header.data() + 0, "RIFF", 4);
    detail::putLE32 (header.data() + 4, 36 + dataBytes);
    std::memcpy (header.data() + 8, "WAVE", 4);
    std::memcpy (header.data() + 12, "fmt ", 4);
    detail::putLE32 (header.data() + 16, 16);
    detail::putLE16 (header.data() + 20, 3);
    detail::putLE16 (header.data() + 22, 1);
    detail::putLE32 (header.data() + 24, rate);
    detail::putLE32 (header.data() + 28, rate * 4);
    detail::putLE16 (header.data() + 32, 4);
    detail::putLE16 (header.data() + 34, 32);
    std::memcpy (header.data() + 36, "data", 4);
    detail::putLE32 (header.data() + 40, dataBytes);

    FILE* file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return false;

    bool ok = std::fwrite (header.data(), 1, header.size(), file) == header.size();

    constexpr std::size_t samplesPerBlock = 1024;
    std::array<unsigned char, samplesPerBlock * 4> block {};
    for (std::size_t start = 0; ok && start < x.size(); start += samplesPerBlock)
    {
        const std::size_t n = std::min (samplesPerBlock, x.size() - start);
        for (std::size_t i = 0; i < n; ++i)
        {
            const float f = static_cast<float> (x[start + i]);
            uint32_t w;
            static_assert (sizeof (w) == sizeof (f));
            std::memcpy (&w, &f, sizeof (w));
            detail::putLE32 (block.data() + 4 * i, w);
        }
        ok = std::fwrite (block.data(), 1, 4 * n, file) == 4 * n;
    }
    return std::fclose (file) == 0 && ok;
}

} // namespace KorvelTest
