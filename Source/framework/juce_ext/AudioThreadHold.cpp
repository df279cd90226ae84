#include "framework/juce_ext/AudioThreadHold.h"

#include <algorithm>
#include <thread>

namespace Tavrin::juce_ext
{

namespace
{
// The innermost processor this thread holds.
thread_local const AudioThreadHold* heldHere = nullptr;
} // namespace

void AudioThreadHold::prepare (int fadeSamples) noexcept
{
    step = 1.0f / (float)std::max (1, fadeSamples);
    played.store (false, std::memory_order_seq_cst);
}

AudioThreadHold::Block AudioThreadHold::beginBlock() noexcept
{
    // Marked before the state is read: a control thread that then sees no block running knows
    // that the next one will see its request.
    inBlock.store (true, std::memory_order_seq_cst);
    played.store (true, std::memory_order_relaxed);
    blocksStarted.fetch_add (1, std::memory_order_seq_cst);
    faded = false;
    int s = state.load (std::memory_order_seq_cst);
    for (;;)
    {
        if (s == asked && ! state.compare_exchange_strong (s, fading, std::memory_order_seq_cst))
            continue; // the control thread took it meanwhile: s is now closed
        if (s == closed)
        {
            gain = 0.0f;
            heldBlocks.fetch_add (1, std::memory_order_relaxed);
            return current = Block::held;
        }
        fadingOut = s != open;
        return current = Block::play;
    }
}

void AudioThreadHold::applyFade (float* const* channels, int numChannels, int numSamples) noexcept
{
    faded = true;
    if (current == Block::held)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            std::fill (channels[ch], channels[ch] + numSamples, 0.0f);
        return;
    }
    if (! fadingOut && gain >= 1.0f)
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= gain;
        gain = fadingOut ? std::max (0.0f, gain - step) : std::min (1.0f, gain + step);
    }
}

void AudioThreadHold::endBlock (int numSamples) noexcept
{
    if (current == Block::play && fadingOut)
    {
        // A block without output still moves the fade on, so the holder is never kept waiting.
        if (! faded)
            gain = std::max (0.0f, gain - step * (float)numSamples);
        if (gain <= 0.0f)
            state.store (closed, std::memory_order_seq_cst);
    }
    inBlock.store (false, std::memory_order_seq_cst);
}

void AudioThreadHold::hold (std::chrono::microseconds idleAfter)
{
    const std::lock_guard<std::mutex> lock (holders);
    if (numHolders++ > 0)
        return; // already held; the first holder waited for it
    int s = open;
    state.compare_exchange_strong (s, asked, std::memory_order_seq_cst);
    using Clock = std::chrono::steady_clock;
    int64_t started = blocksStarted.load (std::memory_order_seq_cst);
    auto since = Clock::now();
    for (;;)
    {
        s = state.load (std::memory_order_seq_cst);
        if (s == closed)
            break;
        if (s == asked && ! inBlock.load (std::memory_order_seq_cst))
        {
            // No block runs: if none has since the preparation, or none starts for a while,
            // the host is not playing. A block starting meanwhile finds the request.
            const int64_t count = blocksStarted.load (std::memory_order_seq_cst);
            const auto now = Clock::now();
            if (count != started)
            {
                started = count;
                since = now;
            }
            else if ((! played.load (std::memory_order_relaxed) || now - since >= idleAfter)
                     && state.compare_exchange_strong (s, closed, std::memory_order_seq_cst))
                break;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
    holds.fetch_add (1, std::memory_order_relaxed);
}

void AudioThreadHold::release()
{
    const std::lock_guard<std::mutex> lock (holders);
    if (--numHolders == 0)
        state.store (open, std::memory_order_seq_cst);
}

bool AudioThreadHold::isHeldByThisThread() const noexcept { return heldHere == this; }

AudioThreadHold::Scope::Scope (AudioThreadHold& h, bool engage, std::chrono::microseconds idleAfter)
{
    if (! engage)
        return;
    h.hold (idleAfter);
    held = &h;
    previous = heldHere;
    heldHere = &h;
}

AudioThreadHold::Scope::~Scope()
{
    if (held == nullptr)
        return;
    heldHere = previous;
    held->release();
}

} // namespace Tavrin::juce_ext
