/*
 * A test handler stores replayed values in plain members, so each undo or redo can be seen as a
 * change of those members. The history keeps a list of actions and the position of the last one
 * applied; undo replays the old value and steps back, redo steps forward and replays the new one.
 * Adding an action only records it, which is why the tests set the values themselves.
 */
#include <gtest/gtest.h>

#include "framework/undo/AbstractUndoRedoHandler.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{

// Replays actions into a plain value table and a metadata value, as the application does.
class Replayer : public AbstractUndoRedoHandler
{
public:
    void undoAction (const Action& a) override { apply (a, a.oldValue); }
    void redoAction (const Action& a) override { apply (a, a.newValue); }

    void apply (const Action& a, const Variant& value)
    {
        // The kind selects the store. A parameter action's target is used directly as an index
        // into values, so it must lie between 0 and 3.
        if (a.kind.getString() == String (parameterKind))
            values[a.target.getInt()] = value.getDouble();
        else if (a.kind.getString() == String (metadataKind) && ! refuseMetadata)
            metadata = value;
        // Counted even when the action was refused, so replays tells how often the handler was
        // called, not how often a value changed.
        ++replays;
    }

    double values[4] = { 0.0, 0.0, 0.0, 0.0 };
    Variant metadata { String ("A") };
    bool refuseMetadata = false;
    int replays = 0;
};

TEST (UndoRedo, EmptyHistory)
{
    Replayer h;
    EXPECT_FALSE (h.canUndo());
    EXPECT_FALSE (h.canRedo());
    EXPECT_FALSE (h.undo());
    EXPECT_FALSE (h.redo());
    // -1 means that no action is applied; 0 would be the first action.
    EXPECT_EQ (h.getPosition(), -1);
    EXPECT_EQ (h.replays, 0);
}

TEST (UndoRedo, ANewActionDiscardsTheRedoPart)
{
    Replayer h;
    for (int i = 0; i < 3; ++i)
    {
        h.values[i] = 0.5;
        h.addAction (AbstractUndoRedoHandler::makeParameterAction (i, 0.0, 0.5));
    }
    EXPECT_TRUE (h.undo());
    EXPECT_TRUE (h.undo());
    EXPECT_DOUBLE_EQ (h.values[2], 0.0);
    EXPECT_DOUBLE_EQ (h.values[1], 0.0);
    EXPECT_DOUBLE_EQ (h.values[0], 0.5);
    EXPECT_TRUE (h.canRedo());

    h.addAction (AbstractUndoRedoHandler::makeMetadataAction ("Cab", Variant (String ("A")), Variant (String ("B"))));
    // Three actions put the position at 2, and two undos bring it to 0. The new action replaces
    // those at 1 and 2, leaving two in total with the position at 1.
    EXPECT_EQ (h.getNumActions(), 2);
    EXPECT_EQ (h.getPosition(), 1);
    EXPECT_FALSE (h.canRedo());
    EXPECT_EQ (h.getAction (0).target.getInt(), 0);
    EXPECT_EQ (h.getAction (1).kind.getString().toStdString(), "Metadata");
    EXPECT_EQ (h.getAction (1).target.getString().toStdString(), "Cab");
}

TEST (UndoRedo, UndoAndRedoReplayWithoutRecording)
{
    Replayer h;
    // Equal old and new values are still recorded as a step of their own.
    h.addAction (AbstractUndoRedoHandler::makeParameterAction (1, 0.25, 0.25)); // a gesture back to its start
    h.addAction (AbstractUndoRedoHandler::makeMetadataAction ("Cab", Variant (String ("A")), Variant (String ("B"))));
    h.metadata = Variant (String ("B"));

    EXPECT_TRUE (h.undo());
    EXPECT_EQ (h.metadata.getString().toStdString(), "A");
    EXPECT_TRUE (h.undo());
    EXPECT_DOUBLE_EQ (h.values[1], 0.25);
    EXPECT_FALSE (h.canUndo());
    EXPECT_TRUE (h.redo());
    EXPECT_TRUE (h.redo());
    EXPECT_EQ (h.metadata.getString().toStdString(), "B");
    EXPECT_FALSE (h.redo());
    EXPECT_EQ (h.getNumActions(), 2);
    // Two undos and two redos make four; the redo that returned false replayed nothing.
    EXPECT_EQ (h.replays, 4);

    // A refused replay still moves the position.
    h.refuseMetadata = true;
    EXPECT_TRUE (h.undo());
    // The undo reports success and moves from 1 to 0, although the metadata keeps "B".
    EXPECT_EQ (h.metadata.getString().toStdString(), "B");
    EXPECT_EQ (h.getPosition(), 0);

    h.clear();
    EXPECT_FALSE (h.canUndo());
    EXPECT_FALSE (h.canRedo());
    EXPECT_EQ (h.getNumActions(), 0);
}

} // namespace
