#pragma once

#include <cmath>

#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"

namespace Tavrin
{

// The base of the modelled pedals: mono modules in double precision whose knobs are
// normalised positions. A position that is not a number (a damaged program) would poison
// a circuit until the knob moved again, so it is refused by the checked setters and
// ignored when a program is loaded unchecked.
class ModelledPedal : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    ModelledPedal (const String& name, int parameterCount)
        : ProgrammableSpecializedAudioProcessor<double> (name, parameterCount, 1, 1)
    {
    }

    bool canSetParameter (int, float value) override { return std::isfinite (value); }

protected:
    static bool isUsable (float value) noexcept { return std::isfinite (value); }
};

} // namespace Tavrin
