/*
 * Connects the plug-in's model to a JUCE host: audio blocks and the play head come in on one side,
 * while programs, banks and metadata are kept on the other. After a change to the current program
 * or the session values, a copy is published as a snapshot for the audio thread. Switching
 * programs goes through programLoaded, which pushes the stored values to the parameters. Pending
 * parameter values are synced before another program becomes current, so that they reach the one
 * they were set for. A timer on the message thread carries out the work the audio thread has
 * queued.
 */
#include "framework/juce_ext/AudioApplication.h"

#include "framework/juce_ext/AudioApplicationInternals.h"
#include "framework/juce_ext/AudioApplicationUndo.h"
#include "framework/midi/MidiLearnHandler.h"
#include "framework/parameters/MapEntries.h"

#include <cmath>

namespace Tavrin::juce_ext
{

const char* const AudioApplication::pluginName = "Zelv Korvel Pell";

// Set for the length of processBlock on the thread that runs it. A host may render on its message
// thread, and code inside the block must still count as audio code there.
thread_local bool AudioApplicationThreads::insideProcessBlock = false;
thread_local const AudioApplication* AudioApplicationThreads::forwardingToHost = nullptr;

bool AudioApplicationThreads::isMessageThread() noexcept
{
    if (insideProcessBlock)
        return false;
    // JUCE asks under a mutex, and wrappers call this from the audio thread for every
    // parameter change: each thread asks once per message manager and keeps the answer
    // (hosts do not move their message thread while plug-ins live).
    thread_local const juce::MessageManager* askedOf = nullptr;
    thread_local bool answer = false;
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    // A missing manager is not remembered, so a thread that asks too early gets a proper answer
    // once one exists.
    if (manager == nullptr)
        return false;
    if (manager != askedOf)
    {
        answer = manager->isThisTheMessageThread();
        askedOf = manager;
    }
    return answer;
}

// Runs the audio thread's queued work on the message thread.
class AudioApplication::Pump final : public juce::Timer
{
public:
    explicit Pump (AudioApplication& a) : application (a) {}
    void timerCallback() override { application.processPendingMessageThreadWork(); }

private:
    // A plain reference, so the pump must go before the application does; the destructor resets it
    // ahead of the other members.
    AudioApplication& application;
};

AudioApplication::AudioApplication (const BusesProperties& buses, const AudioApplicationDescriptor* d)
    : juce::AudioProcessor (buses)
    , descriptor (d)
    , programBanks (d)
    , undoHandler (std::make_unique<UndoRedoHandler> (*this))
    , realtimeEvents (std::make_unique<RealtimeEventQueue<RealtimeEvent, 256>>())
{
    // Stand until the host reports something else: getPlayHeadInfo keeps the last known value of
    // whatever the host leaves out.
    playHeadInfo.resetToDefault();
    playHeadInfo.bpm = 120.0;
    playHeadInfo.timeSigNumerator = 4;
    playHeadInfo.timeSigDenominator = 4;

    // Without a message manager there is no thread to run a timer, so pump stays null and its
    // users have to check for that.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        pump = std::make_unique<Pump> (*this);
        // Every 10 ms, so queued work normally waits about that long at most while the message
        // loop is free.
        pump->startTimer (10);
    }
}

// Stops the pump and, if one is given, the caller's own timer under the same hold of the message
// thread. Either may be null.
void AudioApplication::stopMessageThreadTimers (juce::Timer* ownTimer)
{
    const auto stop = [&]
    {
        if (pump != nullptr)
            pump->stopTimer();
        if (ownTimer != nullptr)
            ownTimer->stopTimer();
    };
    // Off the message thread a callback may be running: holding the message thread stops
    // it between callbacks.
    const bool running =
        (pump != nullptr && pump->isTimerRunning()) || (ownTimer != nullptr && ownTimer->isTimerRunning());
    // The lock waits for the message thread, so it is taken only if a timer is running and the
    // caller is on another thread. With nothing running, a caller does not depend on the message
    // loop turning.
    if (running && ! juce::MessageManager::existsAndIsCurrentThread())
    {
        const juce::MessageManagerLock lock;
        stop();
    }
    else
    {
        stop();
    }
}

