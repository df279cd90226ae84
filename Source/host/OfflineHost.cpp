/*
 * Drives one JUCE processor through a run: it builds and prepares an instance, pulls input blocks
 * from a reader, applies the script's events and pushes the processed blocks to a writer. The
 * buffer version of process supplies a reader and a writer over memory; the streaming version
 * holds the loop. An instance is made when process first needs one, and a reload event swaps it in
 * mid-run by way of createInstance. The play head outlives the instances and carries tempo and
 * position. Failures come back as juce::Result and end the run.
 */
#include "host/OfflineHost.h"

#include "host/AudioFileIO.h"
#include "core/io/OutsideFile.h"

#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/JuceConversions.h"

#include <cmath>

namespace Korvel::Host
{

// The match is exact and case-sensitive. On an unknown name `out` keeps its old value, so a
// caller's default survives.
bool parseLayout (const juce::String& text, HostLayout& out)
{
    if (text == "mono")
        out = HostLayout::mono;
    else if (text == "stereo")
        out = HostLayout::stereo;
    else if (text == "mono-stereo")
        out = HostLayout::monoStereo;
    else
        return false;
    return true;
}

// Inverse of parseLayout: the names here must stay the same as the ones parsed there. The empty
// string is reached only by a value outside the enum.
juce::String layoutName (HostLayout layout)
{
    switch (layout)
    {
        case HostLayout::mono: return "mono";
        case HostLayout::stereo: return "stereo";
        case HostLayout::monoStereo: return "mono-stereo";
    }
    return {};
}

// One input and one output bus. Mono-stereo matches neither comparison, so it falls to the mono
// input and the stereo output.
juce::AudioProcessor::BusesLayout makeBusesLayout (HostLayout layout)
{
    juce::AudioProcessor::BusesLayout result;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    result.inputBuses.add (layout == HostLayout::stereo ? stereo : mono);
    result.outputBuses.add (layout == HostLayout::mono ? mono : stereo);
    return result;
}

// Transport of the run: always playing, from sample 0, at the script's tempo in 4/4.
class OfflineHost::PlayHead final : public juce::AudioPlayHead
{
public:
    double sampleRate = 48000.0;
    double bpm = 120.0;
    // First sample of the current block; process moves it before each processBlock call.
    juce::int64 position = 0;

    // Everything is derived from `position`, so the values cannot drift apart. At 48000 Hz and 120
    // bpm, position 120000 is 2.5 s or 5 quarters: the last bar started at quarter 4 and the bar
    // count is 1.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double)position / sampleRate);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        const double quarters = (double)position / sampleRate * bpm / 60.0;
        info.setPpqPosition (quarters);
        info.setPpqPositionOfLastBarStart (std::floor (quarters / 4.0) * 4.0);
        info.setBarCount ((juce::int64) (quarters / 4.0));
        info.setIsPlaying (true);
        return info;
    }
};

OfflineHost::OfflineHost (ProcessorRegistry::Factory f, HostSettings s)
    : factory (std::move (f))
    , settings (s)
    , playHead (std::make_unique<PlayHead>())
{
    playHead->sampleRate = settings.sampleRate;
}

// The explicit release matters: members are destroyed in reverse order, so the play head would
// otherwise go before the processor that still points to it.
OfflineHost::~OfflineHost() { releaseInstance(); }

// Does nothing without an instance, so it may be called repeatedly. The play head is detached
// before the processor is destroyed.
void OfflineHost::releaseInstance()
{
    if (processor != nullptr)
    {
        processor->releaseResources();
        processor->setPlayHead (nullptr);
        processor.reset();
    }
}

juce::Result OfflineHost::createInstance()
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (! (settings.sampleRate >= 1000.0 && settings.sampleRate <= 768000.0))
        return juce::Result::fail ("unsupported sample rate " + juce::String (settings.sampleRate));
    if (settings.blockSize < 1 || settings.blockSize > 65536)
        return juce::Result::fail ("the block size must be from 1 to 65536");
    if (factory == nullptr)
        return juce::Result::fail ("no processor factory");

    // The checks above leave an earlier instance untouched; from here on a failure leaves none,
    // because `processor` is set only after the new one is fully prepared.
    releaseInstance();
    auto fresh = factory();
    if (fresh == nullptr)
        return juce::Result::fail ("the processor factory made no processor");

    if (! fresh->setBusesLayout (makeBusesLayout (settings.layout)))
        return juce::Result::fail ("the processor \"" + fresh->getName() + "\" does not support the "
                                   + layoutName (settings.layout) + " layout");

    // Set before prepareToPlay, so the processor can already ask isNonRealtime() while it
    // prepares.
    fresh->setNonRealtime (settings.nonRealtime);
    // The channel counts are those of the layout just accepted, so this records the sample rate
    // and block size without changing the buses.
    fresh->setPlayConfigDetails (fresh->getTotalNumInputChannels(), fresh->getTotalNumOutputChannels(),
                                 settings.sampleRate, settings.blockSize);
    fresh->setPlayHead (playHead.get());
    fresh->prepareToPlay (settings.sampleRate, settings.blockSize);
    processor = std::move (fresh);
    return juce::Result::ok();
}

