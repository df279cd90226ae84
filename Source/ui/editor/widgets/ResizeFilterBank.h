#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Korvel
{

// Floats whose first element sits on a 16-byte boundary, with `spare` zeros beyond the length
// asked for, so four-wide loops may read past a row's end. The floats themselves are not
// cleared: every user writes before it reads.
class AlignedFloats
{
public:
    static constexpr std::size_t spare = 16;

    AlignedFloats() = default;
    explicit AlignedFloats (std::size_t count) { allocate (count); }

    void allocate (std::size_t count);
    float* data() noexcept { return start; }
    const float* data() const noexcept { return start; }
    std::size_t size() const noexcept { return length; }

private:
    std::unique_ptr<float[]> storage;
    float* start = nullptr;
    std::size_t length = 0;
};

// The Lanczos filters (three lobes) of one axis: one per phase of the fractional source
// position, made on first use and kept, each channel-interleaved (tap 0 for every channel,
// then tap 1, ...) and padded with zeros to a multiple of 4 floats. A shrinking axis widens
// the kernel by its scale factor, so every source pixel counts.
class ResizeFilterBank
{
public:
    static constexpr int lobes = 3;
    static constexpr int phases = 1000;
    static constexpr int filtersPerBlock = 256;
    static constexpr int maxBlocks = 4; // 1024 filters: more than the 1001 phases can ask for

    // scaleFactor: source length over destination length; channels: 1 or more.
    ResizeFilterBank (double scaleFactor, int channels);

    ResizeFilterBank (const ResizeFilterBank&) = delete;
    ResizeFilterBank& operator= (const ResizeFilterBank&) = delete;

    // The filter for a fractional source position (0 <= fraction < 1): getStoredLength()
    // floats whose taps sum to 1. Stays valid as long as the bank.
    const float* getFilter (double fraction);

    static int phaseOf (double fraction) noexcept { return (int)(fraction * phases + 0.5); }

    double getScaleFactor() const noexcept { return scaleFactor; }
    double getCutoff() const noexcept { return cutoff; }
    double getSupport() const noexcept { return support; }  // half-width in source pixels
    int getHalfWidth() const noexcept { return halfWidth; } // ceil (support)
    int getTaps() const noexcept { return 2 * halfWidth; }
    int getChannels() const noexcept { return channels; }
    int getStoredLength() const noexcept { return storedLength; }
    int getNumFiltersMade() const noexcept { return filtersMade; }

private:
    void computeWeights (float* weights, int phase) const;

    double scaleFactor, cutoff, step, thirdStep, support;
    int halfWidth, channels, storedLength;
    std::array<const float*, phases + 1> table {};
    std::array<AlignedFloats, maxBlocks> blocks;
    int currentBlock = 0, takenFromBlock = 0, filtersMade = 0;
};

} // namespace Korvel
