/*
 * Runs a mono signal through a four-axis impulse response grid, then through up to three peak
 * filters in series, and can spread the result over two channels. Peak knobs travel from any
 * thread through peakKnobs and a triple buffer, and the audio thread turns them into coefficients
 * at the start of a block. Microphone values take the crossfade's path instead, and panning is
 * applied after the crossfade. A transparent grid stands in when no cabinet is given.
 */
#include "cabinet/cabinets/Quorel4.h"

#include <cmath>

namespace Tavrin
{

// The grid's table holds raw pointers into the samples, so these must live as long as anything
// plays the grid. Moving the outer vector leaves the inner buffers where they are, so pointers set
// beforehand stay valid.
Quorel4CabinetHandler::Quorel4CabinetHandler (std::shared_ptr<RadialIR4DCabinetProcessor::IRHandler> g,
                                              std::vector<std::vector<float>> samples, Result s)
    : audio (std::move (samples))
    , grid (std::move (g))
    , status (std::move (s))
{
}

const Quorel4CabinetHandler& Quorel4CabinetHandler::getTransparentCabinet()
{
    static const Quorel4CabinetHandler transparent = []
    {
        // A 1 followed by 63 zeros: convolving with it returns the input unchanged.
        std::vector<std::vector<float>> audio (1, std::vector<float> (64, 0.0f));
        audio[0][0] = 1.0f;
        auto grid = std::make_shared<RadialIR4DCabinetProcessor::IRHandler> (2, 2, 2, 2, 64, 44100.0f);
        // All 2 x 2 x 2 x 2 = 16 slots share the one impulse, so every microphone position sounds
        // the same.
        for (auto& slot : grid->table)
            slot = audio[0].data();
        Result status;
        status.message = "Transparent Cabinet";
        return Quorel4CabinetHandler (std::move (grid), std::move (audio), status);
    }();
    return transparent;
}

void Quorel4::addParameters (ProgrammableComponent& c)
{
    c.addParameter (Status, "Status", ParameterRange (0.0f, 1.0f), 1.0f);
    c.addParameter (X, "X", ParameterRange (-1.0f, 1.0f), 0.5f);
    c.addParameter (Y, "Y", ParameterRange (-1.0f, 1.0f), 0.5f);
    c.addParameter (Z, "Z", ParameterRange (0.0f, 1.0f), 0.0f);
    c.addParameter (W, "W", ParameterRange (0.0f, 1.0f), 0.0f);
    c.addParameter (Resonance, "Resonance", ParameterRange (0.0f, 1.0f), 0.0f);
    c.addParameter (HPF, "HPF", ParameterRange (10.0f, 400.0f), 0.0f);
    c.addParameter (Peak1Freq, "Peak 1 Freq", ParameterRange (40.0f, 4000.0f), 0.5f);
    c.addParameter (Peak1Gain, "Peak 1 Gain", ParameterRange (-18.0f, 18.0f), 0.5f);
    c.addParameter (Peak1Q, "Peak 1 Q", ParameterRange (0.1f, 20.0f), 0.045f);
    c.addParameter (Peak2Freq, "Peak 2 Freq", ParameterRange (1000.0f, 10000.0f), 0.5f);
    c.addParameter (Peak2Gain, "Peak 2 Gain", ParameterRange (-18.0f, 18.0f), 0.5f);
    c.addParameter (Peak2Q, "Peak 2 Q", ParameterRange (0.1f, 20.0f), 0.045f);
    c.addParameter (Peak3Freq, "Peak 3 Freq", ParameterRange (4000.0f, 22000.0f), 0.5f);
    c.addParameter (Peak3Gain, "Peak 3 Gain", ParameterRange (-18.0f, 18.0f), 0.5f);
    c.addParameter (Peak3Q, "Peak 3 Q", ParameterRange (0.1f, 20.0f), 0.045f);
    c.addParameter (LPF, "LPF", ParameterRange (6000.0f, 22050.0f), 1.0f);
    c.addParameter (Delay, "Delay", ParameterRange (0.0f, 20.0f, TaperType::Convex, 9.0f), 0.0f);
    c.addParameter (Phase, "Phase", ParameterRange (0.0f, 1.0f), 0.0f);
    c.addParameter (Level, "Level", ParameterRange (-18.0f, 18.0f), 0.5f);
    c.addParameter (Panning, "Panning", ParameterRange (0.0f, 1.0f), 0.5f);
    c.addParameter (LateReflections, "Late Reflections", ParameterRange (0.0f, 1.0f), 0.0f);
}

Quorel4::Core::Core (std::shared_ptr<const RadialIR4DCabinetProcessor::IRHandler> g)
    : ProgrammableSpecializedAudioProcessor<float> ("Quorel4 Core", numParameters, 1, 1, 44100.0f)
    , grid (std::move (g))
{
    // Bound before the loop below, whose peak parameters call refresh and so need rebuildPeaks in
    // place.
    peakSettings.setRebuild<&Core::rebuildPeaks> (*this);
    mic[0].store (0.5f);
    mic[1].store (0.5f);
    mic[2].store (0.0f);
    mic[3].store (0.0f);
    for (auto& p : peaks)
    {
        p.type = VicanekFilter<float>::Peaking;
        p.sampleRate = 44100.0f;
    }
    // Gives the filters valid coefficients before the first block. The Peaks initialisers equal
    // the table's defaults: 40 + 0.5 * 3960 = 2020 for the first frequency, 0.1 + 0.045 * 19.9 =
    // 0.9955 for each Q.
    designPeaks (peakSettings.getCurrent());
    addParameters (*this);
    for (int i = 0; i < numParameters; ++i)
        parameterChanged (i, getParameterValue (i));
}

// Recomputes all three filters from one set of settings. Gains become linear factors (0 dB gives
// 1, 6 dB about 2), and a single gain other than 0 dB is enough to switch the whole stage on.
void Quorel4::Core::designPeaks (const Peaks& p) noexcept
{
    peakStageActive = false;
    for (int i = 0; i < 3; ++i)
    {
        peaks[i].sampleRate = getSampleRate();
        peaks[i].frequency = p.frequency[i];
        peaks[i].gain = std::pow (10.0f, p.gainDb[i] / 20.0f);
        peaks[i].Q = p.Q[i];
        peaks[i].updateCoefficients();
        peakStageActive = peakStageActive || p.gainDb[i] != 0.0f;
    }
}

// Bit k stands for the parameter Peak1Freq + k. Knobs whose bit is clear keep the value already in
// p.
void Quorel4::Core::rebuildPeaks (Peaks& p, TripleBuffer<Peaks>::Parts knobs) noexcept
{
    for (int k = 0; k < 9; ++k)
    {
        if ((knobs & (1u << k)) == 0)
            continue;
        const float real = peakKnobs[k].load (std::memory_order_relaxed);
        float* const fields[3] = { p.frequency, p.gainDb, p.Q };
        // Relies on the enum listing frequency, gain and Q in that order for each peak. Peak2Q is
        // k = 5: 5 % 3 = 2 picks Q and 5 / 3 = 1 the second peak.
        fields[k % 3][k / 3] = real;
    }
}

void Quorel4::Core::placeMicrophone() noexcept
{
    grid.setMicParameters (-1.0f + 2.0f * mic[0].load (std::memory_order_relaxed),
                           -1.0f + 2.0f * mic[1].load (std::memory_order_relaxed));
    grid.setZ (mic[2].load (std::memory_order_relaxed));
    grid.setW (mic[3].load (std::memory_order_relaxed));
}

// All four values are in place before the one rebuild request, so the crossfade waits for a single
// number per move.
uint32_t Quorel4::Core::applyMicValues (const float* values) noexcept
{
    for (int i = 0; i < 4; ++i)
        mic[i].store (values[i], std::memory_order_relaxed);
    placeMicrophone();
    return grid.updateMicPosition();
}

void Quorel4::Core::parameterChanged (int index, float value)
{
    auto& voice = grid.getVoice();
    const float real = getParameterRange (index).proportionToValue (value);
    switch (index)
    {
        case Status: applyStatus (value); break;
        case X:
        case Y:
        case Z:
        case W:
            mic[index - X].store (value, std::memory_order_relaxed);
            placeMicrophone();
            grid.updateMicPosition();
            break;
        case Resonance: applyVoiceParameter (voice, VoiceParameter::Resonance, value, real); break;
        case HPF: applyVoiceParameter (voice, VoiceParameter::HighPass, value, real); break;
        case LPF: applyVoiceParameter (voice, VoiceParameter::LowPass, value, real); break;
        case Peak1Freq:
        case Peak2Freq:
        case Peak3Freq:
        case Peak1Gain:
        case Peak2Gain:
        case Peak3Gain:
        case Peak1Q:
        case Peak2Q:
        case Peak3Q:
            // The value is stored before refresh, since rebuildPeaks reads it back from peakKnobs.
            // Only this knob's bit is passed: Peak2Q gives 1 << 5 = 32.
            peakKnobs[index - Peak1Freq].store (real, std::memory_order_relaxed);
            peakSettings.refresh (1u << (index - Peak1Freq));
            break;
        case Delay: applyVoiceParameter (voice, VoiceParameter::Delay, value, real); break;
        case Phase: applyVoiceParameter (voice, VoiceParameter::Phase, value, real); break;
        case Level: applyVoiceParameter (voice, VoiceParameter::LevelDb, value, real); break;
        case Panning: panning.store (value, std::memory_order_relaxed); break;
        default: break; // the late reflections leave the audio as it is
    }
}

void Quorel4::Core::sampleRateChanged (float newRate)
{
    grid.setSampleRate (newRate);
    // The coefficients depend on the sample rate, so they are designed again from the settings in
    // force, even if no knob has moved.
    designPeaks (peakSettings.getCurrent());
}

void Quorel4::Core::reset()
{
    grid.reset();
    for (auto& p : peaks)
        p.reset();
}

void Quorel4::Core::processMono (const float* input, float* output, int numSamples)
{
    // New knob settings are taken up here, ahead of the samples, so the coefficients stay fixed
    // while a block runs.
    if (peakSettings.take())
        designPeaks (peakSettings.getCurrent());
    grid.processMono (input, output, numSamples);
    // With every gain at 0 dB the grid's output is already the result. The default proportion 0.5
    // maps to exactly 0 (-18 + 0.5 * 36), so an untouched equaliser costs nothing here.
    if (! peakStageActive)
        return;
    // Each filter works in place on the whole block, so the next one receives its output.
    for (auto& p : peaks)
        for (int i = 0; i < numSamples; ++i)
            output[i] = p.processSample (output[i]);
}

Quorel4::Quorel4 (std::shared_ptr<const RadialIR4DCabinetProcessor::IRHandler> grid)
    : ProgrammableSpecializedAudioProcessor<float> ("Quorel4", numParameters, 1, 2, 44100.0f)
    , crossfade (std::make_unique<Core> (grid), std::make_unique<Core> (grid))
{
    addParameters (*this);
}

void Quorel4::parameterChanged (int index, float value)
{
    // Slots 0 to 3 follow the enum order X, Y, Z, W, which must stay consecutive.
    if (index >= X && index <= W)
        crossfade.publishMic (index - X, value);
    else
        crossfade.forBoth ([index, value] (Core& c) { c.setParameterValue (index, value); });
}

void Quorel4::setParameterRange (int index, const ParameterRange& range)
{
    ProgrammableSpecializedAudioProcessor<float>::setParameterRange (index, range);
    // The cores convert proportions with their own copy of the range, so they need it before the
    // value is applied again. A level of 0.5 means 0 dB over -18..18 but 6 dB over -12..24.
    crossfade.forBoth ([index, &range] (Core& c) { c.setParameterRange (index, range); });
    parameterChanged (index, getParameterValue (index));
}

void Quorel4::processMonoToStereo (const float* input, float* left, float* right, int numSamples)
{
    crossfade.process (input, left, numSamples);
    // The active core may have changed during process, but panning goes to both cores, so either
    // one gives the right value.
    const float p = crossfade.getActive().getPanning();
    for (int i = 0; i < numSamples; ++i)
    {
        // The right channel is taken from the mono signal before the left is scaled in place; the
        // other order would apply both factors to it. With p = 0.25, a sample of 0.8 gives 0.2
        // right and 0.6 left, and the two add up to the input.
        right[i] = left[i] * p;
        left[i] *= 1.0f - p;
    }
}

Result Quorel4::setCabinetHandler (std::shared_ptr<const RadialIR4DCabinetProcessor::IRHandler> grid)
{
    if (grid == nullptr)
        grid = Quorel4CabinetHandler::getTransparentCabinet().getGrid();
    // Checked before either core is touched, so a rejected grid leaves both playing what they had.
    if (Result r = grid->validate(); r.failed())
        return r;
    Result result = Result::ok();
    crossfade.forBoth (
        [&] (Core& c)
        {
            // Both cores are tried even if the first fails, as they should play the same grid; if
            // both fail, the second core's result is returned.
            if (Result r = c.getGridProcessor().setIRHandler (grid); r.failed())
                result = r;
        });
    return result;
}

} // namespace Tavrin