juce::Result OfflineHost::getState (juce::MemoryBlock& out)
{
    if (processor == nullptr)
        return juce::Result::fail ("no processor instance");
    // Drops earlier content, so a processor that writes nothing yields an empty block rather than
    // stale bytes.
    out.reset();
    processor->getStateInformation (out);
    return juce::Result::ok();
}

juce::Result OfflineHost::setState (const juce::MemoryBlock& state)
{
    if (processor == nullptr)
        return juce::Result::fail ("no processor instance");
    // Both restore calls below take the size as an int; this check keeps those casts from
    // overflowing.
    if (state.getSize() > (size_t)std::numeric_limits<int>::max())
        return juce::Result::fail ("the state is too large");
    // reloadInstance comes through here as well, so reloading a processor that saves no bytes ends
    // in this error.
    if (state.getSize() == 0)
        return juce::Result::fail ("the state is empty");

    // The framework's processors say whether the state was theirs and could be applied.
    if (auto* application = dynamic_cast<Tavrin::juce_ext::AudioApplication*> (processor.get()))
    {
        const auto r = application->restoreState (state.getData(), (int)state.getSize());
        if (r.wasOk())
            return juce::Result::ok();
        // Every framework processor reports the plug-in's name: its descriptor names which one it is.
        const auto* descriptor = application->getApplicationDescriptor();
        const juce::String name =
            descriptor != nullptr ? Tavrin::juce_ext::toJuce (descriptor->getName()) : processor->getName();
        return juce::Result::fail ("the processor \"" + name
                                   + "\" cannot use this state: " + Tavrin::juce_ext::toJuce (r.getMessage()));
    }
    // Any other processor: at least refuse a state for one that keeps none.
    juce::MemoryBlock own;
    processor->getStateInformation (own);
    if (own.getSize() == 0)
        return juce::Result::fail ("the processor \"" + processor->getName() + "\" keeps no state");
    // setStateInformation returns nothing, so ok here means that the bytes were handed over, not
    // that the processor accepted them.
    processor->setStateInformation (state.getData(), (int)state.getSize());
    return juce::Result::ok();
}

// The state is collected in full first, so the file is not touched when there is no instance.
juce::Result OfflineHost::saveStateToFile (const juce::File& file)
{
    juce::MemoryBlock state;
    if (auto r = getState (state); r.failed())
        return r;
    return writeFileAtomically (file, state.getData(), state.getSize());
}

juce::Result OfflineHost::loadStateFromFile (const juce::File& file)
{
    if (auto r = checkInputFile (file, "state file"); r.failed())
        return r;
    std::vector<char> bytes;
    const Tavrin::Result read =
        Tavrin::OutsideFile::read (file.getFullPathName().toRawUTF8(), int64_t (256) << 20, bytes);
    if (read.failed())
        return juce::Result::fail ("cannot read the state file: "
                                   + juce::String::fromUTF8 (read.getMessage().toRawUTF8()));
    // Copies the bytes. An empty file gives an empty block, which setState refuses.
    const juce::MemoryBlock state (bytes.data(), bytes.size());
    return setState (state);
}

// The state must be taken first, since createInstance destroys the old instance before it builds
// the new one.
juce::Result OfflineHost::reloadInstance()
{
    juce::MemoryBlock state;
    if (auto r = getState (state); r.failed())
        return r;
    if (auto r = createInstance(); r.failed())
        return r;
    // Counted once the new instance exists, so a reload whose restore then fails is included.
    ++reloads;
    return setState (state);
}

// Two full passes, so an ID match wins over a name match at a lower index: if "gain" is the name
// of parameter 0 and the ID of parameter 3, the result is 3. Among duplicates the first one wins.
int OfflineHost::findParameter (const juce::String& idOrName) const
{
    if (processor == nullptr)
        return -1;
    const auto& params = processor->getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]))
            if (p->getParameterID() == idOrName)
                return i;
    // 1024 is the maximum length asked of getName, so long names are not cut short before the
    // comparison.
    for (int i = 0; i < params.size(); ++i)
        if (params[i]->getName (1024) == idOrName)
            return i;
    return -1;
}

