/*
 * Makes two processors usable as one, with core holding the pair, the queued changes and the fade.
 * The constructor builds the outer parameters and metadata from the active processor. Later
 * changes reach both processors through core.forBoth, except for parameter changes that core
 * queues, while questions about what is allowed go to the active one alone. Each process method
 * wraps its inner call in a lambda for runFaded, which runs it once for the whole block, or per
 * chunk and processor during a fade.
 */
#include "dsp/base/SpecializedAudioProcessorCrossfader.h"

#include <algorithm>

namespace Tavrin
{

namespace
{

constexpr double defaultFadeMs = 200.0;

} // namespace

// The base class is initialized before core, so activeProcessor can still be read for the name,
// channel counts and rate; only then is it moved away. The fade length relies on the same order,
// as getSampleRate() needs the finished base. At 48000 Hz, 200 ms are 9600 samples.
template <typename T>
SpecializedAudioProcessorCrossfader<T>::SpecializedAudioProcessorCrossfader (
    std::unique_ptr<Processor> activeProcessor, std::unique_ptr<Processor> standbyProcessor)
    : Processor (activeProcessor->getName(), activeProcessor->getNumParameters(),
                 activeProcessor->getNumInputChannels(), activeProcessor->getNumOutputChannels(),
                 activeProcessor->getSampleRate())
    , core (std::move (activeProcessor), std::move (standbyProcessor),
            millisecondsToSamples (this->getSampleRate(), defaultFadeMs))
{
    Processor& active = core.getActive();
    this->setProcessingState (active.getProcessingState(), true);
    this->setProcessingMode (active.getProcessingMode());
    this->setChannelConfiguration (active.getChannelConfiguration());

    // Outer and inner parameters must share their indices, because the callbacks below pass index
    // on unchanged.
    for (int i = 0; i < active.getNumParameters(); ++i)
    {
        const auto& parameter = active.getParameter (i);
        this->addParameter (i, parameter.name, parameter.info.range, parameter.defaultValue);
    }
    for (const auto& entry : active.getReferenceProgram().getMetadataMap())
        this->addMetadata (entry.key, entry.value.defaultValue);

    this->refreshAll();
}

//==============================================================================
// Forwarding

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::sampleRateChanged (float newRate)
{
    // The old rate has to be read before the next line overwrites it. Going from 44100 to 48000
    // Hz, core gets both numbers; in the other order it would get 48000 twice and the fade length
    // would miss the change.
    core.rescaleFadeLength (core.getActive().getSampleRate(), newRate);
    core.forBoth ([newRate] (Processor& p) { p.setSampleRate (newRate); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::blockSizeChanged (int newSize)
{
    core.forBoth ([newSize] (Processor& p) { p.setMaximumBlockSize (newSize); });
    core.prepare (newSize);
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::reset()
{
    core.forBoth ([] (Processor& p) { p.requestReset(); });
    core.restartFade();
}

template <typename T>
bool SpecializedAudioProcessorCrossfader<T>::supportsChannelConfiguration (int configuration) const
{
    return core.getActive().supportsChannelConfiguration (configuration);
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::tempoChanged (float bpm)
{
    core.forBoth ([bpm] (Processor& p) { p.setTempo (bpm); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::processingStateChanged (int newState)
{
    core.forBoth ([newState] (Processor& p) { p.setProcessingState (newState, true); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::processingModeChanged (int newMode)
{
    core.forBoth ([newMode] (Processor& p) { p.setProcessingMode (newMode); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::processDispatchChanged (int configuration)
{
    core.forBoth ([configuration] (Processor& p) { p.setChannelConfiguration (configuration); });
}

template <typename T>
bool SpecializedAudioProcessorCrossfader<T>::canSetParameter (int index, float value)
{
    return core.getActive().canSetParameter (index, value);
}

template <typename T>
Result SpecializedAudioProcessorCrossfader<T>::canSetMetadata (const String& key, const Variant& value)
{
    return core.getActive().canSetMetadata (key, value);
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::parameterChanged (int index, float value)
{
    // True means that core has queued the change, so it must not be set here as well: the active
    // processor would jump to the new value and leave nothing to fade from. On false both get the
    // value at once, which keeps the pair equal.
    if (core.publish (index, value))
        return;
    core.forBoth ([index, value] (Processor& p) { p.setParameterValue (index, value); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::defaultChanged (int index, float value)
{
    core.forBoth ([index, value] (Processor& p) { p.setParameterDefaultValue (index, value); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::rangeChanged (int index, const ParameterRange& range)
{
    core.forBoth ([index, &range] (Processor& p) { p.setParameterRange (index, range); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::defaultsStored()
{
    core.forBoth ([] (Processor& p) { p.storeCurrentAsDefaults(); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::metadataChanged (const String& key, const Variant& value)
{
    // The front processor already accepted the value; the standby one follows it.
    core.forBoth ([&key, &value] (Processor& p) { (void)p.setMetadataValue (key, value); });
}

//==============================================================================
// Kernels

template <typename T>
template <class Run>
void SpecializedAudioProcessorCrossfader<T>::runFaded (T* outLeft, T* outRight, int numSamples, Run&& run)
{
    const int chunk = core.getFadeBufferCapacity();
    // The loop below advances by chunk and would never end with a chunk of 0, so beginBlock is
    // told whether there are fade buffers. When it answers false, the active processor writes the
    // whole block straight to the output.
    if (! core.beginBlock (chunk > 0))
    {
        run (core.getActive(), 0, numSamples, outLeft, outRight);
        return;
    }

    T* fadeLeft = core.getFadeBuffer (0);
    // A null outRight marks a mono output and stays null through the loop, which also skips the
    // second blend.
    T* fadeRight = outRight != nullptr ? core.getFadeBuffer (1) : nullptr;
    float x = core.fadeStart();
    for (int done = 0; done < numSamples; done += chunk)
    {
        // A block may be longer than the fade buffers. With a capacity of 512 and 1200 samples,
        // the passes take 512, 512 and 176 at offsets 0, 512 and 1024; the outputs move along
        // while the fade buffers are refilled from their start.
        const int m = std::min (chunk, numSamples - done);
        T* left = outLeft + done;
        T* right = outRight != nullptr ? outRight + done : nullptr;
        run (core.getStandby(), done, m, fadeLeft, fadeRight);
        run (core.getActive(), done, m, left, right);
        // Both channels must blend from the same x, so the advanced position waits in next until
        // the right one is done. Carrying it into the following chunk keeps the fade continuous.
        const float next = core.blend (left, fadeLeft, m, x);
        if (right != nullptr)
            core.blend (right, fadeRight, m, x);
        x = next;
    }
    core.endBlock (numSamples);
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::processMono (const T* input, T* output, int numSamples)
{
    runFaded (output, nullptr, numSamples,
              [input] (Processor& p, int offset, int m, T* l, T*) { p.processMonoEntry (input + offset, l, m); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::processMonoToStereoAlt (const T* input, T* left, T* right, int numSamples)
{
    // One entry point serves both mono-to-stereo layouts, so the configuration passed here must
    // match this method.
    runFaded (left, right, numSamples,
              [input] (Processor& p, int offset, int m, T* l, T* r)
              { p.processMonoToStereoEntry (ChannelConfiguration::MonoToStereoAlt, input + offset, l, r, m); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::processMonoToStereo (const T* input, T* left, T* right, int numSamples)
{
    runFaded (left, right, numSamples,
              [input] (Processor& p, int offset, int m, T* l, T* r)
              { p.processMonoToStereoEntry (ChannelConfiguration::MonoToStereo, input + offset, l, r, m); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::processStereo (const T* inLeft, const T* inRight, T* outLeft, T* outRight,
                                                            int numSamples)
{
    runFaded (outLeft, outRight, numSamples,
              [inLeft, inRight] (Processor& p, int offset, int m, T* l, T* r)
              { p.processStereoEntry (ChannelConfiguration::Stereo, inLeft + offset, inRight + offset, l, r, m); });
}

template <typename T>
void SpecializedAudioProcessorCrossfader<T>::processStereoAlt (const T* inLeft, const T* inRight, T* outLeft,
                                                               T* outRight, int numSamples)
{
    runFaded (outLeft, outRight, numSamples,
              [inLeft, inRight] (Processor& p, int offset, int m, T* l, T* r)
              { p.processStereoEntry (ChannelConfiguration::StereoAlt, inLeft + offset, inRight + offset, l, r, m); });
}

template class SpecializedAudioProcessorCrossfader<float>;

} // namespace Tavrin
