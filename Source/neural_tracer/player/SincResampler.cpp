#include "SincResampler.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <new>
#include <numeric>

namespace Tavrin
{

int64_t toIntegerSampleRate (double rate)
{
    if (std::trunc (rate) != rate)
        std::cerr << "Expected long-like sample rate; got " << rate << " instead! Truncating..." << std::endl;
    if (! std::isfinite (rate) || rate <= 0.0 || rate > 1.0e7)
        return 0;
    return static_cast<int64_t> (rate);
}

namespace
{
double lanczos12 (double t)
{
    if (std::fabs (t) < 1e-7)
        return 1.0;
    if (std::fabs (t) >= 12.0)
        return 0.0;
    constexpr double pi = 3.14159265358979323846;
    return 12.0 * std::sin (pi * t) * std::sin (pi * t / 12.0) / (pi * pi * t * t);
}

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        const double next = sum + term;
        // past k = x / 2 the terms only shrink: once one no longer moves the sum, none will
        if (next == sum && 2.0 * k > x)
            break;
        sum = next;
    }
    return sum;
}

constexpr double kaiserBeta = 9.0;

// i0Beta: besselI0 (kaiserBeta), the same for every tap, so worked out once.
double kaiserSinc (double t, double scale, double half, double i0Beta)
{
    constexpr double pi = 3.14159265358979323846;
    if (std::fabs (t) >= half)
        return 0.0;
    const double u = pi * scale * t;
    const double sinc = std::fabs (u) < 1e-12 ? 1.0 : std::sin (u) / u;
    const double r = t / half;
    return scale * sinc * besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / i0Beta;
}

double scaleFor (int64_t inputRate, int64_t outputRate)
{
    return outputRate < inputRate && inputRate > 0 ? static_cast<double> (outputRate) / static_cast<double> (inputRate)
                                                   : 1.0;
}

// Output positions fall on fractions k / steps of an input sample, as the resampler counts.
int64_t positionSteps (int64_t inputRate, int64_t outputRate)
{
    const int64_t g = std::max<int64_t> (1, std::gcd (inputRate, outputRate));
    return std::max<int64_t> (1, outputRate / g);
}

// A kernel and which of its rows are filled so far.
struct KernelRows
{
    explicit KernelRows (double scale) : kernel (std::make_shared<SincKernel>())
    {
        auto& k = *kernel;
        k.scale = scale;
        const bool down = scale < 1.0;
        k.half = down ? static_cast<int> (std::ceil (31.0 / scale)) : 12;
        k.phases = down ? 2048 : 8192;
        rows = static_cast<size_t> (k.phases) + 1;
        taps = static_cast<size_t> (2 * k.half);
        k.table.reset (static_cast<double*> (std::calloc (rows * taps, sizeof (double))));
        k.delta.reset (static_cast<double*> (std::calloc (rows * taps, sizeof (double))));
        if (k.table == nullptr || k.delta == nullptr)
            throw std::bad_alloc();
        tableFilled.assign (rows, false);
        deltaFilled.assign (rows, false);
        i0Beta = besselI0 (kaiserBeta);
    }

    void fillTable (size_t i)
    {
        if (tableFilled[i])
            return;
        auto& k = *kernel;
        // Both windows are even and every t here is exact (whole taps and fractions of a power
        // of two), so row phases - i is row i backwards to the bit: only the first half is
        // ever worked out.
        const bool mirrored = i > static_cast<size_t> (k.phases) / 2;
        const size_t source = mirrored ? rows - 1 - i : i;
        for (size_t tap = 0; tap < taps; ++tap)
        {
            const size_t from = mirrored ? taps - 1 - tap : tap;
            const double t = static_cast<double> (from) + static_cast<double> (source) / k.phases - k.half;
            k.table[i * taps + tap] = k.scale < 1.0 ? kaiserSinc (t, k.scale, k.half, i0Beta) : lanczos12 (t);
        }
        tableFilled[i] = true;
    }

