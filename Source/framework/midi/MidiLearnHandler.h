#pragma once

#include <cstdint>

#include "core/containers/HashMap.h"
#include "core/containers/Set.h"
#include "core/io/File.h"
#include "core/text/Result.h"
#include "framework/midi/MidiBinding.h"
#include "framework/midi/MidiBindingChangeListener.h"
#include "framework/programs/Program.h"

namespace Tavrin
{

// The MIDI bindings of both scopes (global: the user's file; preset: the current
// program's metadata), their JSON form, and MIDI learn.
//
// Nothing here is locked: the owner keeps the audio thread's lookups apart from the
// message thread's changes.
class MidiLearnHandler : public MidiBindingChangeBroadcaster
{
public:
    using Bindings = Set<MidiBinding>;
    using BindingMap = HashMap<unsigned char, Bindings, DefaultHashGenerator>;

    // parameterModel: the application's parameters, to turn names into indices and back.
    MidiLearnHandler (const ParametricComponent& parameterModel, const File& globalBindingsFile,
                      const String& metadataKey);
    ~MidiLearnHandler() override = default;

    // Replaces the global scope from a bindings file. Strict: a file with any binding that
    // cannot be read (a number out of range, an unknown target) is refused whole.
    Result loadBindings (const File& file, bool strict = false);
    // Writes the global scope to the global bindings file (through a temporary file).
    Result saveBindings();
    // A strict load that is saved at once; when the save fails the earlier global bindings
    // are back in force, so memory and file never part.
    Result importBindings (const File& file);
    // The same to any file: "Error writing file: " and the path when it fails.
    Result writeBindings (const File& file) const;

    void toJSON (Variant& object, bool presetScope) const;
    // A value that cannot be read leaves the scope as it was.
    Result fromJSON (const Variant& json, bool presetScope);

    // Puts the preset scope into the program's bindings metadata, when it declares it.
    void storePresetBindings (Program& program) const;
    void clearPresetBindings();

    // The preset set of that number when it holds anything, else the global one.
    const Bindings& getControlChangeBindings (int number) const;
    const Bindings& getProgramChangeBindings (int number) const;

    // scope 1 global, 0 preset; messageType 0 CC, 1 PC. Null when nothing matches.
    MidiBinding* findBinding (int scope, int messageType, int target, int number);

    // Sets the maximum (or minimum) of the first binding of target in the scope.
    void setBindingRange (int target, bool presetScope, bool isMaximum, float value);
    // The same for the one binding of target under that message (0 CC, 1 PC) and number,
    // when the target is bound to several; nothing when there is none.
    void setBindingRange (int target, bool presetScope, bool isMaximum, float value, int messageType, int number);
    MidiBinding removePresetBinding (int messageType, int target, int number);
    MidiBinding removeGlobalBinding (int messageType, int target, int number);

    // Arms learning: the next CC or PC completes pending; replaced (number >= 0) is
    // the binding that the learned one takes the place of.
    void armLearning (const MidiBinding& pending, const MidiBinding& replaced);
    // Completes the pending binding from one raw MIDI message while armed.
    void learn (const unsigned char* bytes, int numBytes);
    bool isLearning() const noexcept { return learning; }
    // Drops a pending learn: the next CC or PC is an ordinary message again.
    void cancelLearning() noexcept { learning = false; }

    // The parameter's name, or the special action's; empty for other targets.
    String getTargetName (int target) const { return targetName (target); }
    const String& getMetadataKey() const noexcept { return metadataKey; }
    const File& getGlobalBindingsFile() const noexcept { return globalBindingsFile; }
    const BindingMap& getBindingMap (bool presetScope, int messageType) const;

private:
    BindingMap& mapFor (bool presetScope, int messageType);
    String targetName (int target) const;
    int targetFromName (const String& name) const;
    Result readScope (const Variant& json, bool presetScope, BindingMap& cc, BindingMap& pc,
                      int* skipped = nullptr) const;
    MidiBinding removeBinding (bool presetScope, int messageType, int target, int number);
    void applyRange (MidiBinding& binding, bool presetScope, bool isMaximum, float value);
    static const Bindings& lookup (const BindingMap& preset, const BindingMap& global, int number);

    ParametricComponent parameterModel;
    File globalBindingsFile;
    String metadataKey;
    bool learning = false;
    MidiBinding pendingBinding;
    MidiBinding replacedBinding;
    BindingMap presetControlChanges;
    BindingMap presetProgramChanges;
    BindingMap globalControlChanges;
    BindingMap globalProgramChanges;
};

} // namespace Tavrin
