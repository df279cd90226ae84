#include "stomps/spectral/PhaseLockedVocoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "stomps/common/FastMath.h"

namespace Tavrin
{

namespace
{
// The pair sums a boundary search accepts lie below this (1e30 in single precision).
constexpr double noBoundary = 1.0000000150474662e30;
// Sedgewick's increments for the shell sort of the peaks.
constexpr int sedgewickGaps[] = { 1,    5,    19,    41,    109,   209,    505,    929,    2161,
                                  3905, 8929, 16001, 36289, 64769, 146305, 260609, 587521, 1045505 };

#if defined(__SSE2__)
// fastmath::log2 of two values at once, step for step the same operations (so the same bits):
// the mantissa's test against sqrt 2 made as a compare of doubles with the same exponent, the
// exponent read through the 2^52 trick.
inline __m128d log2Pair (__m128d x) noexcept
{
    const __m128i bits = _mm_and_si128 (_mm_castpd_si128 (x), _mm_set1_epi64x (0x7fffffffffffffffll));
    const __m128d biased =
        _mm_sub_pd (_mm_castsi128_pd (_mm_or_si128 (_mm_srli_epi64 (bits, 52), _mm_set1_epi64x (0x4330000000000000ll))),
                    _mm_set1_pd (4503599627370496.0));
    const __m128d whole = _mm_castsi128_pd (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi64x (0x000fffffffffffffll)),
                                                          _mm_set1_epi64x (0x3ff0000000000000ll)));
    const __m128d high = _mm_cmpgt_pd (whole, _mm_castsi128_pd (_mm_set1_epi64x (0x3ff6a09e667f3bcdll)));
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d m = _mm_or_pd (_mm_and_pd (high, _mm_mul_pd (whole, _mm_set1_pd (0.5))), _mm_andnot_pd (high, whole));
    const __m128d e = _mm_add_pd (_mm_sub_pd (biased, _mm_set1_pd (1023.0)), _mm_and_pd (high, one));
    const __m128d t = _mm_div_pd (_mm_sub_pd (m, one), _mm_add_pd (m, one));
    const __m128d t2 = _mm_mul_pd (t, t);
    __m128d series = _mm_div_pd (t2, _mm_set1_pd (15.0));
    for (const double c : { 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0, 1.0 / 7.0, 1.0 / 5.0, 1.0 / 3.0 })
        series = _mm_mul_pd (t2, _mm_add_pd (_mm_set1_pd (c), series));
    series = _mm_mul_pd (t, _mm_add_pd (one, series));
    const __m128d result = _mm_add_pd (e, _mm_mul_pd (_mm_set1_pd (2.8853900817779268), series));
    const __m128d zero = _mm_cmpeq_pd (biased, _mm_setzero_pd());
    return _mm_or_pd (_mm_and_pd (zero, _mm_set1_pd (-2000.0)), _mm_andnot_pd (zero, result));
}
#endif

// The first j in [begin, end) with P[j] + P[j + 1] least and below limit, or -1: the least sum
// two at a time, then the first place that has it.
template <typename T>
int firstLeastPairSum (const T* P, int begin, int end, T limit) noexcept
{
    T least = limit;
    int j = begin;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, double>)
    {
        if (end - begin >= 8)
        {
            __m128d acc = _mm_set1_pd (limit);
            for (; j + 2 <= end; j += 2)
                acc = _mm_min_pd (_mm_add_pd (_mm_loadu_pd (P + j), _mm_loadu_pd (P + j + 1)), acc);
            least = std::min (_mm_cvtsd_f64 (acc), _mm_cvtsd_f64 (_mm_unpackhi_pd (acc, acc)));
        }
    }
#endif
    for (; j < end; ++j)
        if (const T sum = P[j] + P[j + 1]; sum < least)
            least = sum;
    if (! (least < limit))
        return -1;
    for (j = begin; P[j] + P[j + 1] != least; ++j)
    {
    }
    return j;
}