    // Row i as the interpolation reads it: its taps and its deltas.
    void fillRow (size_t i)
    {
        fillTable (i);
        if (deltaFilled[i])
            return;
        auto& k = *kernel;
        if (i + 1 < rows)
        {
            fillTable (i + 1);
            for (size_t tap = 0; tap < taps; ++tap)
                k.delta[i * taps + tap] = k.table[(i + 1) * taps + tap] - k.table[i * taps + tap];
        }
        else
        {
            fillRow (0);
            std::copy (k.delta.get(), k.delta.get() + taps, k.delta.get() + i * taps);
        }
        deltaFilled[i] = true;
    }

    void fillAll()
    {
        for (size_t i = 0; i < rows; ++i)
            fillRow (i);
    }

    // The rows that positions k / steps reach: row k * phases / steps, or the last row for
    // whole positions. A phase on a row boundary is a short binary fraction and so exact;
    // rounding moves any other by far less than its distance to a boundary (1 / steps rows).
    void fillFor (int64_t steps)
    {
        if (std::find (stepsFilled.begin(), stepsFilled.end(), steps) != stepsFilled.end())
            return;
        stepsFilled.push_back (steps);
        const auto phases = static_cast<int64_t> (kernel->phases);
        if (2 * steps > phases)
            return fillAll();
        fillRow (rows - 1);
        for (int64_t k = 1; k < steps; ++k)
            fillRow (static_cast<size_t> (k * phases / steps));
    }

    std::shared_ptr<SincKernel> kernel;
    size_t rows = 0, taps = 0;
    double i0Beta = 1.0;
    std::vector<bool> tableFilled, deltaFilled;
    std::vector<int64_t> stepsFilled;
};
} // namespace

namespace
{
// The kernels in use, one a ratio. Rows filled later for another pair are ones no resampler
// of an earlier pair reads. An entry goes with the last resampler that holds it, freed by the
// thread that frees that resampler (never the audio thread: engines are freed elsewhere).
struct SharedKernels
{
    struct Entry
    {
        std::unique_ptr<KernelRows> rows;
        std::weak_ptr<const SincKernel> handed;
        uint64_t generation = 0; // of the last hand-out, so a late release spares a newer one
    };

    // Counts every hand-out of every entry: a generation is never seen twice, even in an
    // entry made again after a release.
    uint64_t handOuts = 0;

    // What the holders share: its end releases the entry.
    struct Hold
    {
        Hold (double s, uint64_t g) noexcept : scale (s), generation (g) {}
        Hold (const Hold&) = delete;
        Hold& operator= (const Hold&) = delete;
        ~Hold() { instance().release (scale, generation); }
        double scale;
        uint64_t generation;
    };

    std::mutex mutex;
    std::map<double, Entry> entries;

    static SharedKernels& instance()
    {
        static SharedKernels kernels;
        return kernels;
    }

    std::shared_ptr<const SincKernel> get (int64_t inputRate, int64_t outputRate)
    {
        const double scale = scaleFor (inputRate, outputRate);
        std::lock_guard<std::mutex> lock (mutex);
        auto& entry = entries[scale];
        std::shared_ptr<const SincKernel> kernel = entry.handed.lock();
        if (kernel == nullptr)
        {
            // Its holders may all have gone with the release still waiting for the lock: the
            // rows are handed out again under a new generation, and that release leaves them.
            if (entry.rows == nullptr)
                entry.rows = std::make_unique<KernelRows> (scale);
            // Made before the generation moves on: if it cannot be made, nothing is released.
            auto hold = std::make_shared<Hold> (scale, handOuts + 1);
            entry.generation = ++handOuts;
            kernel = std::shared_ptr<const SincKernel> (std::move (hold), entry.rows->kernel.get());
            entry.handed = kernel;
        }
        entry.rows->fillFor (positionSteps (inputRate, outputRate));
        return kernel;
    }

    void release (double scale, uint64_t generation)
    {
        std::unique_ptr<KernelRows> gone;
        std::lock_guard<std::mutex> lock (mutex);
        auto it = entries.find (scale);
        if (it == entries.end() || it->second.generation != generation)
            return;
        gone = std::move (it->second.rows);
        entries.erase (it);
    }

    size_t size()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return entries.size();
    }
};
} // namespace

std::shared_ptr<const SincKernel> sincKernelFor (int64_t inputRate, int64_t outputRate)
{
    return SharedKernels::instance().get (inputRate, outputRate);
}

