#pragma once

#include "core/containers/HeapBlock.h"
#include "core/io/OutputStream.h"

namespace Tavrin
{

// Writes into a caller's block, growing it to fit; the block is never shrunk.
// Bytes skipped by a position beyond the end read as zero.
class MemoryOutputStream : public OutputStream
{
public:
    explicit MemoryOutputStream (HeapBlock<char>& block);

    using OutputStream::write;
    [[nodiscard]] bool write (const void* data, int64_t count) override;
    void flush() override {}
    int64_t getPosition() override { return position; }
    [[nodiscard]] bool setPosition (int64_t newPosition) override;

private:
    int64_t position = 0;
    HeapBlock<char>* block;
};

} // namespace Tavrin
