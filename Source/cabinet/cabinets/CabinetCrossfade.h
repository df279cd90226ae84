#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "cabinet/grids/IRRebuildWorker.h"
#include "dsp/base/AlignedBlockBuffer.h"

namespace Tavrin
{

// Two identical cabinet cores and a linear 200 ms crossfade between them for microphone
// moves. A move (the values of the microphone parameters, published from any thread) is
// handed to the standby core at the start of a block when no fade runs; its IR is rebuilt
// on the rebuild worker, and the fade starts at the block where the standby has its new IR
// (the block in which it commits it). Moves that arrive while the standby rebuilds retarget
// it; moves during a fade wait for its end. In an offline render the block waits for the
// rebuild, so renders are deterministic.
//
// Core offers: applyMicValues (const float* values) -> request number (audio thread, no
// allocation), getMicValue (int i), getRebuildClient () -> IRRebuildClient&, reset (),
// processFloatMono (in, out, n), setSampleRate, setMaximumBlockSize.
template <class Core, int NumMic>
class CabinetCrossfade
{
public:
    static constexpr float fadeMs = 200.0f;

    CabinetCrossfade (std::unique_ptr<Core> first, std::unique_ptr<Core> second)
        : cores { std::move (first), std::move (second) }
    {
        for (int i = 0; i < NumMic; ++i)
            pendingValues[i].store (cores[0]->getMicValue (i), std::memory_order_relaxed);
        setSampleRate (44100.0f);
    }

    Core& getActive() noexcept { return *cores[active]; }
    Core& getStandby() noexcept { return *cores[1 - active]; }
    template <class Fn>
    void forBoth (Fn&& fn)
    {
        fn (*cores[0]);
        fn (*cores[1]);
    }

    // Any thread.
    void publishMic (int micIndex, float value) noexcept
    {
        pendingValues[micIndex].store (value, std::memory_order_relaxed);
        generation.fetch_add (1, std::memory_order_release);
    }
    void setNonRealtime (bool offline) noexcept { nonRealtime.store (offline, std::memory_order_relaxed); }

    // Set-up calls (audio stopped).
    void setSampleRate (float rate)
    {
        fadeLength = std::max (1, static_cast<int> (std::ceil (rate * fadeMs / 1000.0f)));
        fadePosition = 0;
        forBoth ([rate] (Core& c) { c.setSampleRate (rate); });
    }
    void setMaximumBlockSize (int n)
    {
        input.ensureCapacity (n);
        standbyOutput.ensureCapacity (n);
        forBoth ([n] (Core& c) { c.setMaximumBlockSize (n); });
    }
    void setRebuildWorker (IRRebuildWorker* worker)
    {
        forBoth ([worker] (Core& c) { c.getRebuildClient().setRebuildWorker (worker); });
    }
    void reset()
    {
        forBoth ([] (Core& c) { c.reset(); });
        if (state == State::fading)
            fadePosition = 0;
    }

    // Set-up calls only (no block running): every move asked for so far is rebuilt and
    // played at once, without a fade, as there is no sound yet to fade from.
    void settle()
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            if (state != State::fading)
                takeMove();
            if (state == State::waiting)
            {
                getStandby().getRebuildClient().waitUntilBuilt (request);
                state = State::fading;
            }
            if (state == State::fading)
            {
                Core& former = getActive();
                active = 1 - active;
                former.reset();
                fadePosition = 0;
                state = State::idle;
            }
        }
        forBoth ([] (Core& c) { c.getRebuildClient().waitUntilBuilt (c.getRebuildClient().getLastRequest()); });
    }

    bool isFading() const noexcept { return state == State::fading; }
    bool isWaitingForRebuild() const noexcept { return state == State::waiting; }
    int getFadeLength() const noexcept { return fadeLength; }
    int getFadePosition() const noexcept { return fadePosition; }

    // Audio thread. A fade ends at its own sample, not at the end of the host's block, so a
    // move waiting behind it starts at the same sample whatever the block size (offline,
    // where the block waits for the rebuild; live, the rebuild's own timing decides).
    void process (const float* in, float* out, int n)
    {
        for (int done = 0; done < n;)
            done += processPiece (in + done, out + done, n - done);
    }

private:
    // Plays up to n samples, at most to the end of a running fade; returns how many.
    int processPiece (const float* in, float* out, int n)
    {
        const bool offline = nonRealtime.load (std::memory_order_relaxed);
        if (offline)
            // Grid switches and rate changes too: an offline block plays what was asked before it.
            forBoth ([] (Core& c) { c.getRebuildClient().waitUntilBuilt (c.getRebuildClient().getLastRequest()); });
        if (state != State::fading)
            takeMove();
        if (state == State::waiting)
        {
            IRRebuildClient& client = getStandby().getRebuildClient();
            if (offline)
                client.waitUntilBuilt (request);
            if (client.isBuilt (request))
            {
                state = State::fading;
                fadePosition = 0;
            }
        }

        if (state != State::fading || input.capacity() < n)
        {
            getActive().processFloatMono (in, out, n);
            return n;
        }
        n = std::clamp (fadeLength - fadePosition, 1, n);

        std::memcpy (input.data(), in, static_cast<std::size_t> (n) * sizeof (float));
        getStandby().processFloatMono (input.data(), standbyOutput.data(), n);
        getActive().processFloatMono (input.data(), out, n);
        const float step = 1.0f / static_cast<float> (fadeLength);
        float f = static_cast<float> (fadePosition) * step;
        const float* s = standbyOutput.data();
        for (int i = 0; i < n; ++i)
        {
            const float g = std::min (f, 1.0f);
            out[i] = g * s[i] + (1.0f - g) * out[i];
            f += step;
        }
        fadePosition += n;
        if (fadePosition >= fadeLength)
        {
            Core& former = getActive();
            active = 1 - active;
            former.reset();
            fadePosition = 0;
            state = State::idle;
        }
        return n;
    }

    enum class State
    {
        idle,
        waiting,
        fading
    };

    void takeMove() noexcept
    {
        const uint32_t g = generation.load (std::memory_order_acquire);
        if (g == takenGeneration)
            return;
        takenGeneration = g;
        float values[NumMic];
        bool differs = state == State::waiting;
        for (int i = 0; i < NumMic; ++i)
        {
            values[i] = pendingValues[i].load (std::memory_order_relaxed);
            differs = differs || values[i] != getActive().getMicValue (i);
        }
        if (! differs)
            return;
        request = getStandby().applyMicValues (values);
        state = State::waiting;
    }

    std::unique_ptr<Core> cores[2];
    int active = 0;
    std::atomic<float> pendingValues[NumMic];
    std::atomic<uint32_t> generation { 0 };
    uint32_t takenGeneration = 0;
    uint32_t request = 0;
    State state = State::idle;
    int fadeLength = 1;
    int fadePosition = 0;
    std::atomic<bool> nonRealtime { false };
    AlignedBlockBuffer<float> input, standbyOutput;
};

} // namespace Tavrin
