#include "ui/editor/widgets/LanczosResizer.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Korvel
{

namespace
{
// One output pixel: each channel's sum of weight × element over the taps, in single
// precision. Weights and elements are channel-interleaved; a filter is padded with zeros to
// a multiple of 4 floats, and every buffer it runs over has spare floats beyond its end.
template <int channels>
inline void dotProduct (const float* weights, const float* elements, int taps, int storedLength, float* out) noexcept
{
    if constexpr (channels == 1 || channels == 2 || channels == 4)
    {
        // Four floats at a time over the padded length: lanes hold one channel each (4),
        // two taps of two channels (2) or four taps (1).
        float lanes[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        for (int i = 0; i < storedLength; i += 4)
            for (int l = 0; l < 4; ++l)
                lanes[l] += weights[i + l] * elements[i + l];
        if constexpr (channels == 4)
            std::memcpy (out, lanes, sizeof (lanes));
        else if constexpr (channels == 2)
        {
            out[0] = lanes[0] + lanes[2];
            out[1] = lanes[1] + lanes[3];
        }
        else
            out[0] = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
        (void)taps;
    }
    else if constexpr (channels == 3)
    {
        // Groups of four taps are twelve floats, three vectors of four; the rest one by one.
        float lanes[12] = {};
        const int groups = taps / 4;
        for (int g = 0; g < groups; ++g)
            for (int l = 0; l < 12; ++l)
                lanes[l] += weights[g * 12 + l] * elements[g * 12 + l];
        float sums[3] = { 0.0f, 0.0f, 0.0f };
        for (int l = 0; l < 12; ++l)
            sums[l % 3] += lanes[l];
        for (int i = groups * 4; i < taps; ++i)
            for (int ch = 0; ch < 3; ++ch)
                sums[ch] += weights[i * 3 + ch] * elements[i * 3 + ch];
        out[0] = sums[0];
        out[1] = sums[1];
        out[2] = sums[2];
    }
}

// Four pixels of four channels at once: four independent sums, each over its taps in order
// as dotProduct<4> adds them, so the result is the same, only sooner.
inline void dotProductFourPixels (const ResizePositionTable& table, int x, const float* row, int taps,
                                  float* out) noexcept
{
#if defined(__SSE2__)
    const float* w[4];
    const float* e[4];
    for (int p = 0; p < 4; ++p)
    {
        w[p] = table[x + p].filter;
        e[p] = row + (int64_t)table[x + p].start * 4;
    }
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
    for (int i = 0; i < taps * 4; i += 4)
    {
        a0 = _mm_add_ps (a0, _mm_mul_ps (_mm_loadu_ps (w[0] + i), _mm_loadu_ps (e[0] + i)));
        a1 = _mm_add_ps (a1, _mm_mul_ps (_mm_loadu_ps (w[1] + i), _mm_loadu_ps (e[1] + i)));
        a2 = _mm_add_ps (a2, _mm_mul_ps (_mm_loadu_ps (w[2] + i), _mm_loadu_ps (e[2] + i)));
        a3 = _mm_add_ps (a3, _mm_mul_ps (_mm_loadu_ps (w[3] + i), _mm_loadu_ps (e[3] + i)));
    }
    _mm_storeu_ps (out, a0);
    _mm_storeu_ps (out + 4, a1);
    _mm_storeu_ps (out + 8, a2);
    _mm_storeu_ps (out + 12, a3);
#else
    for (int p = 0; p < 4; ++p)
        dotProduct<4> (table[x + p].filter, row + (int64_t)table[x + p].start * 4, taps, taps * 4, out + p * 4);
#endif
}

void dotProduct (int channels, const float* weights, const float* elements, int taps, int storedLength,
                 float* out) noexcept
{
    switch (channels)
    {
        case 1: dotProduct<1> (weights, elements, taps, storedLength, out); return;
        case 2: dotProduct<2> (weights, elements, taps, storedLength, out); return;
        case 3: dotProduct<3> (weights, elements, taps, storedLength, out); return;
        case 4: dotProduct<4> (weights, elements, taps, storedLength, out); return;
        default: break;
    }
    for (int ch = 0; ch < channels; ++ch)
    {
        float sum = 0.0f;
        for (int i = 0; i < taps; ++i)
            sum += weights[i * channels + ch] * elements[i * channels + ch];
        out[ch] = sum;
    }
}

// Columns of the vertical pass taken together, in floats: 2 KiB a row.
constexpr int64_t stripFloats = 512;

void toFloats (float* out, const uint8_t* bytes, int64_t count) noexcept
{
    for (int64_t x = 0; x < count; ++x)
        out[x] = (float)bytes[x];
}

// out[x] = the sum over taps i of weights[i] × rows[i][x], added in tap order, sixteen
// columns at a time in registers.
void weightedRows (float* out, const float* const* rows, const float* weights, int weightStride, int taps,
                   int64_t count) noexcept
{
    int64_t x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= count; x += 16)
    {
        __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
        for (int i = 0; i < taps; ++i)
        {
            const __m128 w = _mm_set1_ps (weights[(int64_t)i * weightStride]);
            const float* row = rows[i] + x;
            a0 = _mm_add_ps (a0, _mm_mul_ps (w, _mm_loadu_ps (row)));
            a1 = _mm_add_ps (a1, _mm_mul_ps (w, _mm_loadu_ps (row + 4)));
            a2 = _mm_add_ps (a2, _mm_mul_ps (w, _mm_loadu_ps (row + 8)));
            a3 = _mm_add_ps (a3, _mm_mul_ps (w, _mm_loadu_ps (row + 12)));
        }
        _mm_storeu_ps (out + x, a0);
        _mm_storeu_ps (out + x + 4, a1);
        _mm_storeu_ps (out + x + 8, a2);
        _mm_storeu_ps (out + x + 12, a3);
    }
#endif
    for (; x < count; ++x)
    {
        float sum = 0.0f;
        for (int i = 0; i < taps; ++i)
            sum += weights[(int64_t)i * weightStride] * rows[i][x];
        out[x] = sum;
    }
}

int64_t halfWidthFor (double k) noexcept { return (int64_t)std::ceil (ResizeFilterBank::lobes * std::max (1.0, k)); }

// A bank's filter storage for a destination of this length: the blocks its phases fill.
int64_t bankBytes (double k, int channels, int destination) noexcept
{
    const int64_t stored = (2 * halfWidthFor (k) * channels + 3) / 4 * 4;
    const int64_t filters = std::min<int64_t> (destination, ResizeFilterBank::phases + 1);
    const int64_t blocks = (filters + ResizeFilterBank::filtersPerBlock - 1) / ResizeFilterBank::filtersPerBlock;
    return std::max<int64_t> (1, blocks) * (stored * ResizeFilterBank::filtersPerBlock + 19) * (int64_t)sizeof (float);
}

// Sets round-to-nearest for its lifetime and restores the thread's mode after.
struct NearestRounding
{
    int saved = std::fegetround();
    NearestRounding()
    {
        if (saved != FE_TONEAREST)
            std::fesetround (FE_TONEAREST);
    }
    ~NearestRounding()
    {
        if (saved != FE_TONEAREST)
            std::fesetround (saved);
    }
};
} // namespace

LanczosResizer::LanczosResizer() = default;
LanczosResizer::~LanczosResizer() = default;

void LanczosResizer::convertToBytes (const float* values, uint8_t* bytes, int count) noexcept
{
    const NearestRounding nearest;
    const int bulk = count / 4 * 4;
    int i = 0;
#if defined(__SSE2__)
    // The thread's mode (now nearest, halves to even) rounds; values clamped first, so the
    // saturating packs change nothing.
    const __m128 low = _mm_setzero_ps(), high = _mm_set1_ps (255.0f);
    const auto rounded = [&] (int at)
    { return _mm_cvtps_epi32 (_mm_min_ps (_mm_max_ps (_mm_loadu_ps (values + at), low), high)); };
    for (; i + 16 <= bulk; i += 16)
    {
        const __m128i lo = _mm_packs_epi32 (rounded (i), rounded (i + 4));
        const __m128i hi = _mm_packs_epi32 (rounded (i + 8), rounded (i + 12));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (bytes + i), _mm_packus_epi16 (lo, hi));
    }
    for (; i < bulk; i += 4)
    {
        const __m128i packed =
            _mm_packus_epi16 (_mm_packs_epi32 (rounded (i), _mm_setzero_si128()), _mm_setzero_si128());
        const auto four = (uint32_t)_mm_cvtsi128_si32 (packed);
        std::memcpy (bytes + i, &four, 4);
    }
#else
    for (; i < bulk; ++i)
        bytes[i] = (uint8_t)std::nearbyint (std::clamp (values[i], 0.0f, 255.0f));
#endif
    for (; i < count; ++i)
    {
        const float v = values[i];
        bytes[i] = v < 0.5f ? 0 : (uint8_t)std::min (255, (int)(v + 0.5f));
    }
}

