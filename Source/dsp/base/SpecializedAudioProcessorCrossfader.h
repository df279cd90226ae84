#pragma once

#include <memory>

#include "dsp/base/CrossfadeCore.h"
#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"

namespace Tavrin
{

// A programmable processor around two identical processors. It mirrors their parameters
// and metadata and forwards everything else to both. A change of a queued parameter is
// applied on the audio thread to the standby processor only, both run for fadeLength
// samples (200 ms at first) while the output blends from the active to the standby, and
// then the roles swap; changes of other parameters go straight to both.
template <typename T>
class SpecializedAudioProcessorCrossfader : public ProgrammableSpecializedAudioProcessor<T>
{
public:
    using Processor = ProgrammableSpecializedAudioProcessor<T>;

    struct Access
    {
        static float get (const Processor& p, int index) { return p.getParameterValue (index); }
        static void set (Processor& p, int index, float value) { p.setParameterValue (index, value); }
        static void reset (Processor& p) { p.requestReset(); }
        static void copyState (Processor& to, const Processor& from) { to.requestStateCopy (from); }
    };
    using Core = CrossfadeCore<Processor, T, Access>;
    using ParameterChange = typename Core::ParameterChange;

    // Takes ownership of both processors.
    SpecializedAudioProcessorCrossfader (std::unique_ptr<Processor> activeProcessor,
                                         std::unique_ptr<Processor> standbyProcessor);
    ~SpecializedAudioProcessorCrossfader() override = default;

    // Done by the owner after construction, before audio runs. False when queued already.
    bool addQueuedParameter (int index) { return core.addQueuedParameter (index); }

    Processor& getActiveProcessor() noexcept { return core.getActive(); }
    Processor& getStandbyProcessor() noexcept { return core.getStandby(); }
    bool isFading() const noexcept { return core.isFading(); }
    int getFadeLength() const noexcept { return core.getFadeLength(); }
    int getFadePosition() const noexcept { return core.getFadePosition(); }
    int getFadeBufferCapacity() const noexcept { return core.getFadeBufferCapacity(); }
    void setFadeLength (int samples) noexcept { core.setFadeLength (samples); }
    void setFadeCurve (int curve) noexcept { core.setFadeCurve (curve); }
    void setQueueEnabled (bool enabled) noexcept { core.setQueueEnabled (enabled); }
    void setCopyStateOnFade (bool copy) noexcept { core.setCopyStateOnFade (copy); }

    void sampleRateChanged (float newRate) override;
    void blockSizeChanged (int newSize) override;
    void reset() override;
    bool supportsChannelConfiguration (int configuration) const override;
    void tempoChanged (float bpm) override;
    void processingStateChanged (int newState) override;
    void processingModeChanged (int newMode) override;
    void processDispatchChanged (int configuration) override;

    void processMono (const T* input, T* output, int numSamples) override;
    void processMonoToStereoAlt (const T* input, T* left, T* right, int numSamples) override;
    void processMonoToStereo (const T* input, T* left, T* right, int numSamples) override;
    void processStereo (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int numSamples) override;
    void processStereoAlt (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int numSamples) override;

    bool canSetParameter (int index, float value) override;
    Result canSetMetadata (const String& key, const Variant& value) override;
    void parameterChanged (int index, float value) override;
    void defaultChanged (int index, float value) override;
    void rangeChanged (int index, const ParameterRange& range) override;
    void defaultsStored() override;
    void metadataChanged (const String& key, const Variant& value) override;

    using AudioProcessor::processMono;
    using AudioProcessor::processMonoToStereo;
    using AudioProcessor::processMonoToStereoAlt;
    using AudioProcessor::processStereo;
    using AudioProcessor::processStereoAlt;

private:
    // Runs the block through the active processor, or during a fade through both, the
    // standby into the fade buffers first (an in-place call gives both the same input).
    // run (processor, offset, count, left, right) processes input samples [offset, offset +
    // count) into left (and right unless null).
    template <class Run>
    void runFaded (T* outLeft, T* outRight, int numSamples, Run&& run);

    Core core;
};

extern template class SpecializedAudioProcessorCrossfader<float>;

} // namespace Tavrin
