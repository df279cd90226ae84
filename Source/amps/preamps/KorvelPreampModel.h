#pragma once

#include <array>
#include <cstring>
#include <span>
#include <tuple>
#include <utility>

#include "amps/preamps/CircuitFilters.h"
#include "amps/preamps/TubeStages.h"
#include "dsp/base/AudioComponent.h"
#include "dsp/base/Pipeline.h"

namespace Tavrin
{

// A fixed gain as an element of a chain.
struct Scale
{
    double factor;
};

namespace ChainElements
{

struct ScaleKernel
{
    double factor;
    double tick (double x) const noexcept { return x * factor; }
};

// A smoothed filter, skewed by one sample as its sections are: while its knob glides every
// sample goes through the smoother (which steps the glide) and comes out a step later;
// otherwise through a register copy of the filter's sections.
template <class F>
struct SmootherKernel
{
    static constexpr int depth = 2;
    using Sections = std::remove_reference_t<decltype (std::declval<F&>().getSections())>;

    FilterParameterChangeSmoother<double, F>* smoother;
    bool gliding;
    typename Sections::SkewedKernel sections;
    double held = 0.0; // the glide's output of the step before

    [[gnu::always_inline]] double tick (double x) noexcept
    {
        return gliding ? tickParts (x, true, true) : sections.tick (x);
    }
    double tickParts (double x, bool first, bool second) noexcept
    {
        if (! gliding)
            return sections.tickParts (x, first, second);
        const double out = held;
        if (first)
            held = smoother->FilterParameterChangeSmoother<double, F>::processSample (x);
        return out;
    }
};

inline TriodeKernel kernelOf (TriodeStage& s) noexcept { return s.kernel(); }
inline void storeTo (TriodeStage& s, const TriodeKernel& k) noexcept { s.store (k); }
inline TransferKernel kernelOf (TransferStage& s) noexcept { return s.kernel(); }
inline void storeTo (TransferStage& s, const TransferKernel& k) noexcept { s.store (k); }

template <int N>
typename CircuitSections<N>::SkewedKernel kernelOf (FixedCircuitFilter<N>& f) noexcept
{
    return f.getSections().skewedKernel();
}
template <int N>
void storeTo (FixedCircuitFilter<N>& f, const typename CircuitSections<N>::SkewedKernel& k) noexcept
{
    f.getSections().store (k);
}
template <int N, int P>
typename CircuitSections<N>::SkewedKernel kernelOf (CircuitGainFilter<N, P>& f) noexcept
{
    return f.getSections().skewedKernel();
}
template <int N, int P>
void storeTo (CircuitGainFilter<N, P>& f, const typename CircuitSections<N>::SkewedKernel& k) noexcept
{
    f.getSections().store (k);
}

template <class F>
SmootherKernel<F> kernelOf (FilterParameterChangeSmoother<double, F>& s) noexcept
{
    return { &s, s.isGliding(), s.getFilter().getSections().skewedKernel() };
}
template <class F>
void storeTo (FilterParameterChangeSmoother<double, F>& s, const SmootherKernel<F>& k) noexcept
{
    if (! k.gliding)
        s.getFilter().getSections().store (k.sections);
}

// A matched section is a plain record: the kernel runs a copy of it.
struct SectionCopyKernel
{
    VicanekFilter<double> f;
    double tick (double x) noexcept { return f.processSample (x); }
};
inline SectionCopyKernel kernelOf (VicanekFilter<double>& f) noexcept { return { f }; }
inline void storeTo (VicanekFilter<double>& f, const SectionCopyKernel& k) noexcept
{
    f.x1 = k.f.x1;
    f.x2 = k.f.x2;
    f.y1 = k.f.y1;
    f.y2 = k.f.y2;
}

inline ScaleKernel kernelOf (Scale s) noexcept { return { s.factor }; }
inline void storeTo (Scale, const ScaleKernel&) noexcept {}

} // namespace ChainElements

// The preamp of one modelled amp, in two halves around the tone stack: processStage1 from
// the guitar to the tone stack, processStage2 from the tone stack to the power amp. Voltages
// in double, per sample, each element over the whole block before the next; input and
// output may be one buffer. No allocation, lock or wait while processing.
//
// Subclasses hold their stages and filters as members and register them once in their
// constructor, so that rate changes and resets reach every part in chain order.
class KorvelPreampModel : public AudioComponent
{
public:
    KorvelPreampModel() = default;
    KorvelPreampModel (const KorvelPreampModel&) = delete;
    KorvelPreampModel& operator= (const KorvelPreampModel&) = delete;
    ~KorvelPreampModel() override = default;

