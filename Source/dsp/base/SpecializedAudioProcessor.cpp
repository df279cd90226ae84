/*
 * Owns a processor's per-channel work buffers and carries each process entry to the kernel of the
 * current mode. An entry in the processor's own sample type goes straight to the kernel while the
 * mode is settled. Samples of the other type are converted into the input buffers, processed, and
 * converted back from the output buffers. Unsettled or converted calls are cut into pieces of at
 * most bufferCapacity and handed to runBlended, which detects a mode change and crossfades it
 * where possible. setMaximumBlockSize has to size the buffers first: without them converted calls
 * give silence and direct calls switch modes without a blend.
 */
#include "dsp/base/SpecializedAudioProcessor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace Tavrin
{

namespace
{

// Widening or narrowing copy; the compiler vectorises the loop.
template <typename From, typename To>
inline void convertSamples (const From* source, To* destination, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        destination[i] = static_cast<To> (source[i]);
}

template <typename U>
inline void silence (U* destination, int n) noexcept
{
    // The guard matters because a negative n cast to size_t would become a huge byte count.
    // All-zero bytes read as 0.0 in both sample types.
    if (n > 0)
        std::memset (destination, 0, static_cast<size_t> (n) * sizeof (U));
}

// Where the conversions of a bypassed call meet: the values must pass through the other type
// for real, since whether a tiny value survives the round trip is the thread's flushing, not
// the types'; nothing may fold float -> double -> float into an identity.
inline void roundTripBarrier() noexcept { asm volatile("" ::: "memory"); }

// A settled bypass of a converted call copies straight across through the input buffers,
// without the kernel's dispatch: output o takes input o, or the last input where there are
// fewer, in the order given.
template <typename T, typename U, std::size_t I, std::size_t O>
void convertAcross (const std::array<const U*, I>& inputs, const std::array<T*, I>& buffers,
                    const std::array<U*, O>& outputs, int n, int chunk) noexcept
{
    // chunk must be above 0 or the loop would never advance; the callers return early when
    // chunkFor gives 0.
    for (int done = 0; done < n; done += chunk)
    {
        // All inputs of a piece are read into the buffers before any output is written, so an
        // output may share memory with either input at the same offset.
        const int m = std::min (chunk, n - done);
        for (std::size_t i = 0; i < I; ++i)
            convertSamples (inputs[i] + done, buffers[i], m);
        roundTripBarrier();
        // The index is clipped to the last input. With one input and two outputs, o = 1 gives min
        // (1, 0) = 0, so both outputs take the same buffer; with two inputs each output takes its
        // own.
        for (std::size_t o = 0; o < O; ++o)
            convertSamples (static_cast<const T*> (buffers[std::min (o, I - 1)]), outputs[o] + done, m);
    }
}

} // namespace

// Starts at 44.1 kHz when the caller names no rate.
template <typename T>
BaseSpecializedAudioProcessor<T>::BaseSpecializedAudioProcessor (int numInputs, int numOutputs)
    : BaseSpecializedAudioProcessor (numInputs, numOutputs, 44100.0f)
{
}

template <typename T>
BaseSpecializedAudioProcessor<T>::BaseSpecializedAudioProcessor (int numInputs, int numOutputs, float initialSampleRate)
    : AudioProcessor (numInputs, numOutputs, initialSampleRate)
    , numInputBuffers (std::max (numInputs, 0))
    , numOutputBuffers (std::max (numOutputs, 0))
{
    // These buffers exist from here on but bufferCapacity stays 0 until a block size is set. With
    // no channels the pointer stays null, which is fine because the loops over the set are bounded
    // by its count.
    if (numInputBuffers > 0)
        inputBuffers.reset (new AlignedBlockBuffer<T>[static_cast<size_t> (numInputBuffers)]);
    if (numOutputBuffers > 0)
        outputBuffers.reset (new AlignedBlockBuffer<T>[static_cast<size_t> (numOutputBuffers)]);
}

// Takes the minimum over all input and output buffers, so a piece of bufferCapacity samples fits
// whichever of them a call uses. Buffers of 512, 512 and 256 samples give 256. The blend buffers
// are not counted; runBlended checks those itself.
template <typename T>
void BaseSpecializedAudioProcessor<T>::updateCapacity() noexcept
{
    // -1 means no buffer seen yet, so that a real capacity of 0 still wins the minimum. Without
    // any buffers it is still -1 at the end and becomes 0.
    int capacity = -1;
    for (int i = 0; i < numInputBuffers; ++i)
        capacity = capacity < 0 ? inputBuffers[i].capacity() : std::min (capacity, inputBuffers[i].capacity());
    for (int i = 0; i < numOutputBuffers; ++i)
        capacity = capacity < 0 ? outputBuffers[i].capacity() : std::min (capacity, outputBuffers[i].capacity());
    bufferCapacity = std::max (capacity, 0);
}

template <typename T>
bool BaseSpecializedAudioProcessor<T>::resizeChannelBuffers (int n)
{
    const int c = AlignedBlockBuffer<T>::capacityFor (n);
    // Nothing to do for an empty request or when the rounded size already fits: at a capacity of
    // 512, a request for 480 rounds to 512 and returns here.
    if (n < 1 || (c > 0 && c <= bufferCapacity))
        return true;

    // A capacity of 0 or less from capacityFor counts as failure and skips the loops. The first
    // allocation that fails also stops the growth of the rest.
    bool ok = c > 0;
    for (int i = 0; i < numInputBuffers && ok; ++i)
        ok = inputBuffers[i].ensureCapacity (n);
    for (int i = 0; i < numOutputBuffers && ok; ++i)
        ok = outputBuffers[i].ensureCapacity (n);
    for (int i = 0; i < std::min (numOutputBuffers, 2) && ok; ++i)
        ok = blendBuffers[i].ensureCapacity (n);
    // Runs after a failure too, since some buffers may have grown and others not; bufferCapacity
    // must describe what is really there.
    updateCapacity();
    return ok;
}

template <typename T>
void BaseSpecializedAudioProcessor<T>::setMaximumBlockSize (int newSize)
{
    if (newSize < 1)
        return;
    // The result can be ignored here: after a failed growth bufferCapacity still holds the true
    // size, and the entries cut longer blocks into pieces that fit.
    resizeChannelBuffers (newSize);
    AudioProcessor::setMaximumBlockSize (newSize);
}

// Replaces a buffer set by a larger one, keeping the existing buffers and giving the added ones
// the current capacity. A count that is not larger leaves the set alone, so sets never shrink.
template <typename T>
bool BaseSpecializedAudioProcessor<T>::growSet (std::unique_ptr<AlignedBlockBuffer<T>[]>& set, int32_t& count,
                                                int newCount, int capacity)
{
    if (count >= newCount)
        return true;
    // The larger array is complete before the old one is released. If it cannot be allocated, the
    // old set and its count stay valid together.
    std::unique_ptr<AlignedBlockBuffer<T>[]> grown (new (std::nothrow)
                                                        AlignedBlockBuffer<T>[static_cast<size_t> (newCount)]);
    if (grown == nullptr)
        return false;
    // Moves the buffers rather than copying their samples, so pointers held to the old array's
    // elements end with it.
    for (int i = 0; i < count; ++i)
        grown[i] = static_cast<AlignedBlockBuffer<T>&&> (set[i]);
    bool ok = true;
    // ensureCapacity stands before && so that each added buffer gets its attempt even after an
    // earlier one failed.
    for (int i = count; i < newCount; ++i)
        ok = grown[i].ensureCapacity (capacity) && ok;
    set = std::move (grown);
    count = newCount;
    return ok;
}

template <typename T>
void BaseSpecializedAudioProcessor<T>::setNumInputChannels (int count)
{
    growSet (inputBuffers, numInputBuffers, count, bufferCapacity);
    // An added buffer that could not be allocated pulls bufferCapacity down here, so no later
    // piece can overrun it.
    updateCapacity();
}

template <typename T>
void BaseSpecializedAudioProcessor<T>::setNumOutputChannels (int count)
{
    growSet (outputBuffers, numOutputBuffers, count, bufferCapacity);
    // Going from one output to two needs the second blend buffer as well. Without it runBlended
    // finds no room and switches modes without a fade.
    for (int i = 0; i < std::min (numOutputBuffers, 2); ++i)
        blendBuffers[i].ensureCapacity (bufferCapacity);
    updateCapacity();
}

//==============================================================================

template <typename T>
int SpecializedAudioProcessor<T>::chunkFor (int inputsNeeded, int outputsNeeded) const noexcept
{
    if (this->numInputBuffers < inputsNeeded || this->numOutputBuffers < outputsNeeded)
        return 0;
    // Spare channels do no harm, because the capacity is the minimum over all of them.
    return this->bufferCapacity;
}

namespace
{
// Modes whose kernels keep no state of the module: copying or silence.
bool isStateless (int mode) noexcept { return mode == ProcessingMode::Bypass || mode == ProcessingMode::Mute; }
} // namespace

// Runs one piece of n samples. The callers pass a run whose input is a private copy, since it may
// be called twice, for two modes. The ramp position lives in blend, so a fade carries on over
// later pieces and calls.
template <typename T>
template <class Run>
void SpecializedAudioProcessor<T>::runBlended (int n, int numOutputs, T* const* outs, Run&& run)
{
    const int mode = this->getDispatchedMode();
    if (mode != lastMode)
    {
        // The blend buffers are not part of bufferCapacity, so their size is checked before the
        // old mode may write n samples into them.
        bool room = true;
        for (int c = 0; c < numOutputs; ++c)
            room = room && this->blendBuffers[c].capacity() >= n;
        // A fade needs a previous mode and at least one stateless side. Active to Bypass fades,
        // because only Active's kernel touches module state. Two stateful modes would both advance
        // that state for the same samples, so such a change takes effect at once, as does the
        // first call, where lastMode is -1.
        if (lastMode >= 0 && room && (isStateless (mode) || isStateless (lastMode)))
        {
            blendFrom = lastMode;
            blend.setSampleRate (static_cast<double> (this->getSampleRate()), blendSeconds);
            blend.rampBetween (T (0), T (1));
        }
        else
            blend.jumpTo (T (1));
        lastMode = mode;
    }
    if (! blend.isMoving())
        return run (mode, outs);
    // With one output the second pointer repeats the first, which keeps both entries valid; the
    // mixing loop does not read it.
    T* olds[2] = { this->blendBuffers[0].data(), this->blendBuffers[numOutputs > 1 ? 1 : 0].data() };
    run (blendFrom, static_cast<T* const*> (olds));
    run (mode, outs);
    // The old output moves toward the new by the gain g. With old 0.8, new 0.2 and g = 0.25 the
    // result is 0.8 + (0.2 - 0.8) * 0.25 = 0.65; g = 0 gives the old mode alone and g = 1 the new
    // one.
    blend.run (n,
               [&] (int i, T g)
               {
                   for (int c = 0; c < numOutputs; ++c)
                       outs[c][i] = olds[c][i] + (outs[c][i] - olds[c][i]) * g;
               });
}

// The entries of T itself run the dispatched kernel directly. The other type goes through
// the internal buffers, in pieces of at most the buffer capacity, so a call longer than the
// block size last set is still processed whole; without buffers the call gets silence.
template <typename T>
template <typename U>
void SpecializedAudioProcessor<T>::mono (const U* input, U* output, int n)
{
    if constexpr (std::is_same_v<U, T>)
    {
        // While the mode is settled the whole block goes to the kernel uncut, with no copy.
        // Without buffers it goes there too, and since runBlended is then skipped, lastMode is not
        // updated.
        const int mode = this->getDispatchedMode();
        const int chunk = chunkFor (1, 1);
        if (isSettled (mode) || chunk <= 0)
            return this->dispatchMonoAs (mode, input, output, n);
        // A switch under way: the input is copied first, so an in-place call still has it for
        // both modes of the blend.
        T* in = this->inputBuffers[0].data();
        for (int done = 0; done < n; done += chunk)
        {
            const int m = std::min (chunk, n - done);
            std::copy_n (input + done, m, in);
            // The new mode writes straight into the caller's output, so nothing has to be copied
            // back.
            T* outs[1] = { output + done };
            runBlended (m, 1, outs,
                        [this, in, m] (int run, T* const* o)
                        { this->dispatchMonoAs (run, static_cast<const T*> (in), o[0], m); });
        }
    }
    else
    {
        const int chunk = chunkFor (1, 1);
        if (chunk <= 0)
            return silence (output, n);
        T* in = this->inputBuffers[0].data();
        // Only a settled bypass takes the short way. While a fade is running, runBlended has to
        // see each piece, or the ramp would stand still.
        if (const int mode = this->getDispatchedMode(); mode == ProcessingMode::Bypass && isSettled (mode))
            return convertAcross<T, U, 1, 1> ({ input }, { in }, { output }, n, chunk);
        T* out = this->outputBuffers[0].data();
        // With a capacity of 512, a call of 1200 samples runs as pieces of 512, 512 and 176.
        for (int done = 0; done < n; done += chunk)
        {
            const int m = std::min (chunk, n - done);
            convertSamples (input + done, in, m);
            T* outs[1] = { out };
            runBlended (m, 1, outs,
                        [this, in, m] (int mode, T* const* o)
                        { this->dispatchMonoAs (mode, static_cast<const T*> (in), o[0], m); });
            convertSamples (static_cast<const T*> (out), output + done, m);
        }
    }
}

// Works as mono does, but needs one input and two output buffers. The configuration is passed
// through to the kernels, so both mono-to-stereo entries share this code.
template <typename T>
template <typename U>
void SpecializedAudioProcessor<T>::monoToStereo (int configuration, const U* input, U* left, U* right, int n)
{
    if constexpr (std::is_same_v<U, T>)
    {
        const int mode = this->getDispatchedMode();
        const int chunk = chunkFor (1, 2);
        if (isSettled (mode) || chunk <= 0)
            return this->dispatchMonoToStereoAs (mode, configuration, input, left, right, n);
        T* in = this->inputBuffers[0].data();
        for (int done = 0; done < n; done += chunk)
        {
            const int m = std::min (chunk, n - done);
            std::copy_n (input + done, m, in);
            T* outs[2] = { left + done, right + done };
            runBlended (
                m, 2, outs,
                [this, configuration, in, m] (int run, T* const* o)
                { this->dispatchMonoToStereoAs (run, configuration, static_cast<const T*> (in), o[0], o[1], m); });
        }
    }
    else
    {
        const int chunk = chunkFor (1, 2);
        if (chunk <= 0)
        {
            // Both outputs are cleared, so neither channel keeps what the caller's memory held
            // before.
            silence (left, n);
            return silence (right, n);
        }
        T* in = this->inputBuffers[0].data();
        // Both channels take the single input. The outputs are listed right first, so left is
        // written last.
        if (const int mode = this->getDispatchedMode(); mode == ProcessingMode::Bypass && isSettled (mode))
            return convertAcross<T, U, 1, 2> ({ input }, { in }, { right, left }, n, chunk);
        T* outLeft = this->outputBuffers[0].data();
        T* outRight = this->outputBuffers[1].data();
        for (int done = 0; done < n; done += chunk)
        {
            const int m = std::min (chunk, n - done);
            convertSamples (input + done, in, m);
            T* outs[2] = { outLeft, outRight };
            runBlended (
                m, 2, outs,
                [this, configuration, in, m] (int mode, T* const* o)
                { this->dispatchMonoToStereoAs (mode, configuration, static_cast<const T*> (in), o[0], o[1], m); });
            convertSamples (static_cast<const T*> (outLeft), left + done, m);
            convertSamples (static_cast<const T*> (outRight), right + done, m);
        }
    }
}

template <typename T>
template <typename U>
void SpecializedAudioProcessor<T>::stereo (int configuration, const U* inLeft, const U* inRight, U* outLeft,
                                           U* outRight, int n)
{
    if constexpr (std::is_same_v<U, T>)
    {
        const int mode = this->getDispatchedMode();
        const int chunk = chunkFor (2, 2);
        if (isSettled (mode) || chunk <= 0)
            return this->dispatchStereoAs (mode, configuration, inLeft, inRight, outLeft, outRight, n);
        // Both channels are copied before either output is written, so the kernels still read the
        // original right input when an output overwrites it.
        T* copyLeft = this->inputBuffers[0].data();
        T* copyRight = this->inputBuffers[1].data();
        for (int done = 0; done < n; done += chunk)
        {
            const int m = std::min (chunk, n - done);
            std::copy_n (inLeft + done, m, copyLeft);
            std::copy_n (inRight + done, m, copyRight);
            T* outs[2] = { outLeft + done, outRight + done };
            runBlended (m, 2, outs,
                        [this, configuration, copyLeft, copyRight, m] (int run, T* const* o)
                        {
                            this->dispatchStereoAs (run, configuration, static_cast<const T*> (copyLeft),
                                                    static_cast<const T*> (copyRight), o[0], o[1], m);
                        });
        }
    }
    else
    {
        // Two input and two output buffers are needed; a processor built with fewer gives silence
        // here until its channel counts are raised.
        const int chunk = chunkFor (2, 2);
        if (chunk <= 0)
        {
            silence (outLeft, n);
            return silence (outRight, n);
        }
        T* bufferInLeft = this->inputBuffers[0].data();
        T* bufferInRight = this->inputBuffers[1].data();
        // Each output takes the input of its own side. The output buffers are not used on this
        // path.
        if (const int mode = this->getDispatchedMode(); mode == ProcessingMode::Bypass && isSettled (mode))
            return convertAcross<T, U, 2, 2> ({ inLeft, inRight }, { bufferInLeft, bufferInRight },
                                              { outLeft, outRight }, n, chunk);
        T* bufferOutLeft = this->outputBuffers[0].data();
        T* bufferOutRight = this->outputBuffers[1].data();
        for (int done = 0; done < n; done += chunk)
        {
            const int m = std::min (chunk, n - done);
            convertSamples (inLeft + done, bufferInLeft, m);
            convertSamples (inRight + done, bufferInRight, m);
            T* outs[2] = { bufferOutLeft, bufferOutRight };
            runBlended (m, 2, outs,
                        [this, configuration, bufferInLeft, bufferInRight, m] (int mode, T* const* o)
                        {
                            this->dispatchStereoAs (mode, configuration, static_cast<const T*> (bufferInLeft),
                                                    static_cast<const T*> (bufferInRight), o[0], o[1], m);
                        });
            // Converted back only after runBlended has finished, so a fade is computed in T and
            // the caller gets the finished mix.
            convertSamples (static_cast<const T*> (bufferOutLeft), outLeft + done, m);
            convertSamples (static_cast<const T*> (bufferOutRight), outRight + done, m);
        }
    }
}

// Defines the five entries of one caller type U, with Type pasted into the names, as in
// processFloatMono. Each entry only fixes the channel configuration; whether samples are converted
// is decided at compile time by comparing U with T.
#define TAVRIN_DEFINE_CONVERTING_ENTRIES(U, Type)                                                                      \
    template <typename T>                                                                                              \
    void SpecializedAudioProcessor<T>::process##Type##Mono (const U* input, U* output, int n)                          \
    {                                                                                                                  \
        mono (input, output, n);                                                                                       \
    }                                                                                                                  \
    template <typename T>                                                                                              \
    void SpecializedAudioProcessor<T>::process##Type##MonoToStereoAlt (const U* input, U* left, U* right, int n)       \
    {                                                                                                                  \
        monoToStereo (ChannelConfiguration::MonoToStereoAlt, input, left, right, n);                                   \
    }                                                                                                                  \
    template <typename T>                                                                                              \
    void SpecializedAudioProcessor<T>::process##Type##MonoToStereo (const U* input, U* left, U* right, int n)          \
    {                                                                                                                  \
        monoToStereo (ChannelConfiguration::MonoToStereo, input, left, right, n);                                      \
    }                                                                                                                  \
    template <typename T>                                                                                              \
    void SpecializedAudioProcessor<T>::process##Type##Stereo (const U* inLeft, const U* inRight, U* outLeft,           \
                                                              U* outRight, int n)                                      \
    {                                                                                                                  \
        stereo (ChannelConfiguration::Stereo, inLeft, inRight, outLeft, outRight, n);                                  \
    }                                                                                                                  \
    template <typename T>                                                                                              \
    void SpecializedAudioProcessor<T>::process##Type##StereoAlt (const U* inLeft, const U* inRight, U* outLeft,        \
                                                                 U* outRight, int n)                                   \
    {                                                                                                                  \
        stereo (ChannelConfiguration::StereoAlt, inLeft, inRight, outLeft, outRight, n);                               \
    }

// In the float processor the Float entries run directly and the Double entries convert; in the
// double processor it is the other way round.
TAVRIN_DEFINE_CONVERTING_ENTRIES (float, Float)
TAVRIN_DEFINE_CONVERTING_ENTRIES (double, Double)
#undef TAVRIN_DEFINE_CONVERTING_ENTRIES

template class BaseSpecializedAudioProcessor<float>;
template class BaseSpecializedAudioProcessor<double>;
// These must follow the definitions above. Instantiating the entries also instantiates mono,
// monoToStereo and stereo for both caller types, which is why those templates can be defined here
// and not in the header.
template class SpecializedAudioProcessor<float>;
template class SpecializedAudioProcessor<double>;

} // namespace Tavrin
