/*
 * Runs one channel of the modelled amp rig and routes its numbered parameters. Audio passes, in
 * pieces that fit the dry buffer, through the stomps in series, the equaliser and, when the
 * amplifier is on, the amp block; a ramped copy of the input is then added. Switches, the dry gain
 * and model choices reach the audio code through atomics, other parameters go straight to the
 * stage objects. The tone-stack setters store a stack together with its level column. A rate
 * change also runs the amp on silence, unless priming is held.
 */
#include "chain/KorvelCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "chain/AmpLevels.h"

namespace Tavrin
{

namespace
{
// Core indices 7 to 38: the stomp each range drives and the stomp parameter of each index.
struct StompRange
{
    int first, last, stomp;
    int parameters[7];
};

// The ranges follow each other without gaps, and the offset is the index minus first: 25 lies in
// PrecisionDrive at offset 3 and drives parameter 4, while 28 drives HM2's parameter 10. Shorter
// rows are padded with zeros that last keeps out of reach. The order here is not the processing
// order, which is that of the Stomp enum.
constexpr StompRange stompRanges[] = {
    { 7, 10, KorvelCore::DS1, { 0, 1, 2, 3 } },
    { 11, 14, KorvelCore::OD808, { 0, 1, 2, 3 } },
    { 15, 19, KorvelCore::BBPreamp, { 0, 1, 2, 3, 4 } },
    { 20, 21, KorvelCore::Boost33, { 0, 1 } },
    { 22, 26, KorvelCore::PrecisionDrive, { 0, 1, 2, 4, 3 } },
    { 27, 31, KorvelCore::HM2, { 0, 10, 8, 9, 7 } },
    { 32, 38, KorvelCore::MXR6Bands, { 0, 1, 2, 3, 4, 5, 6 } },
};
} // namespace

bool KorvelCore::stompParameterFor (int index, int& stomp, int& parameter) noexcept
{
    for (const auto& r : stompRanges)
        if (index >= r.first && index <= r.last)
        {
            stomp = r.stomp;
            parameter = r.parameters[index - r.first];
            return true;
        }
    return false;
}

KorvelCore::KorvelCore()
    : ProgrammableSpecializedAudioProcessor<double> ("Korvel Core", NumIndices, 1, 1)
    , preEq ("Korvel Eq")
    , stompStages (CoreStages::createStomps())
    , ampStages (CoreStages::createAmp())
{
    addParameter (DirectDryLevelIndex, "Direct Dry Level", ParameterRange (0.0f, 1.0f), 0.0f);
}

KorvelCore::~KorvelCore()
{
    // The amp type is complete only in the unit that defines it, so its delete has to run there,
    // through destroy.
    CoreStages::destroy (ampStages);
    CoreStages::destroy (stompStages);
}

void KorvelCore::sampleRateChanged (float newRate)
{
    CoreStages::setSampleRate (*stompStages, newRate);
    CoreStages::setSampleRate (*ampStages, newRate);
    preEq.setSampleRate (newRate);
    for (auto* ramp : { &ampLevel, &dryLevel })
        ramp->setSampleRate (static_cast<double> (newRate));

    // 100 ms of silence through the preamps and every tube stage, so that their couplings
    // sit at their rest points before the first note.
    const float samples = std::ceil (newRate * 100.0f / 1000.0f);
    // At 176400 Hz this gives 17640 samples. A rate that is NaN, or too low for one sample, gives
    // 0, on which prime returns without running.
    primingLength = samples >= 1.0f && samples <= 2147483647.0f ? static_cast<int> (samples) : 0;
    primeAmp();
}

void KorvelCore::primeAmp()
{
    // Marked before the hold is tested, so a held call leaves the mark for holdPriming to act on
    // at release. Several rate changes under one hold end in a single run, at the last length.
    primingDue = true;
    if (primingHeld)
        return;
    CoreStages::prime (*ampStages, primingLength);
    primingDue = false;
}

void KorvelCore::holdPriming (bool hold)
{
    primingHeld = hold;
    if (! hold && primingDue)
        primeAmp();
}

void KorvelCore::blockSizeChanged (int newSize)
{
    dryBuffer.resize (newSize);
    CoreStages::setMaximumBlockSize (*stompStages, newSize);
    CoreStages::setMaximumBlockSize (*ampStages, newSize);
    preEq.setMaximumBlockSize (newSize);
}

void KorvelCore::reset()
{
    CoreStages::reset (*stompStages);
    CoreStages::reset (*ampStages);
    preEq.reset();
    ampLevel.settle();
    dryLevel.settle();
}

void KorvelCore::processMono (const double* input, double* output, int numSamples)
{
    // The dry copy holds one prepared block; a longer call runs in pieces of that size.
    const int chunk = dryBuffer.getSize() > 0 ? dryBuffer.getSize() : dryBuffer.getCapacity();
    if (chunk <= 0)
        return;
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (numSamples - done, chunk);
        processChunk (input + done, output + done, n);
        done += n;
    }
}

