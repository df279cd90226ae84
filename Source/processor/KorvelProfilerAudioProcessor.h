#pragma once

#include "framework/juce_ext/AudioApplication.h"
#include "processor/HostParameterTable.h"
#include "processor/TracePayload.h"

#include <array>
#include <atomic>

namespace Korvel
{

// The plug-in processor: the 180 host parameters, program banks, session values and the host
// state on the framework's audio application. The signal chain is not part of it yet: the
// processing loop takes the input to every output through the output level, with the meters
// and the guard against values that are not finite.
class KorvelProfilerAudioProcessor : public Tavrin::juce_ext::AudioApplication
{
public:
    KorvelProfilerAudioProcessor();
    ~KorvelProfilerAudioProcessor() override;

    const Tavrin::AudioApplicationDescriptor* getApplicationDescriptor() const override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    void parameterChanged (int index, float value) override;
    void setSampleRate (float sampleRate) override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    // Brings programs saved by earlier releases to the scales of today's table.
    Tavrin::Result upgradeProgram (Tavrin::Program& program) override;
    Tavrin::Result upgradeProgramBank (Tavrin::ProgramBank& bank) override;
    // The version of programs on today's scales. Upgrades only ever raise a version; 100
    // marks programs that an earlier scheme had already upgraded.
    static constexpr int32_t currentProgramVersion = 1620;
    static constexpr int32_t upgradedMarkVersion = 100;

    // Trace payloads in the current program's metadata.
    void exportProgramFile (const Tavrin::Program& program, const Tavrin::String& key);
    Tavrin::Variant decodeTracePayload (const Tavrin::String& key);
    void setPayloadKey (const Tavrin::String& key) { payloadKey = key; }
    const Tavrin::String& getPayloadKey() const noexcept { return payloadKey; }

    // Value texts of the host parameters.
    static juce::String makeOffOnText (float value, int maximumLength);
    static juce::String makePrePostText (float value, int maximumLength);
    static juce::String makeDecibelText (float value, int maximumLength);
    static juce::String makeTempoDivisionText (float value, int maximumLength);

    // Peak levels of the last block, any thread.
    float getInputPeak() const noexcept { return inputPeak.load (std::memory_order_relaxed); }
    float getOutputPeak() const noexcept { return outputPeak.load (std::memory_order_relaxed); }
    // Blocks whose output held values that were not finite.
    int getNumNonFiniteBlocks() const noexcept { return nonFiniteBlocks.load (std::memory_order_relaxed); }

    const Tavrin::String& getCurrentAmpType() const noexcept { return currentAmpType; }

    static constexpr int outputLevelSlot = 113;

private:
    std::array<std::atomic<float>, numHostParameters> hostValues;
    juce::SmoothedValue<float> outputGain { 1.0f };
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    std::atomic<int> nonFiniteBlocks { 0 };
    Tavrin::String payloadKey { defaultPayloadKey };
    Tavrin::String currentAmpType;
    bool programLoadedOnce = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvelProfilerAudioProcessor)
};

} // namespace Korvel
