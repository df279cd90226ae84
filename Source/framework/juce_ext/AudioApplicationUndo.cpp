/*
 * Turns a begin and end of a parameter gesture into one action holding the host value before and
 * after, and replays either side on undo or redo. A drag from 0.25 to 0.75 gives one action: undo
 * sends 0.25, redo 0.75.
 */
#include "framework/juce_ext/AudioApplicationUndo.h"

#include <cmath>

namespace Tavrin::juce_ext
{

AudioApplication::UndoRedoHandler::UndoRedoHandler (AudioApplication& a) : application (a) {}

double AudioApplication::UndoRedoHandler::hostValue (int index) const
{
    auto* p = application.getHostParameter (index);
    return p != nullptr ? (double)p->getValue() : 0.0;
}

void AudioApplication::UndoRedoHandler::beginParameterGesture (int index)
{
    // The 0.0 only fills the new value until endParameterGesture reads the real one.
    pendingGestures.set (index, makeParameterAction (index, hostValue (index), 0.0));
}

void AudioApplication::UndoRedoHandler::endParameterGesture (int index)
{
    auto* entry = pendingGestures.findEntry (index);
    if (entry == nullptr)
        return;
    // Copied before the removal, which may leave entry dangling.
    Action action = entry->value;
    action.newValue = Variant (hostValue (index));
    pendingGestures.remove (index);
    addAction (action);
}

void AudioApplication::UndoRedoHandler::addMetadataAction (const String& key, const Variant& oldValue,
                                                           const Variant& newValue)
{
    addAction (makeMetadataAction (key, oldValue, newValue));
}

void AudioApplication::UndoRedoHandler::replay (const Action& action, const Variant& value)
{
    if (action.kind.getString() == String (parameterKind))
    {
        // The fallback -1 is out of range, so getHostParameter returns null and nothing is
        // replayed.
        if (auto* p = application.getHostParameter (action.target.getInt (-1)))
        {
            const double v = value.getDouble (0.0);
            // parameterValueChanged also drops non-finite values, but only after the parameter
            // itself has taken them.
            if (std::isfinite (v))
                p->setValueNotifyingHost ((float)v);
        }
    }
    else if (action.kind.getString() == String (metadataKind))
    {
        (void)application.applyMetadataValue (action.target.getString(), value); // accepted once already
    }
}

void AudioApplication::UndoRedoHandler::undoAction (const Action& action) { replay (action, action.oldValue); }
void AudioApplication::UndoRedoHandler::redoAction (const Action& action) { replay (action, action.newValue); }

} // namespace Tavrin::juce_ext
