// Feeds arbitrary bytes to the UI archive's readers: as an archive whose entries are decoded
// as pictures and drawings, and as one picture or drawing itself. Damaged pictures and SVGs
// are refused; none reaches JUCE's loaders unchecked.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/containers/HeapBlock.h"
#include "core/io/MemoryOutputStream.h"
#include "core/zip/ZipFile.h"
#include "library/PictureDecoder.h"

namespace
{
void decodeAll (const void* data, size_t size)
{
    juce::String why;
    (void)PictureDecoder::decode (data, size, why);
    (void)PictureDecoder::decodeDrawable (data, size, why);
    // As the window draws a strip: its first rows, then the rest.
    PictureDecoder::PngRows rows (data, size);
    if (rows.decodeTo (rows.getHeight() / 3))
        (void)rows.decodeTo (rows.getHeight());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI(); // for the whole run: JUCE's shutdown at exit would race its own statics
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    decodeAll (data, size);
    Tavrin::ZipFile archive (data, static_cast<int64_t> (size));
    for (int i = 0; i < archive.getNumEntries() && i < 16; ++i)
    {
        Tavrin::HeapBlock<char> block;
        Tavrin::MemoryOutputStream out (block);
        if (archive.extractEntry (archive.getEntry (i), out).wasOk())
            decodeAll (block.data, static_cast<size_t> (out.getPosition()));
    }

    // The same archive read on demand, as the window reads it, with a member's first bytes.
    std::vector<unsigned char> space (size);
    Tavrin::ZipFile onDemand (space.data(), static_cast<int64_t> (size),
                              [&space, data] (uint64_t at, uint64_t length)
                              {
                                  std::memcpy (space.data() + at, data + at, length);
                                  return true;
                              });
    for (int i = 0; i < onDemand.getNumEntries() && i < 16; ++i)
    {
        unsigned char header[24];
        (void)onDemand.peekEntry (onDemand.getEntry (i), header, sizeof (header));
    }
    return 0;
}