// The first k in [begin, end) of greatest P[k] (begin for an empty range).
template <typename T>
int firstGreatest (const T* P, int begin, int end) noexcept
{
    if (end - begin < 8)
    {
        int p = begin;
        for (int k = begin + 1; k < end; ++k)
            if (P[k] > P[p])
                p = k;
        return p;
    }
    T greatest = P[begin];
    int k = begin;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, double>)
    {
        __m128d acc = _mm_set1_pd (greatest);
        for (; k + 2 <= end; k += 2)
            acc = _mm_max_pd (_mm_loadu_pd (P + k), acc);
        greatest = std::max (_mm_cvtsd_f64 (acc), _mm_cvtsd_f64 (_mm_unpackhi_pd (acc, acc)));
    }
#endif
    for (; k < end; ++k)
        if (P[k] > greatest)
            greatest = P[k];
    for (k = begin; k < end && ! (P[k] == greatest); ++k)
    {
    }
    return k < end ? k : begin;
}
} // namespace

template <typename T>
PhaseLockedVocoder<T>::PhaseLockedVocoder (int frameSize, int hopSize, int padding, float sampleRate)
    : FrequencySpectrumProcessor<T> (frameSize, hopSize, padding, sampleRate)
{
}

template <typename T>
PhaseLockedVocoder<T>& PhaseLockedVocoder<T>::operator= (const PhaseLockedVocoder& other)
{
    if (this == &other)
        return *this;
    FrequencySpectrumProcessor<T>::operator= (other);
    pitchRatio = other.pitchRatio;
    phaseConstant = other.phaseConstant;
    mode = other.mode;
    merge = other.merge;
    regionCapacity = other.regionCapacity;
    regionCount = other.regionCount;
    frameCounter = other.frameCounter;
    frameRatio = other.frameRatio;
    frameMode = other.frameMode;
    middleRegion = other.middleRegion;
    powerSpectrum = other.powerSpectrum;
    amplitudes = other.amplitudes;
    peakBins = other.peakBins;
    peakCandidates = other.peakCandidates;
    climbTargets = other.climbTargets;
    bandEdges = other.bandEdges;
    boundaries = other.boundaries;
    peakPositions = other.peakPositions;
    peakLogs = other.peakLogs;
    uniquePositions = other.uniquePositions;
    phasorRe = other.phasorRe;
    phasorIm = other.phasorIm;
    return *this;
}

template <typename T>
void PhaseLockedVocoder<T>::prepare()
{
    const int B = this->numBins;
    powerSpectrum.assign (static_cast<std::size_t> (B + 4), T (0));
    amplitudes.assign (static_cast<std::size_t> (B + 4), T (0));
    peakCandidates.assign (static_cast<std::size_t> (B + 1), 0);
    climbTargets.assign (static_cast<std::size_t> (B), -1);

    // Band edges log-spaced from 20 Hz to 22 kHz as if the bins covered 0 to 22 kHz.
    bandEdges.clear();
    bandEdges.reserve (static_cast<std::size_t> (regionCapacity));
    const double r = pitchRatio > T (0) ? static_cast<double> (pitchRatio) : 1.0;
    const double lo = std::log (20.0 / r);
    const double span = std::log (22000.0 / r) - lo;
    int previous = 0;
    for (int n = 0; n <= B; ++n)
    {
        const double x = std::exp ((n + 1) * span / regionCapacity + lo);
        const int t = static_cast<int> (B * x / (22000.0 / r) + 0.5);
        const int edge = t > previous ? t : previous + 1;
        if (edge >= B)
            break;
        bandEdges.push_back (edge);
        previous = edge;
    }

    const int slots = std::max ({ static_cast<int> (bandEdges.size()), regionCapacity, 1 });
    peakBins.assign (static_cast<std::size_t> (std::max (slots, B)), 0);
    boundaries.assign (static_cast<std::size_t> (slots), 0);
    peakPositions.assign (static_cast<std::size_t> (slots), T (0));
    peakLogs.assign (static_cast<std::size_t> (2 * slots), 0.0);
    uniquePositions.assign (static_cast<std::size_t> (slots), T (0));
    phasorRe.assign (static_cast<std::size_t> (B), T (1));
    phasorIm.assign (static_cast<std::size_t> (B), T (0));
    regionCount = 0;
    phaseConstant = T (6.283185307179586) * static_cast<T> (this->H) / static_cast<T> (this->F);
}

