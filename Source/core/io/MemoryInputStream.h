/*
 * Declares an input stream over memory that is read in place through a pointer, without owning or
 * copying the block.
 */
#pragma once

#include "core/Uncopyable.h"
#include "core/containers/HeapBlock.h"
#include "core/io/InputStream.h"
#include "core/text/Result.h"

namespace Tavrin
{

// Reads a caller's block from position 0; the block must outlive the stream.
class MemoryInputStream : public InputStream, private Uncopyable
{
public:
    explicit MemoryInputStream (const HeapBlock<char>& block);

    int64_t read (void* buffer, int64_t count) override;
    int64_t getPosition() override { return position; }
    [[nodiscard]] bool setPosition (int64_t newPosition) override;
    bool isExhausted() override { return position >= block->capacity; }
    // Asked of the block on each call, so resizing the block between reads moves the end of the
    // stream.
    int64_t getTotalLength() override { return block->capacity; }

    const Result& getStatus() const noexcept { return status; }

private:
    // Not freed here.
    const HeapBlock<char>* block;
    int64_t position = 0;
    Result status;
};

} // namespace Tavrin
