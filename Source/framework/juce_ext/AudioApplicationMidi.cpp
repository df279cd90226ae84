/*
 * Routes MIDI control and program changes from the audio thread to parameters, program changes,
 * tap tempo and learning. handleMidiMessage either claims a message for learning or looks up its
 * bindings in a published table; plain bindings set parameters directly, while the rest is queued.
 * processPendingMessageThreadWork later drains that queue under the model lock and tells the host
 * after releasing it. Whatever changes the handler's bindings must be followed by
 * rebuildMidiDispatchTable, or the audio thread keeps using the old ones.
 */
#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/AudioApplicationInternals.h"
#include "framework/midi/MidiLearnHandler.h"
#include "framework/midi/MidiTapTempo.h"

#include <cmath>

namespace Tavrin::juce_ext
{

// Takes ownership of the handler and destroys the one it replaces. Null is ignored, so a handler
// cannot be removed this way.
void AudioApplication::setMidiLearnHandler (MidiLearnHandler* handler)
{
    if (handler == nullptr)
        return;
    const juce::ScopedLock sl (modelLock);
    if (handler != midiLearnHandler.get())
    {
        if (midiLearnHandler != nullptr)
            midiLearnHandler->removeListener (this);
        // The audio thread reads only the dispatch table, never the handler itself.
        midiLearnHandler.reset (handler);
    }
    // This also runs for the handler already in place, so passing it again refreshes the learn
    // flag and the table.
    midiLearnHandler->addListener (this);
    learnArmed.store (midiLearnHandler->isLearning());
    rebuildMidiDispatchTable();
}

void AudioApplication::midiBindingsChanged()
{
    const juce::ScopedLock sl (modelLock);
    rebuildMidiDispatchTable();
}

void AudioApplication::rebuildMidiDispatchTable()
{
    if (midiLearnHandler == nullptr)
    {
        // With no table published, handleMidiMessage finds nothing to read and applies no
        // bindings.
        midiTable.publish (nullptr);
        return;
    }
    // Filled completely before it is published, so the audio thread sees either the old table or
    // the new one, never a partial one.
    auto table = std::make_unique<MidiDispatchTable>();
    for (int n = 0; n < 128; ++n)
    {
        const auto& cc = midiLearnHandler->getControlChangeBindings (n);
        for (int i = 0; i < cc.size(); ++i)
            table->controlChanges[n].push_back (cc[i]);
        const auto& pc = midiLearnHandler->getProgramChangeBindings (n);
        for (int i = 0; i < pc.size(); ++i)
            table->programChanges[n].push_back (pc[i]);
    }
    midiTable.publish (std::move (table));
}

void AudioApplication::midiLearnRequested (const MidiLearnRequest& request)
{
    requestMidiRelearn (request, MidiBinding::unbound());
}

void AudioApplication::requestMidiRelearn (const MidiLearnRequest& request, const MidiBinding& replaced)
{
    const juce::ScopedLock sl (modelLock);
    // A request with a scope other than 0 or 1 is dropped and leaves an earlier armed learn as it
    // was.
    if (midiLearnHandler == nullptr || (request.scope != 0 && request.scope != 1))
        return;
    MidiBinding pending;
    pending.global = request.scope;
    pending.target = request.target;
    // The message is not known until one arrives, so type and number start unset.
    pending.messageType = MidiBinding::NoMessage;
    pending.number = -1;
    pending.minimum = request.minimum;
    pending.maximum = request.maximum;
    pending.data = request.data;
    // The tap tempo target counts as a tap even when the request does not say so.
    pending.tap = request.tap || request.target == MidiBinding::TapTempo;
    midiLearnHandler->armLearning (pending, replaced);
    // The audio thread goes by this flag alone and never asks the handler.
    learnArmed.store (true);
}

void AudioApplication::cancelMidiLearn()
{
    const juce::ScopedLock sl (modelLock);
    if (midiLearnHandler != nullptr)
        midiLearnHandler->cancelLearning();
    learnArmed.store (false);
}

void AudioApplication::dispatchMidiMessages (const juce::MidiBuffer& midiMessages)
{
    for (const auto metadata : midiMessages)
        handleMidiMessage (metadata.getMessage());
}

void AudioApplication::handleMidiMessage (const juce::MidiMessage& message)
{
    const auto* raw = message.getRawData();
    const int size = message.getRawDataSize();
    // The number in raw[1] is needed below, so shorter messages are dropped.
    if (raw == nullptr || size < 2)
        return;
    // The low four bits are the channel; masking them makes 0xB3 match 0xB0, so bindings respond
    // on every channel.
    const int status = raw[0] & 0xF0;
    if (status != 0xB0 && status != 0xC0)
        return;

    // Learning completes on the message thread: it writes files and tells listeners.
    bool armed = true;
    // The exchange tests and clears the flag in one step, so one arming claims one message. That
    // message returns below without driving its existing bindings.
    if (learnArmed.compare_exchange_strong (armed, false))
    {
        RealtimeEvent event;
        event.kind = RealtimeEvent::learnMessage;
        event.numBytes = std::min (size, 3);
        for (int i = 0; i < event.numBytes; ++i)
            event.bytes[i] = raw[i];
        if (! realtimeEvents->push (event))
            learnArmed.store (true); // try again with the next message
        return;
    }

    // Held until the method returns, which keeps the bindings valid through the loop even if a new
    // table is published meanwhile.
    const auto table = midiTable.read();
    if (! table)
        return;
    const int number = raw[1] & 0x7F;
    const auto& bindings = status == 0xB0 ? table->controlChanges[number] : table->programChanges[number];
    for (const auto& binding : bindings)
    {
        // Special bindings come before taps, and taps before plain values. A control change with
        // no third byte counts as value 0; a program change carries no value, so its result is
        // worked out from the parameter's current one.
        if (binding.isSpecial())
            onMidiMessageSpecialBinding (binding);
        else if (binding.tap)
            onMidiMessageTap (binding);
        else if (status == 0xB0)
            applyAudioThreadParameter (binding.target, binding.getControlChangeValue (size > 2 ? raw[2] & 0x7F : 0));
        else if (auto* param = getHostParameter (binding.target))
            applyAudioThreadParameter (binding.target, binding.getProgramChangeValue (param->getValue()));
    }
}

void AudioApplication::onMidiMessageSpecialBinding (const MidiBinding& binding)
{
    RealtimeEvent event;
    event.kind = RealtimeEvent::specialAction;
    event.target = binding.target;
    // A pointer keeps the event trivially copyable. It requires a binding that lives in the
    // dispatch table, not a temporary.
    event.data = &binding.data;
    realtimeEvents->push (event);
}

void AudioApplication::onMidiMessageTap (const MidiBinding& binding)
{
    RealtimeEvent event;
    event.kind = RealtimeEvent::tapTempo;
    event.target = binding.target;
    event.minimum = binding.minimum;
    event.maximum = binding.maximum;
    // Stamped on arrival, so a delay before the message thread drains the queue does not distort
    // the interval between taps.
    event.timeMs = juce::Time::currentTimeMillis();
    realtimeEvents->push (event);
}

void AudioApplication::midiBindingChanged (MidiBindingChangeBroadcaster& source, const MidiBinding&, int)
{
    const juce::ScopedLock sl (modelLock);
    if (midiLearnHandler == nullptr || &source != midiLearnHandler.get())
        return;
    if (auto* program = currentProgram())
    {
        // These bindings belong to the current program, so they are written into it and its
        // snapshot is republished for the audio thread.
        midiLearnHandler->storePresetBindings (*program);
        publishProgramSnapshot();
    }
    rebuildMidiDispatchTable();
}

void AudioApplication::globalMidiBindingChanged (MidiBindingChangeBroadcaster& source, const MidiBinding&, int)
{
    const juce::ScopedLock sl (modelLock);
    // Global bindings are not stored in the program, so only the table needs renewing.
    if (midiLearnHandler != nullptr && &source == midiLearnHandler.get())
        rebuildMidiDispatchTable();
}

//==============================================================================
// Message thread

void AudioApplication::processPendingMessageThreadWork()
{
    std::vector<std::pair<int, float>> taps;
    {
        const ModelChange change (*this);
        // Waiting values are stored before the events run, because an event may change which
        // program is current.
        syncPendingParameterValues();
        drainRealtimeEvents();
        // Comes after the drain because queued special actions point into dispatch tables that may
        // have been replaced.
        collectSnapshots();
        taps.swap (tapValues);
    }
    // What reaches the host's listeners goes out after the model lock is released.
    notifyHostOfPendingValues();
    for (const auto& [target, value] : taps)
        if (auto* param = getHostParameter (target))
            param->setValueNotifyingHost (value);
}

void AudioApplication::drainRealtimeEvents()
{
    // A bounded turn: an audio thread that keeps queueing must not hold the message thread.
    RealtimeEvent event;
    // The limit is tested before the pop, so no event is taken off the queue and then lost.
    for (int handled = 0; handled < 256 && realtimeEvents->pop (event); ++handled)
    {
        switch (event.kind)
        {
            case RealtimeEvent::learnMessage:
                if (midiLearnHandler != nullptr)
                {
                    midiLearnHandler->learn (event.bytes, event.numBytes);
                    // The handler decides whether learning is finished; if it is still learning,
                    // the next message is claimed too.
                    learnArmed.store (midiLearnHandler->isLearning());
                    rebuildMidiDispatchTable();
                }
                break;
            case RealtimeEvent::specialAction: runSpecialAction (event.target, event.data); break;
            case RealtimeEvent::tapTempo: runTap (event.timeMs, event.minimum, event.maximum, event.target); break;
        }
    }
}

void AudioApplication::stepProgram (bool forward)
{
    auto* bank = programBanks.getCurrentBank();
    if (bank == nullptr)
        return;
    const int n = bank->getNumPrograms();
    const int c = bank->getCurrentProgramIndex();
    // A bank of one program still goes on when its index is not 0: from -1, either direction gives
    // 0.
    if (n == 0 || (n == 1 && c == 0))
        return; // an empty bank has nowhere to go

    // Wraps at both ends: with 4 programs, forward from 3 gives 0 and back from 0 gives 3.
    auto step = [n, forward] (int i)
    { return forward ? (i + 1 >= n || i < -1 ? 0 : i + 1) : (i <= 0 ? n - 1 : i - 1); };
    // With programs Lead, Default and Pad, stepping forward from 0 lands on 2. The search ends on
    // returning to c or after n further steps.
    int index = step (c);
    // Programs named "Default" are passed over; a bank of nothing else comes back round.
    for (int guard = 0;
         n > 1 && guard < n && index != c && bank->getProgram (index).getName().equalsIgnoreCase ("Default"); ++guard)
        index = step (index);
    if (index < 0 || index >= n)
        return;

    // The outgoing program is reset before the switch, while currentProgram() still returns it.
    if (auto* program = currentProgram())
        program->resetToDefaults (true);
    setCurrentProgram (index, false);
}

void AudioApplication::runSpecialAction (int target, const Variant* data)
{
    if (target == MidiBinding::PresetNext || target == MidiBinding::PresetPrevious)
    {
        // Values may have arrived since the turn began; stored now, they go to the outgoing
        // program and not to the next one.
        syncPendingParameterValues();
        stepProgram (target == MidiBinding::PresetNext);
        return;
    }
    if (target != MidiBinding::PresetUserSelected || data == nullptr || ! data->isObject())
        return;

    const auto& bankValue = data->getProperty ("Bank");
    const auto& presetValue = data->getProperty ("Preset");
    if (! bankValue.isString() || ! presetValue.isString())
        return;
    String bankName = bankValue.getString();
    String presetName = presetValue.getString();
    // The match ignores case: "default" for both names selects "User Preset 1" in "User Presets
    // 1".
    if (bankName.equalsIgnoreCase ("Default"))
        bankName = "User Presets 1";
    if (presetName.equalsIgnoreCase ("Default"))
        presetName = "User Preset 1";

    // Both names are looked up before anything changes, so an unknown one leaves the current
    // program untouched.
    const int bankIndex = programBanks.findBankIndex (bankName);
    if (bankIndex < 0)
        return;
    const int programIndex = programBanks.getBank (bankIndex).findProgramIndex (presetName);
    if (programIndex < 0)
        return;
    syncPendingParameterValues();
    if (auto* program = currentProgram())
        program->resetToDefaults (true);
    // The program index counts within this bank, so the bank must be selected first.
    programBanks.setCurrentBankIndex (bankIndex);
    setCurrentProgram (programIndex, true);
}

void AudioApplication::runTap (int64_t timeMs, float minimum, float maximum, int target)
{
    float value = 0.0f;
    // The finite check is needed because a NaN would pass through jlimit unchanged.
    if (! MidiTapTempo::getShared().tap (timeMs, minimum, maximum, value) || ! std::isfinite (value))
        return;
    // Kept for later because the model lock is held here; a result of 1.3 is stored as 1.0.
    tapValues.emplace_back (target, juce::jlimit (0.0f, 1.0f, value));
}

} // namespace Tavrin::juce_ext
