#pragma once

#include "core/containers/Set.h"
#include "framework/midi/MidiBinding.h"

namespace Tavrin
{

class MidiBindingChangeBroadcaster;

// Told of binding changes; kind is one of MidiBindingChangeListener::ChangeKind.
class MidiBindingChangeListener
{
public:
    enum ChangeKind
    {
        Learned = 0,
        MinimumChanged = 1,
        MaximumChanged = 2,
        Removed = 4
    };

    virtual ~MidiBindingChangeListener() = default;
    // A preset-scope binding changed.
    virtual void midiBindingChanged (MidiBindingChangeBroadcaster& source, const MidiBinding& binding, int kind) = 0;
    // A global-scope binding changed.
    virtual void globalMidiBindingChanged (MidiBindingChangeBroadcaster& source, const MidiBinding& binding,
                                           int kind) = 0;
};

// Holds its listeners (not owned) in the order they were added.
class MidiBindingChangeBroadcaster
{
public:
    virtual ~MidiBindingChangeBroadcaster() = default;
    virtual void addListener (MidiBindingChangeListener* listener);
    virtual void removeListener (MidiBindingChangeListener* listener);

protected:
    // Every listener hears of it through the operation of the binding's scope.
    void sendBindingChange (const MidiBinding& binding, int kind);

private:
    Set<MidiBindingChangeListener*> listeners;
};

} // namespace Tavrin
