#pragma once

#include <array>
#include <cstring>

#include "amps/preamps/CircuitFilters.h"
#include "amps/preamps/TubeStages.h"
#include "dsp/base/AudioComponent.h"

namespace Tavrin
{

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

protected:
    void add (TriodeStage& stage) noexcept { triodes[numTriodes++] = &stage; }
    void add (TransferStage& stage) noexcept { transfers[numTransfers++] = &stage; }
    void add (BaseIIRFilter<double>& filter) noexcept { filters[numFilters++] = &filter; }
    void add (VicanekFilter<double>& section) noexcept { sections[numSections++] = &section; }

    static void copy (const double* in, double* out, int count) noexcept
    {
        if (in != out)
            std::memmove (out, in, static_cast<size_t> (count) * sizeof (double));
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
    std::array<TriodeStage*, 8> triodes {};
    std::array<TransferStage*, 8> transfers {};
    std::array<BaseIIRFilter<double>*, 12> filters {};
    std::array<VicanekFilter<double>*, 8> sections {};
    int numTriodes = 0, numTransfers = 0, numFilters = 0, numSections = 0;
};

} // namespace Tavrin
