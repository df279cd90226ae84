#pragma once

// Progressive JPEGs written with libjpeg, and the same files with one scan repeated: each scan
// is a pass over every pixel, so a small file can ask a decoder for minutes of work. PNGs whose
// header promises more than their data holds.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace KorvelTest
{

// A progressive JPEG with libjpeg's usual scan script, of noise (every scan carries data) or of
// one flat grey (small and quick to write at any size).
inline std::string progressiveJpeg (int width, int height, int components = 3, bool noise = true)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&info, &out, &size);
    info.image_width = static_cast<JDIMENSION> (width);
    info.image_height = static_cast<JDIMENSION> (height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults (&info);
    jpeg_simple_progression (&info);
    jpeg_start_compress (&info, TRUE);
    std::vector<unsigned char> row (static_cast<size_t> (width) * static_cast<size_t> (components), 128);
    uint32_t seed = 1;
    while (info.next_scanline < info.image_height)
    {
        for (auto& v : row)
            if (noise)
            {
                seed = seed * 1664525u + 1013904223u;
                v = static_cast<unsigned char> (seed >> 24);
            }
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines (&info, rows, 1);
    }
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);
    std::string bytes (reinterpret_cast<const char*> (out), size);
    std::free (out);
    return bytes;
}

// The file with its first scan (the marker and at most keptBytes of its coded data) written
// copies more times. A scan cut short costs the decoder a pass all the same.
inline std::string withFirstScanRepeated (const std::string& jpeg, int copies, size_t keptBytes = size_t (-1))
{
    const auto byte = [&jpeg] (size_t i) { return static_cast<unsigned char> (jpeg[i]); };
    // The segments before the first scan each give their length.
    size_t start = 2;
    while (start + 4 <= jpeg.size() && byte (start) == 0xFF && byte (start + 1) != 0xDA)
        start += 2 + (size_t (byte (start + 2)) << 8 | byte (start + 3));
    if (start + 4 > jpeg.size() || byte (start) != 0xFF)
        return jpeg;
    // Coded data ends at the first marker that is neither a stuffed 0xFF nor a restart.
    size_t end = start + 2 + (size_t (byte (start + 2)) << 8 | byte (start + 3));
    while (end + 1 < jpeg.size()
           && ! (byte (end) == 0xFF && byte (end + 1) != 0x00 && (byte (end + 1) < 0xD0 || byte (end + 1) > 0xD7)))
        ++end;
    const size_t header = 2 + (size_t (byte (start + 2)) << 8 | byte (start + 3));
    const std::string scan = jpeg.substr (start, header + std::min (end - start - header, keptBytes));
    std::string out = jpeg.substr (0, end);
    out.reserve (jpeg.size() + scan.size() * static_cast<size_t> (copies));
    for (int i = 0; i < copies; ++i)
        out += scan;
    return out + jpeg.substr (end);
}

// A PNG whose header declares width x height (bit depth and colour type as given) and whose
// image data is `dataBytes` of noise from `seed`: it never decodes, and when the data is short
// it cannot make the size it declares. Its chunks' checksums are right.
inline std::string lyingPng (int width, int height, int bitDepth, int colourType, size_t dataBytes, uint32_t seed = 1)
{
    const auto bigEndian = [] (std::string& out, uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char> ((v >> shift) & 0xFF);
    };
    const auto chunk = [&bigEndian] (const char* type, const std::string& body)
    {
        std::string out;
        bigEndian (out, static_cast<uint32_t> (body.size()));
        const std::string typed = std::string (type, 4) + body;
        out += typed;
        bigEndian (out, static_cast<uint32_t> (crc32 (0, reinterpret_cast<const Bytef*> (typed.data()),
                                                      static_cast<uInt> (typed.size()))));
        return out;
    };
    std::string header;
    bigEndian (header, static_cast<uint32_t> (width));
    bigEndian (header, static_cast<uint32_t> (height));
    header += std::string ({ static_cast<char> (bitDepth), static_cast<char> (colourType), 0, 0, 0 });
    std::string noise (dataBytes, '\0');
    for (auto& c : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char> (seed >> 24);
    }
    return std::string ("\x89PNG\r\n\x1a\n", 8) + chunk ("IHDR", header) + chunk ("IDAT", noise) + chunk ("IEND", "");
}

} // namespace KorvelTest
