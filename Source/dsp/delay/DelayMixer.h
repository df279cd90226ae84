#pragma once

#include "dsp/delay/DelayLine.h"

namespace Tavrin
{

// A delay line whose delayed output is mixed with its input (the cabinets crossfade two).
// Owners that change the delay from the audio thread reserve() the longest delay first.
template <typename T>
class DelayMixer : public DelayLine<T>
{
public:
    enum ParameterType
    {
        DelayTime = 0,    // milliseconds
        DelaySamples = 1, // samples
        Mix = 2           // weight of the delayed signal
    };

    explicit DelayMixer (float sampleRate = 44100.0f, float delayTimeMs = 10.0f);

    inline T processSample (T x) noexcept
    {
        const T y = DelayLine<T>::processSample (x);
        return x * ((T)1 - mix) + y * mix;
    }

    void setParameter (int type, float value);
    float getParameter (int type) const noexcept;

private:
    void setDelayAndTime (int samples);

    T mix = 1;
    float delayTime;
};

extern template class DelayMixer<float>;

} // namespace Tavrin
