/*
 * Runs a miked-cabinet voice block by block and pairs two such voices with a balance. A setter
 * stores its value in the atomic array wanted and asks the triple buffer for a refresh, for which
 * rebuildSettings copies the marked fields into a record. processMono takes the newest record at
 * the start of a block, applySettings turns it into filter coefficients and a delay time, and the
 * samples then pass through the chain in the output buffer. The dual processor forwards rate,
 * block size and reset to both voices; its layouts differ in which voices run and whether the
 * balance weighs them.
 */
#include "cabinet/processor/IRCabinetProcessor.h"

#include <cmath>
#include <cstring>

namespace Tavrin
{

namespace
{
constexpr float delayFadeMs = 10.0f;

// Rounded up and at least one sample: 441 at 44.1 kHz, 111 at 11.025 kHz.
int fadeSamples (float rate) noexcept
{
    return std::max (1, static_cast<int> (std::ceil (rate * delayFadeMs / 1000.0f)));
}

// The rate, frequency and mix stay in the filter as the record that applySettings compares with,
// so updateCoefficients must follow whenever they change.
void designFilter (VicanekFilter<float>& f, int type, float rate, float frequency, float blend) noexcept
{
    f.type = type;
    f.sampleRate = rate;
    f.frequency = frequency;
    f.Q = 0.70710677f;
    f.gain = 1.0f;
    f.mix = blend;
    f.updateCoefficients();
}
} // namespace

IRCabinetProcessor<float, InstructionSet::Vector128>::IRCabinetProcessor()
    : SpecializedAudioProcessor<float> (1, 1, 44100.0f)
    , delay (std::make_unique<DelayMixer<float>> (44100.0f, 10.0f),
             std::make_unique<DelayMixer<float>> (44100.0f, 10.0f), fadeSamples (44100.0f))
{
    settings.setRebuild<&IRCabinetProcessor::rebuildSettings> (*this);
    // The delay time is queued for a fade, while Mix acts without one.
    delay.addQueuedParameter (DelayMixer<float>::DelayTime);
    delay.setParameter (DelayMixer<float>::Mix, 0.0f);
    // Both mixers get room for the longest delay here, so a later delay change on the audio thread
    // needs no allocation.
    delay.getActiveObject().reserve (millisecondsToSamples (44100.0, maximumDelayMs));
    delay.getStandbyObject().reserve (millisecondsToSamples (44100.0, maximumDelayMs));
    delay.prepare (512);
    // The argument is the member itself; the assignment at the end of applySettings then copies it
    // onto itself, which does no harm.
    applySettings (applied);
}

void IRCabinetProcessor<float, InstructionSet::Vector128>::setResonance (float amount) { change (Resonance, amount); }
void IRCabinetProcessor<float, InstructionSet::Vector128>::setGain (float gain) { change (Gain, gain); }
void IRCabinetProcessor<float, InstructionSet::Vector128>::setPhaseInverted (bool inverted)
{
    change (PhaseInverted, inverted ? 1.0f : 0.0f);
}
void IRCabinetProcessor<float, InstructionSet::Vector128>::setOutputLevel (float level) { change (OutputLevel, level); }

// Both values are stored before the one refresh, so a single rebuild carries the pair and not a
// new frequency with the old blend.
void IRCabinetProcessor<float, InstructionSet::Vector128>::setHighPass (float frequency, float blend)
{
    wanted[HighPassFrequency].store (frequency, std::memory_order_relaxed);
    wanted[HighPassBlend].store (blend, std::memory_order_relaxed);
    settings.refresh ((1u << HighPassFrequency) | (1u << HighPassBlend));
}

void IRCabinetProcessor<float, InstructionSet::Vector128>::setLowPass (float frequency, float blend)
{
    wanted[LowPassFrequency].store (frequency, std::memory_order_relaxed);
    wanted[LowPassBlend].store (blend, std::memory_order_relaxed);
    settings.refresh ((1u << LowPassFrequency) | (1u << LowPassBlend));
}

void IRCabinetProcessor<float, InstructionSet::Vector128>::setDelay (float milliseconds)
{
    change (DelayMs, milliseconds);
}
void IRCabinetProcessor<float, InstructionSet::Vector128>::setDistanceDelay (float milliseconds)
{
    change (DistanceDelayMs, milliseconds);
}
void IRCabinetProcessor<float, InstructionSet::Vector128>::setDelayCrossfadeEnabled (bool enabled)
{
    change (DelayCrossfade, enabled ? 1.0f : 0.0f);
}

// The array must follow the order of Field, since the index is both the slot in wanted and the bit
// in the mask. With 11 fields the mask is 2047, which marks every field.
void IRCabinetProcessor<float, InstructionSet::Vector128>::setSettings (const Settings& s)
{
    const float values[numFields] = { s.resonance,
                                      s.gain,
                                      s.phaseInverted ? 1.0f : 0.0f,
                                      s.outputLevel,
                                      s.highPassFrequency,
                                      s.highPassBlend,
                                      s.lowPassFrequency,
                                      s.lowPassBlend,
                                      s.delayMs,
                                      s.distanceDelayMs,
                                      s.delayCrossfade ? 1.0f : 0.0f };
    for (int f = 0; f < numFields; ++f)
        wanted[f].store (values[f], std::memory_order_relaxed);
    settings.refresh ((1u << numFields) - 1);
}

// The store comes first because the rebuild that refresh asks for reads wanted.
void IRCabinetProcessor<float, InstructionSet::Vector128>::change (int field, float value) noexcept
{
    wanted[field].store (value, std::memory_order_relaxed);
    settings.refresh (1u << field);
}

// A mask of 3 updates resonance and gain and leaves the other fields alone. Values are read as
// they stand now, so several quick changes of one field end in the latest.
void IRCabinetProcessor<float, InstructionSet::Vector128>::rebuildSettings (
    Settings& s, TripleBuffer<Settings>::Parts fields) noexcept
{
    // In the order of Field. The null entries are the two flags, which the branches below catch
    // before the table is used.
    float* const targets[] = { &s.resonance,
                               &s.gain,
                               nullptr,
                               &s.outputLevel,
                               &s.highPassFrequency,
                               &s.highPassBlend,
                               &s.lowPassFrequency,
                               &s.lowPassBlend,
                               &s.delayMs,
                               &s.distanceDelayMs,
                               nullptr };
    for (int f = 0; f < numFields; ++f)
    {
        if ((fields & (1u << f)) == 0)
            continue;
        const float v = wanted[f].load (std::memory_order_relaxed);
        if (f == PhaseInverted)
            s.phaseInverted = v >= 0.5f;
        else if (f == DelayCrossfade)
            s.delayCrossfade = v >= 0.5f;
        else
            *targets[f] = v;
    }
}

void IRCabinetProcessor<float, InstructionSet::Vector128>::applyDelay (float totalMs, bool crossfade) noexcept
{
    // NaN would pass the sign test, so the finite test is needed too. Clearing appliedDelayMs
    // makes the next positive delay set its time again, even if it equals the one before.
    if (! std::isfinite (totalMs) || totalMs <= 0.0f)
    {
        delay.setParameter (DelayMixer<float>::Mix, 0.0f);
        appliedDelayMs = 0.0f;
        return;
    }
    // Clamped before the comparison: 120 ms and then 150 ms both become 100 ms, and the second
    // starts no new fade.
    totalMs = std::min (totalMs, maximumDelayMs);
    delay.setParameter (DelayMixer<float>::Mix, 1.0f);
    if (totalMs == appliedDelayMs)
        return;
    appliedDelayMs = totalMs;
    if (crossfade)
        delay.setParameter (DelayMixer<float>::DelayTime, totalMs);
    else
    {
        // Without a fade both mixers get the time directly, so the standby one already agrees with
        // the active one when it takes over.
        delay.getActiveObject().setParameter (DelayMixer<float>::DelayTime, totalMs);
        delay.getStandbyObject().setParameter (DelayMixer<float>::DelayTime, totalMs);
    }
}

// A filter is designed again when its frequency, blend or rate differs from what it holds, so a
// change of gain costs no new coefficients. The record is kept in applied, which processMono and
// sampleRateChanged work from.
void IRCabinetProcessor<float, InstructionSet::Vector128>::applySettings (const Settings& s) noexcept
{
    const float rate = getSampleRate();
    if (s.highPassFrequency != highPass.frequency || s.highPassBlend != highPass.mix || highPass.sampleRate != rate)
        designFilter (highPass, VicanekFilter<float>::HighPass, rate, s.highPassFrequency, s.highPassBlend);
    if (s.lowPassFrequency != lowPass.frequency || s.lowPassBlend != lowPass.mix || lowPass.sampleRate != rate)
        designFilter (lowPass, VicanekFilter<float>::LowPass, rate, s.lowPassFrequency, s.lowPassBlend);
    applyDelay (s.delayMs + s.distanceDelayMs, s.delayCrossfade);
    applied = s;
}

// The convolvers keep their samples here, so the owner has to load an IR made for the new rate.
// The delay room is reserved again because 100 ms takes more samples at a higher rate.
void IRCabinetProcessor<float, InstructionSet::Vector128>::sampleRateChanged (float newRate)
{
    designFilter (highPass, VicanekFilter<float>::HighPass, newRate, applied.highPassFrequency, applied.highPassBlend);
    designFilter (lowPass, VicanekFilter<float>::LowPass, newRate, applied.lowPassFrequency, applied.lowPassBlend);
    resonance.setSampleRate (newRate);
    delay.setFadeLength (fadeSamples (newRate));
    for (DelayMixer<float>* m : { &delay.getActiveObject(), &delay.getStandbyObject() })
    {
        m->setSampleRate (newRate);
        m->reserve (millisecondsToSamples (newRate, maximumDelayMs));
    }
    delay.reset();
}

void IRCabinetProcessor<float, InstructionSet::Vector128>::blockSizeChanged (int newSize)
{
    convolvers.setBlockSize (newSize);
    scratch.resize (newSize);
    delay.prepare (newSize);
}

void IRCabinetProcessor<float, InstructionSet::Vector128>::reset()
{
    resonance.reset();
    convolvers.reset();
    delay.reset();
    highPass.reset();
    lowPass.reset();
}

// The first loop reads each sample before writing it and the later steps work in place, so input
// and output may be the same buffer.
void IRCabinetProcessor<float, InstructionSet::Vector128>::processMono (const float* input, float* output,
                                                                        int numSamples)
{
    if (numSamples <= 0)
        return;
    // The hand-overs come before the first sample, so one set of settings holds for the whole
    // block. An empty block has returned above and leaves them pending.
    convolvers.commit();
    if (settings.take())
        applySettings (settings.getCurrent());

    // A linear mix: amount 0.25 with x = 1 and s = 2 gives 1.25. The filter runs at amount 0 too,
    // which keeps its memory current for a later change.
    const double r = applied.resonance;
    for (int i = 0; i < numSamples; ++i)
    {
        const double x = input[i];
        const double s = resonance.processSample (x);
        output[i] = static_cast<float> (r * s + (1.0 - r) * x);
    }

    delay.process (output, output, numSamples);

    // Inverted polarity at gain 1 gives -1, so the loop is skipped just for +1.
    const float g = applied.phaseInverted ? -applied.gain : applied.gain;
    if (g != 1.0f)
        for (int i = 0; i < numSamples; ++i)
            output[i] *= g;

    convolvers.process (output, output, numSamples);

    const float level = applied.outputLevel;
    for (int i = 0; i < numSamples; ++i)
    {
        const float h = highPass.processSample (output[i]);
        output[i] = lowPass.processSample (h) * level;
    }
}

// Resonance and phase use the proportion, the others the value in units: a level of -20 dB becomes
// a factor of 0.1. Both filters are set fully blended in.
void applyVoiceParameter (IRCabinetProcessor<float, InstructionSet::Vector128>& voice, VoiceParameter parameter,
                          float value, float real)
{
    switch (parameter)
    {
        case VoiceParameter::Resonance: voice.setResonance (value); break;
        case VoiceParameter::HighPass: voice.setHighPass (real, 1.0f); break;
        case VoiceParameter::LowPass: voice.setLowPass (real, 1.0f); break;
        case VoiceParameter::Delay: voice.setDelay (real); break;
        case VoiceParameter::Phase: voice.setPhaseInverted (value >= 0.5f); break;
        case VoiceParameter::LevelDb: voice.setOutputLevel (std::pow (10.0f, real / 20.0f)); break;
    }
}

IRCabinetDualChannelProcessor<float, InstructionSet::Vector128>::IRCabinetDualChannelProcessor()
    : SpecializedAudioProcessor<float> (2, 2, 44100.0f)
    , left (std::make_unique<Voice>())
    , right (std::make_unique<Voice>())
{
}

void IRCabinetDualChannelProcessor<float, InstructionSet::Vector128>::sampleRateChanged (float newRate)
{
    left->setSampleRate (newRate);
    right->setSampleRate (newRate);
}

void IRCabinetDualChannelProcessor<float, InstructionSet::Vector128>::blockSizeChanged (int newSize)
{
    left->setMaximumBlockSize (newSize);
    right->setMaximumBlockSize (newSize);
}

void IRCabinetDualChannelProcessor<float, InstructionSet::Vector128>::reset()
{
    left->reset();
    right->reset();
}

// The right voice doesn't run here, so settings waiting for it are taken up by its next stereo
// block.
void IRCabinetDualChannelProcessor<float, InstructionSet::Vector128>::processMono (const float* input, float* output,
                                                                                   int numSamples)
{
    left->processMono (input, output, numSamples);
}

void IRCabinetDualChannelProcessor<float, InstructionSet::Vector128>::processMonoToStereo (const float* input,
                                                                                           float* outLeft,
                                                                                           float* outRight,
                                                                                           int numSamples)
{
    left->processMono (input, outLeft, numSamples);
    // Read once, so a change from another thread takes effect between blocks.
    const float b = getBalance();
    for (int i = 0; i < numSamples; ++i)
    {
        // The right channel is derived first, while outLeft still holds the voice at full level. A
        // balance of 0.25 leaves 0.75 on the left and puts 0.25 on the right.
        outRight[i] = outLeft[i] * b;
        outLeft[i] *= 1.0f - b;
    }
}

// The weights add up to 1: a balance of 0.5 halves both channels, and 0 silences the right one
// although its voice still runs.
void IRCabinetDualChannelProcessor<float, InstructionSet::Vector128>::processStereo (const float* inLeft,
                                                                                     const float* inRight,
                                                                                     float* outLeft, float* outRight,
                                                                                     int numSamples)
{
    processStereoAlt (inLeft, inRight, outLeft, outRight, numSamples);
    const float b = getBalance();
    for (int i = 0; i < numSamples; ++i)
    {
        outLeft[i] *= 1.0f - b;
        outRight[i] *= b;
    }
}

// Both voices without the balance. The left output is complete before inRight is read, so outLeft
// must not overlap inRight.
void IRCabinetDualChannelProcessor<float, InstructionSet::Vector128>::processStereoAlt (const float* inLeft,
                                                                                        const float* inRight,
                                                                                        float* outLeft, float* outRight,
                                                                                        int numSamples)
{
    left->processMono (inLeft, outLeft, numSamples);
    right->processMono (inRight, outRight, numSamples);
}

} // namespace Tavrin
