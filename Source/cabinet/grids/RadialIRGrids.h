#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "cabinet/grids/IRRebuildWorker.h"
#include "cabinet/processor/IRCabinetProcessor.h"
#include "core/Uncopyable.h"
#include "core/text/Result.h"

namespace Tavrin
{

// Where a microphone sits over a grid: polar position over the cone from the pad point,
// the two grid indices around it on every axis and the blend weights of the corners.
struct GridCorners
{
    float radius = 0.0f, angle = 0.0f;
    int r0 = 0, r1 = 1, a0 = 0, a1 = 0, z0 = 0, z1 = 1, w0 = 0, w1 = 0;
    float fr = 0.0f, fa = 0.0f, fz = 0.0f, fw = 0.0f;
    float weights[16] {};
};

// The pad: a square of `side` with the origin at its top left and y pointing down.
struct MicPad
{
    float side = 400.0f, originX = 0.0f, originY = 0.0f;

    float xFromParameter (float X) const noexcept { return side * (X + 1.0f) / 2.0f + originX; }
    float yFromParameter (float Y) const noexcept { return side * (1.0f - Y) / 2.0f + originY; }
    // Radius (at most 1) and angle (fraction of a turn, counter-clockwise from +x).
    void toPolar (float positionX, float positionY, float& radius, float& angle) const noexcept;
};

// The two indices around v on an axis of `span` steps and the fraction between them.
void gridAxis (float v, int span, bool wraps, int count, int& i0, int& i1, float& fraction) noexcept;

class RadialIR3DCabinetProcessor;
class RadialIR4DCabinetProcessor;

// Shared by both grid processors: the pad position and axes as atomics (written by the
// owning core on any thread), the voice that plays the IR, and the rebuild that turns a
// position into an IR on the rebuild worker.
class RadialIRGridProcessorBase : public SpecializedAudioProcessor<float>, public IRRebuildClient, private Uncopyable
{
public:
    RadialIRGridProcessorBase();
    ~RadialIRGridProcessorBase() override;

    // Any thread (the audio thread included): the new position is built on the worker.
    void setPadPosition (float x, float y) noexcept;
    void setMicParameters (float X, float Y) noexcept;
    void setZ (float z) noexcept { zValue.store (z, std::memory_order_relaxed); }
    void setW (float w) noexcept { wValue.store (w, std::memory_order_relaxed); }
    uint32_t updateMicPosition() noexcept { return request(); }
    void rebuildImpulseResponse() { request(); }

    const MicPad& getPad() const noexcept { return pad; }
    IRCabinetProcessor<float, InstructionSet::Vector128>& getVoice() noexcept { return voice; }
    // What the last rebuild used (worker side; for tests and the editor).
    GridCorners getLastCorners() const;
    std::vector<float> getLastImpulseResponse() const;

    void sampleRateChanged (float newRate) override;
    void blockSizeChanged (int newSize) override;
    void reset() override;
    void processMono (const float* input, float* output, int numSamples) override;
    using AudioProcessor::processMono;

protected:
    // Corners of the current position for this grid's counts.
    GridCorners cornersFor (int nR, int nA, int nZ, int nW, bool clamp) const noexcept;
    // Rate conversion to the processor's rate (level kept) and hand-over to the voice.
    void deliver (std::vector<float>& ir, float irRate, const GridCorners& corners);

    IRCabinetProcessor<float, InstructionSet::Vector128> voice;
    MicPad pad;
    std::atomic<float> padX { 200.0f }, padY { 200.0f }, zValue { 0.0f }, wValue { 0.0f };
    std::atomic<float> processorRate { 44100.0f };
    mutable std::mutex lastMutex;
    GridCorners lastCorners;
    std::vector<float> lastIR;
};

// A three-axis grid (radius, angle, Z). Slot (r, a, z) at z + nZ * (a + nA * r); the
// samples belong to whoever built the grid.
class RadialIR3DCabinetProcessor : public RadialIRGridProcessorBase
{
public:
    struct IRHandler
    {
        IRHandler (int radii, int angles, int zCount, int length, float rate);
        virtual ~IRHandler() = default;
        // A message naming the first broken invariant, or OK.
        Result validate() const;

        int numRadii, numAngles, numZ, irLength;
        float irSampleRate;
        std::vector<const float*> table;
        const float*& slot (int r, int a, int z)
        {
            return table[static_cast<std::size_t> (z + numZ * (a + numAngles * r))];
        }
    };

    explicit RadialIR3DCabinetProcessor (std::shared_ptr<const IRHandler> grid);
    ~RadialIR3DCabinetProcessor() override;

protected:
    void rebuildNow() override;

private:
    std::shared_ptr<const IRHandler> grid;
};

// A four-axis grid (radius, angle, Z, W) with a filter IR and render settings, from a
// cabinet pack or the transparent cabinet. Grids are shared: the processor keeps the one
// it uses alive, and only the rebuild worker (or a set-up thread) touches it.
class RadialIR4DCabinetProcessor : public RadialIRGridProcessorBase
{
public:
    struct IRHandler
    {
        IRHandler (int radii, int angles, int zCount, int wCount, int length, float rate);
        virtual ~IRHandler() = default;
        Result validate() const;

        int numRadii, numAngles, numZ, numW, irLength;
        float irSampleRate;
        std::vector<const float*> table; // slot (r, a, z, w) at w + nW * (z + nZ * (a + nA * r))
        const float* filterIR = nullptr; // irLength samples, or none
        bool distanceDelay = false;      // "sdd"
        float zMin = 0.0f, zMax = 0.0f;  // metres at Z = 0 and Z = 1
        float radiusLevelSlope = 0.0f, zLevelSlope = 0.0f, wLevelSlope = 0.0f; // dB per unit
        float levelOffset = 0.0f;                                              // dB

        const float*& slot (int r, int a, int z, int w)
        {
            return table[static_cast<std::size_t> (w + numW * (z + numZ * (a + numAngles * r)))];
        }
    };

    explicit RadialIR4DCabinetProcessor (std::shared_ptr<const IRHandler> grid);
    ~RadialIR4DCabinetProcessor() override;

    // Message thread. A grid that breaks the invariants is refused (the old one stays);
    // the grid in use again changes nothing. Otherwise the next rebuild uses it.
    Result setIRHandler (std::shared_ptr<const IRHandler> grid);
    // A grid owned elsewhere (a pack loader's cabinet) as a pointer that owns nothing; the
    // owner keeps it alive while any processor may rebuild from it.
    static std::shared_ptr<const IRHandler> borrow (const IRHandler* grid)
    {
        return std::shared_ptr<const IRHandler> (std::shared_ptr<const IRHandler>(), grid);
    }
    std::shared_ptr<const IRHandler> getIRHandler() const;

    // What a position gives on a grid: level in dB and distance delay in ms.
    static float levelDb (const IRHandler& grid, float radius, float z, float w) noexcept;
    static float distanceDelayMs (const IRHandler& grid, float z) noexcept;

protected:
    void rebuildNow() override;

private:
    mutable std::mutex gridMutex;
    std::shared_ptr<const IRHandler> grid;
};

} // namespace Tavrin
