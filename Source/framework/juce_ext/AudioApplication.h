#pragma once

#include "core/containers/HashMap.h"
#include "core/containers/HeapBlock.h"
#include "core/text/Result.h"
#include "core/text/String.h"
#include "core/text/Variant.h"
#include "framework/juce_ext/RealtimeSnapshot.h"
#include "framework/midi/MidiBinding.h"
#include "framework/midi/MidiBindingChangeListener.h"
#include "framework/midi/MidiLearnRequest.h"
#include "framework/programs/Program.h"
#include "framework/programs/ProgramBankAggregator.h"
#include "framework/properties/ApplicationDescriptor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace Tavrin
{
class MidiLearnHandler;
} // namespace Tavrin

namespace Tavrin::juce_ext
{

// Turns the saved state into the bytes the host keeps, and back.
class AudioApplicationStateEncryptor
{
public:
    virtual ~AudioApplicationStateEncryptor() = default;
    virtual Result encrypt (const HeapBlock<unsigned char>& input, HeapBlock<unsigned char>& output) = 0;
    virtual Result decrypt (const HeapBlock<unsigned char>& input, HeapBlock<unsigned char>& output) = 0;
};

// A host parameter that tells the host it is a meta parameter.
template <class Base>
class MetaParameter : public Base
{
public:
    using Base::Base;
    bool isMetaParameter() const override { return true; }
};

// The base of an audio plug-in built on the in-house model: program banks with a current
// program, host parameters registered from a program, program metadata and session
// values, undo, MIDI bindings with learn, special actions and tap tempo, and the host
// state.
//
// Threads. The model (banks, programs, values, bindings, undo) belongs to the control
// threads: the message thread and whatever threads the host uses for state and
// automation, serialised by one recursive lock that the audio thread never takes. The
// audio thread sees the model only through snapshots that are replaced whole
// (the MIDI dispatch table, the current program, the session values) and hands its work
// (learned messages, special actions, taps, parameter values) to the message thread
// through preallocated lock-free queues; processPendingMessageThreadWork() runs that
// work and is called by a message-thread timer.
class AudioApplication : public juce::AudioProcessor,
                         public juce::AudioProcessorParameter::Listener,
                         public MidiLearnListener,
                         public MidiBindingChangeListener
{
public:
    class UndoRedoHandler;

    // An application event: a name and a value.
    struct Event
    {
        String name;
        Variant data;
    };

    using SessionValues = HashMap<String, Variant, DefaultHashGenerator>;

    AudioApplication (const BusesProperties& buses, const AudioApplicationDescriptor* descriptor);
    ~AudioApplication() override;

    //==============================================================================
    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The restore of setStateInformation, telling why a state could not be applied: empty,
    // unreadable, not valid JSON, saved by another processor, or a program refused.
    [[nodiscard]] Result restoreState (const void* data, int sizeInBytes);

    // juce::AudioProcessorParameter::Listener
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    //==============================================================================
    // In-house interface
    virtual const AudioApplicationDescriptor* getApplicationDescriptor() const = 0;

    virtual void setCurrentProgram (int index, bool force);
    virtual void setCurrentProgram (const String& name, bool force);
    virtual void setCurrentProgramBank (int index, bool notify);
    virtual void setCurrentProgramBank (const String& name, bool notify);

    // Copies: a reference would outlive the lock while another thread replaces the value.
    virtual Variant getMetadataValue (const String& key);
    virtual Result setMetadataValue (const String& key, const Variant& value);
    virtual Variant getSessionMetadataValue (const String& key);
    virtual Result setSessionMetadataValue (const String& key, const Variant& value);
    virtual Variant getSecondMetadataValue (const String& key);
    virtual Result setSecondMetadataValue (const String& key, const Variant& value);

    virtual ProgramBankAggregator& getProgramBankAggregator();
    virtual Result upgradeStoredProgram (Program& program);
    virtual Result upgradeStoredProgramBank (ProgramBank& bank);
    virtual Program::UnmatchedEntryHandler* getUnmatchedEntryHandler();
    virtual void performReset();
    virtual void registerParameters (const Program& program);
    virtual void storeSessionMetadataValue (const String& key, const Variant& value);
    virtual void storeSecondMetadataValue (const String& key, const Variant& value);
    virtual void setMidiLearnHandler (MidiLearnHandler* handler);
    virtual void setParameterValue (int index, float value);
    virtual void parameterGesture (int index, bool starting);
    virtual Result applyMetadataValue (const String& key, const Variant& value);
    virtual void upgradeAllProgramBanks();
    virtual void programLoaded();
    virtual void storeProgram (Program& program);
    // Audio thread: refreshes the host position (kept as it was when the host gives none).
    virtual const juce::AudioPlayHead::CurrentPositionInfo& getPlayHeadInfo();

    virtual void parameterChanged (int index, float value) {}
    virtual Result canSetMetadata (const String& key, const Variant& value);
    virtual Result canSetSessionMetadata (const String& key, const Variant& value);
    virtual Result canSetSecondMetadata (const String& key, const Variant& value);
    virtual void metadataChanged (const String& key, const Variant& value) {}
    virtual void sessionMetadataChanged (const String& key, const Variant& value) {}
    virtual void secondMetadataChanged (const String& key, const Variant& value) {}
    virtual void aboutToSaveState() {}
    virtual void programChanged() {}
    void reset() override {}
    virtual void setSampleRate (float sampleRate) {}
    virtual void setBlockSize (int maximumBlockSize) {}
    virtual void releaseProcessingResources() {}
    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) = 0;

