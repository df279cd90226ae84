#pragma once

#include <cstdint>
#include <vector>

#include "ui/editor/widgets/ResizeFilterBank.h"

namespace Korvel
{

// Where each destination pixel of one axis reads: the first element its filter covers in a
// line padded with copies of the edge pixels, and the filter for its fractional position.
// Destination pixel j is centred on source position offset + scale × j.
class ResizePositionTable
{
public:
    struct Entry
    {
        int start = 0; // padded element index (times the channel count as an offset in floats)
        const float* filter = nullptr;
    };

    ResizePositionTable (int sourceLength, int destinationLength, double offset, ResizeFilterBank& bank);

    // Elements before and after the source's in a padded line.
    int getLeadingPadding() const noexcept { return leading; }
    int getTrailingPadding() const noexcept { return trailing; }
    int64_t getPaddedLength() const noexcept { return (int64_t)leading + sourceLength + trailing; }

    int size() const noexcept { return (int)entries.size(); }
    const Entry& operator[] (int index) const noexcept { return entries[(size_t)index]; }

private:
    int sourceLength, leading = 0, trailing = 0;
    std::vector<Entry> entries;
};

} // namespace Korvel