int LanczosResizer::rowsPerBlock (int sourceWidth, int sourceHeight, int height, int channels,
                                  int64_t intermediateRowFloats) noexcept
{
    const double covered =
        (double)sourceHeight * sourceWidth * channels + (double)intermediateRowFloats * height * 4.0 + 1.0;
    const double rows = std::floor ((double)height * (double)blockBudgetBytes / covered);
    return (int)std::clamp (rows, 16.0, (double)std::max (16, height));
}

int64_t LanczosResizer::workingBytes (int sw, int sh, int w, int h, int c) noexcept
{
    if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0 || c <= 0)
        return -1;
    const double kx = sw / (double)w, ky = sh / (double)h;
    // Padding is at most the half-width and one more on each side.
    const int64_t rowFloats = ((int64_t)sw + 2 * (halfWidthFor (kx) + 1)) * c;
    // A vertical block's source rows as floats, a strip at a time.
    const int block = rowsPerBlock (sw, sh, h, c, rowFloats);
    const auto blockRows = (int64_t)std::min<double> (sh, std::ceil ((block - 1) * ky) + 2 * halfWidthFor (ky) + 2);
    const int64_t floats = rowFloats * h + 19 + (int64_t)w * c + 19 + blockRows * stripFloats + 19;
    const int64_t bytes = (int64_t)sw * sh * c + (int64_t)w * h * c;
    int64_t banks = bankBytes (ky, c, h);
    if (kx != ky)
        banks += bankBytes (kx, c, w);
    return floats * (int64_t)sizeof (float) + bytes + banks;
}