    // MidiLearnListener: arms learning (message thread).
    void midiLearnRequested (const MidiLearnRequest& request) override;
    // Audio thread: while learning is armed the first control or program change is
    // queued for learning; otherwise the bindings of the message are applied.
    virtual void handleMidiMessage (const juce::MidiMessage& message);
    // Audio thread: queue the action for the message thread.
    virtual void onMidiMessageSpecialBinding (const MidiBinding& binding);
    virtual void onMidiMessageTap (const MidiBinding& binding);
    // MidiBindingChangeListener
    void midiBindingChanged (MidiBindingChangeBroadcaster& source, const MidiBinding& binding, int kind) override;
    void globalMidiBindingChanged (MidiBindingChangeBroadcaster& source, const MidiBinding& binding, int kind) override;

    virtual Result upgradeProgram (Program& program);
    virtual Result upgradeProgramBank (ProgramBank& bank);
    virtual Result handleEvent (const Event& event);

    //==============================================================================
    // Additions of this implementation

    // Audio thread: every message of the buffer through handleMidiMessage.
    void dispatchMidiMessages (const juce::MidiBuffer& midiMessages);
    // Audio thread: whether the next control or program change will be learned.
    bool isMidiLearning() const noexcept { return learnArmed.load(); }
    // Message thread: drops a pending learn (the window's learn alert was cancelled).
    void cancelMidiLearn();
    // Message thread: arms a learn whose message takes the place of `replaced` (its target,
    // message type and number); midiLearnRequested replaces nothing.
    void requestMidiRelearn (const MidiLearnRequest& request, const MidiBinding& replaced);

    // Message thread: runs the work the audio thread queued (learning, special actions,
    // taps, parameter values to store and tell the host) and frees replaced snapshots.
    void processPendingMessageThreadWork();
    // Control threads: rebuilds the MIDI dispatch table after changing the learn
    // handler's bindings directly (loadBindings sends no notification).
    void midiBindingsChanged();

    MidiLearnHandler* getMidiLearnHandler() const noexcept { return midiLearnHandler.get(); }
    UndoRedoHandler& getUndoRedoHandler() noexcept { return *undoHandler; }
    // The state encryptor is owned; null leaves the state as plain text.
    void setStateEncryptor (AudioApplicationStateEncryptor* encryptor);

    // The lock of the model, for control threads that work on it through several calls.
    const juce::CriticalSection& getModelLock() const noexcept { return modelLock; }

    // Audio thread: read-only views replaced whole by the control threads.
    using ProgramReader = RealtimeSnapshot<Program>::Reader;
    using SessionReader = RealtimeSnapshot<SessionValues>::Reader;
    ProgramReader readCurrentProgram() noexcept { return programSnapshot.read(); }
    SessionReader readSessionValues() noexcept { return sessionSnapshot.read(); }

    // What the queue dropped because the message thread fell behind.
    unsigned getNumDroppedRealtimeEvents() const noexcept;
    // Replaced program and session snapshots not yet freed (the audio thread may hold one each).
    size_t getNumRetiredSnapshots() const;

