#pragma once

#include "dsp/base/SpecializedAudioProcessor.h"
#include "framework/programs/ProgrammableComponent.h"

namespace Tavrin
{

// The base of every module with parameters: a specialised processor with the parameter
// interface of a programmable component. The processor part is built first, the
// programmable part (name, parameter count) second, and destroyed first.
template <typename T>
class ProgrammableSpecializedAudioProcessor : public SpecializedAudioProcessor<T>, public ProgrammableComponent
{
public:
    // Parameter 0 of every module switches its own processing mode.
    static constexpr int statusParameterIndex = 0;

    ProgrammableSpecializedAudioProcessor (const String& name, int parameterCount, int numInputChannels,
                                           int numOutputChannels)
        : SpecializedAudioProcessor<T> (numInputChannels, numOutputChannels)
        , ProgrammableComponent (name, parameterCount)
    {
    }

    ProgrammableSpecializedAudioProcessor (const String& name, int parameterCount, int numInputChannels,
                                           int numOutputChannels, float initialSampleRate)
        : SpecializedAudioProcessor<T> (numInputChannels, numOutputChannels, initialSampleRate)
        , ProgrammableComponent (name, parameterCount)
    {
    }

    ~ProgrammableSpecializedAudioProcessor() override = default;

    // Declares parameter 0 "Status" (0 to 1, on at 0.5 and above).
    void addStatusParameter (float defaultValue = 1.0f)
    {
        addParameter (statusParameterIndex, "Status", ParameterRange (0.0f, 1.0f), defaultValue);
    }

    static bool isStatusOn (float value) noexcept { return value >= 0.5f; }

    // The plain "Status" rule for a module's parameterChanged: on -> Active, off -> Bypass.
    // Returns whether the module is now on.
    bool applyStatus (float value)
    {
        const bool on = isStatusOn (value);
        this->setProcessingMode (on ? ProcessingMode::Active : ProcessingMode::Bypass);
        return on;
    }
};

extern template class ProgrammableSpecializedAudioProcessor<float>;
extern template class ProgrammableSpecializedAudioProcessor<double>;

} // namespace Tavrin
