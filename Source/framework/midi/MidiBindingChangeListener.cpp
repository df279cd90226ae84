#include "framework/midi/MidiBindingChangeListener.h"

namespace Tavrin
{

void MidiBindingChangeBroadcaster::addListener (MidiBindingChangeListener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void MidiBindingChangeBroadcaster::removeListener (MidiBindingChangeListener* listener)
{
    listeners.removeFirstInstanceOf (listener);
}

void MidiBindingChangeBroadcaster::sendBindingChange (const MidiBinding& binding, int kind)
{
    // A copy, so that a listener may remove itself while being told.
    const Set<MidiBindingChangeListener*> current = listeners;
    for (int i = 0; i < current.size(); ++i)
    {
        if (binding.isGlobal())
            current[i]->globalMidiBindingChanged (*this, binding, kind);
        else
            current[i]->midiBindingChanged (*this, binding, kind);
    }
}

} // namespace Tavrin