    // The host parameter at index, or null.
    juce::RangedAudioParameter* getHostParameter (int index) const;
    // Sets a host parameter and tells its listeners, the host among them. Inside a restore, a
    // program, metadata or session change (which hold the model lock) the program and this
    // application take the value at once and the other listeners hear it once the lock is
    // let go: they hold their own lock when they reach the model's, as a host's gesture does.
    void setParameterNotifyingHost (int index, float value);

    // A parameter whose control does nothing in the current program. Hosts read its label
    // as saying so, and a VST3 host is told the parameter info changed; it stays automatable,
    // as the programs where it acts need it. The value and the state that holds it stay.
    // Message thread.
    void setParameterDisabled (int index, bool disabled);
    // What the labels read; a derived class may answer from the program itself, for a host
    // that asks before the message thread has told the labels.
    virtual bool isParameterDisabled (int index) const;

    static const char* const pluginName;

protected:
    // Applies a restored state once it has been read, checked and upgraded (session values,
    // the program, its load). A derived class may wrap it, e.g. to keep the audio thread out
    // meanwhile; a state refused earlier never gets here.
    virtual void applyRestoredState (const std::function<void()>& apply) { apply(); }

    // Any thread: stops the pump and the derived class's own timer (or none) so that no
    // callback of theirs runs or starts afterwards. A derived destructor calls it first: the
    // pump reaches the derived class's overrides, and some wrappers (VST3 and LV2 on Linux)
    // run timers on a message thread of their own while the host destroys the plug-in on
    // another.
    void stopMessageThreadTimers (juce::Timer* ownTimer);

    const AudioApplicationDescriptor* descriptor;
    juce::AudioPlayHead::CurrentPositionInfo playHeadInfo;
    ProgramBankAggregator programBanks;
    std::unique_ptr<UndoRedoHandler> undoHandler;
    std::unique_ptr<MidiLearnHandler> midiLearnHandler;
    SessionValues sessionMetadata;
    SessionValues secondMetadata;
    std::unique_ptr<AudioApplicationStateEncryptor> stateEncryptor;

private:
    friend class UndoRedoHandler;
    struct MidiDispatchTable;
    struct RealtimeEvent;
    class Pump;
    class ModelChange;

    Program* currentProgram();
    void storeParameterInProgram (int index, float value);
    void syncPendingParameterValues();
    void notifyHostOfPendingValues();
    // Tells a parameter's listeners but this application, which has heard the value already.
    void tellOtherListeners (int index, float value);
    void publishProgramSnapshot();
    void publishSessionSnapshot();
    void rebuildMidiDispatchTable();
    void collectSnapshots();
    void drainRealtimeEvents();
    void runSpecialAction (int target, const Variant* data);
    void runTap (int64_t timeMs, float minimum, float maximum, int target);
    void stepProgram (bool forward);
    void applyAudioThreadParameter (int index, float value);
    Result restoreFromText (const String& text);
    // Selects the program that the bank named by `program` holds under its name and gives
    // it the values of `program`; false, changing nothing, when there is none.
    bool selectProgramOfSameName (const Program& program);
    void writeDefaultProgramState (juce::MemoryBlock& destData);

    juce::CriticalSection modelLock;

    RealtimeSnapshot<MidiDispatchTable> midiTable;
    RealtimeSnapshot<Program> programSnapshot;
    RealtimeSnapshot<SessionValues> sessionSnapshot;
    std::unique_ptr<RealtimeEventQueue<RealtimeEvent, 256>> realtimeEvents;
    std::atomic<bool> learnArmed { false };

    // Parameter values set off the message thread, stored into the program and told to
    // the host later by the message thread.
    struct PendingValue
    {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> store { false };
        std::atomic<bool> notifyHost { false };
    };
    std::unique_ptr<PendingValue[]> pendingValues;
    int numPendingValues = 0;
    // Read by the parameters' labels on any thread.
    std::unique_ptr<std::atomic<bool>[]> disabledParameters;
    int numDisabledParameters = 0;
    std::atomic<bool> anyPendingValue { false };
    std::atomic<bool> hostNotificationsDue { false };
    // Values set inside a change that holds the model lock, told to the listeners when the
    // outermost change has let it go; the depth and the notices belong to the lock's holder.
    int modelChangeDepth = 0;
    std::atomic<std::thread::id> modelChangeThread {};
    std::vector<std::pair<int, float>> heldNotices;
    // Tap tempo results of the message thread's turn, given to the host after it.
    std::vector<std::pair<int, float>> tapValues;

    std::unique_ptr<Pump> pump;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioApplication)
};

} // namespace Tavrin::juce_ext
