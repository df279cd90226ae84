#pragma once

#include "dsp/base/AlignedBlockBuffer.h"
#include "dsp/oversampling/PolyphaseIIRDesign.h"

#include <cstdint>

namespace Tavrin
{

template <typename T>
class BasePolyphaseIIR2XResampler
{
public:
    virtual ~BasePolyphaseIIR2XResampler() = default;

    // Phase delay of the half-band filter at low frequencies, in samples of the higher rate.
    float getLatency() const noexcept { return latency; }

protected:
    float latency = 0.0f;
};

// Two chains of first-order allpass sections (path A in lane 0, path B in lane 1) run at
// the lower rate; section k: y = (x - yPrev) * c + xPrev. Two channels of state.
template <typename T, InstructionSet I = InstructionSet::Vector128>
class PolyphaseIIR2XResampler : public BasePolyphaseIIR2XResampler<T>
{
    static_assert (sizeof (T) == sizeof (double), "the two-lane kernels are written for double");

public:
    struct alignas (16) Pair
    {
        T a; // lane 0: path A
        T b; // lane 1: path B
    };

    static constexpr int numChannels = 2;

    PolyphaseIIR2XResampler (const T* pathA, const T* pathB, int32_t n);
    ~PolyphaseIIR2XResampler() override = default;

    PolyphaseIIR2XResampler (const PolyphaseIIR2XResampler&) = delete;
    PolyphaseIIR2XResampler& operator= (const PolyphaseIIR2XResampler&) = delete;

    virtual void reset();
    // Every section becomes a pure one-sample delay of its lane.
    virtual void clearCoefficients();
    virtual void prepare (int maximumBlockSize) {}

    int32_t getCount() const noexcept { return count; }
    const Pair* getCoefficients() const noexcept { return coefficients.data(); }
    const Pair* getInputMemory (int channel) const noexcept { return memory[channel].input.data(); }
    const Pair* getOutputMemory (int channel) const noexcept { return memory[channel].output.data(); }

protected:
    struct ChannelMemory
    {
        AlignedBlockBuffer<Pair> input;
        AlignedBlockBuffer<Pair> output;
    };

    int32_t count = 0;
    AlignedBlockBuffer<Pair> coefficients;
    ChannelMemory memory[numChannels];
    // Path-B output of the previous block when there are no sections (paths are identities).
    T passThroughCarry[numChannels] = {};
};

template <typename T, InstructionSet I = InstructionSet::Vector128>
class PolyphaseIIR2XUpsampler final : public PolyphaseIIR2XResampler<T, I>
{
public:
    using PolyphaseIIR2XResampler<T, I>::PolyphaseIIR2XResampler;
    ~PolyphaseIIR2XUpsampler() override = default;

    // count input samples -> 2 * count output samples (path A even, path B odd). in and
    // out must not overlap.
    void process (int channel, const T* in, T* out, int count) noexcept;
};

template <typename T, InstructionSet I = InstructionSet::Vector128>
class PolyphaseIIR2XDownsampler final : public PolyphaseIIR2XResampler<T, I>
{
public:
    using PolyphaseIIR2XResampler<T, I>::PolyphaseIIR2XResampler;
    ~PolyphaseIIR2XDownsampler() override = default;

    // 2 * count input samples -> count output samples:
    // out[m] = 0.5 * (A(even)[m] + B(odd)[m - 1]). out may be the start of in.
    void process (int channel, const T* in, T* out, int count) noexcept;
};

extern template class PolyphaseIIR2XResampler<double, InstructionSet::Vector128>;
extern template class PolyphaseIIR2XUpsampler<double, InstructionSet::Vector128>;
extern template class PolyphaseIIR2XDownsampler<double, InstructionSet::Vector128>;

} // namespace Tavrin
