#include "processor/KorvelProfilerAudioProcessor.h"

#include <cmath>

namespace Korvel
{

namespace
{
thread_local bool insideProcess = false;
thread_local bool insideHeldBlock = false;

// A number of this thread's own, never given to another thread (ids are reused once a
// thread ends).
std::atomic<uint64_t> threadSerials { 0 };
thread_local const uint64_t threadSerial = threadSerials.fetch_add (1, std::memory_order_relaxed) + 1;

struct InsideProcess
{
    // The thread that runs this instance's blocks: a host's audio thread, which may also
    // deliver automation between blocks.
    explicit InsideProcess (std::atomic<uint64_t>& blockThread)
    {
        insideProcess = true;
        if (blockThread.load (std::memory_order_relaxed) != threadSerial)
            blockThread.store (threadSerial, std::memory_order_relaxed);
    }
    ~InsideProcess() { insideProcess = false; }
};

void scale (float* x, int n, float g) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] *= g;
}

float peakOf (const float* x, int n) noexcept
{
    float p = 0.0f;
    for (int i = 0; i < n; ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

// Output far beyond anything a guitar chain makes (+60 dBFS) is a fault, like a NaN.
constexpr float faultLevel = 1000.0f;

// Sums the channel in single precision: a sum that is not finite (a NaN, an infinity, or
// finite samples that overflow) or a sample past the fault level marks the block.
bool channelFaulty (const float* x, int n) noexcept
{
    float sum = 0.0f, peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        sum += x[i];
        peak = std::max (peak, std::abs (x[i]));
    }
    return ! std::isfinite (sum) || ! (peak <= faultLevel);
}
} // namespace

bool KorvelProfilerAudioProcessor::isInsideProcess() noexcept { return insideProcess; }

bool KorvelProfilerAudioProcessor::isBlockThread() const noexcept
{
    return blockThread.load (std::memory_order_relaxed) == threadSerial;
}

bool KorvelProfilerAudioProcessor::isInsideHeldBlock() noexcept { return insideHeldBlock; }

void KorvelProfilerAudioProcessor::followHostTempo()
{
    auto* playHead = getPlayHead();
    if (playHead == nullptr || hostValue (HostParameter::delayBpmSync) < 0.5f)
        return;
    const double kept = playHeadInfo.bpm;
    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return;
    const double bpm = position->getBpm().orFallback (120.0);
    playHeadInfo.bpm = bpm;
    if (bpm == kept)
        return;
    for (auto* d : { &delayPreA, &delayPreB, &delayPost })
        d->setTempo ((float)bpm); // a delay that already holds it is left alone
}

// A maximum by compare-and-swap: a reset from the message thread between the load and the
// store of a plain rise would be overwritten by the old peak. An infinite block is no peak.
void KorvelProfilerAudioProcessor::raiseInputPeak (float blockPeak) noexcept
{
    if (! std::isfinite (blockPeak))
        return;
    float held = inputPeak.load (std::memory_order_relaxed);
    while (blockPeak > held && ! inputPeak.compare_exchange_weak (held, blockPeak, std::memory_order_relaxed))
    {
    }
}

void KorvelProfilerAudioProcessor::inputStageOne (float* left, int n)
{
    raiseInputPeak (peakOf (left, n));
    scale (left, n, inputGain.load (std::memory_order_relaxed));
    inputMeterLeft.feed (left, n);
    inputMeterRight.setValue (0.0f);
}

void KorvelProfilerAudioProcessor::outputStageOne (float* left, int n, bool& faulty)
{
    outputRamp.setTarget (outputGain.load (std::memory_order_relaxed));
    outputRamp.apply (left, n);
    outputMeterLeft.feed (left, n);
    outputMeterRight.setValue (outputMeterLeft.getValue());
    faulty = faulty || channelFaulty (left, n);
}

void KorvelProfilerAudioProcessor::outputStageTwo (float* left, float* right, int n, bool& faulty)
{
    outputRamp.setTarget (outputGain.load (std::memory_order_relaxed));
    outputRamp.run (n,
                    [left, right] (int i, float g)
                    {
                        left[i] *= g;
                        right[i] *= g;
                    });
    outputMeterLeft.feed (left, n);
    outputMeterRight.feed (right, n);
    faulty = faulty || channelFaulty (left, n);
    faulty = faulty || channelFaulty (right, n);
}

