#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <juce_core/juce_core.h>

namespace KorvelArt
{
// Writes the resource archive as a plain zip. Entries whose bytes are identical are written
// once: their directory records all point at that one stored block, which juce::ZipFile and
// our loader read like any other entry, and which the loader then holds once.
class ArchiveWriter
{
public:
    // Pictures are stored as they are (they are compressed already); drawings are deflated.
    void add (const juce::String& name, const juce::MemoryBlock& bytes, bool deflate);

    // Same bytes for the same entries, every run: one fixed time stamp, entries in order.
    bool writeTo (juce::OutputStream& out) const;

    int getNumBlocks() const noexcept { return int (blocks.size()); }

private:
    struct Block
    {
        std::string name; // the first entry's name, in the block's own header
        std::vector<uint8_t> stored;
        std::vector<uint8_t> original; // kept for deflated blocks only, to compare later entries
        uint32_t crc = 0;
        uint32_t size = 0;
        uint16_t method = 0;
    };
    struct Record
    {
        std::string name;
        size_t block;
    };
    std::vector<Block> blocks;
    std::vector<Record> records;
    // Blocks by size, checksum and method; the bytes themselves decide.
    std::map<std::tuple<uint32_t, uint32_t, uint16_t>, std::vector<size_t>> blocksByKey;
};
} // namespace KorvelArt
