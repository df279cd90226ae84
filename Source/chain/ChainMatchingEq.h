#pragma once

#include <atomic>
#include <memory>

#include "core/text/Result.h"
#include "core/text/String.h"

namespace Tavrin
{

// The matching-EQ convolvers of the two channels behind a small interface (the convolver's
// headers cannot meet the oversampler's in one unit). A unit impulse until a response is
// loaded; a response is built beside the one playing and swapped in by the convolver.
class ChainMatchingEq
{
public:
    ChainMatchingEq();
    ~ChainMatchingEq();

    // Message thread, before audio runs.
    void prepare (float sampleRate, int maximumBlockSize);
    void reset();

    // Setting threads. The text is Base64 of native floats: the response's rate, then its
    // samples. A text that is not such a response is refused and changes nothing.
    static Result check (const String& base64);
    Result load (const String& base64);
    void loadUnitImpulse();

    // Switched with the modelled amp's cabinet; inactive leaves the block untouched.
    void setActive (bool active) noexcept { activeFlag.store (active, std::memory_order_relaxed); }
    bool isActive() const noexcept { return activeFlag.load (std::memory_order_relaxed); }

    // Audio thread; longer calls than the prepared block run in pieces.
    void process (int channel, double* io, int count) noexcept;

private:
    struct Convolvers;
    std::unique_ptr<Convolvers> convolvers;
    std::atomic<bool> activeFlag { true };
};

} // namespace Tavrin
