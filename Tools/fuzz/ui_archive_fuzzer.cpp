// Feeds arbitrary bytes to the UI archive's readers: as an archive whose entries are decoded
// as pictures and drawings, and as one picture or drawing itself. Damaged pictures and SVGs
// are refused; none reaches JUCE's loaders unchecked.
#include <cstdint>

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
    return 0;
}
