/*
 * Equalises a mono signal with six second-order sections in series and then a smoothed level. A
 * knob or rate change stores its value in an atomic and asks the triple buffer to rebuild just the
 * parts it touches. The audio thread takes the newest design at the start of processMono and
 * copies the coefficients beside the filter history it already has. Values must be stored before
 * the refresh, because the rebuild reads them back from the atomics.
 */
#include "chain/KorvelEq.h"

#include <cmath>
#include <cstring>
#include <tuple>

#include "dsp/base/Pipeline.h"

namespace Tavrin
{

namespace
{
// Maps a parameter to the section it shapes: index 5, the first peak's gain, gives section 2.
// Status and level belong to no section and hold -1. A new entry in the enum needs one here at the
// same position.
constexpr int sectionOfParameter[KorvelEq::NumParameters] = { -1, 0, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 5, -1 };

// Amplitude decibels: 6 dB gives 10 to the power 0.3, about 1.995, and -18 dB about 0.126.
float decibelsToGain (float dB) noexcept { return std::pow (10.0f, dB * 0.05f); }

// Bits 0 to 5 stand for the sections, so the level takes bit 6, the value 64.
constexpr TripleBuffer<KorvelEq::Design>::Parts levelPart = 1u << KorvelEq::numSections;

// A running section's copy for the pipeline; only its state goes back.
struct SectionKernel
{
    VicanekFilter<double> f;
    [[gnu::always_inline]] double tick (double x) noexcept { return f.processSample (x); }
    void storeTo (VicanekFilter<double>& s) const noexcept
    {
        s.x1 = f.x1;
        s.x2 = f.x2;
        s.y1 = f.y1;
        s.y2 = f.y2;
    }
};

TripleBuffer<KorvelEq::Design>::Parts partOfParameter (int index) noexcept
{
    // The status parameter must not get here, since its table entry of -1 is no valid shift count;
    // parameterChanged returns before that. The low-pass frequency gives 1 shifted by 5, which is
    // 32.
    return index == KorvelEq::LevelParameter ? levelPart : 1u << sectionOfParameter[index];
}

// One knob's real value into its section, before the section's coefficients are updated.
void setKnob (VicanekFilter<double>& s, int index, float real) noexcept
{
    switch (index)
    {
        case KorvelEq::LowShelfGainParameter:
        case KorvelEq::Peak1GainParameter:
        case KorvelEq::Peak2GainParameter:
        case KorvelEq::HighShelfGainParameter: s.gain = decibelsToGain (real); break;
        case KorvelEq::Peak1QParameter:
        case KorvelEq::Peak2QParameter: s.Q = real; break;
        default: s.frequency = real; break;
    }
}

KorvelEq::Design initialDesign()
{
    KorvelEq::Design d;
    const int types[KorvelEq::numSections] = { VicanekFilter<double>::HighPass,  VicanekFilter<double>::LowShelf,
                                               VicanekFilter<double>::Peaking,   VicanekFilter<double>::Peaking,
                                               VicanekFilter<double>::HighShelf, VicanekFilter<double>::LowPass };
    const float frequencies[KorvelEq::numSections] = { 10.0f, 40.0f, 200.0f, 1000.0f, 4000.0f, 22000.0f };
    for (int i = 0; i < KorvelEq::numSections; ++i)
    {
        auto& s = d.sections[i];
        s.sampleRate = 44100.0f;
        s.type = types[i];
        s.frequency = frequencies[i];
        s.Q = static_cast<float> (1.0 / std::sqrt (2.0));
        // Comes after the fields above are set, because the coefficients are worked out from them.
        s.updateCoefficients();
    }
    return d;
}
} // namespace

KorvelEq::KorvelEq (const String& name)
    : ProgrammableSpecializedAudioProcessor<double> (name, NumParameters, 1, 1)
    , designs (initialDesign())
    , running (designs.getCurrent())
{
    // Registered before a parameter can ask for a refresh.
    designs.setRebuild<&KorvelEq::rebuildDesign> (*this);
    addStatusParameter (1.0f);
    // The defaults here are positions within the range, not real values: 0 puts the high-pass at
    // 10 Hz, and 1 further down puts the low-pass at 22000 Hz.
    addParameter (HighPassFrequencyParameter, "HPF Freq", ParameterRange (10.0f, 400.0f), 0.0f);
    addParameter (LowShelfFrequencyParameter, "LSF Freq", ParameterRange (40.0f, 1000.0f), 0.0f);
    addParameter (LowShelfGainParameter, "LSF Gain", ParameterRange (-18.0f, 18.0f), 0.5f);
    addParameter (Peak1FrequencyParameter, "Peak 1 Freq", ParameterRange (40.0f, 4000.0f), 0.5f);
    addParameter (Peak1GainParameter, "Peak 1 Gain", ParameterRange (-18.0f, 18.0f), 0.5f);
    addParameter (Peak1QParameter, "Peak 1 Q", ParameterRange (0.1f, 5.0f), 0.5f);
    addParameter (Peak2FrequencyParameter, "Peak 2 Freq", ParameterRange (1000.0f, 22000.0f), 0.5f);
    addParameter (Peak2GainParameter, "Peak 2 Gain", ParameterRange (-18.0f, 18.0f), 0.5f);
    addParameter (Peak2QParameter, "Peak 2 Q", ParameterRange (0.1f, 5.0f), 0.5f);
    addParameter (HighShelfFrequencyParameter, "HSF Freq", ParameterRange (800.0f, 22000.0f), 1.0f);
    addParameter (HighShelfGainParameter, "HSF Gain", ParameterRange (-18.0f, 18.0f), 0.5f);
    addParameter (LowPassFrequencyParameter, "LPF Freq", ParameterRange (2000.0f, 22000.0f), 1.0f);
    addParameter (LevelParameter, "Level", ParameterRange (-18.0f, 18.0f), 0.5f);
    refreshAll();
    // Brings the first design into the running sections now, so getSection and getLevel do not
    // have to wait for a block.
    takeDesign();
}

// A value that is not a number would poison the sections until the knob moved again.
bool KorvelEq::canSetParameter (int, float value) { return std::isfinite (value); }

void KorvelEq::sampleRateChanged (float newRate)
{
    // The rate is stored first because rebuildDesign loads it for every section it redoes.
    designRate.store (newRate);
    level.setSampleRate (static_cast<double> (newRate));
    designs.refresh (TripleBuffer<Design>::allParts);
}

void KorvelEq::reset()
{
    // Works on running, so it belongs on the audio thread or between blocks.
    for (auto& s : running.sections)
        s.reset();
    level.settle();
}

void KorvelEq::rebuildDesign (Design& d, TripleBuffer<Design>::Parts parts) noexcept
{
    for (int i = 0; i < numSections; ++i)
    {
        if ((parts & (1u << i)) == 0)
            continue;
        auto& s = d.sections[i];
        s.sampleRate = designRate.load();
        // Reloads all knobs of the section, not just the one that moved: for section 2 these are
        // indices 4, 5 and 6.
        for (int index = StatusParameter + 1; index < LevelParameter; ++index)
            if (sectionOfParameter[index] == i)
                setKnob (s, index, knobs[index].load());
        s.updateCoefficients();
    }
    if ((parts & levelPart) != 0)
        d.level = static_cast<double> (decibelsToGain (knobs[LevelParameter].load()));
}

void KorvelEq::takeDesign() noexcept
{
    if (! designs.take())
        return;
    const Design& d = designs.getCurrent();
    for (int i = 0; i < numSections; ++i)
    {
        auto& s = running.sections[i];
        const auto& n = d.sections[i];
        // Copied field by field, because assigning the whole section would overwrite x1, x2, y1
        // and y2, the history of the signal in progress. The type is left out since initialDesign
        // sets it and rebuildDesign does not change it.
        s.sampleRate = n.sampleRate;
        s.frequency = n.frequency;
        s.Q = n.Q;
        s.gain = n.gain;
        s.outputGain = n.outputGain;
        s.mix = n.mix;
        s.a1 = n.a1;
        s.a2 = n.a2;
        s.b0 = n.b0;
        s.b1 = n.b1;
        s.b2 = n.b2;
    }
    running.level = d.level;
}

void KorvelEq::processMono (const double* input, double* output, int numSamples)
{
    // Done ahead of the count test, so that even an empty block picks up a new design.
    takeDesign();
    if (numSamples <= 0)
        return;
    // The pipeline works in place on the output. Input and output may be the same buffer, but must
    // not overlap partly, which memcpy does not allow.
    if (input != output)
        std::memcpy (output, input, static_cast<size_t> (numSamples) * sizeof (double));
    // The six recursions side by side, each on a copy of its section.
    auto& r = running.sections;
    auto kernels = std::make_tuple (SectionKernel { r[0] }, SectionKernel { r[1] }, SectionKernel { r[2] },
                                    SectionKernel { r[3] }, SectionKernel { r[4] }, SectionKernel { r[5] });
    // The kernels are listed by hand, so a change of numSections has to stop the build here.
    static_assert (std::tuple_size_v<decltype (kernels)> == numSections);
    Pipeline::run (kernels, output, numSamples);
    std::apply (
        [&r] (const auto&... k)
        {
            // The comma fold runs left to right, so i counts in step with the kernels and each
            // state returns to its own section.
            int i = 0;
            (k.storeTo (r[i++]), ...);
        },
        kernels);
    level.setTarget (running.level);
    level.apply (output, numSamples);
}

void KorvelEq::parameterChanged (int index, float value)
{
    if (index < 0 || index >= NumParameters)
        return;
    const float real = getParameterRealValue (index);
    // Status switches the processor and takes no part in a design.
    if (index == StatusParameter)
    {
        applyStatus (value);
        return;
    }

    knobs[index].store (real);
    designs.refresh (partOfParameter (index));
}

} // namespace Tavrin
