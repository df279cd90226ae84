#pragma once

#include <cstdint>
#include <memory>

#include "ui/editor/widgets/ResizeFilterBank.h"
#include "ui/editor/widgets/ResizePositionTable.h"

namespace Korvel
{

// A separable two-pass Lanczos resize (three lobes, single precision) of packed 8-bit pixels
// with 1 to 4 interleaved channels, each filtered alike and on its own: first down the
// columns into a float buffer, then along its rows into bytes. One per resize; its filters
// and buffers live as long as it does. Allocation failures throw std::bad_alloc.
class LanczosResizer
{
public:
    // Source and intermediate data a block of the vertical pass covers, in bytes.
    static constexpr int64_t blockBudgetBytes = 5'500'000;

    LanczosResizer();
    ~LanczosResizer();

    // Both buffers hold rows of width × channels bytes, one after another. A destination
    // without pixels is left alone; a source without pixels gives zeros.
    void resize (const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination, int width, int height,
                 int channels);

    // Floats to bytes, clamped to [0, 255]: the first 4 × floor (count / 4) to nearest with
    // halves to even (whatever the thread's rounding mode), the rest with halves up.
    static void convertToBytes (const float* values, uint8_t* bytes, int count) noexcept;

    // Destination rows of one vertical block: at least 16.
    static int rowsPerBlock (int sourceWidth, int sourceHeight, int height, int channels,
                             int64_t intermediateRowFloats) noexcept;

    // The floats and bytes a resize of these sizes allocates, without its filters; -1 when
    // a size is not positive.
    static int64_t workingBytes (int sourceWidth, int sourceHeight, int width, int height, int channels) noexcept;

    // After a resize: its filter banks (the same one when both axes scale alike).
    const ResizeFilterBank* getVerticalBank() const noexcept { return vertical.get(); }
    const ResizeFilterBank* getHorizontalBank() const noexcept
    {
        return horizontal != nullptr ? horizontal.get() : vertical.get();
    }

private:
    std::unique_ptr<ResizeFilterBank> vertical, horizontal;
};

} // namespace Korvel