AudioApplication::~AudioApplication()
{
    // Work still queued for this instance dies with it.
    stopMessageThreadTimers (nullptr);
    // The pump's callback works on this object, so it goes before the members that callback could
    // reach.
    pump.reset();
    stateEncryptor.reset();
    secondMetadata.clear();
    sessionMetadata.clear();
    // The handler holds this object as a listener, so the link is cut before the handler is
    // released.
    if (midiLearnHandler != nullptr)
        midiLearnHandler->removeListener (this);
    midiLearnHandler.reset();
    undoHandler.reset();
    programBanks.removeAllProgramBanks();
}

//==============================================================================
const juce::String AudioApplication::getName() const { return pluginName; }

void AudioApplication::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    setSampleRate ((float)sampleRate);
    setBlockSize (maximumExpectedSamplesPerBlock);
}

void AudioApplication::releaseResources() { releaseProcessingResources(); }

void AudioApplication::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Decaying tails run into denormal numbers, which can slow the processor badly; they are
    // flushed to zero until the block ends.
    juce::ScopedNoDenormals noDenormals;
    const juce::ScopedValueSetter<bool> inside (AudioApplicationThreads::insideProcessBlock, true);

    const int numSamples = buffer.getNumSamples();
    // Outputs without a matching input can arrive with garbage in them. With one input and two
    // outputs, channel 1 is cleared and channel 0 keeps its input. The second condition covers a
    // buffer with fewer channels than the layout promises.
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels() && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    process (buffer, midiMessages);
}

// Refreshes the stored position and returns a reference to it, so the contents change with the
// next call. JUCE play heads are meant to be asked from within processBlock.
const juce::AudioPlayHead::CurrentPositionInfo& AudioApplication::getPlayHeadInfo()
{
    // Hosts may give no play head, or no position: the last one stays.
    if (auto* head = getPlayHead())
    {
        if (auto position = head->getPosition())
        {
            auto& info = playHeadInfo;
            // Optional fields fall back to their own previous value. If a host gives a time but no
            // tempo, bpm stays at the last one heard, or at 120 if there was none.
            info.bpm = position->getBpm().orFallback (info.bpm);
            if (auto sig = position->getTimeSignature())
            {
                info.timeSigNumerator = sig->numerator;
                info.timeSigDenominator = sig->denominator;
            }
            info.timeInSamples = position->getTimeInSamples().orFallback (info.timeInSamples);
            info.timeInSeconds = position->getTimeInSeconds().orFallback (info.timeInSeconds);
            info.editOriginTime = position->getEditOriginTime().orFallback (info.editOriginTime);
            info.ppqPosition = position->getPpqPosition().orFallback (info.ppqPosition);
            info.ppqPositionOfLastBarStart =
                position->getPpqPositionOfLastBarStart().orFallback (info.ppqPositionOfLastBarStart);
            info.frameRate = position->getFrameRate().orFallback (info.frameRate);
            info.isPlaying = position->getIsPlaying();
            info.isRecording = position->getIsRecording();
            info.isLooping = position->getIsLooping();
            // Without loop points the earlier ones stay, so ppqLoopStart and ppqLoopEnd mean
            // something only together with isLooping.
            if (auto loop = position->getLoopPoints())
            {
                info.ppqLoopStart = loop->ppqStart;
                info.ppqLoopEnd = loop->ppqEnd;
            }
        }
    }
    return playHeadInfo;
}

void AudioApplication::performReset() { reset(); }

// Refuses whatever event it is given and names it in the failure.
Result AudioApplication::handleEvent (const Event& event)
{
    return Result::fail (String ("Unsupported event") + event.name);
}

//==============================================================================
// Programs and banks

Program* AudioApplication::currentProgram() { return programBanks.getCurrentProgram(); }

// Hands out the live banks without taking a lock; the methods here that change them do so under
// modelLock or a ModelChange.
ProgramBankAggregator& AudioApplication::getProgramBankAggregator() { return programBanks; }

// Switches within the current bank; an index outside it is ignored, so a bank of 8 takes 0 to 7.
// Choosing the current program again does nothing unless force is set, which reloads its stored
// values.
void AudioApplication::setCurrentProgram (int index, bool force)
{
    const ModelChange change (*this);
    auto* bank = programBanks.getCurrentBank();
    if (bank == nullptr || index < 0 || index >= bank->getNumPrograms())
        return;
    if (! force && bank->getCurrentProgramIndex() == index)
        return;
    // Must come before the index moves: what is pending belongs to the outgoing program, and
    // programLoaded discards the flags still set.
    syncPendingParameterValues();
    bank->setCurrentProgramIndex (index);
    programLoaded();
    programChanged();
}

