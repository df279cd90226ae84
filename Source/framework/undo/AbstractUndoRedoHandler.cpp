/*
 * Keeps the undo history as a list plus the index of the newest action still in effect, from -1
 * (nothing left to undo) to count - 1 (nothing to redo). Undo and redo move that index and hand
 * the action to the derived class.
 */
#include "framework/undo/AbstractUndoRedoHandler.h"

namespace Tavrin
{

void AbstractUndoRedoHandler::addAction (const Action& action)
{
    // With five actions and position 2, indices 4 and 3 go and the new action becomes index 3.
    while (history.count - 1 > position)
        history.removeAt (history.count - 1);
    history.add (action);
    position = history.count - 1;
}

bool AbstractUndoRedoHandler::canUndo() const { return position >= 0; }

bool AbstractUndoRedoHandler::canRedo() const { return history.count > 0 && position < history.count - 1; }

bool AbstractUndoRedoHandler::undo()
{
    if (! canUndo())
        return false;
    // The action is copied and the position moved before the callback, so the derived class
    // already sees the new position.
    const Action action = history.get (position);
    --position;
    undoAction (action);
    return true;
}

bool AbstractUndoRedoHandler::redo()
{
    if (! canRedo())
        return false;
    ++position;
    const Action action = history.get (position);
    redoAction (action);
    return true;
}

void AbstractUndoRedoHandler::clear()
{
    history.clear();
    position = -1;
}

AbstractUndoRedoHandler::Action AbstractUndoRedoHandler::makeParameterAction (int index, double oldValue,
                                                                              double newValue)
{
    return { Variant (parameterKind), Variant (static_cast<int32_t> (index)), Variant (oldValue), Variant (newValue) };
}

AbstractUndoRedoHandler::Action AbstractUndoRedoHandler::makeMetadataAction (const String& key, const Variant& oldValue,
                                                                             const Variant& newValue)
{
    return { Variant (metadataKind), Variant (key), oldValue, newValue };
}

} // namespace Tavrin
