/*
 * Builds a zip archive in two stages. add gathers entries in memory and gives identical content
 * one shared block; writeTo then streams the blocks, each behind its local header, and follows
 * them with the central directory and its end record. Records refer to blocks by index, and the
 * offsets noted while the blocks go out turn those indexes into file positions.
 */
#include "ArchiveWriter.h"

#include <algorithm>

#include <zlib.h>

namespace KorvelArt
{
namespace
{
// 2026-01-01 12:00:00 in DOS form.
constexpr uint16_t dosTime = 12 << 11;
// The day fills bits 0 to 4, the month bits 5 to 8 and the years since 1980 the bits above: 1, 1
// and 46 give 0x5c21.
constexpr uint16_t dosDate = ((2026 - 1980) << 9) | (1 << 5) | 1;
// Bit 11 of the zip flags declares the names to be UTF-8, the encoding toStdString returns.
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
    // Negative window bits ask for raw deflate, the form zip method 8 holds, without zlib's own
    // header and checksum.
    if (deflateInit2 (&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound gives the worst-case size, so a single Z_FINISH call has room to complete; the
    // vector is cut to total_out afterwards.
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
    const size_t size = bytes.getSize();
    const uint32_t crc = uint32_t (crc32 (0, data, uInt (size)));
    // The method is part of the key, so the same bytes added once deflated and once stored make
    // two blocks.
    auto& candidates = blocksByKey[{ uint32_t (size), crc, uint16_t (deflate ? 8 : 0) }];
    for (size_t index : candidates)
    {
        const Block& block = blocks[index];
        const std::vector<uint8_t>& original = block.method == 8 ? block.original : block.stored;
        if (original.size() == size && std::equal (original.begin(), original.end(), data))
        {
            records.push_back ({ name.toStdString(), index });
            return;
        }
    }

    Block block;
    block.name = name.toStdString();
    block.size = uint32_t (size);
    block.crc = crc;
    block.method = deflate ? 8 : 0;
    if (deflate && deflateRaw (data, size, block.stored))
        block.original.assign (data, data + size);
    else
        block.stored.assign (data, data + size);
    // Both lists take blocks.size() as the index of the block about to be added, so the push into
    // blocks has to come last.
    candidates.push_back (blocks.size());
    records.push_back ({ name.toStdString(), blocks.size() });
    blocks.push_back (std::move (block));
}

bool ArchiveWriter::writeTo (juce::OutputStream& out) const
{
    // Offsets and sizes stay 32-bit: the archive is far below 4 GB.
    uint64_t position = 0;
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> header;
    for (const Block& block : blocks)
    {
        // Noted before the header is written, since a directory record must point at the start of
        // the local header. A stored block of 10 bytes named "a" takes 30 + 1 + 10 bytes, so the
        // next offset is 41.
        offsets.push_back (uint32_t (position));
        header.clear();
        put32 (header, 0x04034b50);
        putCommon (header, block.method, block.crc, block.stored.size(), block.size, block.name.size());
        header.insert (header.end(), block.name.begin(), block.name.end());
        if (! out.write (header.data(), header.size()) || ! out.write (block.stored.data(), block.stored.size()))
            return false;
        position += header.size() + block.stored.size();
    }

    std::vector<uint8_t> directory;
    for (const Record& record : records)
    {
        const Block& block = blocks[record.block];
        put32 (directory, 0x02014b50);
        put16 (directory, 20); // made by
        putCommon (directory, block.method, block.crc, block.stored.size(), block.size, record.name.size());
        put16 (directory, 0); // comment
        put16 (directory, 0); // disk
        put16 (directory, 0); // internal attributes
        put32 (directory, 0); // external attributes
        put32 (directory, offsets[record.block]);
        directory.insert (directory.end(), record.name.begin(), record.name.end());
    }
    if (position + directory.size() > 0xffffffffu || records.size() > 0xffffu)
        return false; // would need zip64 records
    // Taken before the end record joins the same buffer, because that record states the
    // directory's size without itself.
    const size_t directorySize = directory.size();
    put32 (directory, 0x06054b50);
    put16 (directory, 0);
    put16 (directory, 0);
    put16 (directory, uint32_t (records.size()));
    put16 (directory, uint32_t (records.size()));
    put32 (directory, uint32_t (directorySize));
    put32 (directory, uint32_t (position));
    put16 (directory, 0); // comment
    return out.write (directory.data(), directory.size());
}
} // namespace KorvelArt
