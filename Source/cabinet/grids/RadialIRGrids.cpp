/*
 * Turns a microphone position into one impulse response by mixing the grid responses around it.
 * Setters only store the position in atomics; a request leads to rebuildNow(), where cornersFor()
 * gives slot indices and weights, accumulate() sums the slots, and deliver() converts the rate,
 * loads the voice and records the result under lastMutex. The four-axis processor also applies a
 * filter, a level and a distance delay, and can change its grid under gridMutex. Audio passes
 * straight through the voice and touches neither the grids nor these locks.
 */
#include "cabinet/grids/RadialIRGrids.h"

#include <algorithm>
#include <cmath>

#include "cabinet/convolver/ImpulseResponseResampler.h"

namespace Tavrin
{

namespace
{
constexpr int longestGridIR = 1 << 20;

Result checkCommon (int nR, int nA, int nZ, int L, float rate, const std::vector<const float*>& table,
                    std::size_t slots)
{
    // Radius and Z need two points because their span is count - 1 and gridAxis() hands out index
    // 1 even at the start. Angle wraps, so a single one can be its own neighbour.
    if (nR < 2 || nA < 1 || nZ < 2)
        return Result::fail ("The cabinet grid needs at least two radius and Z points and one angle");
    if (L < 1 || L > longestGridIR)
        return Result::fail ("The cabinet grid's IR length is out of range");
    // NaN fails both range comparisons, so without the isfinite test it would be accepted.
    if (! std::isfinite (rate) || rate < 8000.0f || rate > 768000.0f)
        return Result::fail ("The cabinet grid's sample rate is out of range");
    if (table.size() != slots)
        return Result::fail ("The cabinet grid's table does not match its counts");
    // accumulate() reads the slots without a null test, so one unfilled slot has to fail the whole
    // grid here.
    for (const float* s : table)
        if (s == nullptr)
            return Result::fail ("The cabinet grid has an empty slot");
    return Result::ok();
}

// B = the four polar weights of the corners (r0,a0), (r1,a0), (r0,a1), (r1,a1).
void polarWeights (const GridCorners& c, float* B) noexcept
{
    // The four products sum to 1. With fr = 0.25 and fa = 0.5 they are 0.375, 0.125, 0.375 and
    // 0.125.
    B[0] = (1.0f - c.fr) * (1.0f - c.fa);
    B[1] = c.fr * (1.0f - c.fa);
    B[2] = (1.0f - c.fr) * c.fa;
    B[3] = c.fr * c.fa;
}

// blend += weight * slot, four samples at a time where the compiler can.
void accumulate (float* __restrict blend, const float* __restrict ir, float weight, int L) noexcept
{
    // A position exactly on a grid point gives its neighbours zero weight, which saves a pass over
    // their samples.
    if (weight == 0.0f)
        return;
    for (int n = 0; n < L; ++n)
        blend[n] += weight * ir[n];
}
} // namespace

void MicPad::toPolar (float positionX, float positionY, float& radius, float& angle) const noexcept
{
    // Maps the square to -1..1 on both axes with y turned upwards. On the default pad (300, 100)
    // becomes (0.5, 0.5): radius 0.707, angle 0.125. The pad's corners lie outside the unit
    // circle, so their radius is cut to 1.
    const float x = 2.0f * ((positionX - originX) / side - 0.5f);
    const float y = -2.0f * ((positionY - originY) / side - 0.5f);
    radius = std::min (1.0f, std::sqrt (x * x + y * y));
    float theta = std::atan2 (y, x);
    if (theta < 0.0f)
        theta += 6.2831855f;
    angle = theta / 6.2831855f;
    // A tiny negative theta plus a full turn can round to exactly one turn, which is the same
    // direction as 0.
    if (angle >= 1.0f)
        angle = 0.0f;
}

void gridAxis (float v, int span, bool wraps, int count, int& i0, int& i1, float& fraction) noexcept
{
    // A non-finite v must not reach the integer cast below, so it falls back to the first point
    // with no blend.
    if (span < 1 || ! std::isfinite (v))
    {
        i0 = 0;
        i1 = wraps || count < 2 ? 0 : 1;
        fraction = 0.0f;
        return;
    }
    const int t = static_cast<int> (v * static_cast<float> (span));
    // The end of the axis belongs to the last interval: v = 1 with span 3 gives t = 3, then i0 =
    // 2, i1 = 3 and a fraction of 1. This keeps i1 inside the table.
    i0 = std::clamp (t >= span ? t - 1 : t, 0, span - 1);
    i1 = i0 + 1;
    // Past the last angle the neighbour is the first one: with 8 angles, v = 0.95 blends indices 7
    // and 0 with a fraction of about 0.6.
    if (wraps && i0 == count - 1)
        i1 = 0;
    const float step = 1.0f / static_cast<float> (span);
    // The fraction is not limited here: a v outside 0..1 gives one below 0 or above 1. Callers
    // that want no extrapolation ask cornersFor() to clamp.
    fraction = (v - static_cast<float> (i0) * step) / step;
}

RadialIRGridProcessorBase::RadialIRGridProcessorBase() : SpecializedAudioProcessor<float> (1, 1, 44100.0f) {}

RadialIRGridProcessorBase::~RadialIRGridProcessorBase() = default;

void RadialIRGridProcessorBase::setPadPosition (float x, float y) noexcept
{
    // Storing the position starts no rebuild; that takes a later request, such as
    // updateMicPosition().
    padX.store (x, std::memory_order_relaxed);
    padY.store (y, std::memory_order_relaxed);
}

void RadialIRGridProcessorBase::setMicParameters (float X, float Y) noexcept
{
    setPadPosition (pad.xFromParameter (X), pad.yFromParameter (Y));
}

GridCorners RadialIRGridProcessorBase::getLastCorners() const
{
    std::lock_guard<std::mutex> lock (lastMutex);
    return lastCorners;
}

std::vector<float> RadialIRGridProcessorBase::getLastImpulseResponse() const
{
    std::lock_guard<std::mutex> lock (lastMutex);
    return lastIR;
}

GridCorners RadialIRGridProcessorBase::cornersFor (int nR, int nA, int nZ, int nW, bool clamp) const noexcept
{
    GridCorners c;
    pad.toPolar (padX.load (std::memory_order_relaxed), padY.load (std::memory_order_relaxed), c.radius, c.angle);
    const float z = zValue.load (std::memory_order_relaxed);
    const float w = wValue.load (std::memory_order_relaxed);
    gridAxis (c.radius, nR - 1, false, nR, c.r0, c.r1, c.fr);
    gridAxis (c.angle, nA, true, nA, c.a0, c.a1, c.fa);
    gridAxis (z, nZ - 1, false, nZ, c.z0, c.z1, c.fz);
    if (nW > 1)
        gridAxis (w, nW - 1, false, nW, c.w0, c.w1, c.fw);
    if (clamp)
    {
        c.fr = std::max (std::min (c.fr, 1.0f), 0.0f);
        c.fa = std::max (std::min (c.fa, 1.0f), 0.0f);
        c.fz = std::min (c.fz, 1.0f);
        c.fz = c.fz > 0.0f ? c.fz : 0.0f;
        c.fw = std::min (c.fw, 1.0f);
        c.fw = c.fw > 0.0f ? c.fw : 0.0f;
    }
    // The bits of a weight's index pick its corner: 1 for radius, 2 for angle, 4 for Z, 8 for W.
    // The loops in rebuildNow() decode q the same way, so both must change together. Without a W
    // axis the last eight weights stay 0.
    float B[4];
    polarWeights (c, B);
    for (int q = 0; q < 4; ++q)
    {
        if (nW > 1)
        {
            c.weights[q] = (1.0f - c.fw) * (1.0f - c.fz) * B[q];
            c.weights[4 + q] = (1.0f - c.fw) * c.fz * B[q];
            c.weights[8 + q] = c.fw * (1.0f - c.fz) * B[q];
            c.weights[12 + q] = c.fw * c.fz * B[q];
        }
        else
        {
            c.weights[q] = (1.0f - c.fz) * B[q];
            c.weights[4 + q] = c.fz * B[q];
        }
    }
    return c;
}

void RadialIRGridProcessorBase::deliver (std::vector<float>& ir, float irRate, const GridCorners& corners)
{
    const float fs = processorRate.load (std::memory_order_relaxed);
    if (fs != irRate && fs > 0.0f && irRate > 0.0f)
    {
        const float ratio = fs / irRate;
        const int L = static_cast<int> (ir.size());
        // Rounds the length up so the end is kept: 2048 samples from 44.1 to 48 kHz give 2229.1,
        // so 2230.
        const int n = static_cast<int> (ratio * static_cast<float> (L)) + 1;
        std::vector<float> converted (static_cast<std::size_t> (n));
        resampleImpulseResponse (ir.data(), L, converted.data(), n, irRate, fs);
        // The converted response has about ratio times as many samples, so each is scaled by 1 /
        // ratio to keep their sum, and with it the level.
        const float inverse = 1.0f / ratio;
        for (float& v : converted)
            v *= inverse;
        ir.swap (converted);
    }
    voice.loadImpulseResponse (ir.data(), static_cast<int> (ir.size()), 1e-6f);
    std::lock_guard<std::mutex> lock (lastMutex);
    lastCorners = corners;
    lastIR = ir;
}

void RadialIRGridProcessorBase::sampleRateChanged (float newRate)
{
    voice.setSampleRate (newRate);
    // The rate must be stored before the request, since without a worker the rebuild runs inside
    // request() and deliver() reads it there.
    processorRate.store (newRate, std::memory_order_relaxed);
    request();
}

void RadialIRGridProcessorBase::blockSizeChanged (int newSize) { voice.setMaximumBlockSize (newSize); }

void RadialIRGridProcessorBase::reset() { voice.reset(); }

void RadialIRGridProcessorBase::processMono (const float* input, float* output, int numSamples)
{
    voice.processMono (input, output, numSamples);
}

RadialIR3DCabinetProcessor::IRHandler::IRHandler (int radii, int angles, int zCount, int length, float rate)
    : numRadii (radii)
    , numAngles (angles)
    , numZ (zCount)
    , irLength (length)
    , irSampleRate (rate)
    , table (static_cast<std::size_t> (std::max (0, radii * angles * zCount)), nullptr)
{
}

Result RadialIR3DCabinetProcessor::IRHandler::validate() const
{
    return checkCommon (numRadii, numAngles, numZ, irLength, irSampleRate, table,
                        static_cast<std::size_t> (numRadii) * numAngles * numZ);
}

RadialIR3DCabinetProcessor::RadialIR3DCabinetProcessor (std::shared_ptr<const IRHandler> g) : grid (std::move (g))
{
    // Requested here and not in the base constructor, because rebuildNow() may run at once and
    // needs this class's override and its grid.
    request();
}

// Detaches from the worker while the grid and the override still exist; in the base destructor
// both would be gone.
RadialIR3DCabinetProcessor::~RadialIR3DCabinetProcessor() { setRebuildWorker (nullptr); }

void RadialIR3DCabinetProcessor::rebuildNow()
{
    if (grid == nullptr || grid->validate().failed())
    {
        // Without a usable grid the voice gets a unit impulse, and the last recorded corners and
        // response stay as they were.
        voice.loadUnitImpulse();
        return;
    }
    const IRHandler& g = *grid;
    const GridCorners c = cornersFor (g.numRadii, g.numAngles, g.numZ, 1, false);
    std::vector<float> blend (static_cast<std::size_t> (g.irLength), 0.0f);
    for (int q = 0; q < 8; ++q)
    {
        const int r = (q & 1) ? c.r1 : c.r0;
        const int a = (q & 2) ? c.a1 : c.a0;
        const int z = (q & 4) ? c.z1 : c.z0;
        accumulate (blend.data(), g.table[static_cast<std::size_t> (z + g.numZ * (a + g.numAngles * r))], c.weights[q],
                    g.irLength);
    }
    deliver (blend, g.irSampleRate, c);
}

RadialIR4DCabinetProcessor::IRHandler::IRHandler (int radii, int angles, int zCount, int wCount, int length, float rate)
    : numRadii (radii)
    , numAngles (angles)
    , numZ (zCount)
    , numW (wCount)
    , irLength (length)
    , irSampleRate (rate)
    , table (static_cast<std::size_t> (std::max (0, radii * angles * zCount * wCount)), nullptr)
{
}

Result RadialIR4DCabinetProcessor::IRHandler::validate() const
{
    if (numW < 2)
        return Result::fail ("The cabinet grid needs at least two W points");
    return checkCommon (numRadii, numAngles, numZ, irLength, irSampleRate, table,
                        static_cast<std::size_t> (numRadii) * numAngles * numZ * numW);
}

RadialIR4DCabinetProcessor::RadialIR4DCabinetProcessor (std::shared_ptr<const IRHandler> g) : grid (std::move (g))
{
    request();
}

RadialIR4DCabinetProcessor::~RadialIR4DCabinetProcessor() { setRebuildWorker (nullptr); }

Result RadialIR4DCabinetProcessor::setIRHandler (std::shared_ptr<const IRHandler> newGrid)
{
    if (newGrid == nullptr)
        return Result::fail ("No cabinet grid");
    if (Result r = newGrid->validate(); r.failed())
        return r;
    {
        std::lock_guard<std::mutex> lock (gridMutex);
        if (newGrid == grid)
            return Result::ok();
        // After the swap newGrid holds the old grid, so its release waits until the function
        // returns, outside the lock.
        grid.swap (newGrid);
    }
    // Must stay outside the lock: without a worker the rebuild runs here, and getIRHandler() takes
    // gridMutex again.
    request();
    return Result::ok(); // the replaced grid is released here, on the calling thread
}

std::shared_ptr<const RadialIR4DCabinetProcessor::IRHandler> RadialIR4DCabinetProcessor::getIRHandler() const
{
    std::lock_guard<std::mutex> lock (gridMutex);
    return grid;
}

float RadialIR4DCabinetProcessor::levelDb (const IRHandler& g, float radius, float z, float w) noexcept
{
    return g.levelOffset - (g.radiusLevelSlope * radius + g.zLevelSlope * z + g.wLevelSlope * w);
}

float RadialIR4DCabinetProcessor::distanceDelayMs (const IRHandler& g, float z) noexcept
{
    if (! g.distanceDelay)
        return 0.0f;
    const float distance = g.zMin + z * (g.zMax - g.zMin);
    // Metres to milliseconds: zMin = 0, zMax = 0.6862 and z = 0.5 give 0.3431 m, so 1 ms.
    return std::max (0.0f, distance / 343.1f * 1000.0f);
}

void RadialIR4DCabinetProcessor::rebuildNow()
{
    // Holding its own reference keeps this grid alive through the rebuild even if setIRHandler()
    // replaces it meanwhile.
    std::shared_ptr<const IRHandler> g = getIRHandler();
    if (g == nullptr || g->validate().failed())
    {
        voice.loadUnitImpulse();
        // Clears the delay as well, or the one from an earlier grid would stay on the unit
        // impulse.
        voice.setDistanceDelay (0.0f);
        return;
    }
    const GridCorners c = cornersFor (g->numRadii, g->numAngles, g->numZ, g->numW, true);
    const int L = g->irLength;
    std::vector<float> blend (static_cast<std::size_t> (L), 0.0f);
    for (int q = 0; q < 16; ++q)
    {
        const int r = (q & 1) ? c.r1 : c.r0;
        const int a = (q & 2) ? c.a1 : c.a0;
        const int z = (q & 4) ? c.z1 : c.z0;
        const int w = (q & 8) ? c.w1 : c.w0;
        accumulate (blend.data(),
                    g->table[static_cast<std::size_t> (w + g->numW * (z + g->numZ * (a + g->numAngles * r)))],
                    c.weights[q], L);
    }

    if (g->filterIR != nullptr)
    {
        // Filters in place before the rate conversion, at the grid's own rate. The convolver is
        // new for each rebuild, so nothing carries over, and only the first L samples are kept.
        FFTConvolver<float, InstructionSet::Vector128> filter (g->filterIR, L, 256, 1e-6f);
        filter.process (blend.data(), blend.data(), L);
    }

    const float z = zValue.load (std::memory_order_relaxed);
    const float w = wValue.load (std::memory_order_relaxed);
    const float gain = std::pow (10.0f, levelDb (*g, c.radius, z, w) / 20.0f);
    if (gain != 1.0f)
        for (float& v : blend)
            v *= gain;
    voice.setDistanceDelay (distanceDelayMs (*g, z));
    deliver (blend, g->irSampleRate, c);
}

} // namespace Tavrin
