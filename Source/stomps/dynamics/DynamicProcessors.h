#pragma once

#include <cmath>

#include "dsp/detectors/EnvelopeDetector.h"

namespace Tavrin
{

// Sample-by-sample gain processors: a gate, a hard-knee and a soft-knee compressor. Plain
// objects driven by their owner on one thread. The attack and release detectors are kept as
// records of rate, time and coefficient (1 - exp(-1000 / (fs ms))); the envelope is ours.
template <typename T>
class BaseDynamicProcessor
{
public:
    BaseDynamicProcessor (T attackMs, T releaseMs)
        : attackDetector (44100.0f, attackMs)
        , releaseDetector (44100.0f, releaseMs)
    {
    }

    virtual void setAttackTime (T ms) { attackDetector.setTimeConstant (ms); }
    virtual T getAttackTime() const { return attackDetector.getTimeConstant(); }
    virtual void setReleaseTime (T ms) { releaseDetector.setTimeConstant (ms); }
    virtual T getReleaseTime() const { return releaseDetector.getTimeConstant(); }
    virtual void setAttackAndReleaseTimes (T attackMs, T releaseMs)
    {
        setAttackTime (attackMs);
        setReleaseTime (releaseMs);
    }
    virtual void setThreshold (T dB)
    {
        thresholdDb = dB;
        linearThreshold = std::pow (T (10), dB * T (0.05));
    }
    virtual T getThreshold() const { return thresholdDb; }
    virtual void setSampleRate (float fs)
    {
        attackDetector.setSampleRate (fs);
        releaseDetector.setSampleRate (fs);
    }
    virtual void reset()
    {
        attackDetector.reset();
        releaseDetector.reset();
        envelope = T (0);
    }
    virtual ~BaseDynamicProcessor() = default;
    virtual T processSample (T x) = 0;
    virtual void processBlock (const T* in, T* out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = processSample (in[i]);
    }

    T getEnvelope() const noexcept { return envelope; }
    T getLinearThreshold() const noexcept { return linearThreshold; }
    T getAttackCoefficient() const noexcept { return attackDetector.getCoefficient(); }
    T getReleaseCoefficient() const noexcept { return releaseDetector.getCoefficient(); }
    float getSampleRate() const noexcept { return attackDetector.getSampleRate(); }

protected:
    T linearThreshold = T (1);
    T thresholdDb = T (0);
    EnvelopeDetector<T> attackDetector;
    EnvelopeDetector<T> releaseDetector;
    T envelope = T (0);
};

// Opens (gain 1) while |x| is above the threshold, closes (gain 0) otherwise, the gain
// moving with the attack time when opening and the release time when closing.
template <typename T>
class Gate : public BaseDynamicProcessor<T>
{
public:
    using BaseDynamicProcessor<T>::BaseDynamicProcessor;

    T processSample (T x) override { return process (x); }
    void processBlock (const T* in, T* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = process (in[i]);
    }

    // The per-sample law, for owners that hold a gate by value.
    T process (T x) noexcept
    {
        const T target = std::abs (x) - this->linearThreshold > T (0) ? T (1) : T (0);
        const T c =
            target > this->envelope ? this->attackDetector.getCoefficient() : this->releaseDetector.getCoefficient();
        this->envelope = (target - this->envelope) * c + this->envelope;
        lastGain = this->envelope;
        return x * this->envelope;
    }

    T getGain() const noexcept { return lastGain; }

private:
    T lastGain = T (1);
};

// Hard-knee compressor: the envelope follows the overshoot above the threshold in dB, and the
// gain takes (slope - 1) of it.
template <typename T>
class Compressor : public BaseDynamicProcessor<T>
{
public:
    Compressor (T attackMs, T releaseMs, T slopeToUse)
        : BaseDynamicProcessor<T> (attackMs, releaseMs)
        , slope (slopeToUse)
    {
    }

    void reset() override
    {
        BaseDynamicProcessor<T>::reset();
        lastGain = T (1);
    }
    T processSample (T x) override { return processSidechainSample (x, x); }
    void processBlock (const T* in, T* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = processSidechainSample (in[i], in[i]);
    }

