// Feeds arbitrary bytes to the zip reader: listing, lookup, extraction into memory
// and the name check must never crash, hang or read outside the input.

#include "core/io/MemoryOutputStream.h"
#include "core/zip/ZipFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Tavrin::ZipFile zip (data, (int64_t)size);

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        (void)Tavrin::ZipFile::checkEntryName (*entry); // must not crash; refusals are expected
        zip.getEntry (entry->name);

        Tavrin::HeapBlock<char> block;
        Tavrin::MemoryOutputStream out (block);
        const auto result = zip.extractEntry (entry, out);
        if (result.wasOk() && block.capacity != entry->uncompressedSize)
            __builtin_trap();
    }
    return 0;
}
