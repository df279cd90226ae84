/*
 * Builds a zip archive in memory as a string. Members are collected in order with add, then build
 * writes a local header, name and payload for each one, followed by the central directory, the
 * optional zip64 records and the end record. Two buffers grow side by side in build, so that a
 * directory entry can carry the offset at which its local header was written. A member's optional
 * fields replace computed values in the headers while its payload stays as it is, which is how an
 * archive comes to contradict itself.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

// Writes zip archives for the tests, with ways to make them lie.
struct ZipBuilder
{
    struct Member
    {
        std::string name;
        std::string data;
        int method = 0; // 0 stored, 8 deflated, anything else as given
        std::string comment;
        // Written unchanged to both headers. Bit 0 marks a member as encrypted, but the payload is
        // not encrypted to match.
        uint16_t flags = 0;
        std::optional<uint32_t> crc; // stored CRC instead of the real one
        // Unset means the true value. Sizes go to both headers, the offset to the directory alone;
        // the local header holds just the low 32 bits of a size, even with zip64.
        std::optional<uint64_t> uncompressedSize, compressedSize, localHeaderOffset;
    };

    std::vector<Member> members;
    bool zip64 = false; // zip64 end records and extra fields

    ZipBuilder& add (Member m)
    {
        members.push_back (std::move (m));
        return *this;
    }
    static Member member (const std::string& name, const std::string& data, int method = 0)
    {
        Member m;
        m.name = name;
        m.data = data;
        m.method = method;
        return m;
    }

    ZipBuilder& add (const std::string& name, const std::string& data, int method = 0)
    {
        return add (member (name, data, method));
    }

    static std::string deflateRaw (const std::string& data)
    {
        z_stream zs {};
        // Negative window bits give a raw deflate stream without zlib header and trailer, the form
        // zip uses for method 8.
        deflateInit2 (&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // deflateBound leaves room for the whole stream, so the single Z_FINISH call can complete
        // it.
        std::string out (deflateBound (&zs, (uLong)data.size()) + 16, '\0');
        zs.next_in = (Bytef*)data.data();
        zs.avail_in = (uInt)data.size();
        zs.next_out = (Bytef*)out.data();
        zs.avail_out = (uInt)out.size();
        deflate (&zs, Z_FINISH);
        out.resize (zs.total_out);
        deflateEnd (&zs);
        return out;
    }

    std::string build() const
    {
        std::string out, central;
        for (const auto& m : members)
        {
            // Any method but 8 keeps the plain bytes, so 12 yields a member whose headers name a
            // method its payload does not use.
            const std::string payload = m.method == 8 ? deflateRaw (m.data) : m.data;
            const uint32_t crc =
                m.crc.value_or ((uint32_t)::crc32 (0, (const Bytef*)m.data.data(), (uInt)m.data.size()));
            const uint64_t comp = m.compressedSize.value_or (payload.size());
            const uint64_t uncomp = m.uncompressedSize.value_or (m.data.size());
            // Taken before the local header is appended, so it is the header's own position: 0 for
            // the first member.
            const uint64_t offset = m.localHeaderOffset.value_or (out.size());

            put32 (out, 0x04034b50);
            put16 (out, 20);
            put16 (out, m.flags);
            put16 (out, (uint16_t)m.method);
            put16 (out, 0x6000);
            put16 (out, 0x5021);
            put32 (out, crc);
            put32 (out, (uint32_t)comp);
            put32 (out, (uint32_t)uncomp);
            put16 (out, (uint16_t)m.name.size());
            put16 (out, 0);
            out += m.name;
            out += payload;

            std::string extra;
            if (zip64)
            {
                put16 (extra, 1);
                put16 (extra, 24);
                // The uncompressed size comes first here, the reverse of the order in the fixed
                // headers.
                put64 (extra, uncomp);
                put64 (extra, comp);
                put64 (extra, offset);
            }

            put32 (central, 0x02014b50);
            put16 (central, 45);
            put16 (central, 20);
            put16 (central, m.flags);
            put16 (central, (uint16_t)m.method);
            put16 (central, 0x6000);
            put16 (central, 0x5021);
            put32 (central, crc);
            // All ones sends a reader to the zip64 extra field for the real value.
            put32 (central, zip64 ? 0xFFFFFFFFu : (uint32_t)comp);
            put32 (central, zip64 ? 0xFFFFFFFFu : (uint32_t)uncomp);
            put16 (central, (uint16_t)m.name.size());
            put16 (central, (uint16_t)extra.size());
            put16 (central, (uint16_t)m.comment.size());
            put16 (central, 0);
            put16 (central, 0);
            put32 (central, 0);
            put32 (central, zip64 ? 0xFFFFFFFFu : (uint32_t)offset);
            central += m.name + extra + m.comment;
        }

        // Measured before the directory is appended, while out still ends where the directory will
        // begin.
        const uint64_t cdOffset = out.size(), cdSize = central.size(), count = members.size();
        out += central;

        if (zip64)
        {
            const uint64_t z64 = out.size();
            put32 (out, 0x06064b50);
            // Counts the bytes of this record after the field itself: 2 + 2 + 4 + 4 + 4 * 8 = 44.
            put64 (out, 44);
            put16 (out, 45);
            put16 (out, 45);
            put32 (out, 0);
            put32 (out, 0);
            put64 (out, count);
            put64 (out, count);
            put64 (out, cdSize);
            put64 (out, cdOffset);
            put32 (out, 0x07064b50);
            put32 (out, 0);
            put64 (out, z64);
            put32 (out, 1);
        }

        put32 (out, 0x06054b50);
        put16 (out, 0);
        put16 (out, 0);
        put16 (out, zip64 ? 0xFFFF : (uint16_t)count);
        put16 (out, zip64 ? 0xFFFF : (uint16_t)count);
        put32 (out, zip64 ? 0xFFFFFFFFu : (uint32_t)cdSize);
        put32 (out, zip64 ? 0xFFFFFFFFu : (uint32_t)cdOffset);
        put16 (out, 0);
        return out;
    }

    static void put16 (std::string& s, uint16_t v)
    {
        // Low byte first, so the signature 0x04034b50 comes out as 50 4b 03 04, which begins with
        // the letters PK.
        s += (char)(v & 0xff);
        s += (char)(v >> 8);
    }
    static void put32 (std::string& s, uint32_t v)
    {
        put16 (s, (uint16_t)v);
        put16 (s, (uint16_t)(v >> 16));
    }
    static void put64 (std::string& s, uint64_t v)
    {
        put32 (s, (uint32_t)v);
        put32 (s, (uint32_t)(v >> 32));
    }
};
