#pragma once

#include <cmath>

#include "dsp/detectors/EnvelopeDetector.h"
#include "stomps/common/FastMath.h"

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

    T processSample (T x) override
    {
        lastGain = step (this->envelope, x);
        return x * lastGain;
    }

    void processBlock (const T* in, T* out, int n) override
    {
        if (n <= 0)
            return;
        // The envelope in a local: the output may alias nothing of ours, but the compiler cannot know.
        T e = this->envelope;
        for (int i = 0; i < n; ++i)
        {
            const T x = in[i];
            out[i] = x * step (e, x);
        }
        this->envelope = e;
        lastGain = e;
    }

    T getGain() const noexcept { return lastGain; }

private:
    T step (T& e, T x) const noexcept
    {
        const T target = std::abs (x) - this->linearThreshold > T (0) ? T (1) : T (0);
        const T c = target > e ? this->attackDetector.getCoefficient() : this->releaseDetector.getCoefficient();
        e = (target - e) * c + e;
        return e;
    }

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
    void processBlock (const T* in, T* out, int n) override { processSidechainBlock (in, in, out, n); }

    virtual void setSlope (T s) { slope = s; }
    virtual T getGain() const { return lastGain; }
    virtual T processSidechainSample (T side, T x) { return computeGain (side, x, lastGain); }
    virtual void processSidechainBlock (const T* side, const T* in, T* out, int n)
    {
        runBlock (side, in, out, n, [this] (T level, T& e) { return hardKnee (level, e); });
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
    virtual T computeGain (T side, T x, T& gain)
    {
        gain = finite (side, this->envelope) ? gainFor (hardKnee (levelOf (side), this->envelope)) : T (1);
        return x * gain;
    }

    T getSlope() const noexcept { return slope; }

protected:
    // 20 log10 |side|; silence reads far below every threshold rather than -inf.
    static T levelOf (T side) noexcept
    {
        return static_cast<T> (fastmath::gainToDecibels (static_cast<double> (side)));
    }
    static T gainFor (T gainDb) noexcept
    {
        return gainDb == T (0) ? T (1) : static_cast<T> (fastmath::decibelsToGain (static_cast<double> (gainDb)));
    }

    // A side sample that is not finite would leave the envelope not a number, or thousands of
    // dB up, for good: the envelope starts afresh and the sample's gain is 1.
    static bool finite (T side, T& e) noexcept
    {
        if (std::isfinite (side))
            return true;
        e = T (0);
        return false;
    }

    // Moves the envelope e by one sample of the level (dB) and returns the gain in dB.
    T hardKnee (T level, T& e) const noexcept
    {
        T overshoot = level - this->thresholdDb;
        if (! (overshoot > T (0)))
            overshoot = T (0);
        const T c = overshoot > e ? this->attackDetector.getCoefficient() : this->releaseDetector.getCoefficient();
        e = (overshoot - e) * c + e;
        return e > T (0) ? (slope - T (1)) * e : T (0);
    }

    // The block form of computeGain: the levels and the gains are computed a chunk at a time
    // outside the envelope's recursion, so those loops vectorise.
    template <class Law>
    void runBlock (const T* side, const T* in, T* out, int n, Law&& law)
    {
        constexpr int chunk = 64;
        T level[chunk];
        T e = this->envelope;
        for (int start = 0; start < n; start += chunk)
        {
            const int count = n - start < chunk ? n - start : chunk;
            for (int i = 0; i < count; ++i)
                level[i] = levelOf (side[start + i]);
            for (int i = 0; i < count; ++i)
                level[i] = finite (side[start + i], e) ? law (level[i], e) : T (0);
            for (int i = 0; i < count; ++i)
                level[i] = static_cast<T> (fastmath::decibelsToGain (static_cast<double> (level[i])));
            for (int i = 0; i < count; ++i)
                out[start + i] = in[start + i] * level[i];
            lastGain = level[count - 1];
        }
        this->envelope = e;
    }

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
    void processSidechainBlock (const T* side, const T* in, T* out, int n) override
    {
        this->runBlock (side, in, out, n, [this] (T level, T& e) { return softKnee (level, e); });
    }
    T computeGain (T side, T x, T& gain) override
    {
        gain = this->finite (side, this->envelope) ? this->gainFor (softKnee (this->levelOf (side), this->envelope))
                                                   : T (1);
        return x * gain;
    }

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

private:
    T softKnee (T level, T& e) const noexcept
    {
        if (! (level > kneeStart))
            level = kneeStart;
        const T c = level > e ? this->attackDetector.getCoefficient() : this->releaseDetector.getCoefficient();
        e = (level - e) * c + e;
        if (kneeWidth > T (0) && e > kneeStart && e < kneeEnd)
            return (e - kneeStart) * kneeFactor * (kneeStart - e);
        if (e <= kneeStart)
            return T (0);
        return (this->thresholdDb - e) * (T (1) - this->slope);
    }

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
