#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds zip archives in memory for tests: stored or deflated entries with real CRCs, and room
// to lie in the headers (declared sizes) for hostile-archive cases.
namespace KorvelTest
{

class ZipWriter
{
public:
    struct Options
    {
        bool deflate = false;
        // When >= 0, written as the entry's uncompressed size instead of the real one.
        int64_t declaredSize = -1;
    };

    void add (const std::string& name, const std::string& content) { add (name, content, Options {}); }
    void add (const std::string& name, const std::string& content, const Options& options);
    // Another record of the bytes an earlier one stores, as stored (deflated once).
    void addCopy (const std::string& name, const std::string& of);

    std::vector<char> bytes() const;
    std::string text() const;
    bool writeTo (const std::string& path) const;

private:
    struct Entry
    {
        std::string name;
        std::vector<char> data; // as stored
        uint32_t crc = 0;
        uint32_t uncompressedSize = 0;
        uint16_t method = 0;
    };
    std::vector<Entry> entries;
};

} // namespace KorvelTest
