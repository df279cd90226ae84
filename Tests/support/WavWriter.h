#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace KorvelTest
{

// A mono 32-bit float WAV file.
inline bool writeFloatWav (const std::string& path, const std::vector<double>& x, uint32_t rate)
{
    std::vector<unsigned char> b;
    auto u32 = [&] (uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back (static_cast<unsigned char> (v >> (8 * i)));
    };
    auto u16 = [&] (uint32_t v)
    {
        b.push_back (static_cast<unsigned char> (v));
        b.push_back (static_cast<unsigned char> (v >> 8));
    };
    auto tag = [&] (const char* t) { b.insert (b.end(), t, t + 4); };
    const uint32_t dataBytes = static_cast<uint32_t> (x.size() * 4);
    tag ("RIFF");
    u32 (36 + dataBytes);
    tag ("WAVE");
    tag ("fmt ");
    u32 (16);
    u16 (3);
    u16 (1);
    u32 (rate);
    u32 (rate * 4);
    u16 (4);
    u16 (32);
    tag ("data");
    u32 (dataBytes);
    for (double v : x)
    {
        const float f = static_cast<float> (v);
        uint32_t w;
        static_assert (sizeof (w) == sizeof (f));
        __builtin_memcpy (&w, &f, 4);
        u32 (w);
    }
    FILE* file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite (b.data(), 1, b.size(), file) == b.size();
    return std::fclose (file) == 0 && ok;
}

} // namespace KorvelTest
