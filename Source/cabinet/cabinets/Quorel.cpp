/*
 * Turns the cabinet's parameter values into settings of a grid and its voice, and routes them
 * between the outer processor and its two cores. Both levels register the same table, so an index
 * and a proportion mean the same in each. Microphone proportions are published to the crossfade,
 * which later hands them to the standby core through applyMicValues; the rest go straight to both
 * cores, where parameterChanged converts and applies them.
 */
#include "cabinet/cabinets/Quorel.h"

#include <cmath>

namespace Tavrin
{

void Quorel::addParameters (ProgrammableComponent& c)
{
    c.addParameter (Status, "Status", ParameterRange (0.0f, 1.0f), 1.0f);
    c.addParameter (X, "X", ParameterRange (-1.0f, 1.0f), 0.5f);
    c.addParameter (Y, "Y", ParameterRange (-1.0f, 1.0f), 0.5f);
    c.addParameter (Z, "Z", ParameterRange (0.0f, 1.0f), 0.0f);
    c.addParameter (Resonance, "Resonance", ParameterRange (0.0f, 1.0f), 0.0f);
    c.addParameter (HPF, "HPF", ParameterRange (10.0f, 400.0f), 0.0f);
    c.addParameter (LPF, "LPF", ParameterRange (6000.0f, 22050.0f), 1.0f);
    c.addParameter (Delay, "Delay", ParameterRange (0.0f, 20.0f, TaperType::Convex, 9.0f), 0.0f);
    c.addParameter (Phase, "Phase", ParameterRange (0.0f, 1.0f), 0.0f);
    c.addParameter (Level, "Level", ParameterRange (-18.0f, 18.0f), 0.5f);
}

Quorel::Core::Core (std::shared_ptr<const RadialIR3DCabinetProcessor::IRHandler> g)
    : ProgrammableSpecializedAudioProcessor<float> ("Quorel Core", numParameters, 1, 1, 44100.0f)
    , grid (std::move (g))
{
    // placeMicrophone reads all three values, and the loop below reaches it for X before Y and Z
    // have been stored, so they are set first, to the table's defaults.
    mic[0].store (0.5f);
    mic[1].store (0.5f);
    mic[2].store (0.0f);
    addParameters (*this);
    for (int i = 0; i < numParameters; ++i)
        parameterChanged (i, getParameterValue (i));
}

// X and Y go from proportions to -1..1 (0.5 gives 0, 0.75 gives 0.5), while Z is passed on as it
// is.
void Quorel::Core::placeMicrophone() noexcept
{
    grid.setMicParameters (-1.0f + 2.0f * mic[0].load (std::memory_order_relaxed),
                           -1.0f + 2.0f * mic[1].load (std::memory_order_relaxed));
    grid.setZ (mic[2].load (std::memory_order_relaxed));
}

// Stores all three values before a single rebuild request; the crossfade keeps the returned number
// and starts the fade once isBuilt confirms it.
uint32_t Quorel::Core::applyMicValues (const float* values) noexcept
{
    for (int i = 0; i < 3; ++i)
        mic[i].store (values[i], std::memory_order_relaxed);
    placeMicrophone();
    return grid.updateMicPosition();
}

void Quorel::Core::parameterChanged (int index, float value)
{
    auto& voice = grid.getVoice();
    const float real = getParameterRange (index).proportionToValue (value);
    switch (index)
    {
        case Status: applyStatus (value); break;
        case X:
        case Y:
        case Z:
            mic[index - X].store (value, std::memory_order_relaxed);
            placeMicrophone();
            grid.updateMicPosition();
            break;
        case Resonance: applyVoiceParameter (voice, VoiceParameter::Resonance, value, real); break;
        case HPF: applyVoiceParameter (voice, VoiceParameter::HighPass, value, real); break;
        case LPF: applyVoiceParameter (voice, VoiceParameter::LowPass, value, real); break;
        case Delay: applyVoiceParameter (voice, VoiceParameter::Delay, value, real); break;
        case Phase: applyVoiceParameter (voice, VoiceParameter::Phase, value, real); break;
        case Level: applyVoiceParameter (voice, VoiceParameter::LevelDb, value, real); break;
        default: break;
    }
}

Quorel::Quorel (std::shared_ptr<const RadialIR3DCabinetProcessor::IRHandler> grid)
    : ProgrammableSpecializedAudioProcessor<float> ("Quorel", numParameters, 1, 1, 44100.0f)
    , crossfade (std::make_unique<Core> (grid), std::make_unique<Core> (grid))
{
    addParameters (*this);
}

void Quorel::parameterChanged (int index, float value)
{
    // X is 1, so X to Z become microphone slots 0 to 2. With no move under way, publishing the
    // values the active core already has starts no fade.
    if (index >= X && index <= Z)
        crossfade.publishMic (index - X, value);
    else
        crossfade.forBoth ([index, value] (Core& c) { c.setParameterValue (index, value); });
}

} // namespace Tavrin