    virtual void setSlope (T s) { slope = s; }
    virtual T getGain() const { return lastGain; }
    virtual T processSidechainSample (T side, T x) { return computeGain (side, x, lastGain); }
    virtual void processSidechainBlock (const T* side, const T* in, T* out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = processSidechainSample (side[i], in[i]);
    }
    virtual T processSampleWithGain (T x, T& gain)
    {
        const T y = computeGain (x, x, gain);
        lastGain = gain;
        return y;
    }
    virtual T processSidechainSampleWithGain (T side, T x, T& gain)
    {
        const T y = computeGain (side, x, gain);
        lastGain = gain;
        return y;
    }
    virtual void processBlockWithGains (const T* in, T* out, T* gains, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = processSampleWithGain (in[i], gains[i]);
    }
    virtual void processSidechainBlockWithGains (const T* side, const T* in, T* out, T* gains, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = processSidechainSampleWithGain (side[i], in[i], gains[i]);
    }
    virtual T computeGain (T side, T x, T& gain) { return hardKnee (side, x, gain); }

    T getSlope() const noexcept { return slope; }

    // The hard-knee law, for owners that hold the compressor by value.
    T hardKnee (T side, T x, T& gain) noexcept
    {
        const T level = T (20) * std::log10 (std::abs (side));
        T overshoot = level - this->thresholdDb;
        if (! (overshoot > T (0)))
            overshoot = T (0); // also a silent side input (-inf)
        const T c =
            overshoot > this->envelope ? this->attackDetector.getCoefficient() : this->releaseDetector.getCoefficient();
        this->envelope = (overshoot - this->envelope) * c + this->envelope;
        gain = this->envelope > T (0) ? std::pow (T (10), T (0.05) * (slope - T (1)) * this->envelope) : T (1);
        return x * gain;
    }

protected:
    T slope;
    T lastGain = T (1);
};

// Compressor with a quadratic knee of width W around the threshold; the envelope follows the
// level itself, floored at the knee start. W = 0 is a hard knee at the threshold.
template <typename T>
class SoftKneeCompressor : public Compressor<T>
{
public:
    SoftKneeCompressor (T attackMs, T releaseMs, T slopeToUse, T kneeWidthDb)
        : Compressor<T> (attackMs, releaseMs, slopeToUse)
    {
        setKneeWidth (kneeWidthDb);
    }

    void setThreshold (T dB) override
    {
        BaseDynamicProcessor<T>::setThreshold (dB);
        kneeStart = dB - T (0.5) * kneeWidth;
        kneeEnd = dB + T (0.5) * kneeWidth;
    }
    void setSlope (T s) override
    {
        this->slope = s;
        kneeFactor = (T (1) - s) / (kneeWidth + kneeWidth);
    }
    T processSample (T x) override { return softKnee (x, x, this->lastGain); }
    void processBlock (const T* in, T* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = softKnee (in[i], in[i], this->lastGain);
    }
    T processSidechainSample (T side, T x) override { return softKnee (side, x, this->lastGain); }
    T computeGain (T side, T x, T& gain) override { return softKnee (side, x, gain); }

    virtual void setKneeWidth (T W)
    {
        kneeWidth = W;
        kneeStart = this->thresholdDb - T (0.5) * W;
        kneeEnd = T (0.5) * W + this->thresholdDb;
        kneeFactor = (T (1) - this->slope) / (W + W);
    }
    virtual T getKneeWidth() const { return kneeWidth; }

    T getKneeStart() const noexcept { return kneeStart; }
    T getKneeEnd() const noexcept { return kneeEnd; }

    // The soft-knee law, for owners that hold the compressor by value.
    T softKnee (T side, T x, T& gain) noexcept
    {
        T level = T (20) * std::log10 (std::abs (side));
        if (! (level > kneeStart))
            level = kneeStart; // also a silent side input (-inf)
        T& e = this->envelope;
        const T c = level > e ? this->attackDetector.getCoefficient() : this->releaseDetector.getCoefficient();
        e = (level - e) * c + e;
        T gainDb;
        if (kneeWidth > T (0) && e > kneeStart && e < kneeEnd)
            gainDb = (e - kneeStart) * kneeFactor * (kneeStart - e);
        else if (e <= kneeStart)
            gainDb = T (0);
        else
            gainDb = (this->thresholdDb - e) * (T (1) - this->slope);
        gain = gainDb == T (0) ? T (1) : std::pow (T (10), T (0.05) * gainDb);
        return x * gain;
    }

private:
    T kneeWidth = T (0);
    T kneeStart = T (0);
    T kneeEnd = T (0);
    T kneeFactor = T (0);
};

extern template class BaseDynamicProcessor<double>;
extern template class Gate<double>;
extern template class Compressor<double>;
extern template class SoftKneeCompressor<double>;

} // namespace Tavrin