int sharedSincKernelCount() { return static_cast<int> (SharedKernels::instance().size()); }

std::shared_ptr<const SincKernel> sincKernelOfItsOwn (int64_t inputRate, int64_t outputRate, bool everyRow)
{
    KernelRows rows (scaleFor (inputRate, outputRate));
    if (everyRow)
        rows.fillAll();
    else
        rows.fillFor (positionSteps (inputRate, outputRate));
    return rows.kernel;
}

SincResampler::SincResampler (float in, float out, int maxPush) : SincResampler (in, out, maxPush, nullptr) {}

SincResampler::SincResampler (float in, float out, int maxPush, std::shared_ptr<const SincKernel> k)
    : inputRate (in)
    , outputRate (out)
    , kernel (std::move (k))
{
    const int64_t a = toIntegerSampleRate (in);
    const int64_t b = toIntegerSampleRate (out);
    const int64_t g = std::max<int64_t> (1, std::gcd (a, b));
    inputStep = inputStepDivisor = std::max<int64_t> (1, b / g);
    outputStep = std::max<int64_t> (1, a / g);
    if (kernel == nullptr)
        kernel = sincKernelFor (a, b);
    // Reads reach back at most one push plus the unread lead (about H samples) plus H taps.
    const int64_t reach = 2 * static_cast<int64_t> (maxPush) + 4 * kernel->half + 64;
    ringSize = 1024;
    while (ringSize < longestRing && (maxPush <= 0 || ringSize < reach))
        ringSize *= 2;
    history.assign (2 * static_cast<size_t> (ringSize), 0.0);
}

void SincResampler::push (const double* samples, int count) noexcept
{
    // writeIndex counts modulo the longest ring whatever this ring's size, so that the
    // interpolation's positions (and their rounding) are the same for every size.
    for (int i = 0; i < count; ++i)
    {
        const int32_t at = writeIndex & (ringSize - 1);
        history[static_cast<size_t> (at)] = samples[i];
        history[static_cast<size_t> (at + ringSize)] = samples[i];
        writeIndex = (writeIndex + 1) & (longestRing - 1);
    }
    inputTime += static_cast<int64_t> (count) * inputStep;
}

int SincResampler::primingCount() const noexcept
{
    const int64_t z = (kernel->half + 2) - (inputTime - outputTime - outputStep) / inputStepDivisor;
    return static_cast<int> (std::max<int64_t> (0, z));
}

void SincResampler::prime() noexcept
{
    const double zero = 0.0;
    for (int i = primingCount(); i > 0; --i)
        push (&zero, 1);
}

int SincResampler::produce (double* out, int capacity) noexcept
{
    const int64_t lead = static_cast<int64_t> (kernel->half + 1) * inputStepDivisor;
    int made = 0;
    while (inputTime - outputTime > lead && made < capacity)
    {
        interpolate (out, made++,
                     static_cast<double> (inputTime - outputTime) / static_cast<double> (inputStepDivisor));
        outputTime += outputStep;
    }
    return made;
}

void SincResampler::interpolate (double* out, int index, double x) const noexcept
{
    const int h = kernel->half;
    const double pos = static_cast<double> (writeIndex) - x;
    const double n = std::floor (pos);
    const double phase = (n - pos + 1.0) * kernel->phases;
    int row = static_cast<int> (phase);
    if (row > kernel->phases)
        row = kernel->phases;
    const double f = phase - row;
    int32_t j = static_cast<int32_t> (static_cast<int64_t> (n) & (ringSize - 1));
    const int32_t base = j < h + 1 ? j + ringSize : j;
    const double* k = kernel->row (row);
    const double* d = kernel->deltaRow (row);
    const double* x0 = history.data() + base - h;
    // Four partial sums, so that the compiler may run the taps in vector lanes.
    double acc[4] = { 0.0, 0.0, 0.0, 0.0 };
    int tap = 0;
    for (; tap + 4 <= 2 * h; tap += 4)
        for (int l = 0; l < 4; ++l)
            acc[l] += (k[tap + l] + f * d[tap + l]) * x0[tap + l];
    for (; tap < 2 * h; ++tap)
        acc[0] += (k[tap] + f * d[tap]) * x0[tap];
    out[index] = (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

} // namespace Tavrin