template <typename T>
void PhaseLockedVocoder<T>::onReset()
{
    std::fill (phasorRe.begin(), phasorRe.end(), T (1));
    std::fill (phasorIm.begin(), phasorIm.end(), T (0));
    frameCounter = 0;
}

template <typename T>
void PhaseLockedVocoder<T>::processSpectrum (typename FrequencySpectrumProcessor<T>::Spectrum& X,
                                             typename FrequencySpectrumProcessor<T>::Spectrum& Y, int B)
{
    for (int step = 0; step < getSpectrumSteps(); ++step)
        processSpectrumStep (step, X, Y, B);
}

template <typename T>
void PhaseLockedVocoder<T>::processSpectrumStep (int step, typename FrequencySpectrumProcessor<T>::Spectrum& X,
                                                 typename FrequencySpectrumProcessor<T>::Spectrum& Y, int B)
{
    if (static_cast<int> (powerSpectrum.size()) < B + 4 || static_cast<int> (phasorRe.size()) < B)
        return; // not prepared: silence
    // The phases' square roots and divisions are split between the first two steps (the
    // regions' step takes the smaller part), and the regions' resynthesis between the last two
    // by its estimated work: each step near a quarter of the whole.
    switch (step)
    {
        case 0:
            frameRatio = pitchRatio;
            frameMode = mode;
            analysePhases (X, 0, B / 20 * 17);
            analysePowers (X, B / 20 * 17, B);
            // The output is cleared here, where the step is lighter than the resynthesis's; its
            // imaginary parts are summed negated (back to the standard sign).
            std::fill (Y.re.begin(), Y.re.begin() + B, T (0));
            std::fill (Y.im.begin(), Y.im.begin() + B, -T (0));
            break;
        case 1:
            analysePhases (X, B / 20 * 17, B, false);
            if (frameMode == PeakRegions)
                analysePeakRegions (B);
            else
            {
                findBandBoundaries (B);
                findBandPeaks (B);
            }
            break;
        case 2:
        {
            middleRegion = splitRegions (B);
            locatePeaks (0, middleRegion);
            resynthesise (X, Y, 0, middleRegion, B);
            break;
        }
        case 3:
        {
            locatePeaks (middleRegion, regionCount);
            resynthesise (X, Y, middleRegion, regionCount, B);
            frameCounter = (frameCounter + 1) % 20;
            break;
        }
        default: break;
    }
}

template <typename T>
int PhaseLockedVocoder<T>::splitRegions (int B) const noexcept
{
    // A region costs about its width and 14 bins more (its peak, its rotation, narrow regions
    // go bin by bin). The upper step also carries the transform's split for the inverse: the
    // lower takes about 5 / 8 of the regions' work.
    constexpr int regionCost = 14;
    const std::int64_t share = (static_cast<std::int64_t> (regionCount) * regionCost + B) * 5 / 8;
    std::int64_t done = 0;
    int i = 0;
    while (i < regionCount && done < share)
    {
        done += regionCost + std::max (0, std::min (getRegionEnd (i), B) - getRegionStart (i));
        ++i;
    }
    return i;
}

template <typename T>
void PhaseLockedVocoder<T>::analysePowers (typename FrequencySpectrumProcessor<T>::Spectrum& X, int begin, int end)
{
    const T* re = X.re.data();
    const T* im = X.im.data();
    T* P = powerSpectrum.data() + 2;
    for (int k = begin; k < end; ++k)
        P[k] = re[k] * re[k] + im[k] * im[k];
}

