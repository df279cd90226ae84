#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/Uncopyable.h"
#include "core/containers/OwnedPointersArray.h"
#include "dsp/base/AlignedBlockBuffer.h"
#include "dsp/base/AudioComponent.h"
#include "dsp/base/ConcurrentObject.h"
#include "dsp/base/FadeCurves.h"

namespace Tavrin
{

// One queued change of a crossfaded parameter.
struct CrossfadeParameterChange
{
    int32_t index;
    float value;
};

// The machinery shared by the crossfaders: an active and a standby instance (owned), one
// mailbox per queued parameter, the fade state and two fade buffers.
//
// Setting thread: publish(). Audio thread, per block: beginBlock() takes the queued changes
// unless a fade runs (changes published during a fade wait in their mailboxes and start the
// next fade), then the owner runs the instances and blends, then endBlock() counts the fade
// and, at its end, hands the values over and swaps the roles. Access gives the operations
// on an instance: get (i), set (i, value), reset, copyState (to, from).
template <class Instance, typename Sample, class Access>
class CrossfadeCore : private Uncopyable
{
public:
    using ParameterChange = CrossfadeParameterChange;
    using Mailbox = ConcurrentObject<ParameterChange>;

    CrossfadeCore (std::unique_ptr<Instance> activeInstance, std::unique_ptr<Instance> standbyInstance,
                   int fadeLengthSamples)
        : instances { std::move (activeInstance), std::move (standbyInstance) }
    {
        setFadeLength (fadeLengthSamples);
    }

    ~CrossfadeCore()
    {
        instances[1 - activeIndex.load()].reset();
        instances[activeIndex.load()].reset();
    }

    // The roles swap on the audio thread at the end of every fade.
    Instance& getActive() noexcept { return *instances[activeIndex.load (std::memory_order_acquire)]; }
    const Instance& getActive() const noexcept { return *instances[activeIndex.load (std::memory_order_acquire)]; }
    Instance& getStandby() noexcept { return *instances[1 - activeIndex.load (std::memory_order_acquire)]; }
    const Instance& getStandby() const noexcept { return *instances[1 - activeIndex.load (std::memory_order_acquire)]; }

    // Applies fn to the active and then the standby instance. Safe on the setting thread
    // while the audio thread may swap the roles: each instance is reached exactly once.
    template <class Fn>
    void forBoth (Fn&& fn)
    {
        const int first = activeIndex.load (std::memory_order_acquire);
        fn (*instances[first]);
        fn (*instances[1 - first]);
    }

    // Prepare time, before audio runs. False when the index is queued already.
    bool addQueuedParameter (int index)
    {
        if (findMailbox (index) != nullptr)
            return false;
        return queue.add (new QueuedParameter (index));
    }

    bool isQueued (int index) const noexcept { return findMailbox (index) != nullptr; }
    int getNumQueuedParameters() const noexcept { return queue.size(); }

    // Setting thread: true when the change went into the queue; false when the caller
    // must apply it to both instances itself (queue disabled, or the index not queued).
    bool publish (int index, float value) noexcept
    {
        if (! queueEnabled.load())
            return false;
        Mailbox* mailbox = findMailbox (index);
        if (mailbox == nullptr)
            return false;
        mailbox->publish (ParameterChange { index, value });
        return true;
    }

    // Audio thread, at the start of a block: true when the block is to be faded. A fade
    // starts only when canFade (the owner has room for the standby's output).
    bool beginBlock (bool canFade)
    {
        Instance& active = getActive();
        Instance& standby = getStandby();
        if (fading)
            return true;
        if (! canFade || ! queueEnabled.load())
            return false;

        bool start = false;
        for (int i = 0; i < queue.size(); ++i)
        {
            Mailbox& mailbox = queue[i]->mailbox;
            if (! mailbox.take())
                continue;
            const ParameterChange change = mailbox.getCurrent();
            if (Access::get (active, change.index) != change.value)
            {
                Access::set (standby, change.index, change.value);
                start = true;
            }
        }
        if (start)
        {
            fading = true;
            if (copyStateOnFade.load())
                Access::copyState (standby, active);
        }
        return fading;
    }

    // The fade position at the first sample of this block.
    float fadeStart() const noexcept { return fadeLength > 0 ? static_cast<float> (fadePosition) * fadeStep : 1.0f; }
    float getFadeStep() const noexcept { return fadeStep; }
    int getFadeCurve() const noexcept { return fadeCurve.load (std::memory_order_relaxed); }