void KorvelCore::processChunk (const double* input, double* output, int count)
{
    double* dry = dryBuffer.getBuffer (0);
    // Taken before the first stomp writes, because output may be the same memory as input; the dry
    // signal would otherwise be the stomps' result.
    std::memcpy (dry, input, static_cast<size_t> (count) * sizeof (double));

    getStomp (0).processDoubleMono (input, output, count);
    for (int i = 1; i < NumStomps; ++i)
        getStomp (i).processDoubleMono (output, output, count);

    preEq.processDoubleMono (output, output, count);

    if (amplifierOn.load (std::memory_order_relaxed))
        processAmpBlock (output, output, count);
    else
        copyThrough (output, output, count);

    // dryGain is parameter 63 times four, so 0.25 adds the input at its own level and 1.0 at four
    // times it. This happens with the amplifier off too.
    dryLevel.setTarget (dryGain.load (std::memory_order_relaxed));
    dryLevel.run (count, [output, dry] (int i, double g) { output[i] += dry[i] * g; });
}

void KorvelCore::processAmpBlock (const double* input, double* output, int count)
{
    const int p = std::clamp<int> (preampIndex.load (std::memory_order_relaxed), 0, numPreamps - 1);
    const int t = tonestackIndex.load (std::memory_order_relaxed);
    const int c = std::clamp<int> (levelColumn.load (std::memory_order_relaxed), 0, ampLevelColumns - 1);

    // The tone stack sits between the preamp's two stages, which is why they are separate calls.
    // The stack objects live with the stomps, not with the amp.
    CoreStages::processStage1 (*ampStages, p, input, output, count);
    getTonestack (t).processBlock (output, output, count);
    CoreStages::processStage2 (*ampStages, p, output, output, count);
    // The table holds ampLevelColumns entries per preamp, so preamp 5 with column 2 reads entry 5
    // * ampLevelColumns + 2. This gain comes ahead of the power amp and changes its drive, unlike
    // ampOutputScale after it.
    ampLevel.setTarget (ampLevelTable[p * ampLevelColumns + c] * ampLevelScale
                        * (c == pvModelColumn ? pvNetworkLevel : 1.0));
    ampLevel.run (count, [output] (int i, double g) { output[i] *= g; });
    CoreStages::processPoweramp (*ampStages, output, count);
    if (count >= 1)
        for (int i = 0; i < count; ++i)
            output[i] *= ampOutputScale;
}

void KorvelCore::copyThrough (const double* input, double* output, int count)
{
    if (input != output && count > 0)
        std::memmove (output, input, static_cast<size_t> (count) * sizeof (double));
}

void KorvelCore::applyFMVTonestackPreset (int model)
{
    // The bounds are tested first, as model also indexes fmvPresetForModel; a negative entry there
    // marks a model without an FMV preset.
    if (model < 0 || model >= ampLevelColumns || fmvPresetForModel[model] < 0)
        return;
    CoreStages::applyFMVPreset (*stompStages, fmvPresetForModel[model]);
    tonestackIndex.store (FMVStack);
    levelColumn.store (model);
}

void KorvelCore::selectPVTonestack() noexcept
{
    tonestackIndex.store (PVStack);
    levelColumn.store (pvModelColumn);
}

void KorvelCore::applyBaxandallTonestackPreset()
{
    static constexpr double standard[12] = { 0.0,       220000.0,  120000.0, 22000.0, 1000000.0, 25000.0,
                                             1000000.0, 1000000.0, 4.7e-11,  1e-9,    1e-8,      4.7e-10 };
    CoreStages::setBaxandallComponents (*stompStages, standard);
    tonestackIndex.store (BaxandallStack);
    levelColumn.store (baxandallModelColumn);
}

void KorvelCore::selectTubeStage (int index) { CoreStages::selectTubeStage (*ampStages, index); }

void KorvelCore::parameterChanged (int index, float value)
{
    // Stops NaN and infinity before they can reach a stage or a gain.
    if (! std::isfinite (value))
        return;
    const bool on = value >= 0.5f;

    if (index == StompsStatusIndex)
    {
        const int state = on ? ProcessingMode::Active : ProcessingMode::Bypass;
        for (int i = 0; i < NumStomps; ++i)
            getStomp (i).setProcessingState (state, false);
    }
    else if (index == PreEqStatusIndex)
        preEq.setParameterValue (KorvelEq::StatusParameter, value);
    else if (index >= FirstPreEqIndex && index <= LastPreEqIndex)
        preEq.setParameterValue (index - FirstPreEqIndex + 1, value);
    else if (index == AmplifierStatusIndex)
        amplifierOn.store (on, std::memory_order_relaxed);
    else if (index >= FirstStompIndex && index <= LastStompIndex)
    {
        int stomp = 0, parameter = 0;
        if (stompParameterFor (index, stomp, parameter))
            getStomp (stomp).setParameterValue (parameter, value);
    }
    else if (index == PreampGainIndex)
    {
        // Each preamp gets the gain, not just the selected one, so a later model change finds the
        // knob already in place.
        for (int i = 0; i < numPreamps; ++i)
            CoreStages::setPreampParameter (*ampStages, i, 0, value);
    }
    else if (index >= FirstTonestackIndex && index <= LastTonestackIndex)
    {
        CoreStages::setTonestackKnob (*stompStages, index - FirstTonestackIndex, value);
        // The middle knob has a second receiver, parameter 1 of the preamp at svtPreamp.
        if (index == TonestackMiddleIndex)
            CoreStages::setPreampParameter (*ampStages, svtPreamp, 1, value);
    }
    else if (index >= FirstPowerampIndex && index <= LastPowerampIndex)
        CoreStages::setPowerampParameter (*ampStages, index - FirstPowerampIndex, value);
    else if (index == DirectDryLevelIndex)
        dryGain.store (static_cast<double> (value * 4.0f), std::memory_order_relaxed);
}

} // namespace Tavrin