// Looks in the current bank alone. An empty or unknown name changes nothing and is not reported.
void AudioApplication::setCurrentProgram (const String& name, bool force)
{
    if (name.isEmpty())
        return;
    const ModelChange change (*this);
    if (auto* bank = programBanks.getCurrentBank())
        if (const int index = bank->findProgramIndex (name); index >= 0)
            setCurrentProgram (index, force);
}

// Selects a bank, and with it that bank's current program. With notify false the parameters keep
// their present values and only the snapshot follows; programChanged is called either way.
void AudioApplication::setCurrentProgramBank (int index, bool notify)
{
    const ModelChange change (*this);
    if (programBanks.getCurrentBankIndex() == index || index < 0 || index >= programBanks.getNumBanks())
        return;
    syncPendingParameterValues();
    programBanks.setCurrentBankIndex (index);
    // programLoaded publishes the snapshot itself, so the other branch has to do it separately.
    if (notify)
        programLoaded();
    else
        publishProgramSnapshot();
    programChanged();
}

void AudioApplication::setCurrentProgramBank (const String& name, bool notify)
{
    if (name.isEmpty())
        return;
    const ModelChange change (*this);
    if (const int index = programBanks.findBankIndex (name); index >= 0)
        setCurrentProgramBank (index, notify);
}

// Makes the current program heard: parameters first, then metadata and MIDI bindings, and the
// snapshot last. It can run inside another ModelChange, as in setCurrentProgram, so those have to
// nest.
void AudioApplication::programLoaded()
{
    const ModelChange change (*this);
    auto* program = currentProgram();
    if (program == nullptr)
        return;

    // Values set for the program that was current before belong to it, not to this one.
    if (pendingValues != nullptr)
        for (int i = 0; i < numPendingValues; ++i)
            pendingValues[i].store.store (false);

    const auto& params = getParameters();
    // The two counts may differ. A program with 20 values loaded into 28 parameters sets 0 to 19
    // and leaves 20 to 27 as they were.
    const int count = std::min (program->getNumParameters(), params.size());
    for (int i = 0; i < count; ++i)
    {
        const float value = program->getParameter (i).value;
        params[i]->setValue (value);
        parameterChanged (i, value);
    }

    // Entries that canSetMetadata refuses are passed over but stay in the program. A key the
    // program does not have gets no call, so its earlier effect is not undone here.
    forEachEntry (program->getMetadataMap(),
                  [this] (const String& key, const ParametricComponent::Metadata& entry)
                  {
                      if (canSetMetadata (key, entry.value).wasOk())
                          metadataChanged (key, entry.value);
                  });

    // A null entry clears the preset bindings, whereas a program without the entry leaves the
    // present ones alone.
    if (midiLearnHandler != nullptr && program->hasMetadata (midiLearnHandler->getMetadataKey()))
    {
        const auto& bindings = program->getMetadataEntry (midiLearnHandler->getMetadataKey()).value;
        if (bindings.isNull())
            midiLearnHandler->clearPresetBindings();
        else
            (void)midiLearnHandler->fromJSON (bindings, true); // unreadable bindings keep the earlier ones
        rebuildMidiDispatchTable();
    }

    // The recorded steps hold values of the program that was loaded before; undoing them now would
    // write those into this one.
    undoHandler->clear();
    publishProgramSnapshot();
}

