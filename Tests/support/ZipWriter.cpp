#include "support/ZipWriter.h"

#include <cstdio>
#include <zlib.h>

namespace KorvelTest
{

namespace
{
void put16 (std::vector<char>& out, uint32_t v)
{
    out.push_back (static_cast<char> (v & 0xff));
    out.push_back (static_cast<char> ((v >> 8) & 0xff));
}
void put32 (std::vector<char>& out, uint32_t v)
{
    put16 (out, v & 0xffff);
    put16 (out, v >> 16);
}
} // namespace

void ZipWriter::add (const std::string& name, const std::string& content, const Options& options)
{
    Entry e;
    e.name = name;
    e.crc = static_cast<uint32_t> (
        crc32 (0, reinterpret_cast<const Bytef*> (content.data()), static_cast<uInt> (content.size())));
    e.uncompressedSize = static_cast<uint32_t> (options.declaredSize >= 0 ? options.declaredSize : content.size());
    if (options.deflate)
    {
        z_stream z {};
        deflateInit2 (&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        std::vector<char> out (deflateBound (&z, static_cast<uLong> (content.size())) + 16);
        z.next_in = reinterpret_cast<Bytef*> (const_cast<char*> (content.data()));
        z.avail_in = static_cast<uInt> (content.size());
        z.next_out = reinterpret_cast<Bytef*> (out.data());
        z.avail_out = static_cast<uInt> (out.size());
        deflate (&z, Z_FINISH);
        out.resize (z.total_out);
        deflateEnd (&z);
        e.data = out;
        e.method = 8;
    }
    else
        e.data.assign (content.begin(), content.end());
    entries.push_back (e);
}

void ZipWriter::addCopy (const std::string& name, const std::string& of)
{
    for (const Entry& e : entries)
        if (e.name == of)
        {
            Entry copy = e;
            copy.name = name;
            entries.push_back (std::move (copy));
            return;
        }
}

std::vector<char> ZipWriter::bytes() const
{
    std::vector<char> out, directory;
    for (const Entry& e : entries)
    {
        const uint32_t offset = static_cast<uint32_t> (out.size());
        put32 (out, 0x04034b50);
        put16 (out, 20);
        put16 (out, 0);
        put16 (out, e.method);
        put16 (out, 0);
        put16 (out, 0x21);
        put32 (out, e.crc);
        put32 (out, static_cast<uint32_t> (e.data.size()));
        put32 (out, e.uncompressedSize);
        put16 (out, static_cast<uint32_t> (e.name.size()));
        put16 (out, 0);
        out.insert (out.end(), e.name.begin(), e.name.end());
        out.insert (out.end(), e.data.begin(), e.data.end());

        put32 (directory, 0x02014b50);
        put16 (directory, 20);
        put16 (directory, 20);
        put16 (directory, 0);
        put16 (directory, e.method);
        put16 (directory, 0);
        put16 (directory, 0x21);
        put32 (directory, e.crc);
        put32 (directory, static_cast<uint32_t> (e.data.size()));
        put32 (directory, e.uncompressedSize);
        put16 (directory, static_cast<uint32_t> (e.name.size()));
        put16 (directory, 0);
        put16 (directory, 0);
        put16 (directory, 0);
        put16 (directory, 0);
        put32 (directory, 0);
        put32 (directory, offset);
        directory.insert (directory.end(), e.name.begin(), e.name.end());
    }
    const uint32_t directoryOffset = static_cast<uint32_t> (out.size());
    out.insert (out.end(), directory.begin(), directory.end());
    put32 (out, 0x06054b50);
    put16 (out, 0);
    put16 (out, 0);
    put16 (out, static_cast<uint32_t> (entries.size()));
    put16 (out, static_cast<uint32_t> (entries.size()));
    put32 (out, static_cast<uint32_t> (directory.size()));
    put32 (out, directoryOffset);
    put16 (out, 0);
    return out;
}

std::string ZipWriter::text() const
{
    const std::vector<char> b = bytes();
    return std::string (b.begin(), b.end());
}

bool ZipWriter::writeTo (const std::string& path) const
{
    const std::vector<char> b = bytes();
    FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite (b.data(), 1, b.size(), f) == b.size();
    return std::fclose (f) == 0 && ok;
}

} // namespace KorvelTest