void KorvelProfilerAudioProcessor::runPathMono (float* L, int n)
{
    guitarTuner.processFloatMono (L, L, n);
    noiseGateA.processFloatMono (L, L, n);
    if (previewPlayerActive.load (std::memory_order_relaxed))
    {
        previewPlayer.processFloatMono (L, L, n);
        return;
    }
    delayPreA.processFloatMono (L, L, n);
    reverbPreA.processFloatMono (L, L, n);
    tracer.processFloatMono (L, L, n);
    delayPost.processFloatMono (L, L, n);
    reverbPost.processFloatMono (L, L, n);
    chorusA.processFloatMono (L, L, n);
    flangerA.processFloatMono (L, L, n);
    phaserA.processFloatMono (L, L, n);
    tremoloA.processFloatMono (L, L, n);
    spaceReverb.processFloatMono (L, L, n);
}

// The modulation pairs, A on the left and B on the right, then the space reverb and the doubler.
void KorvelProfilerAudioProcessor::runTwoChannelEffects (float* L, float* R, int n)
{
    chorusA.processFloatMono (L, L, n);
    chorusB.processFloatMono (R, R, n);
    flangerA.processFloatMono (L, L, n);
    flangerB.processFloatMono (R, R, n);
    phaserA.processFloatMono (L, L, n);
    phaserB.processFloatMono (R, R, n);
    tremoloA.processFloatMono (L, L, n);
    tremoloB.processFloatMono (R, R, n);
    spaceReverb.processFloatStereo (L, R, L, R, n);
    doubler.processFloatStereo (L, R, L, R, n);
}

void KorvelProfilerAudioProcessor::runPathMonoStereo (float* L, float* R, int n)
{
    if (delayPost.getProcessingMode() == Tavrin::ProcessingMode::Bypass)
        reverbPost.processFloatMonoToStereo (L, L, R, n);
    else
    {
        delayPost.processFloatMonoToStereo (L, L, R, n);
        reverbPost.processFloatStereo (L, R, L, R, n);
    }
    runTwoChannelEffects (L, R, n);
}

void KorvelProfilerAudioProcessor::runPathStereo (float* L, float* R, int n)
{
    delayPreA.processFloatMono (L, L, n);
    delayPreB.processFloatMono (R, R, n);
    reverbPreA.processFloatMono (L, L, n);
    reverbPreB.processFloatMono (R, R, n);
    tracer.processFloatStereo (L, R, L, R, n);
    delayPost.processFloatStereo (L, R, L, R, n);
    reverbPost.processFloatStereo (L, R, L, R, n);
    runTwoChannelEffects (L, R, n);
}

void KorvelProfilerAudioProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const InsideProcess inside (blockThread);
    // Every block ends the hold's way, whichever path it leaves by: faded, or silent when held.
    struct Faded
    {
        Tavrin::juce_ext::AudioThreadHold& hold;
        juce::AudioBuffer<float>& buffer;
        ~Faded()
        {
            hold.applyFade (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
            hold.endBlock (buffer.getNumSamples());
        }
    };
    const bool held = audioHold.beginBlock() == Tavrin::juce_ext::AudioThreadHold::Block::held;
    const Faded faded { audioHold, buffer };
    if (held)
    {
        // A load owns the modules: MIDI is still heard, its changes wait for the next blocks.
        const juce::ScopedValueSetter<bool> heldBlock (insideHeldBlock, true);
        dispatchMidiMessages (midiMessages);
        return;
    }
    applyChangedSlots (buffer.getNumSamples());
    dispatchMidiMessages (midiMessages);
    followHostTempo();

    const int n = buffer.getNumSamples();
    const int outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    if (outs <= 0)
        return;
    const int route = routing.load (std::memory_order_relaxed);
    if (outs >= 2 && route != RoutingPath::mono && route != RoutingPath::monoToStereo && route != RoutingPath::stereo)
        return; // no path: the block leaves as the host gave it

    bool faulty = false;
    float* L = buffer.getWritePointer (0);
    if (outs < 2 || route == RoutingPath::mono)
    {
        if (n <= 0)
        {
            inputMeterRight.setValue (0.0f);
            outputMeterRight.setValue (outputMeterLeft.getValue());
            return;
        }
        inputStageOne (L, n);
        runPathMono (L, n);
        outputStageOne (L, n, faulty);
        // Every other output carries the mono signal.
        for (int ch = 1; ch < outs; ++ch)
            buffer.copyFrom (ch, 0, L, n);
    }
    else
    {
        float* R = buffer.getWritePointer (1);
        if (n <= 0)
        {
            if (route == RoutingPath::monoToStereo)
                inputMeterRight.setValue (0.0f);
            return;
        }
        bool preview = previewPlayerActive.load (std::memory_order_relaxed);
        if (route == RoutingPath::monoToStereo)
        {
            inputStageOne (L, n);
            guitarTuner.processFloatMono (L, L, n);
            noiseGateA.processFloatMono (L, L, n);
            if (preview)
            {
                previewPlayer.processFloatMono (L, L, n);
                outputStageOne (L, n, faulty);
                buffer.copyFrom (1, 0, L, n);
            }
            else
            {
                delayPreA.processFloatMono (L, L, n);
                reverbPreA.processFloatMono (L, L, n);
                tracer.processFloatMono (L, L, n);
                runPathMonoStereo (L, R, n);
                outputStageTwo (L, R, n, faulty);
            }
        }
        else
        {
            raiseInputPeak (peakOf (L, n));
            const float g = inputGain.load (std::memory_order_relaxed);
            scale (L, n, g);
            scale (R, n, g);
            inputMeterLeft.feed (L, n);
            inputMeterRight.feed (R, n);
            guitarTuner.processFloatStereo (L, R, L, R, n);
            noiseGateA.processFloatMono (L, L, n);
            noiseGateB.processFloatMono (R, R, n);
            if (preview)
                previewPlayer.processFloatStereo (L, R, L, R, n);
            else
                runPathStereo (L, R, n);
            outputStageTwo (L, R, n, faulty);
        }
        for (int ch = 2; ch < outs; ++ch)
            buffer.clear (ch, 0, n);
    }

    if (faulty)
    {
        // Nothing of a faulty block reaches the host, and the processing starts again from rest.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, n);
        reset();
        nonFiniteBlocks.fetch_add (1, std::memory_order_relaxed);
    }
}

//==============================================================================
// MIDI special actions and the tuner page

void KorvelProfilerAudioProcessor::onMidiMessageSpecialBinding (const Tavrin::MidiBinding& binding)
{
    AudioApplication::onMidiMessageSpecialBinding (binding); // queued for the message thread
    if (binding.target == Tavrin::MidiBinding::TunerShowHide)
        pendingTunerToggles.fetch_add (1);
}

void KorvelProfilerAudioProcessor::syncEditorPage()
{
    if (auto* editor = findEditorSections())
        if (const EditorSection section = editor->getCurrentSection(); section != tunerSection)
            rememberedSection = section;
}

void KorvelProfilerAudioProcessor::toggleTunerPage()
{
    auto* editor = findEditorSections();
    if (editor == nullptr)
        return;
    syncEditorPage();
    editor->showSection (editor->getCurrentSection() == tunerSection ? rememberedSection : tunerSection);
}

void KorvelProfilerAudioProcessor::handlePendingAudioThreadWork()
{
    // Learnt messages first; the first one completes the learn, the others came too late.
    const auto learnt = learnQueue.read (learnQueue.getNumReady());
    auto completeFrom = [this] (int start, int count)
    {
        for (int i = start; i < start + count; ++i)
            completeLearn (learnMessages[(size_t)i].data(), 3);
    };
    completeFrom (learnt.startIndex1, learnt.blockSize1);
    completeFrom (learnt.startIndex2, learnt.blockSize2);
    // The framework's own queue next, so a preset step posted before a toggle runs before it.
    processPendingMessageThreadWork();
    for (int toggles = pendingTunerToggles.exchange (0); toggles > 0; --toggles)
        toggleTunerPage();
    if (pendingStompsSection.exchange (false))
        ensureSectionOn (HostParameter::stompsStatus, 1.0f);
    if (pendingEffectsSection.exchange (false))
        ensureSectionOn (HostParameter::effectsStatus, 1.0f);
}

} // namespace Korvel