// Stores a program in one of three ways: over the program with the same bank and name, as a new
// one in the bank it names, or as a new one in the current bank. The argument itself is changed on
// the way, in its names and flags. programLoaded is not called, so the parameters are not set from
// it.
void AudioApplication::storeProgram (Program& program)
{
    const juce::ScopedLock sl (modelLock);
    static const String defaultName ("Default");
    static const String userBank ("User Presets 1");
    static const String userProgram ("User Preset 1");

    syncPendingParameterValues();
    // A program called "Default" in bank "Default" becomes "User Preset 1" in "User Presets 1". A
    // read-only one keeps its name and changes only its bank.
    if (program.getBank() == defaultName)
        program.setBank (userBank);
    if (program.getName() == defaultName && ! program.isReadOnly())
        program.setName (userProgram);

    if (selectProgramOfSameName (program))
        return;
    if (! program.getBank().isEmpty())
    {
        if (const int bankIndex = programBanks.findBankIndex (program.getBank()); bankIndex >= 0)
        {
            programBanks.setCurrentBankIndex (bankIndex);
            auto& bank = programBanks.getBank (bankIndex);
            // The name needs no check here: selectProgramOfSameName has just failed to find it in
            // this bank, or it is empty.
            program.setReadOnly (false);
            program.setUnsaved (true);
            bank.addProgram (program, true);
            publishProgramSnapshot();
            return;
        }
    }

    // Reached when the program names no bank, or one that does not exist.
    auto* bank = programBanks.getCurrentBank();
    if (bank == nullptr)
        return;
    program.setReadOnly (false);
    program.setUnsaved (true);
    // Repeats until the name is free: if "Lead" and "Lead 2" are taken, the result is "Lead 2 2".
    // An empty name is left empty.
    while (! program.getName().isEmpty() && bank->findProgramIndex (program.getName()) >= 0)
        program.setName (program.getName() + " 2");
    bank->addProgram (program, true);
    publishProgramSnapshot();
}

// Overwrites the values of an existing program with the same bank and name and makes it current.
// All lookups come before the first change, so false means that nothing was touched. It locks
// again under storeProgram, which works because a juce::CriticalSection is re-entrant.
bool AudioApplication::selectProgramOfSameName (const Program& program)
{
    const juce::ScopedLock sl (modelLock);
    if (program.getBank().isEmpty() || program.getName().isEmpty())
        return false;
    const int bankIndex = programBanks.findBankIndex (program.getBank());
    if (bankIndex < 0)
        return false;
    auto& bank = programBanks.getBank (bankIndex);
    const int existing = bank.findProgramIndex (program.getName());
    if (existing < 0)
        return false;
    programBanks.setCurrentBankIndex (bankIndex);
    bank.setCurrentProgramIndex (existing);
    bank.getProgram (existing).copyValuesFrom (program);
    publishProgramSnapshot();
    return true;
}

Result AudioApplication::upgradeStoredProgram (Program& program) { return upgradeProgram (program); }
Result AudioApplication::upgradeStoredProgramBank (ProgramBank& bank) { return upgradeProgramBank (bank); }
// Both defaults leave their argument as it is and report success.
Result AudioApplication::upgradeProgram (Program&) { return Result::ok(); }
Result AudioApplication::upgradeProgramBank (ProgramBank&) { return Result::ok(); }
Program::UnmatchedEntryHandler* AudioApplication::getUnmatchedEntryHandler() { return nullptr; }

void AudioApplication::upgradeAllProgramBanks()
{
    const juce::ScopedLock sl (modelLock);
    for (int i = 0; i < programBanks.getNumBanks(); ++i)
        (void)upgradeStoredProgramBank (programBanks.getBank (i)); // a bank it refuses stays as it is
    // Once, after all banks, since the current program may be among those that changed.
    publishProgramSnapshot();
}

//==============================================================================
// Metadata, session and second values

Result AudioApplication::canSetMetadata (const String&, const Variant&) { return Result::ok(); }
// By default session and second values are accepted whatever the key, as program metadata is.
Result AudioApplication::canSetSessionMetadata (const String&, const Variant&) { return Result::ok(); }
Result AudioApplication::canSetSecondMetadata (const String&, const Variant&) { return Result::ok(); }

// Returns null both when there is no current program and when it lacks the key.
Variant AudioApplication::getMetadataValue (const String& key)
{
    const juce::ScopedLock sl (modelLock);
    auto* program = currentProgram();
    if (program == nullptr || ! program->hasMetadata (key))
        return Variant::null();
    return program->getMetadataEntry (key).value;
}

// Checks, stores, announces and publishes a value without recording an undo step; setMetadataValue
// adds that. Without a current program the value is still announced, but stored nowhere.
Result AudioApplication::applyMetadataValue (const String& key, const Variant& value)
{
    const ModelChange change (*this);
    auto r = canSetMetadata (key, value);
    if (r.wasOk())
    {
        if (auto* program = currentProgram())
            program->setMetadataValue (key, value);
        metadataChanged (key, value);
        publishProgramSnapshot();
    }
    return r;
}

Result AudioApplication::setMetadataValue (const String& key, const Variant& value)
{
    const ModelChange change (*this);
    // Read before the change, since afterwards the old value is gone. For a key that was not set,
    // the undo step gets null.
    const Variant previous = getMetadataValue (key);
    auto r = applyMetadataValue (key, value);
    if (r.wasOk())
        undoHandler->addMetadataAction (key, previous, value);
    return r;
}