    virtual void processStage1 (const double* input, double* output, int count) = 0;
    // A model with nothing after the tone stack copies its input.
    virtual void processStage2 (const double* input, double* output, int count)
    {
        if (count > 0)
            copy (input, output, count);
    }
    // Index 0 is the gain knob (0 to 1); it only sets the glide's target.
    virtual void setParameter (int index, float value) = 0;

    void sampleRateChanged (float newRate) override;
    void reset() override;
    // Not while another thread processes: every knob glide jumps to its target.
    void finishGlides() noexcept
    {
        for (int i = 0; i < numGlides; ++i)
            glides[static_cast<size_t> (i)].finish (glides[static_cast<size_t> (i)].smoother);
    }

    // The registered parts, for inspection: their small-signal gains multiply to the model's.
    std::span<TriodeStage* const> getTriodes() const noexcept { return { triodes.data(), size (numTriodes) }; }
    std::span<TransferStage* const> getTransfers() const noexcept { return { transfers.data(), size (numTransfers) }; }
    std::span<BaseIIRFilter<double>* const> getFilters() const noexcept
    {
        return { filters.data(), size (numFilters) };
    }
    std::span<VicanekFilter<double>* const> getSections() const noexcept
    {
        return { sections.data(), size (numSections) };
    }

protected:
    void add (TriodeStage& stage) noexcept { triodes[numTriodes++] = &stage; }
    void add (TransferStage& stage) noexcept { transfers[numTransfers++] = &stage; }
    void add (BaseIIRFilter<double>& filter) noexcept { filters[numFilters++] = &filter; }
    template <class F>
    void add (FilterParameterChangeSmoother<double, F>& smoother) noexcept
    {
        filters[numFilters++] = &smoother;
        glides[numGlides++] = { &smoother, [] (void* s) noexcept
                                { static_cast<FilterParameterChangeSmoother<double, F>*> (s)->finishGlide(); } };
    }
    void add (VicanekFilter<double>& section) noexcept { sections[numSections++] = &section; }

    static void copy (const double* in, double* out, int count) noexcept
    {
        if (in != out)
            std::memmove (out, in, static_cast<size_t> (count) * sizeof (double));
    }

    // Runs the elements in chain order over the block, pipelined (each on a register copy of
    // its state, stored back at the end).
    template <class... Elements>
    static void runChain (double* io, int count, Elements&&... elements) noexcept
    {
        using namespace ChainElements;
        auto kernels = std::make_tuple (kernelOf (elements)...);
        Pipeline::run (kernels, io, count);
        storeAll (kernels, std::index_sequence_for<Elements...> {}, elements...);
    }

    static void run (BaseIIRFilter<double>& filter, double* io, int count) noexcept
    {
        filter.processBlock (io, io, count);
    }

    static void run (VicanekFilter<double>& section, double* io, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            io[i] = section.processSample (io[i]);
    }

    static void run (TriodeStage& stage, double* io, int count) noexcept { stage.process (io, count); }
    static void run (TransferStage& stage, double* io, int count) noexcept { stage.process (io, count); }

    static void scale (double* io, int count, double factor) noexcept
    {
        for (int i = 0; i < count; ++i)
            io[i] *= factor;
    }

private:
    static size_t size (int n) noexcept { return static_cast<size_t> (n); }

    template <class Tuple, size_t... I, class... Elements>
    static void storeAll (const Tuple& kernels, std::index_sequence<I...>, Elements&&... elements) noexcept
    {
        using namespace ChainElements;
        (storeTo (elements, std::get<I> (kernels)), ...);
    }

    std::array<TriodeStage*, 8> triodes {};
    std::array<TransferStage*, 8> transfers {};
    std::array<BaseIIRFilter<double>*, 12> filters {};
    std::array<VicanekFilter<double>*, 8> sections {};
    struct Glide
    {
        void* smoother = nullptr;
        void (*finish) (void*) noexcept = nullptr;
    };
    std::array<Glide, 4> glides {};
    int numTriodes = 0, numTransfers = 0, numFilters = 0, numSections = 0, numGlides = 0;
};

} // namespace Tavrin