template <typename T>
void PhaseLockedVocoder<T>::analysePhases (typename FrequencySpectrumProcessor<T>::Spectrum& X, int begin, int end,
                                           bool withPowers)
{
    // The amplitudes and phases only the resynthesis reads, in one pass with the powers when
    // asked. Each bin's phase as a unit phasor (0 for an empty bin, which then adds nothing),
    // its imaginary part negated: the rotations are in the conjugate convention. The phasors
    // take the bins' own place in the spectrum, which nothing reads after them.
    T* re = X.re.data();
    T* im = X.im.data();
    T* P = powerSpectrum.data() + 2;
    T* a = amplitudes.data() + 2;
    T* ur = re;
    T* ui = im;
    int k = begin;
#if defined(__SSE2__)
    if constexpr (std::is_same_v<T, double>)
    {
        const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd (1.0), sign = _mm_set1_pd (-0.0);
        for (; k + 2 <= end; k += 2)
        {
            const __m128d x = _mm_loadu_pd (re + k), y = _mm_loadu_pd (im + k);
            __m128d power;
            if (withPowers)
            {
                power = _mm_add_pd (_mm_mul_pd (x, x), _mm_mul_pd (y, y));
                _mm_storeu_pd (P + k, power);
            }
            else
                power = _mm_loadu_pd (P + k);
            const __m128d amplitude = _mm_sqrt_pd (power);
            _mm_storeu_pd (a + k, amplitude);
            const __m128d nonZero = _mm_cmpgt_pd (amplitude, zero);
            const __m128d inverse =
                _mm_and_pd (nonZero, _mm_div_pd (one, _mm_or_pd (amplitude, _mm_andnot_pd (nonZero, one))));
            _mm_storeu_pd (ur + k, _mm_mul_pd (x, inverse));
            _mm_storeu_pd (ui + k, _mm_xor_pd (_mm_mul_pd (y, inverse), sign));
        }
    }
#endif
    for (; k < end; ++k)
    {
        if (withPowers)
            P[k] = re[k] * re[k] + im[k] * im[k];
        a[k] = std::sqrt (P[k]);
        const T inverse = a[k] > T (0) ? T (1) / a[k] : T (0);
        const T x = re[k], y = im[k];
        ur[k] = x * inverse;
        ui[k] = -(y * inverse);
    }
}

template <typename T>
void PhaseLockedVocoder<T>::analysePeakRegions (int B)
{
    int* candidates = peakCandidates.data();
    int count = 0;
    for (int k = 0; k < B; ++k)
    {
        const T p = power (k);
        if (p > power (k - 1) && p > power (k - 2) && p >= power (k + 1) && p >= power (k + 2))
            candidates[count++] = k;
    }
    // Strongest first.
    int g = static_cast<int> (std::size (sedgewickGaps)) - 1;
    while (g > 0 && sedgewickGaps[g] >= count)
        --g;
    for (; g >= 0; --g)
    {
        const int gap = sedgewickGaps[g];
        for (int i = gap; i < count; ++i)
        {
            const int bin = candidates[i];
            const T p = power (bin);
            int j = i;
            while (j >= gap && power (candidates[j - gap]) < p)
            {
                candidates[j] = candidates[j - gap];
                j -= gap;
            }
            candidates[j] = bin;
        }
    }
    const int kept = std::min (count, static_cast<int> (boundaries.size()));
    std::sort (candidates, candidates + kept);
    regionCount = kept;
    for (int i = 0; i < kept; ++i)
        peakBins[static_cast<std::size_t> (i)] = candidates[i];
    for (int i = 0; i + 1 < kept; ++i)
    {
        const int lowPeak = candidates[i], highPeak = candidates[i + 1];
        T best = static_cast<T> (noBoundary);
        int boundary = (lowPeak + highPeak) / 2;
        for (int j = lowPeak; j < highPeak; ++j)
        {
            const T sum = power (j) + power (j + 1);
            if (sum < best)
            {
                best = sum;
                boundary = j;
            }
        }
        boundaries[static_cast<std::size_t> (i)] = boundary;
    }
}