// Needs a live instance; process makes sure of one before its loop. A non-empty ID takes
// precedence over the index.
juce::Result OfflineHost::applyParameter (const HostEvent& event)
{
    const auto& params = processor->getParameters();
    int index = event.parameterIndex;
    if (event.parameterId.isNotEmpty())
    {
        index = findParameter (event.parameterId);
        if (index < 0)
            return juce::Result::fail ("the processor has no parameter \"" + event.parameterId + "\"");
    }
    // Also catches the default index of -1, left when an event gives neither an ID nor an index.
    if (index < 0 || index >= params.size())
        return juce::Result::fail ("the processor has no parameter number " + juce::String (index));

    auto* param = params[index];
    // A knob the program plays without (the window draws it disabled) takes no change.
    if (auto* application = dynamic_cast<Tavrin::juce_ext::AudioApplication*> (processor.get());
        application != nullptr && application->isParameterDisabled (index))
        return juce::Result::fail ("the parameter \"" + param->getName (1024) + "\" is disabled in this program");
    // The begin and end calls bracket the change as one gesture, as a user's edit would be, and
    // setValueNotifyingHost also informs the parameter's listeners.
    param->beginChangeGesture();
    param->setValueNotifyingHost (event.value);
    param->endChangeGesture();
    return juce::Result::ok();
}

juce::Result OfflineHost::process (const juce::AudioBuffer<float>& input, const HostScript& script,
                                   juce::AudioBuffer<float>& output, juce::int64 tailSamples)
{
    // The instance is needed already here, because the output buffer is sized from its channel
    // count; the streaming version then finds it in place.
    if (processor == nullptr)
        if (auto r = createInstance(); r.failed())
            return r;
    const int fileChannels = input.getNumChannels();
    const juce::int64 inputLength = fileChannels > 0 ? input.getNumSamples() : 0;
    if (tailSamples < 0)
        return juce::Result::fail ("the tail cannot be negative");
    // AudioBuffer lengths are ints, so input and tail together may be at most 2147483647 samples.
    if (inputLength + tailSamples > std::numeric_limits<int>::max())
        return juce::Result::fail ("the run is too long");

    output.setSize (processor->getTotalNumOutputChannels(), (int)(inputLength + tailSamples));
    output.clear();
    // Cursors shared with the two lambdas by reference. They rely on the loop asking for and
    // delivering blocks strictly in order.
    int readPosition = 0, writePosition = 0;
    return process (
        fileChannels, inputLength,
        [&] (juce::AudioBuffer<float>& block, int length)
        {
            for (int ch = 0; ch < fileChannels; ++ch)
                block.copyFrom (ch, 0, input, ch, readPosition, length);
            readPosition += length;
            return juce::Result::ok();
        },
        script,
        [&] (const juce::AudioBuffer<float>& block, int length)
        {
            for (int ch = 0; ch < output.getNumChannels(); ++ch)
                output.copyFrom (ch, writePosition, block, ch, 0, length);
            writePosition += length;
            return juce::Result::ok();
        },
        tailSamples);
}

