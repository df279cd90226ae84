/*
 * Routes blocks of audio to the kernel that fits the current mode and channel shape. One atomic
 * word, dispatch, holds the kernel mode in its low byte and the channel routine in the byte above;
 * the setters derive it from the stored state, mode and configuration and publish it by
 * compare-exchange. processChannels picks the shape from the upper byte, while the dispatch
 * functions pick the kernel from the low byte through tables of member pointers. The tail modes
 * count processed samples and move to pendingMode once the tail length is reached. Macros stamp
 * out the float and double versions of the entries and default kernels.
 */
#include "dsp/base/AudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Tavrin
{

namespace
{

// Spillover renders in pieces of this many samples so that its scratch can live on the stack: two
// arrays of 32 floats take 256 bytes.
constexpr int spilloverBlock = 32;

// An in-place call costs nothing, and memmove allows buffers that partly overlap. The test on n
// matters because a negative count cast to size_t would become huge.
template <typename T>
inline void copySamples (const T* source, T* destination, int n) noexcept
{
    if (source != destination && n > 0)
        std::memmove (destination, source, static_cast<size_t> (n) * sizeof (T));
}

// Clearing bytes works because all-zero bits are 0.0 in IEEE float and double.
template <typename T>
inline void zeroSamples (T* destination, int n) noexcept
{
    if (n > 0)
        std::memset (destination, 0, static_cast<size_t> (n) * sizeof (T));
}

template <typename T>
inline void addSamples (const T* source, T* destination, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        destination[i] += source[i];
}

template <typename T>
inline void zeroPair (T* left, T* right, int n) noexcept
{
    zeroSamples (left, n);
    zeroSamples (right, n);
}

template <typename T>
inline void copyToBoth (const T* input, T* left, T* right, int n) noexcept
{
    copySamples (input, right, n); // right first: input may be the left output
    copySamples (input, left, n);
}

// Each output may be its own input, but outLeft must not overlap inRight: the left copy runs first
// and would overwrite the right input before it is read.
template <typename T>
inline void copyPair (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int n) noexcept
{
    copySamples (inLeft, outLeft, n);
    copySamples (inRight, outRight, n);
}

// The kernels of each shape, indexed by mode - Active.
template <typename T>
constexpr AudioProcessor::MonoKernel<T> monoKernels[] = {
    &AudioProcessor::processMono, &AudioProcessor::processMonoBypassed, &AudioProcessor::processMonoMuted,
    &AudioProcessor::processMonoMutedTail, &AudioProcessor::processMonoTailSpillover
};
// The kernel names are overloaded for float and double; the element type of the table selects the
// right overload. Entry order is a contract shared by all five tables: active, bypassed, muted,
// muted tail, spillover. A further mode needs an entry at the same place in each table and a wider
// bound in kernelSlot.
template <typename T>
constexpr AudioProcessor::MonoToStereoKernel<T> monoToStereoAltKernels[] = {
    &AudioProcessor::processMonoToStereoAlt, &AudioProcessor::processMonoToStereoAltBypassed,
    &AudioProcessor::processMonoToStereoAltMuted, &AudioProcessor::processMonoToStereoAltMutedTail,
    &AudioProcessor::processMonoToStereoAltTailSpillover
};
template <typename T>
constexpr AudioProcessor::MonoToStereoKernel<T> monoToStereoKernels[] = {
    &AudioProcessor::processMonoToStereo, &AudioProcessor::processMonoToStereoBypassed,
    &AudioProcessor::processMonoToStereoMuted, &AudioProcessor::processMonoToStereoMutedTail,
    &AudioProcessor::processMonoToStereoTailSpillover
};
template <typename T>
constexpr AudioProcessor::StereoKernel<T> stereoKernels[] = {
    &AudioProcessor::processStereo, &AudioProcessor::processStereoBypassed, &AudioProcessor::processStereoMuted,
    &AudioProcessor::processStereoMutedTail, &AudioProcessor::processStereoTailSpillover
};
template <typename T>
constexpr AudioProcessor::StereoKernel<T> stereoAltKernels[] = { &AudioProcessor::processStereoAlt,
                                                                 &AudioProcessor::processStereoAltBypassed,
                                                                 &AudioProcessor::processStereoAltMuted,
                                                                 &AudioProcessor::processStereoAltMutedTail,
                                                                 &AudioProcessor::processStereoAltTailSpillover };

// The dispatch word only ever holds modes Active to TailSpillover.
inline int kernelSlot (uint32_t word) noexcept
{
    // The mask keeps the mode byte, so either a bare mode or the whole dispatch word may be
    // passed.
    const int slot = static_cast<int> (word & 0xffu) - ProcessingMode::Active;
    // A value outside the table falls back to slot 0, the active kernel, instead of indexing past
    // the array.
    return slot >= 0 && slot <= 4 ? slot : 0;
}

} // namespace

AudioProcessor::AudioProcessor (int numInputs, int numOutputs) : AudioProcessor (numInputs, numOutputs, 44100.0f) {}

AudioProcessor::AudioProcessor (int numInputs, int numOutputs, float initialSampleRate)
    : AudioComponent (initialSampleRate)
    , numInputChannels (numInputs)
    , numOutputChannels (numOutputs)
    , tailLengthRate (initialSampleRate)
{
    // The tail starts at 250 ms but is kept in samples: 11025 at 44100 Hz.
    tailLength.store (millisecondsToSamples (initialSampleRate, 250.0));
    // Brings the dispatch word in line with the initial state, mode and configuration before the
    // first block.
    updateProcessDispatch();
}

void AudioProcessor::setSampleRate (float newRate)
{
    // The tail is stored in samples, so a new rate must rescale it to keep its duration: 11025
    // samples at 44100 Hz are 250 ms and become 12000 at 48000 Hz. This needs the old
    // tailLengthRate, hence the update only afterwards. Doing both before the base call lets the
    // sampleRateChanged hooks see the rescaled tail.
    if (tailLengthRate > 0.0f)
        tailLength.store (millisecondsToSamples (newRate, tailLength.load() * 1000.0 / tailLengthRate));
    tailLengthRate = newRate;
    AudioComponent::setSampleRate (newRate);
}

// A negative or NaN length is stored as 0 samples, which lets a tail end with the first block it
// processes.
void AudioProcessor::setTailLengthMs (double milliseconds) noexcept
{
    tailLength.store (millisecondsToSamples (tailLengthRate, milliseconds));
}

double AudioProcessor::getTailLengthMs() const noexcept
{
    // The test avoids a division by zero when the rate is not positive.
    return tailLengthRate > 0.0f ? tailLength.load() * 1000.0 / tailLengthRate : 0.0;
}

// A state other than Active overrides the module's own mode: state Mute over mode Bypass gives
// Mute, while state Active lets Bypass through. The two values are loaded separately, so a
// concurrent change can fall between them.
int AudioProcessor::getEffectiveMode() const noexcept
{
    const int state = processingState.load();
    return state != ProcessingMode::Active ? state : processingMode.load();
}

//==============================================================================
// Dispatch

AudioProcessor::ChannelsDispatch AudioProcessor::channelsDispatchFor (int configuration) noexcept
{
    // The cast relies on ChannelsDispatch numbering the shapes from Mono to StereoAlt exactly as
    // ChannelConfiguration does. A value outside that range leads to cleared outputs.
    if (configuration >= ChannelConfiguration::Mono && configuration <= ChannelConfiguration::StereoAlt)
        return static_cast<ChannelsDispatch> (configuration);
    return ChannelsDispatch::ClearChannels;
}

void AudioProcessor::updateProcessDispatch()
{
    // Several threads may change the state or the mode (a parameter change, the end of a tail
    // on the audio thread). Each writer derives the word from the values it read and publishes
    // it only if nobody published in between and those values still hold, so the last change
    // always wins and the word always matches the stored state, mode and configuration.
    for (;;)
    {
        // The word is loaded before the values it depends on, so a different word published by
        // another writer after this point makes the exchange below fail.
        uint32_t old = dispatch.load();
        const int state = processingState.load();
        const int mode = processingMode.load();
        const int configuration = channelConfiguration.load();
        // Same rule as getEffectiveMode, but applied to the local copies, because those are what
        // the check after the exchange compares.
        const int effective = state != ProcessingMode::Active ? state : mode;

        // Both halves start from the current word, so whatever the switch leaves alone is kept:
        // 0x0203 gives kernels 3 and channels 2.
        int kernels = static_cast<int> (old & 0xffu);
        auto channels = static_cast<ChannelsDispatch> ((old >> 8) & 0xffu);
        bool chooseChannels = false;

        switch (effective)
        {
            case ProcessingMode::Active:
                kernels = effective;
                chooseChannels = true;
                break;
            case ProcessingMode::Bypass:
                kernels = effective;
                // The whole-block copy in processChannels does the work, so the channel
                // configuration plays no part.
                channels = ChannelsDispatch::CopyChannels;
                break;
            case ProcessingMode::Mute:
                kernels = effective;
                channels = ChannelsDispatch::ClearChannels;
                break;
            case ProcessingMode::MutedTail:
            case ProcessingMode::TailSpillover:
                // Each update that finds a tail in effect restarts its count, which also happens
                // when the loop retries.
                tailPosition.store (0, std::memory_order_relaxed);
                kernels = effective;
                chooseChannels = true;
                break;
            default: return; // not a mode: the dispatch stays as it is
        }

        // Bypass or Mute as the module's own mode keep the copy or clear pair.
        if (chooseChannels && (mode == ProcessingMode::Bypass || mode == ProcessingMode::Mute))
            chooseChannels = false;
        // Otherwise channels still holds the byte taken from the old word, or the routine set in
        // the switch.
        if (chooseChannels)
            channels = channelsDispatchFor (configuration);

        // A failed exchange means the word changed meanwhile, so everything is read and derived
        // afresh instead of just retrying the store.
        if (! dispatch.compare_exchange_strong (old, packDispatch (kernels, channels)))
            continue;
        // The exchange guards only the word itself. If a setter stored a new value after it was
        // read above, the word just published is stale and the loop derives it again.
        if (state != processingState.load() || mode != processingMode.load()
            || configuration != channelConfiguration.load())
            continue;

        // The hook runs after the word is visible, and only when a shape was derived from the
        // configuration, not for the plain copy or clear routines.
        if (chooseChannels)
            processDispatchChanged (configuration);
        return;
    }
}

// Replaces only the channel byte of the dispatch word and leaves the kernel mode alone, so unlike
// updateProcessDispatch it does not restart a running tail.
void AudioProcessor::setChannelConfiguration (int configuration)
{
    channelConfiguration.store (configuration);

    for (;;)
    {
        uint32_t old = dispatch.load();
        const int mode = processingMode.load();
        const int current = channelConfiguration.load();
        // In these modes the channel byte holds the copy or clear routine, which must stay. The
        // stored configuration takes effect when updateProcessDispatch next chooses a shape. Only
        // the module's own mode is tested: with state Bypass over mode Active the new shape is
        // written, and the low byte still selects the bypassed kernel of that shape.
        if (mode == ProcessingMode::Bypass || mode == ProcessingMode::Mute)
            return;

        // With an old word of 0x0403 and a routine numbered 1 the result is 0x0103.
        const uint32_t word = (old & 0xffu) | (static_cast<uint32_t> (channelsDispatchFor (current)) << 8);
        if (! dispatch.compare_exchange_strong (old, word))
            continue;
        // The word was built from these two values, so a change in either since they were read
        // calls for another round.
        if (mode != processingMode.load() || current != channelConfiguration.load())
            continue;

        processDispatchChanged (current);
        return;
    }
}

void AudioProcessor::setProcessingState (int state, bool force)
{
    if (state == processingState.load())
        return;
    // This hook runs before the store, so the getters still report the old state;
    // processingStateChanged runs after the store and any dispatch update.
    processingStateWillChange (state, force);
    processingState.store (state);
    const int mode = processingMode.load();
    // While the module's own mode is a tail, an unforced change is stored and announced but does
    // not reach the dispatch word, so the running tail is neither cut nor restarted. The next
    // updateProcessDispatch picks the state up, for instance when advanceTail switches to the
    // pending mode. With force the change applies at once.
    if (force || (mode != ProcessingMode::MutedTail && mode != ProcessingMode::TailSpillover))
        updateProcessDispatch();
    processingStateChanged (state);
}

void AudioProcessor::setProcessingMode (int mode)
{
    // Setting the same tail mode again returns here and therefore does not restart the tail count.
    if (mode == processingMode.load())
        return;
    // The two hooks surround the store and the dispatch update. advanceTail calls this method
    // while a block is being processed, so the hooks can run on the audio thread and must suit it.
    processingModeWillChange (mode);
    processingMode.store (mode);
    updateProcessDispatch();
    processingModeChanged (mode);
}

void AudioProcessor::setTempo (float bpm)
{
    if (bpm == tempo)
        return;
    // Stored before the hook runs, so tempoChanged can read the new value from the member.
    tempo = bpm;
    tempoChanged (bpm);
}

bool AudioProcessor::supportsChannelConfiguration (int configuration) const
{
    // A processor without inputs or without outputs fits none of the shapes, not even mono.
    if (numInputChannels <= 0 || numOutputChannels <= 0)
        return false;
    switch (configuration)
    {
        case ChannelConfiguration::Mono: return true;
        case ChannelConfiguration::MonoToStereoAlt:
        // One input is enough here, since both outputs are fed from it; the stereo shapes below
        // need a pair on each side.
        case ChannelConfiguration::MonoToStereo: return numOutputChannels >= 2;
        case ChannelConfiguration::Stereo:
        case ChannelConfiguration::StereoAlt: return numInputChannels >= 2 && numOutputChannels >= 2;
        default: return false;
    }
}

float AudioProcessor::getLatency() const
{
    // Bypass counts in either place, unlike in getEffectiveMode, where a state other than Active
    // hides the mode: state Mute over mode Bypass still reports the bypass latency.
    if (processingState.load() == ProcessingMode::Bypass || processingMode.load() == ProcessingMode::Bypass)
        return getBypassLatency();
    return getProcessingLatency();
}

template <typename T>
void AudioProcessor::dispatchMono (const T* input, T* output, int numSamples)
{
    // The acquire load pairs with the exchange that published the word, so what the writer stored
    // before it is visible to the kernel. The word is read once per call, so a change made
    // meanwhile affects the next block and not this one.
    dispatchMonoAs (static_cast<int> (dispatch.load (std::memory_order_acquire) & 0xffu), input, output, numSamples);
}

// The configuration comes from the entry that was called, not from the channel byte; only the mode
// is taken from the dispatch word.
template <typename T>
void AudioProcessor::dispatchMonoToStereo (int configuration, const T* input, T* left, T* right, int numSamples)
{
    dispatchMonoToStereoAs (static_cast<int> (dispatch.load (std::memory_order_acquire) & 0xffu), configuration, input,
                            left, right, numSamples);
}

template <typename T>
void AudioProcessor::dispatchStereo (int configuration, const T* inLeft, const T* inRight, T* outLeft, T* outRight,
                                     int numSamples)
{
    dispatchStereoAs (static_cast<int> (dispatch.load (std::memory_order_acquire) & 0xffu), configuration, inLeft,
                      inRight, outLeft, outRight, numSamples);
}

// Takes the mode as an argument, so a caller can run the kernel of a chosen mode without changing
// the dispatch word.
template <typename T>
void AudioProcessor::dispatchMonoAs (int mode, const T* input, T* output, int numSamples)
{
    (this->*monoKernels<T>[kernelSlot (static_cast<uint32_t> (mode))]) (input, output, numSamples);
}

template <typename T>
void AudioProcessor::dispatchMonoToStereoAs (int mode, int configuration, const T* input, T* left, T* right,
                                             int numSamples)
{
    const int slot = kernelSlot (static_cast<uint32_t> (mode));
    // Only MonoToStereoAlt is told apart; any other configuration value uses the plain table.
    const auto kernel = configuration == ChannelConfiguration::MonoToStereoAlt ? monoToStereoAltKernels<T>[slot]
                                                                               : monoToStereoKernels<T>[slot];
    (this->*kernel) (input, left, right, numSamples);
}

template <typename T>
void AudioProcessor::dispatchStereoAs (int mode, int configuration, const T* inLeft, const T* inRight, T* outLeft,
                                       T* outRight, int numSamples)
{
    const int slot = kernelSlot (static_cast<uint32_t> (mode));
    const auto kernel =
        configuration == ChannelConfiguration::StereoAlt ? stereoAltKernels<T>[slot] : stereoKernels<T>[slot];
    (this->*kernel) (inLeft, inRight, outLeft, outRight, numSamples);
}

// The template bodies live in this source file, so the float and double versions are instantiated
// here for callers in other translation units to link against.
template void AudioProcessor::dispatchMono<float> (const float*, float*, int);
template void AudioProcessor::dispatchMono<double> (const double*, double*, int);
template void AudioProcessor::dispatchMonoToStereo<float> (int, const float*, float*, float*, int);
template void AudioProcessor::dispatchMonoToStereo<double> (int, const double*, double*, double*, int);
template void AudioProcessor::dispatchStereo<float> (int, const float*, const float*, float*, float*, int);
template void AudioProcessor::dispatchStereo<double> (int, const double*, const double*, double*, double*, int);
template void AudioProcessor::dispatchMonoAs<float> (int, const float*, float*, int);
template void AudioProcessor::dispatchMonoAs<double> (int, const double*, double*, int);
template void AudioProcessor::dispatchMonoToStereoAs<float> (int, int, const float*, float*, float*, int);
template void AudioProcessor::dispatchMonoToStereoAs<double> (int, int, const double*, double*, double*, int);
template void AudioProcessor::dispatchStereoAs<float> (int, int, const float*, const float*, float*, float*, int);
template void AudioProcessor::dispatchStereoAs<double> (int, int, const double*, const double*, double*, double*, int);

//==============================================================================
// Public entries

template <typename T>
void AudioProcessor::processChannels (const T* const* inputs, T* const* outputs, int numInputs, int numOutputs,
                                      int numSamples)
{
    const auto clearAll = [&]
    {
        for (int c = 0; c < numOutputs; ++c)
            zeroSamples (outputs[c], numSamples);
    };
    const int in = inputChannelIndex;
    // The mono shapes read the input chosen by inputChannelIndex, which may be negative or beyond
    // the channels of this call.
    const bool monoInput = in >= 0 && in < numInputs;
    const bool stereoIO = numInputs >= 2 && numOutputs >= 2;

    // A call whose channels do not fit the chosen shape gets silence rather than a stray pointer.
    const ChannelsDispatch routine = getChannelsDispatch();
    switch (routine)
    {
        // Writes only the output chosen by outputChannelIndex; this branch does not touch the
        // others.
        case ChannelsDispatch::AsMono:
            if (monoInput && outputChannelIndex >= 0 && outputChannelIndex < numOutputs)
                processMonoEntry (inputs[in], outputs[outputChannelIndex], numSamples);
            else
                clearAll();
            break;
        // The routine is passed on as a configuration, which relies on the same shared numbering
        // as channelsDispatchFor.
        case ChannelsDispatch::AsMonoToStereoAlt:
        case ChannelsDispatch::AsMonoToStereo:
            if (monoInput && numOutputs >= 2)
                processMonoToStereoEntry (static_cast<int> (routine), inputs[in], outputs[0], outputs[1], numSamples);
            else
                clearAll();
            break;
        case ChannelsDispatch::AsStereo:
        case ChannelsDispatch::AsStereoAlt:
            // Stereo uses channels 0 and 1 on both sides and ignores the channel indices as well
            // as any further channels.
            if (stereoIO)
                processStereoEntry (static_cast<int> (routine), inputs[0], inputs[1], outputs[0], outputs[1],
                                    numSamples);
            else
                clearAll();
            break;
        // Runs no kernel. With 4 inputs and 2 outputs it copies channels 0 and 1.
        case ChannelsDispatch::CopyChannels:
            for (int c = 0; c < numInputs && c < numOutputs; ++c)
                copySamples (inputs[c], outputs[c], numSamples);
            break;
        // A routine value that is not listed also ends in silence.
        case ChannelsDispatch::ClearChannels:
        default: clearAll(); break;
    }
}

void AudioProcessor::processFloatChannels (const float* const* inputs, float* const* outputs, int numInputs,
                                           int numOutputs, int numSamples)
{
    processChannels (inputs, outputs, numInputs, numOutputs, numSamples);
}

void AudioProcessor::processDoubleChannels (const double* const* inputs, double* const* outputs, int numInputs,
                                            int numOutputs, int numSamples)
{
    processChannels (inputs, outputs, numInputs, numOutputs, numSamples);
}

// Defines the five entries for one sample type; Type is pasted into the names, so (float, Float)
// yields processFloatMono and its siblings. Each entry fixes the configuration and leaves the
// choice of mode to the dispatch word.
#define TAVRIN_DEFINE_ENTRIES(T, Type)                                                                                 \
    void AudioProcessor::process##Type##Mono (const T* input, T* output, int n) { dispatchMono (input, output, n); }   \
    void AudioProcessor::process##Type##MonoToStereoAlt (const T* input, T* left, T* right, int n)                     \
    {                                                                                                                  \
        dispatchMonoToStereo (ChannelConfiguration::MonoToStereoAlt, input, left, right, n);                           \
    }                                                                                                                  \
    void AudioProcessor::process##Type##MonoToStereo (const T* input, T* left, T* right, int n)                        \
    {                                                                                                                  \
        dispatchMonoToStereo (ChannelConfiguration::MonoToStereo, input, left, right, n);                              \
    }                                                                                                                  \
    void AudioProcessor::process##Type##Stereo (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int n)     \
    {                                                                                                                  \
        dispatchStereo (ChannelConfiguration::Stereo, inLeft, inRight, outLeft, outRight, n);                          \
    }                                                                                                                  \
    void AudioProcessor::process##Type##StereoAlt (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int n)  \
    {                                                                                                                  \
        dispatchStereo (ChannelConfiguration::StereoAlt, inLeft, inRight, outLeft, outRight, n);                       \
    }

TAVRIN_DEFINE_ENTRIES (float, Float)
TAVRIN_DEFINE_ENTRIES (double, Double)
#undef TAVRIN_DEFINE_ENTRIES

//==============================================================================
// Kernels

template <typename T>
void AudioProcessor::runMutedTail (MonoKernel<T> kernel, const T* input, T* output, int n)
{
    (this->*kernel) (input, output, n);
    // The kernel has already run on the real input, so its internal state keeps moving while its
    // sound is discarded. Clearing first would wipe the input when the call is in place.
    zeroSamples (output, n);
    // Comes last because it may switch the mode, which then applies from the next block.
    advanceTail (n);
}

template <typename T>
void AudioProcessor::runMutedTail (MonoToStereoKernel<T> kernel, const T* input, T* left, T* right, int n)
{
    (this->*kernel) (input, left, right, n);
    zeroPair (left, right, n);
    advanceTail (n);
}

template <typename T>
void AudioProcessor::runMutedTail (StereoKernel<T> kernel, const T* inLeft, const T* inRight, T* outLeft, T* outRight,
                                   int n)
{
    (this->*kernel) (inLeft, inRight, outLeft, outRight, n);
    zeroPair (outLeft, outRight, n);
    advanceTail (n);
}

// Feeds the kernel silence and adds what it still rings out to the signal already in the outputs.
// Works in pieces: n = 70 runs as 32, 32 and 6 samples. outRight may be null for a mono kernel, in
// which case blockRight is not mixed.
template <typename T, class Kernel>
void AudioProcessor::spillOver (T* outLeft, T* outRight, int n, Kernel&& kernel)
{
    // Aligned to 16 bytes to suit kernels that use aligned vector loads.
    alignas (16) T blockLeft[spilloverBlock];
    alignas (16) T blockRight[spilloverBlock];
    for (int done = 0; done < n; done += spilloverBlock)
    {
        const int m = std::min (spilloverBlock, n - done);
        // Cleared on every pass, because the kernel writes its output into the same arrays it
        // reads as input.
        zeroSamples (blockLeft, m);
        zeroSamples (blockRight, m);
        kernel (blockLeft, blockRight, m);
        addSamples (blockLeft, outLeft + done, m);
        if (outRight != nullptr)
            addSamples (blockRight, outRight + done, m);
    }
    // Counted once for the whole call, so the mode cannot switch between two pieces.
    advanceTail (n);
}

template <typename T>
void AudioProcessor::runTailSpillover (MonoKernel<T> kernel, const T* input, T* output, int n)
{
    // The dry signal must be in place first, since spillOver only adds to the output. The kernel
    // never sees the input in this mode.
    copySamples (input, output, n);
    // The lambda adapts the mono kernel to the two-channel call and runs it in place, so a kernel
    // must cope with input and output being the same buffer.
    spillOver (output, static_cast<T*> (nullptr), n,
               [this, kernel] (T* left, T*, int m) { (this->*kernel) (left, left, m); });
}

template <typename T>
void AudioProcessor::runTailSpillover (MonoToStereoKernel<T> kernel, const T* input, T* left, T* right, int n)
{
    copyToBoth (input, left, right, n);
    // The silent left block serves as both the mono input and the left output, so the kernel must
    // have read its input before it overwrites left.
    spillOver (left, right, n, [this, kernel] (T* l, T* r, int m) { (this->*kernel) (l, l, r, m); });
}

template <typename T>
void AudioProcessor::runTailSpillover (StereoKernel<T> kernel, const T* inLeft, const T* inRight, T* outLeft,
                                       T* outRight, int n)
{
    copyPair (inLeft, inRight, outLeft, outRight, n);
    // Both channels run in place on the silent blocks, each input doubling as its own output.
    spillOver (outLeft, outRight, n, [this, kernel] (T* l, T* r, int m) { (this->*kernel) (l, r, l, r, m); });
}

// Counts the samples of a tail and ends it. With a length of 11025 and blocks of 512 the count is
// 10752 after 21 blocks and 11264 after 22, so the switch comes after block 22: a tail ends on a
// block boundary, not on the exact sample.
void AudioProcessor::advanceTail (int numSamples)
{
    // Adding in 64 bits and clamping keeps a long tail at the int32 maximum instead of wrapping to
    // a negative count. A negative block size counts as 0.
    const int64_t next =
        static_cast<int64_t> (tailPosition.load (std::memory_order_relaxed)) + std::max (numSamples, 0);
    const int position = static_cast<int> (std::min<int64_t> (next, std::numeric_limits<int32_t>::max()));
    tailPosition.store (position, std::memory_order_relaxed);

    const int pending = pendingMode.load();
    // If the pending mode equals the current one there is nothing to move to, so the tail simply
    // goes on with its count still rising up to the clamp.
    if (position >= tailLength.load() && pending != processingMode.load())
        setProcessingMode (pending);
}

// Default kernels for one sample type. The mono and stereo active ones are empty and leave the
// output unwritten, so a processor must supply its own. The mono-to-stereo ones render the left
// channel through processMono and copy it to the right, so a mono kernel alone serves those shapes
// too. The tail versions wrap the active kernel of the same shape. The explicit <T> fixes the
// sample type, which lets the overloaded kernel name resolve to one function.
#define TAVRIN_DEFINE_KERNELS(T)                                                                                       \
    void AudioProcessor::processMono (const T*, T*, int) {}                                                            \
    void AudioProcessor::processStereo (const T*, const T*, T*, T*, int) {}                                            \
    void AudioProcessor::processStereoAlt (const T*, const T*, T*, T*, int) {}                                         \
    void AudioProcessor::processMonoToStereo (const T* input, T* left, T* right, int n)                                \
    {                                                                                                                  \
        processMono (input, left, n);                                                                                  \
        copySamples<T> (left, right, n);                                                                               \
    }                                                                                                                  \
    void AudioProcessor::processMonoToStereoAlt (const T* input, T* left, T* right, int n)                             \
    {                                                                                                                  \
        processMono (input, left, n);                                                                                  \
        copySamples<T> (left, right, n);                                                                               \
    }                                                                                                                  \
    void AudioProcessor::processMonoMuted (const T*, T* output, int n) { zeroSamples (output, n); }                    \
    void AudioProcessor::processMonoToStereoAltMuted (const T*, T* l, T* r, int n) { zeroPair (l, r, n); }             \
    void AudioProcessor::processMonoToStereoMuted (const T*, T* l, T* r, int n) { zeroPair (l, r, n); }                \
    void AudioProcessor::processStereoMuted (const T*, const T*, T* l, T* r, int n) { zeroPair (l, r, n); }            \
    void AudioProcessor::processStereoAltMuted (const T*, const T*, T* l, T* r, int n) { zeroPair (l, r, n); }         \
    void AudioProcessor::processMonoBypassed (const T* input, T* output, int n) { copySamples (input, output, n); }    \
    void AudioProcessor::processMonoToStereoAltBypassed (const T* in, T* l, T* r, int n) { copyToBoth (in, l, r, n); } \
    void AudioProcessor::processMonoToStereoBypassed (const T* in, T* l, T* r, int n) { copyToBoth (in, l, r, n); }    \
    void AudioProcessor::processStereoBypassed (const T* il, const T* ir, T* l, T* r, int n)                           \
    {                                                                                                                  \
        copyPair (il, ir, l, r, n);                                                                                    \
    }                                                                                                                  \
    void AudioProcessor::processStereoAltBypassed (const T* il, const T* ir, T* l, T* r, int n)                        \
    {                                                                                                                  \
        copyPair (il, ir, l, r, n);                                                                                    \
    }                                                                                                                  \
    void AudioProcessor::processMonoMutedTail (const T* input, T* output, int n)                                       \
    {                                                                                                                  \
        runMutedTail<T> (&AudioProcessor::processMono, input, output, n);                                              \
    }                                                                                                                  \
    void AudioProcessor::processMonoToStereoAltMutedTail (const T* input, T* left, T* right, int n)                    \
    {                                                                                                                  \
        runMutedTail<T> (&AudioProcessor::processMonoToStereoAlt, input, left, right, n);                              \
    }                                                                                                                  \
    void AudioProcessor::processMonoToStereoMutedTail (const T* input, T* left, T* right, int n)                       \
    {                                                                                                                  \
        runMutedTail<T> (&AudioProcessor::processMonoToStereo, input, left, right, n);                                 \
    }                                                                                                                  \
    void AudioProcessor::processStereoMutedTail (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int n)    \
    {                                                                                                                  \
        runMutedTail<T> (&AudioProcessor::processStereo, inLeft, inRight, outLeft, outRight, n);                       \
    }                                                                                                                  \
    void AudioProcessor::processStereoAltMutedTail (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int n) \
    {                                                                                                                  \
        runMutedTail<T> (&AudioProcessor::processStereoAlt, inLeft, inRight, outLeft, outRight, n);                    \
    }                                                                                                                  \
    void AudioProcessor::processMonoTailSpillover (const T* input, T* output, int n)                                   \
    {                                                                                                                  \
        runTailSpillover<T> (&AudioProcessor::processMono, input, output, n);                                          \
    }                                                                                                                  \
    void AudioProcessor::processMonoToStereoAltTailSpillover (const T* input, T* left, T* right, int n)                \
    {                                                                                                                  \
        runTailSpillover<T> (&AudioProcessor::processMonoToStereoAlt, input, left, right, n);                          \
    }                                                                                                                  \
    void AudioProcessor::processMonoToStereoTailSpillover (const T* input, T* left, T* right, int n)                   \
    {                                                                                                                  \
        runTailSpillover<T> (&AudioProcessor::processMonoToStereo, input, left, right, n);                             \
    }                                                                                                                  \
    void AudioProcessor::processStereoTailSpillover (const T* inLeft, const T* inRight, T* outLeft, T* outRight,       \
                                                     int n)                                                            \
    {                                                                                                                  \
        runTailSpillover<T> (&AudioProcessor::processStereo, inLeft, inRight, outLeft, outRight, n);                   \
    }                                                                                                                  \
    void AudioProcessor::processStereoAltTailSpillover (const T* inLeft, const T* inRight, T* outLeft, T* outRight,    \
                                                        int n)                                                         \
    {                                                                                                                  \
        runTailSpillover<T> (&AudioProcessor::processStereoAlt, inLeft, inRight, outLeft, outRight, n);                \
    }

TAVRIN_DEFINE_KERNELS (float)
TAVRIN_DEFINE_KERNELS (double)
#undef TAVRIN_DEFINE_KERNELS

} // namespace Tavrin