template <typename T>
void PhaseLockedVocoder<T>::findBandBoundaries (int B)
{
    const int E = static_cast<int> (bandEdges.size());
    regionCount = E;
    if (E == 0)
        return;
    const int* edge = bandEdges.data();
    for (int i = 0; i + 1 < E; ++i)
    {
        const int s = i == 0 ? 1 : (edge[i - 1] + edge[i] + 1) / 2;
        const int t = i == E - 2 ? B - 2 : (edge[i] + edge[i + 1]) / 2;
        const int least = s < t ? firstLeastPairSum (powerSpectrum.data() + 2, s, t, static_cast<T> (noBoundary)) : -1;
        boundaries[static_cast<std::size_t> (i)] = least >= 0 ? least + 1 : edge[i];
    }
}

template <typename T>
void PhaseLockedVocoder<T>::findBandPeaks (int B)
{
    const int E = regionCount;
    if (E == 0)
        return;
    // The climbs' ends are all unset between frames: the bins this frame sets are listed, and
    // only they are unset again (a few hundred where a clear would write every bin).
    int recorded = 0;
    for (int i = 0; i < E; ++i)
    {
        const int start = getRegionStart (i);
        const int end = i == E - 1 ? B - 1 : boundaries[static_cast<std::size_t> (i)];
        const int p = end > start ? firstGreatest (powerSpectrum.data() + 2, start, end) : (start + end) / 2;
        peakBins[static_cast<std::size_t> (i)] = climb (std::clamp (p, 0, B - 1), B, recorded);
    }
    const int* path = peakCandidates.data();
    for (int k = 0; k < recorded; ++k)
        climbTargets[static_cast<std::size_t> (path[k])] = -1;
    if (merge)
        mergeStrays (B);
}

template <typename T>
int PhaseLockedVocoder<T>::climb (int start, int B, int& recorded)
{
    // Each bin's step depends on its neighbours only, so every bin on a path ends where the
    // path ends: remember the ends (many regions of a sparse spectrum climb the same slope).
    // The path goes on the frame's list of set bins; one that would not fit is only not
    // remembered (a bin joins the list once, so the list holds them all).
    int* target = climbTargets.data();
    int* path = peakCandidates.data();
    const int capacity = static_cast<int> (peakCandidates.size());
    const int first = recorded;
    int p = start;
    int end = -1;
    for (int steps = 0; steps <= B; ++steps)
    {
        if (target[p] >= 0)
        {
            end = target[p];
            break;
        }
        if (recorded < capacity)
            path[recorded++] = p;
        const T here = power (p), left = power (p - 1), right = power (p + 1);
        if ((right <= here && left < here) || left == right)
        {
            end = p;
            break;
        }
        const int next = p + (right > left ? 1 : -1);
        if (next <= 0 || next >= B - 1)
        {
            end = std::clamp (next, 0, B - 1);
            break;
        }
        p = next;
    }
    if (end < 0)
        end = p;
    for (int k = first; k < recorded; ++k)
        target[path[k]] = end;
    return end;
}

template <typename T>
void PhaseLockedVocoder<T>::mergeStrays (int B)
{
    const int E = regionCount;
    auto peakOf = [this] (int i) { return peakBins[static_cast<std::size_t> (i)]; };
    auto isStray = [&] (int i) { return peakOf (i) < getRegionStart (i) || peakOf (i) >= getRegionEnd (i); };
    auto isEmpty = [&] (int i) { return getRegionEnd (i) <= getRegionStart (i); };

    // Forward: strays after an in-range region with the same peak join it.
    int owner = -1, lastStray = -1, runEnd = 0;
    bool open = false;
    auto closeForward = [&]
    {
        if (owner >= 0 && lastStray > owner)
            for (int b = owner; b <= lastStray && b < E - 1; ++b)
                boundaries[static_cast<std::size_t> (b)] = runEnd;
        lastStray = -1;
    };
    for (int i = 0; i < E; ++i)
    {
        if (isEmpty (i))
            continue;
        if (! isStray (i))
        {
            closeForward();
            owner = i;
            open = true;
        }
        else if (open && peakOf (i) == peakOf (owner))
        {
            lastStray = i;
            runEnd = getRegionEnd (i);
        }
        else
        {
            closeForward();
            open = false;
        }
    }
    closeForward();

    // Backward: strays before an in-range region with the same peak join it.
    owner = -1;
    int firstStray = -1, runStart = 0;
    open = false;
    auto closeBackward = [&]
    {
        if (owner >= 0 && firstStray >= 0 && firstStray < owner)
            for (int b = firstStray; b < owner; ++b)
                boundaries[static_cast<std::size_t> (b)] = runStart;
        firstStray = -1;
    };
    for (int i = E - 1; i >= 0; --i)
    {
        if (isEmpty (i))
            continue;
        if (! isStray (i))
        {
            closeBackward();
            owner = i;
            open = true;
        }
        else if (open && peakOf (i) == peakOf (owner))
        {
            firstStray = i;
            runStart = getRegionStart (i);
        }
        else
        {
            closeBackward();
            open = false;
        }
    }
    closeBackward();
    (void)B;
}