    // Blends output towards other from position x; returns the position after the block.
    float blend (Sample* output, const Sample* other, int n, float x) const noexcept
    {
        return applyFadeCurve (output, other, n, getFadeCurve(), fadeStep, x);
    }

    // Audio thread, at the end of a block of n samples.
    void endBlock (int n)
    {
        if (! fading)
            return;
        fadePosition = static_cast<int> (std::min<int64_t> (static_cast<int64_t> (fadePosition) + std::max (n, 0),
                                                            std::numeric_limits<int32_t>::max()));
        if (fadePosition < fadeLength)
            return;

        Instance& active = getActive();
        Instance& standby = getStandby();
        for (int i = 0; i < queue.size(); ++i)
        {
            const int index = queue[i]->index;
            const float value = Access::get (standby, index);
            if (Access::get (active, index) != value)
                Access::set (active, index, value);
        }
        activeIndex.store (1 - activeIndex.load (std::memory_order_relaxed), std::memory_order_release);
        Access::reset (active); // the old active, now the standby
        fading = false;
        fadePosition = 0;
    }

    // Prepare time: grows both fade buffers to a power of two of at least n samples.
    bool prepare (int n)
    {
        // Both grow, even when the first cannot.
        const bool first = fadeBuffers[0].ensureCapacity (n);
        const bool second = fadeBuffers[1].ensureCapacity (n);
        fadeBufferCapacity = std::min (fadeBuffers[0].capacity(), fadeBuffers[1].capacity());
        return first && second;
    }

    Sample* getFadeBuffer (int channel) noexcept { return fadeBuffers[channel].data(); }
    int getFadeBufferCapacity() const noexcept { return fadeBufferCapacity; }

    // A running fade starts again from its beginning.
    void restartFade() noexcept { fadePosition = 0; }

    void setFadeLength (int samples) noexcept
    {
        fadeLength = std::max (samples, 0);
        fadeStep = fadeLength > 0 ? 1.0f / static_cast<float> (fadeLength) : 1.0f;
    }

    // Keeps the fade's duration across a rate change; a running fade restarts.
    void rescaleFadeLength (double oldRate, double newRate) noexcept
    {
        if (oldRate > 0.0)
            setFadeLength (millisecondsToSamples (newRate, std::max (0.0, fadeLength / oldRate * 1000.0)));
        fadePosition = 0;
    }

    int getFadeLength() const noexcept { return fadeLength; }
    int getFadePosition() const noexcept { return fadePosition; }
    bool isFading() const noexcept { return fading; }

    void setFadeCurve (int curve) noexcept { fadeCurve.store (curve, std::memory_order_relaxed); }
    // Disabled: changes go straight to both instances and the audio thread takes none.
    void setQueueEnabled (bool enabled) noexcept { queueEnabled.store (enabled); }
    bool isQueueEnabled() const noexcept { return queueEnabled.load(); }
    // Enabled: the standby takes the active's signal state when a fade starts.
    void setCopyStateOnFade (bool copy) noexcept { copyStateOnFade.store (copy); }
    bool getCopyStateOnFade() const noexcept { return copyStateOnFade.load(); }

private:
    struct QueuedParameter
    {
        explicit QueuedParameter (int parameterIndex) noexcept
            : index (parameterIndex)
            , mailbox (ParameterChange { parameterIndex, -1.0f })
        {
        }
        const int32_t index;
        Mailbox mailbox;
    };

    Mailbox* findMailbox (int index) const noexcept
    {
        for (int i = 0; i < queue.size(); ++i)
            if (queue[i]->index == index)
                return &queue[i]->mailbox;
        return nullptr;
    }

    std::unique_ptr<Instance> instances[2];
    std::atomic<int> activeIndex { 0 };
    // Filled at prepare time only; the setting and the audio thread then just read it.
    OwnedPointersArray<QueuedParameter> queue;
    std::atomic<bool> queueEnabled { true };
    bool fading = false;
    std::atomic<bool> copyStateOnFade { false };
    std::atomic<int32_t> fadeCurve { FadeCurve::Linear };
    int32_t fadeLength = 0;
    int32_t fadePosition = 0;
    float fadeStep = 1.0f;
    AlignedBlockBuffer<Sample> fadeBuffers[2];
    int32_t fadeBufferCapacity = 0;
};

} // namespace Tavrin
