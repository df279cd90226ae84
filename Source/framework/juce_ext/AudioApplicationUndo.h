#pragma once

#include "core/containers/HashMap.h"
#include "framework/juce_ext/AudioApplication.h"
#include "framework/undo/AbstractUndoRedoHandler.h"

namespace Tavrin::juce_ext
{

// Records the application's parameter gestures and metadata changes, and replays them
// through the same paths as a user change.
class AudioApplication::UndoRedoHandler : public AbstractUndoRedoHandler
{
public:
    explicit UndoRedoHandler (AudioApplication& application);

    void beginParameterGesture (int index);
    // An end without a begin is ignored.
    void endParameterGesture (int index);
    void addMetadataAction (const String& key, const Variant& oldValue, const Variant& newValue);

    void undoAction (const Action& action) override;
    void redoAction (const Action& action) override;

private:
    void replay (const Action& action, const Variant& value);
    double hostValue (int index) const;

    AudioApplication& application;
    HashMap<int, Action> pendingGestures;
};

} // namespace Tavrin::juce_ext