void LanczosResizer::resize (const uint8_t* source, int sw, int sh, uint8_t* destination, int width, int height,
                             int channels)
{
    if (width <= 0 || height <= 0 || channels <= 0)
        return;
    const auto c = (int64_t)channels;
    if (sw <= 0 || sh <= 0)
    {
        std::memset (destination, 0, (size_t)((int64_t)width * height * c));
        return;
    }

    const double ky = sh / (double)height, kx = sw / (double)width;
    vertical = std::make_unique<ResizeFilterBank> (ky, channels);
    if (kx != ky)
        horizontal = std::make_unique<ResizeFilterBank> (kx, channels);
    auto& horizontalBank = horizontal != nullptr ? *horizontal : *vertical;

    const ResizePositionTable down (sh, height, (ky - 1.0) / 2.0, *vertical);
    const ResizePositionTable across (sw, width, (kx - 1.0) / 2.0, horizontalBank);

    const int64_t rowFloats = across.getPaddedLength() * c;
    AlignedFloats intermediate ((size_t)(rowFloats * height));
    AlignedFloats line ((size_t)((int64_t)width * c)), strip;

    // Vertical pass, in blocks of rows whose source and intermediate data stay near the cache.
    // A block's source rows become floats once, a strip of columns at a time; each
    // destination row is then its taps' weighted sum of those rows, added tap by tap in the
    // order a dot product down each column takes, over contiguous memory.
    {
        const int taps = vertical->getTaps();
        const int64_t leading = down.getLeadingPadding(), across0 = across.getLeadingPadding();
        const int block = rowsPerBlock (sw, sh, height, channels, rowFloats);
        const int64_t sourceRow = (int64_t)sw * c;
        std::vector<const float*> tapRows ((size_t)taps);
        const auto sourceRowOf = [&] (int64_t padded) { return std::clamp<int64_t> (padded - leading, 0, sh - 1); };
        for (int first = 0; first < height; first += block)
        {
            const int last = std::min (height, first + block) - 1;
            const int64_t rowFrom = sourceRowOf (down[first].start);
            const int64_t rows = sourceRowOf ((int64_t)down[last].start + taps - 1) - rowFrom + 1;
            if ((int64_t)strip.size() < rows * stripFloats)
                strip.allocate ((size_t)(rows * stripFloats));
            for (int64_t x0 = 0; x0 < sourceRow; x0 += stripFloats)
            {
                const int64_t n = std::min<int64_t> (stripFloats, sourceRow - x0);
                for (int64_t r = 0; r < rows; ++r)
                    toFloats (strip.data() + r * stripFloats, source + (rowFrom + r) * sourceRow + x0, n);
                for (int j = first; j <= last; ++j)
                {
                    const auto& entry = down[j];
                    for (int i = 0; i < taps; ++i)
                        tapRows[(size_t)i] =
                            strip.data() + (sourceRowOf ((int64_t)entry.start + i) - rowFrom) * stripFloats;
                    weightedRows (intermediate.data() + (int64_t)j * rowFloats + across0 * c + x0, tapRows.data(),
                                  entry.filter, channels, taps, n);
                }
            }
        }
    }

    // Horizontal pass: each intermediate row padded with its edge pixels, filtered, rounded.
    {
        const int taps = horizontalBank.getTaps(), stored = horizontalBank.getStoredLength();
        const int64_t leading = across.getLeadingPadding(), trailing = across.getTrailingPadding();
        const auto pixelBytes = (size_t)c * sizeof (float);
        // Every row padded first: a four-wide product at a row's end reads into the next.
        for (int j = 0; j < height; ++j)
        {
            float* row = intermediate.data() + (int64_t)j * rowFloats;
            for (int64_t s = 0; s < leading; ++s)
                std::memcpy (row + s * c, row + leading * c, pixelBytes);
            for (int64_t s = leading + sw; s < leading + sw + trailing; ++s)
                std::memcpy (row + s * c, row + (leading + sw - 1) * c, pixelBytes);
        }
        for (int j = 0; j < height; ++j)
        {
            const float* row = intermediate.data() + (int64_t)j * rowFloats;
            int x = 0;
            if (channels == 4)
                for (; x + 4 <= width; x += 4)
                    dotProductFourPixels (across, x, row, taps, line.data() + (int64_t)x * 4);
            for (; x < width; ++x)
            {
                const auto& entry = across[x];
                dotProduct (channels, entry.filter, row + (int64_t)entry.start * c, taps, stored,
                            line.data() + (int64_t)x * c);
            }
            convertToBytes (line.data(), destination + (int64_t)j * width * c, (int)(width * c));
        }
    }
}

} // namespace Korvel