template <typename T>
void PhaseLockedVocoder<T>::locatePeaks (int first, int last)
{
    auto level = [this] (int k)
    {
        const T p = power (k);
        // 10 log10 P, floored at -100 dB (and for silence).
        const T dB =
            p > T (0) ? static_cast<T> (3.010299956639812 * fastmath::log2 (static_cast<double> (p))) : T (-100);
        return dB > T (-100) ? dB : T (-100);
    };
    // Each new peak's position once; the logs of all of them in one loop of independent
    // calls, which overlap where one after the other each waited for the last.
    double* logs = peakLogs.data();
    T* positions = uniquePositions.data();
    int unique = 0, lastPeak = -1;
    for (int i = first; i < last; ++i)
    {
        const int p = peakBins[static_cast<std::size_t> (i)];
        if (getRegionEnd (i) <= getRegionStart (i) || p == lastPeak)
            continue; // merged away: resynthesis skips it
        lastPeak = p;
        const T left = power (p - 1), centre = power (p), right = power (p + 1);
        if (left >= T (1e-10) && centre >= T (1e-10) && right >= T (1e-10))
        {
            // No level at the -100 dB floor: the dB differences are logs of ratios, two logs
            // instead of three.
            logs[2 * unique] = static_cast<double> (left / right);
            logs[2 * unique + 1] = static_cast<double> (left * right / (centre * centre));
            positions[unique] = std::numeric_limits<T>::quiet_NaN();
        }
        else
        {
            const T L = level (p - 1), C = level (p), R = level (p + 1);
            logs[2 * unique] = logs[2 * unique + 1] = 1.0;
            positions[unique] = static_cast<T> (p) + T (0.5) * (L - R) / (L - T (2) * C + R);
            if (! std::isfinite (positions[unique]))
                positions[unique] = static_cast<T> (p);
        }
        ++unique;
    }
    int u = 0;
#if defined(__SSE2__)
    for (; u + 2 <= 2 * unique; u += 2)
        _mm_storeu_pd (logs + u, log2Pair (_mm_loadu_pd (logs + u)));
#endif
    for (; u < 2 * unique; ++u)
        logs[u] = fastmath::log2 (logs[u]);
    unique = 0;
    lastPeak = -1;
    T lastPosition = 0;
    for (int i = first; i < last; ++i)
    {
        const int p = peakBins[static_cast<std::size_t> (i)];
        if (getRegionEnd (i) <= getRegionStart (i))
            continue;
        if (p != lastPeak)
        {
            lastPosition = positions[unique];
            if (std::isnan (lastPosition))
            {
                const T position =
                    static_cast<T> (p)
                    + T (0.5) * static_cast<T> (logs[2 * unique]) / static_cast<T> (logs[2 * unique + 1]);
                lastPosition = std::isfinite (position) ? position : static_cast<T> (p);
            }
            lastPeak = p;
            ++unique;
        }
        peakPositions[static_cast<std::size_t> (i)] = lastPosition;
    }
}