juce::Result OfflineHost::process (int fileChannels, juce::int64 inputLength, const BlockReader& read,
                                   const HostScript& script, const BlockWriter& write, juce::int64 tailSamples)
{
    if (processor == nullptr)
        if (auto r = createInstance(); r.failed())
            return r;

    // Without file channels there is nothing to read, so only the tail is run.
    if (fileChannels <= 0)
        inputLength = 0;
    if (tailSamples < 0 || inputLength < 0)
        return juce::Result::fail ("the tail cannot be negative");
    const juce::int64 total = inputLength + tailSamples;
    // Checking the last event is enough because the script is sorted by time. With 1000 samples an
    // event at 999 passes and one at 1000 fails; an empty script reports -1 and passes.
    if (script.lastEventSample() >= std::max<juce::int64> (total, 1))
        return juce::Result::fail ("an event at sample " + juce::String (script.lastEventSample())
                                   + " lies past the end of the audio (" + juce::String (total) + " samples)");

    playHead->sampleRate = settings.sampleRate;
    playHead->bpm = script.tempo;

    // Read once for the whole run: a reload builds the new instance from the same settings and so
    // with the same layout.
    const int inChannels = processor->getTotalNumInputChannels();
    const int outChannels = processor->getTotalNumOutputChannels();
    // processBlock works in place, so the buffer must hold whichever is larger, the inputs or the
    // outputs.
    const int workChannels = std::max (inChannels, outChannels);
    // Accepted are equal counts, a mono file for any input, and any file for a mono input. A
    // 6-channel file is averaged into 1 input but refused for 2.
    if (inChannels > 0 && fileChannels > 0 && fileChannels != inChannels && fileChannels != 1 && inChannels != 1)
        return juce::Result::fail ("cannot feed " + juce::String (fileChannels) + " channels to "
                                   + juce::String (inChannels) + " inputs");

    // Only block-sized buffers: memory does not grow with the length of the run.
    juce::AudioBuffer<float> work (workChannels, settings.blockSize);
    juce::AudioBuffer<float> fromFile (std::max (fileChannels, 1), settings.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // Fills the work buffer with the next frames of the file, adapting the channel count.
    auto fillInput = [&] (juce::int64 start, int length) -> juce::Result
    {
        // Clearing first means that whatever is not written below stays silent: frames past the
        // end of the input and channels that only carry output.
        work.clear();
        // In the tail the reader is not called at all.
        if (start >= inputLength || fileChannels <= 0)
            return juce::Result::ok();
        // The last read may be short: with 1000 input samples, a 256-frame block at 768 reads 232
        // frames and leaves 24 silent.
        const int n = (int)std::min<juce::int64> (length, inputLength - start);
        if (auto r = read (fromFile, n); r.failed())
            return r;
        for (int ch = 0; ch < inChannels; ++ch)
        {
            // In the averaging case each source is scaled by 1 / fileChannels, so identical
            // full-scale channels add up to full scale and not beyond it.
            if (fileChannels == inChannels)
                work.copyFrom (ch, 0, fromFile, ch, 0, n);
            else if (fileChannels == 1)
                work.copyFrom (ch, 0, fromFile, 0, 0, n);
            else // many to mono
                for (int src = 0; src < fileChannels; ++src)
                    work.addFrom (ch, 0, fromFile, src, 0, n, 1.0f / (float)fileChannels);
        }
        return juce::Result::ok();
    };

    // Changes (parameters, reloads) split blocks; MIDI rides inside them.
    std::vector<const HostEvent*> changes, notes;
    // Both lists keep the script's time order, which the two cursors below depend on. The pointers
    // refer into `script`, which must not change during the run.
    for (const auto& e : script.events)
        (e.type == HostEvent::Type::midi ? notes : changes).push_back (&e);

    size_t nextChange = 0, nextNote = 0;
    juce::int64 position = 0;
    while (position < total)
    {
        // Changes due now take effect before the processor sees this sample.
        for (; nextChange < changes.size() && changes[nextChange]->sample <= position; ++nextChange)
        {
            const auto& e = *changes[nextChange];
            // A reload replaces `processor`, so no pointer to the instance or its parameters may
            // be kept across this call.
            auto r = e.type == HostEvent::Type::reload ? reloadInstance() : applyParameter (e);
            if (r.failed())
                return juce::Result::fail ("at sample " + juce::String (e.sample) + ": " + r.getErrorMessage());
        }

        // Blocks restart at each change instead of returning to a fixed grid: with 256-sample
        // blocks, 1000 samples and a change at 300, the lengths are 256, 44, 256, 256 and 188.
        // Changes due by now were consumed above, so the next one lies ahead and the length is at
        // least 1.
        juce::int64 end = std::min<juce::int64> (total, position + settings.blockSize);
        if (nextChange < changes.size())
            end = std::min (end, changes[nextChange]->sample);
        const int length = (int)(end - position);

        midi.clear();
        // Offsets count from the block start: a note at 300 in a block starting at 256 gets offset
        // 44. A note at the same sample as a change comes after it, whatever their order in the
        // file.
        for (; nextNote < notes.size() && notes[nextNote]->sample < end; ++nextNote)
            midi.addEvent (notes[nextNote]->midi, (int)(notes[nextNote]->sample - position));

        if (auto r = fillInput (position, length); r.failed())
            return r;
        // Must be set before processBlock, during which the processor may ask for the position.
        playHead->position = position;
        // Refers to the memory of `work` without copying and limits the processor to the frames of
        // this block.
        juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), workChannels, 0, length);
        {
            // Held only around the processing; the writer and the message-thread work below run
            // after it is released. A suspended processor gives silence, and the run goes on.
            const juce::ScopedLock guard (processor->getCallbackLock());
            if (processor->isSuspended())
                view.clear();
            else
                processor->processBlock (view, midi);
        }
        // Same memory again, now narrowed to the output channels, since the processor wrote its
        // result over the input.
        juce::AudioBuffer<float> produced (work.getArrayOfWritePointers(), outChannels, 0, length);
        if (auto r = write (produced, length); r.failed())
            return r;

        // The message thread's turn, between blocks, for what the audio side queued.
        if (auto* application = dynamic_cast<Tavrin::juce_ext::AudioApplication*> (processor.get()))
            application->processPendingMessageThreadWork();
        position = end;
    }
    return juce::Result::ok();
}

} // namespace Korvel::Host
