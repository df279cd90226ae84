#pragma once

#include "core/containers/LinkedList.h"
#include "core/text/String.h"
#include "core/text/Variant.h"

namespace Tavrin
{

// A linear history of user changes with a position in it. Derived classes replay
// an action's old value (undo) or new value (redo).
class AbstractUndoRedoHandler
{
public:
    struct Action
    {
        Variant kind;   // "Parameter" or "Metadata"
        Variant target; // parameter index (int) or metadata key (text)
        Variant oldValue;
        Variant newValue;

        bool operator== (const Action& other) const
        {
            return kind == other.kind && target == other.target && oldValue == other.oldValue
                   && newValue == other.newValue;
        }
    };

    static constexpr const char* parameterKind = "Parameter";
    static constexpr const char* metadataKind = "Metadata";

    AbstractUndoRedoHandler() = default;
    virtual ~AbstractUndoRedoHandler() = default;

    // Drops everything after the position, then appends the action as the newest.
    virtual void addAction (const Action& action);
    virtual bool canUndo() const;
    virtual bool canRedo() const;
    virtual bool undo();
    virtual bool redo();
    virtual void clear();
    virtual void undoAction (const Action& action) = 0;
    virtual void redoAction (const Action& action) = 0;

    int getPosition() const noexcept { return position; }
    int getNumActions() const noexcept { return history.count; }
    const Action& getAction (int index) const noexcept { return history.get (index); }

    static Action makeParameterAction (int index, double oldValue, double newValue);
    static Action makeMetadataAction (const String& key, const Variant& oldValue, const Variant& newValue);

private:
    LinkedList<Action> history;
    int position = -1;
};

} // namespace Tavrin