template <typename T>
void PhaseLockedVocoder<T>::resynthesise (const typename FrequencySpectrumProcessor<T>::Spectrum& X,
                                          typename FrequencySpectrumProcessor<T>::Spectrum& Y, int first, int last,
                                          int B)
{
    T* outRe = Y.re.data();
    T* outIm = Y.im.data();
    const T* ur = X.re.data(); // the unit phasors analysePhases left there
    const T* ui = X.im.data();
    const T* a = amplitudes.data() + 2;
    const T r = frameRatio;
    T lastShift = std::numeric_limits<T>::quiet_NaN(), cosA = 1, sinA = 0;

    for (int i = first; i < last; ++i)
    {
        const int start = getRegionStart (i);
        const int end = std::min (getRegionEnd (i), B);
        if (end <= start)
            continue;
        const T c = peakPositions[static_cast<std::size_t> (i)];
        if (! (r * c > T (0)))
            continue;
        const T d = r * c - c;
        if (d != lastShift)
        {
            fastmath::sinCos (-d * phaseConstant, sinA, cosA);
            lastShift = d;
        }
        const int p = peakBins[static_cast<std::size_t> (i)];
        const T pr = phasorRe[static_cast<std::size_t> (p)], pi = phasorIm[static_cast<std::size_t> (p)];
        T rotRe = pr * cosA - pi * sinA;
        T rotIm = pr * sinA + pi * cosA;
        if (frameCounter == 0)
        {
            const T rotMagnitude = std::sqrt (rotRe * rotRe + rotIm * rotIm);
            if (rotMagnitude > T (0))
            {
                rotRe /= rotMagnitude;
                rotIm /= rotMagnitude;
            }
        }
        // Each bin moves by d with its phase turned by the rotation and takes the input's
        // magnitude at its source position: only the rotation's phase reaches the output, and
        // the rotations stay unit phasors to rounding (renormalised every 20 frames).
        const T unitRotRe = rotRe, unitRotIm = rotIm;
        auto addBin = [&] (int j)
        {
            const int t = static_cast<int> (static_cast<T> (j) + d + T (0.5));
            if (t < 0 || t >= B)
                return;
            const T s = static_cast<T> (t) - d;
            const int k = static_cast<int> (s);
            const T wanted = (k >= -2 && k + 1 < B + 2) ? (s - static_cast<T> (k)) * (a[k + 1] - a[k]) + a[k] : a[j];
            outRe[t] += (ur[j] * unitRotRe - ui[j] * unitRotIm) * wanted;
            outIm[t] -= (ur[j] * unitRotIm + ui[j] * unitRotRe) * wanted;
        };
        if (end - start < 8)
        {
            // Most regions are a few bins wide: one by one is cheaper than setting up the loop below.
            for (int j = start; j < end; ++j)
                addBin (j);
        }
        else
        {
            // Where j + d + 0.5 and t - d are not negative, t = j + shift and the source position
            // has the same fraction for every bin: a plain loop the compiler vectorises. The
            // bins around it go one by one.
            const int shift = fastmath::floorToInt (d + T (0.5));
            const T sourceOffset = static_cast<T> (shift) - d;
            const int sourceShift = fastmath::floorToInt (sourceOffset);
            const T fraction = sourceOffset - static_cast<T> (sourceShift);
            int low = std::max ({ start, -shift, fastmath::ceilToInt (-(d + T (0.5))),
                                  fastmath::ceilToInt (-sourceOffset), -sourceShift - 2 });
            int high = std::min ({ end, B - shift, B - sourceShift });
            if (high < low)
                low = high = end;
            for (int j = start; j < low; ++j)
                addBin (j);
            T* re = outRe + shift;
            T* im = outIm + shift;
            const T* source = a + sourceShift;
            for (int j = low; j < high; ++j)
            {
                const T wanted = fraction * (source[j + 1] - source[j]) + source[j];
                re[j] += (ur[j] * unitRotRe - ui[j] * unitRotIm) * wanted;
                im[j] -= (ur[j] * unitRotIm + ui[j] * unitRotRe) * wanted;
            }
            for (int j = std::max (high, low); j < end; ++j)
                addBin (j);
        }
        for (int j = start; j < end; ++j)
        {
            phasorRe[static_cast<std::size_t> (j)] = rotRe;
            phasorIm[static_cast<std::size_t> (j)] = rotIm;
        }
    }
}

template class PhaseLockedVocoder<double>;

} // namespace Tavrin