namespace
{
const Variant& valueIn (const AudioApplication::SessionValues& map, const String& key)
{
    // The result refers into the map, so callers copy it while they still hold the lock; returning
    // a Variant by value does that before the lock is released.
    auto* entry = map.findEntry (key);
    return entry != nullptr ? entry->value : Variant::null();
}

// A value the check accepts is stored, then heard; a refused one changes nothing.
template <class Store, class Notify>
Result storeIfAccepted (Result check, Store&& store, Notify&& notify)
{
    if (check.wasOk())
    {
        store();
        notify();
    }
    return check;
}
} // namespace

Variant AudioApplication::getSessionMetadataValue (const String& key)
{
    const juce::ScopedLock sl (modelLock);
    return valueIn (sessionMetadata, key);
}

Result AudioApplication::setSessionMetadataValue (const String& key, const Variant& value)
{
    const ModelChange change (*this);
    // The check runs first, as an argument. The snapshot is published before the notification, so
    // whoever reacts to it already finds the new value there.
    return storeIfAccepted (
        canSetSessionMetadata (key, value),
        [&]
        {
            sessionMetadata.set (key, value);
            publishSessionSnapshot();
        },
        [&] { sessionMetadataChanged (key, value); });
}

// Stores and publishes without the check or the notification that setSessionMetadataValue makes.
void AudioApplication::storeSessionMetadataValue (const String& key, const Variant& value)
{
    const juce::ScopedLock sl (modelLock);
    sessionMetadata.set (key, value);
    publishSessionSnapshot();
}

Variant AudioApplication::getSecondMetadataValue (const String& key)
{
    const juce::ScopedLock sl (modelLock);
    return valueIn (secondMetadata, key);
}

// Works like the session values, except that no snapshot is published for these.
Result AudioApplication::setSecondMetadataValue (const String& key, const Variant& value)
{
    const ModelChange change (*this);
    return storeIfAccepted (
        canSetSecondMetadata (key, value), [&] { secondMetadata.set (key, value); },
        [&] { secondMetadataChanged (key, value); });
}

void AudioApplication::storeSecondMetadataValue (const String& key, const Variant& value)
{
    const juce::ScopedLock sl (modelLock);
    secondMetadata.set (key, value);
}

//==============================================================================
// Snapshots for the audio thread

// Each publication frees the snapshots it replaced that the audio thread no longer reads, so
// a host that restores state after state without turning its message loop (a batch renderer,
// an offline export) holds two of them at most, not one more program per restore.
void AudioApplication::publishProgramSnapshot()
{
    // Publishes a copy, so later edits to the program stay unseen by the audio thread until the
    // next publication. With no current program the snapshot becomes null. No lock is taken here,
    // so callers must already be guarding the model.
    auto* program = currentProgram();
    programSnapshot.publish (program != nullptr ? std::make_unique<Program> (*program) : nullptr);
    programSnapshot.collect();
}

void AudioApplication::publishSessionSnapshot()
{
    // The whole map is copied for each publication, so the cost of a change grows with the number
    // of session values.
    sessionSnapshot.publish (std::make_unique<SessionValues> (sessionMetadata));
    sessionSnapshot.collect();
}

size_t AudioApplication::getNumRetiredSnapshots() const
{
    const juce::ScopedLock sl (modelLock);
    return programSnapshot.getNumRetired() + sessionSnapshot.getNumRetired();
}

void AudioApplication::collectSnapshots()
{
    // Special actions queued by the audio thread point into the dispatch table it held.
    midiTable.collect ([this] { drainRealtimeEvents(); });
    // These two need no draining first, unlike the dispatch table above.
    programSnapshot.collect();
    sessionSnapshot.collect();
}

unsigned AudioApplication::getNumDroppedRealtimeEvents() const noexcept { return realtimeEvents->getNumDropped(); }

void AudioApplication::setStateEncryptor (AudioApplicationStateEncryptor* encryptor)
{
    const juce::ScopedLock sl (modelLock);
    // Takes ownership of the encryptor, and null removes the present one. Passing the one already
    // held must do nothing, because the reset would delete it and keep a dangling pointer.
    if (encryptor != stateEncryptor.get())
        stateEncryptor.reset (encryptor);
}

} // namespace Tavrin::juce_ext
