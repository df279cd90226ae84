#include "ArchiveWriter.h"

#include <zlib.h>

namespace KorvelArt
{
namespace
{
// 2026-01-01 12:00:00 in DOS form.
constexpr uint16_t dosTime = 12 << 11;
constexpr uint16_t dosDate = ((2026 - 1980) << 9) | (1 << 5) | 1;
constexpr uint16_t utf8Names = 1 << 11;

void put16 (std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back (uint8_t (v));
    out.push_back (uint8_t (v >> 8));
}

void put32 (std::vector<uint8_t>& out, uint32_t v)
{
    put16 (out, v & 0xffff);
    put16 (out, v >> 16);
}

bool deflateRaw (const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    z_stream zs {};
    if (deflateInit2 (&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out.resize (deflateBound (&zs, uLong (size)));
    zs.next_in = const_cast<Bytef*> (data);
    zs.avail_in = uInt (size);
    zs.next_out = out.data();
    zs.avail_out = uInt (out.size());
    const bool done = deflate (&zs, Z_FINISH) == Z_STREAM_END;
    out.resize (zs.total_out);
    deflateEnd (&zs);
    return done;
}

// The fields that a local header and a directory record share, from "version needed" on.
void putCommon (std::vector<uint8_t>& out, uint16_t method, uint32_t crc, size_t stored, uint32_t size,
                size_t nameLength)
{
    put16 (out, method == 8 ? 20 : 10);
    put16 (out, utf8Names);
    put16 (out, method);
    put16 (out, dosTime);
    put16 (out, dosDate);
    put32 (out, crc);
    put32 (out, uint32_t (stored));
    put32 (out, size);
    put16 (out, uint32_t (nameLength));
    put16 (out, 0); // extra field
}
} // namespace

void ArchiveWriter::add (const juce::String& name, const juce::MemoryBlock& bytes, bool deflate)
{
    const auto* data = static_cast<const uint8_t*> (bytes.getData());
    std::string content (reinterpret_cast<const char*> (data), bytes.getSize());
    const auto [found, isNew] = blockOfBytes.emplace (std::make_pair (std::move (content), deflate), blocks.size());
    if (isNew)
    {
        Block block;
        block.name = name.toStdString();
        block.size = uint32_t (bytes.getSize());
        block.crc = uint32_t (crc32 (0, data, uInt (bytes.getSize())));
        block.method = deflate ? 8 : 0;
        if (! deflate || ! deflateRaw (data, bytes.getSize(), block.stored))
        {
            block.method = 0;
            block.stored.assign (data, data + bytes.getSize());
        }
        blocks.push_back (std::move (block));
    }
    records.push_back ({ name.toStdString(), found->second });
}

bool ArchiveWriter::writeTo (juce::OutputStream& out) const
{
    // Offsets and sizes stay 32-bit: the archive is far below 4 GB.
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> offsets;
    for (const Block& block : blocks)
    {
        offsets.push_back (uint32_t (bytes.size()));
        put32 (bytes, 0x04034b50);
        putCommon (bytes, block.method, block.crc, block.stored.size(), block.size, block.name.size());
        bytes.insert (bytes.end(), block.name.begin(), block.name.end());
        bytes.insert (bytes.end(), block.stored.begin(), block.stored.end());
    }
    const size_t directory = bytes.size();
    for (const Record& record : records)
    {
        const Block& block = blocks[record.block];
        put32 (bytes, 0x02014b50);
        put16 (bytes, 20); // made by
        putCommon (bytes, block.method, block.crc, block.stored.size(), block.size, record.name.size());
        put16 (bytes, 0); // comment
        put16 (bytes, 0); // disk
        put16 (bytes, 0); // internal attributes
        put32 (bytes, 0); // external attributes
        put32 (bytes, offsets[record.block]);
        bytes.insert (bytes.end(), record.name.begin(), record.name.end());
    }
    const size_t directorySize = bytes.size() - directory;
    if (bytes.size() > 0xffffffffu || records.size() > 0xffffu)
        return false; // would need zip64 records
    put32 (bytes, 0x06054b50);
    put16 (bytes, 0);
    put16 (bytes, 0);
    put16 (bytes, uint32_t (records.size()));
    put16 (bytes, uint32_t (records.size()));
    put32 (bytes, uint32_t (directorySize));
    put32 (bytes, uint32_t (directory));
    put16 (bytes, 0); // comment
    return out.write (bytes.data(), bytes.size());
}
} // namespace KorvelArt
