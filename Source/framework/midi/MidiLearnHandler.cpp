#include "framework/midi/MidiLearnHandler.h"

#include <algorithm>
#include <sstream>

#include "core/io/OutsideFile.h"
#include "core/io/FileOutputStream.h"
#include "core/text/JSON.h"

namespace Tavrin
{

namespace
{
constexpr int64_t maxBindingsFileSize = int64_t (16) << 20;
// A binding is a small object of a few short members, a few hundred bytes of tree: thousands of
// them fit many times over, a file of dense numbers or containers does not.
constexpr int64_t maxBindingsTreeBytes = int64_t (64) << 20;

const String& keyCC()
{
    static const String k ("CC");
    return k;
}
const String& keyPC()
{
    static const String k ("PC");
    return k;
}
const String& keyMin()
{
    static const String k ("Min");
    return k;
}
const String& keyMax()
{
    static const String k ("Max");
    return k;
}
const String& keyData()
{
    static const String k ("Data");
    return k;
}
const String& keyTap()
{
    static const String k ("Tap");
    return k;
}

const String& noBindingsMessage()
{
    static const String m ("The selected file doesn't contain valid MIDI bindings data");
    return m;
}

bool readNumber (const Variant& v, float& out)
{
    if (v.isInt())
        out = static_cast<float> (v.getInt());
    else if (v.isDouble())
        out = static_cast<float> (v.getDouble());
    else
        return false;
    return true;
}

// A member name read whole as a number ("7", " 7"), giving a MIDI number 0..127.
bool readMidiNumber (const String& name, int& number)
{
    std::istringstream stream (name.toStdString());
    double value = 0.0;
    stream >> value;
    if (stream.fail() || ! stream.eof())
        return false;
    if (! (value >= 0.0 && value < 128.0))
        return false;
    number = static_cast<int> (value);
    return true;
}

// Removes the bindings for which matches(binding) holds from every set of a map.
template <class Predicate>
void removeWhere (MidiLearnHandler::BindingMap& map, Predicate matches)
{
    for (auto& entry : map)
        for (int i = entry.value.size(); --i >= 0;)
            if (matches (entry.value[i]))
                entry.value.removeAt (i);
}

} // namespace

MidiLearnHandler::MidiLearnHandler (const ParametricComponent& model, const File& file, const String& key)
    : parameterModel (model)
    , globalBindingsFile (file)
    , metadataKey (key)
{
}

MidiLearnHandler::BindingMap& MidiLearnHandler::mapFor (bool presetScope, int messageType)
{
    if (presetScope)
        return messageType == MidiBinding::ProgramChange ? presetProgramChanges : presetControlChanges;
    return messageType == MidiBinding::ProgramChange ? globalProgramChanges : globalControlChanges;
}

const MidiLearnHandler::BindingMap& MidiLearnHandler::getBindingMap (bool presetScope, int messageType) const
{
    return const_cast<MidiLearnHandler*> (this)->mapFor (presetScope, messageType);
}

String MidiLearnHandler::targetName (int target) const
{
    if (MidiBinding::isSpecialTarget (target))
        return MidiBinding::getSpecialTargetName (target);
    if (target >= 0 && target < parameterModel.getNumParameters())
        return parameterModel.getParameter (target).name;
    return String ("");
}

int MidiLearnHandler::targetFromName (const String& name) const
{
    const int index = parameterModel.findParameterIndex (name);
    return index >= 0 ? index : MidiBinding::specialTargetFromName (name);
}

//==============================================================================
void MidiLearnHandler::toJSON (Variant& object, bool presetScope) const
{
    if (! object.isObject())
        object = Variant::newObject();

    for (const int type : { (int)MidiBinding::ControlChange, (int)MidiBinding::ProgramChange })
    {
        const auto& map = getBindingMap (presetScope, type);
        if (map.size() == 0)
            continue;

        Variant list = Variant::newArray();
        for (const auto& entry : map)
        {
            for (int i = 0; i < entry.value.size(); ++i)
            {
                const auto& binding = entry.value[i];
                Variant element = Variant::newObject();
                element.setProperty (String::formatUnsigned (entry.key, "%u"), targetName (binding.target));
                element.setProperty (keyMin(), static_cast<double> (binding.minimum));
                element.setProperty (keyMax(), static_cast<double> (binding.maximum));
                element.setProperty (keyData(), binding.data);
                element.setProperty (keyTap(), binding.tap);
                list.append (element);
            }
        }
        object.setProperty (type == MidiBinding::ControlChange ? keyCC() : keyPC(), list);
    }
}

Result MidiLearnHandler::readScope (const Variant& json, bool presetScope, BindingMap& cc, BindingMap& pc,
                                    int* skipped) const
{
    if (! json.isObject())
        return Result::fail ("JSON root is not an Object.");

    const auto& ccList = json.getProperty (keyCC());
    const auto& pcList = json.getProperty (keyPC());
    if (ccList.isNull() && pcList.isNull())
        return Result::fail ("JSON does not contain any CC or PC binding");
    if (! ccList.isNull() && ! ccList.isArray())
        return Result::fail ("CC array not valid.");
    if (! pcList.isNull() && ! pcList.isArray())
        return Result::fail ("PC array not valid.");

    for (const int type : { (int)MidiBinding::ControlChange, (int)MidiBinding::ProgramChange })
    {
        const auto* elements = (type == MidiBinding::ControlChange ? ccList : pcList).getArray();
        if (elements == nullptr)
            continue;
        auto& map = type == MidiBinding::ControlChange ? cc : pc;

        for (int i = 0; i < elements->size(); ++i)
        {
            const auto& element = (*elements)[i];
            const auto* members = element.getObject();
            int number = 0;
            MidiBinding binding;
            if (members == nullptr || members->size() == 0 || ! (*members)[0].value.isString()
                || ! readMidiNumber ((*members)[0].name, number)
                || (binding.target = targetFromName ((*members)[0].value.getString())) < 0
                || ! readNumber (element.getProperty (keyMin()), binding.minimum))
            {
                if (skipped != nullptr)
                    ++*skipped;
                continue;
            }
            if (! readNumber (element.getProperty (keyMax()), binding.maximum))
                binding.maximum = 0.0f;

            binding.tap = element.getProperty (keyTap()).getBool (false);
            if (! binding.tap)
            {
                binding.minimum = std::clamp (binding.minimum, 0.0f, 1.0f);
                binding.maximum = std::clamp (binding.maximum, 0.0f, 1.0f);
            }
            binding.data = element.getProperty (keyData());
            binding.global = presetScope ? 0 : 1;
            binding.messageType = type;
            binding.number = number;

            const auto key = static_cast<unsigned char> (number);
            if (! map.contains (key))
                map.set (key, Bindings());
            map.get (key).add (binding);
        }
    }
    return Result::ok();
}

Result MidiLearnHandler::fromJSON (const Variant& json, bool presetScope)
{
    BindingMap cc, pc;
    const Result result = readScope (json, presetScope, cc, pc);
    if (result.failed())
        return result;
    mapFor (presetScope, MidiBinding::ControlChange) = cc;
    mapFor (presetScope, MidiBinding::ProgramChange) = pc;
    return result;
}

Result MidiLearnHandler::loadBindings (const File& file, bool strict)
{
    if (! file.exists())
        return Result::fail (String ("File does not exist: ") + file.getFullPathName());

    String text;
    if (OutsideFile::readText (file, maxBindingsFileSize, text).failed())
        return Result::fail (noBindingsMessage());

    Variant json;
    if (JSON::parseDocument (text, json, maxBindingsTreeBytes).failed())
        return Result::fail (noBindingsMessage());
    BindingMap cc, pc;
    int skipped = 0;
    if (readScope (json, false, cc, pc, &skipped).failed() || (strict && skipped > 0))
        return Result::fail (noBindingsMessage());
    globalControlChanges = cc;
    globalProgramChanges = pc;
    return Result::ok();
}

Result MidiLearnHandler::importBindings (const File& file)
{
    BindingMap earlierCC = globalControlChanges, earlierPC = globalProgramChanges;
    const Result loaded = loadBindings (file, true);
    if (loaded.failed())
        return loaded;
    const Result saved = saveBindings();
    if (saved.failed())
    {
        globalControlChanges = earlierCC;
        globalProgramChanges = earlierPC;
    }
    return saved;
}

Result MidiLearnHandler::saveBindings() { return writeBindings (globalBindingsFile); }

Result MidiLearnHandler::writeBindings (const File& file) const
{
    Variant json = Variant::newObject();
    toJSON (json, false);
    const String text = JSON::toString (json);
    const Result failure = Result::fail (String ("Error writing file: ") + file.getFullPathName());

    // On a fresh installation the user folder may not exist yet.
    const File folder = file.getParentDirectory();
    if (! folder.isDirectory() && folder.createDirectory().failed())
        return failure;

    FileOutputStream stream (file, 16384);
    if (! stream.writeText (text, false, false))
    {
        stream.discard();
        return failure;
    }
    return stream.close().wasOk() ? Result::ok() : failure;
}

void MidiLearnHandler::storePresetBindings (Program& program) const
{
    if (! program.hasMetadata (metadataKey))
        return;
    Variant json = Variant::newObject();
    toJSON (json, true);
    program.setMetadataValue (metadataKey, json);
}

void MidiLearnHandler::clearPresetBindings()
{
    presetControlChanges.clear();
    presetProgramChanges.clear();
}

//==============================================================================
const MidiLearnHandler::Bindings& MidiLearnHandler::lookup (const BindingMap& preset, const BindingMap& global,
                                                            int number)
{
    static const Bindings none;
    const auto key = static_cast<unsigned char> (number);
    if (number < 0 || number > 127)
        return none;
    if (preset.contains (key) && const_cast<BindingMap&> (preset).get (key).size() > 0)
        return const_cast<BindingMap&> (preset).get (key);
    if (global.contains (key))
        return const_cast<BindingMap&> (global).get (key);
    return none;
}

const MidiLearnHandler::Bindings& MidiLearnHandler::getControlChangeBindings (int number) const
{
    return lookup (presetControlChanges, globalControlChanges, number);
}

const MidiLearnHandler::Bindings& MidiLearnHandler::getProgramChangeBindings (int number) const
{
    return lookup (presetProgramChanges, globalProgramChanges, number);
}

MidiBinding* MidiLearnHandler::findBinding (int scope, int messageType, int target, int number)
{
    if ((scope != 0 && scope != 1)
        || (messageType != MidiBinding::ControlChange && messageType != MidiBinding::ProgramChange))
        return nullptr;
    auto& map = mapFor (scope == 0, messageType);
    const auto key = static_cast<unsigned char> (number);
    if (number < 0 || number > 127 || ! map.contains (key))
        return nullptr;
    auto& set = map.get (key);
    for (int i = 0; i < set.size(); ++i)
        if (set[i].target == target)
            return &set[i];
    return nullptr;
}

void MidiLearnHandler::setBindingRange (int target, bool presetScope, bool isMaximum, float value)
{
    for (const int type : { (int)MidiBinding::ControlChange, (int)MidiBinding::ProgramChange })
    {
        for (auto& entry : mapFor (presetScope, type))
        {
            for (int i = 0; i < entry.value.size(); ++i)
            {
                auto& binding = entry.value[i];
                if (binding.target == target)
                {
                    applyRange (binding, presetScope, isMaximum, value);
                    return;
                }
            }
        }
    }
}

void MidiLearnHandler::setBindingRange (int target, bool presetScope, bool isMaximum, float value, int messageType,
                                        int number)
{
    if (auto* binding = findBinding (presetScope ? 0 : 1, messageType, target, number))
        applyRange (*binding, presetScope, isMaximum, value);
}

void MidiLearnHandler::applyRange (MidiBinding& binding, bool presetScope, bool isMaximum, float value)
{
    (isMaximum ? binding.maximum : binding.minimum) = value;
    const MidiBinding changed = binding;
    sendBindingChange (changed, isMaximum ? MidiBindingChangeListener::MaximumChanged
                                          : MidiBindingChangeListener::MinimumChanged);
    if (! presetScope)
        (void)saveBindings(); // kept in memory; the next change saves again
}

MidiBinding MidiLearnHandler::removeBinding (bool presetScope, int messageType, int target, int number)
{
    for (auto& entry : mapFor (presetScope, messageType))
    {
        for (int i = entry.value.size(); --i >= 0;)
        {
            if (entry.value[i].target == target && entry.value[i].number == number)
            {
                const MidiBinding removed = entry.value.removeAt (i);
                sendBindingChange (removed, MidiBindingChangeListener::Removed);
                return removed;
            }
        }
    }
    return MidiBinding::unbound();
}

MidiBinding MidiLearnHandler::removePresetBinding (int messageType, int target, int number)
{
    return removeBinding (true, messageType, target, number);
}

MidiBinding MidiLearnHandler::removeGlobalBinding (int messageType, int target, int number)
{
    const MidiBinding removed = removeBinding (false, messageType, target, number);
    if (removed.target >= 0)
        (void)saveBindings(); // kept in memory; the next change saves again
    return removed;
}

//==============================================================================
void MidiLearnHandler::armLearning (const MidiBinding& pending, const MidiBinding& replaced)
{
    pendingBinding = pending;
    pendingBinding.messageType = MidiBinding::NoMessage;
    pendingBinding.number = -1;
    if (pendingBinding.target == MidiBinding::TapTempo)
        pendingBinding.tap = true;

    replacedBinding = MidiBinding::unbound();
    replacedBinding.target = replaced.target;
    replacedBinding.messageType = replaced.messageType;
    replacedBinding.number = replaced.number;
    learning = true;
}

void MidiLearnHandler::learn (const unsigned char* bytes, int numBytes)
{
    if (! learning || bytes == nullptr || numBytes < 2)
        return;

    const int status = bytes[0] >> 4;
    if (status != 0xB && status != 0xC)
        return;

    auto& pending = pendingBinding;
    pending.messageType = status == 0xB ? MidiBinding::ControlChange : MidiBinding::ProgramChange;
    pending.number = bytes[1] & 0x7f;
    const auto key = static_cast<unsigned char> (pending.number);
    const bool special = pending.isSpecial();
    const bool global = pending.isGlobal();

    // An action owns its number: nothing global stays on it.
    if (special)
        mapFor (false, pending.messageType).remove (key);

    if (global && ! special)
    {
        auto& globalMap = mapFor (false, pending.messageType);
        if (globalMap.contains (key))
        {
            auto& set = globalMap.get (key);
            for (int i = set.size(); --i >= 0;)
                if (set[i].isSpecial())
                    set.removeAt (i);
        }
    }

    const bool singleAction = special && pending.target != MidiBinding::PresetUserSelected;
    if (singleAction || replacedBinding.number >= 0)
    {
        for (const int type : { (int)MidiBinding::ControlChange, (int)MidiBinding::ProgramChange })
        {
            auto& map = mapFor (! global, type);
            if (singleAction)
                removeWhere (map, [&] (const MidiBinding& b) { return b.target == pending.target; });
            if (replacedBinding.number >= 0)
            {
                if (singleAction)
                    removeWhere (map, [&] (const MidiBinding& b) { return b.target == replacedBinding.target; });
                else if (type == replacedBinding.messageType)
                    removeWhere (map, [&] (const MidiBinding& b)
                                 { return b.target == replacedBinding.target && b.number == replacedBinding.number; });
            }
        }
    }
    else if (pending.target == MidiBinding::PresetUserSelected)
    {
        for (const int type : { (int)MidiBinding::ControlChange, (int)MidiBinding::ProgramChange })
            removeWhere (mapFor (! global, type), [&] (const MidiBinding& b)
                         { return b.target == MidiBinding::PresetUserSelected && b.data == pending.data; });
    }

    auto& scopeMap = mapFor (! global, pending.messageType);
    if (! scopeMap.contains (key))
        scopeMap.set (key, Bindings());
    scopeMap.get (key).add (pending);

    if (global)
        (void)saveBindings(); // kept in memory; the next change saves again

    const MidiBinding learned = pending;
    sendBindingChange (learned, MidiBindingChangeListener::Learned);
    learning = false;
}

} // namespace Tavrin
