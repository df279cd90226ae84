/*
 * Adds identity, attributes and change tracking to a set of parameters and metadata, and converts
 * the whole to and from JSON. The value setters raise the modified flag when a value really
 * changes; copying, loading, resetting and storing defaults clear it as their last step. readOnly
 * protects the name and the defaults but not the current values. Two ways lead in from JSON: the
 * constructor builds the parameters from the file by position, while fromJSON fills an existing
 * set by name and hands what it cannot place to an optional handler.
 */
#include "framework/programs/Program.h"

#include <cmath>

#include "framework/parameters/MapEntries.h"
#include "framework/programs/ProgramKeys.h"

namespace Tavrin
{

namespace
{

// NaN on either side counts as a difference, so writing NaN over NaN still marks the program
// modified.
bool valuesDiffer (float a, float b) noexcept { return a != b || std::isnan (a) || std::isnan (b); }

// The first member of a "Parameters" element, when the element is an object with one.
const NamedVariant* firstMember (const Variant& element)
{
    // Stored parameters are one-member objects such as {"Cutoff": 0.5}; further members are
    // ignored. The result points into the element, so it is usable only while the JSON lives.
    const auto* members = element.getObject();
    if (members == nullptr || members->size() == 0)
        return nullptr;
    return &(*members)[0];
}

} // namespace

// Accepts numbers only and leaves value untouched when it returns false.
bool Program::readStoredValue (const Variant& stored, float& value)
{
    double number = 0.0;
    if (stored.isInt())
        number = stored.getInt();
    else if (stored.isDouble())
        number = stored.getDouble();
    else
        return false;

    // This test must precede the clamp: fmax(0, NaN) is 0, so NaN would otherwise load as a valid
    // 0, and infinity as 1.
    if (! std::isfinite (number))
        return false;
    // A stored 1.5 becomes 1 and -2 becomes 0.
    value = static_cast<float> (std::fmin (1.0, std::fmax (0.0, number)));
    return true;
}

Program::Program() : Program ("Default", 0, "") {}

Program::Program (const String& nameToUse, int count, const String& modelToUse) : model (modelToUse), name (nameToUse)
{
    for (int i = 0; i < count; ++i)
    {
        auto* parameter = new Parameter;
        // Placeholders are numbered from 0 and keep the Parameter default value of 0.5.
        parameter->name = String ("Parameter ") + String::formatSigned (i, "%i");
        parameter->info.displayName = parameter->name;
        parameters.add (parameter);
    }
}

// Bank and version stay those of the schema here; the overload below replaces them.
Program::Program (const String& newName, const Program& schema) : Program (schema) { adoptAsSchema (newName); }

Program::Program (const String& newName, const Program& schema, const String& bankToUse, int32_t versionToUse)
    : Program (schema)
{
    adoptAsSchema (newName);
    bank = bankToUse;
    version = versionToUse;
}

// Turns a fresh copy into a new program that is writable and tied to no file. The schema's current
// values, not its defaults, become the new defaults.
void Program::adoptAsSchema (const String& newName)
{
    name = newName;
    readOnly = false;
    unsaved = false;
    sourceFile = "";
    copyable = true;
    ParametricComponent::storeCurrentAsDefaults();
    modified = false;
}

// Builds a program whose parameter count equals the length of the stored array. Input without an
// object root, a string name or a parameter array gives a program named "Error" with no
// parameters.
Program::Program (const Variant& json)
{
    const auto& jsonName = json.getProperty (ProgramKeys::name());
    const auto* elements = json.getProperty (ProgramKeys::parameters()).getArray();
    if (! json.isObject() || ! jsonName.isString() || elements == nullptr)
    {
        name = "Error";
        model = "";
        return;
    }

    const auto& jsonModel = json.getProperty (ProgramKeys::model());
    *this =
        Program (jsonName.getString(), elements->size(), jsonModel.isString() ? jsonModel.getString() : String (""));
    // Has to follow the assignment above, which overwrites the attributes with those of the
    // temporary.
    readAttributes (json.getProperty (ProgramKeys::attributes()));

    // Each readable element replaces the placeholder at its own index, so positions match the
    // file. If the second of three elements is unreadable, "Parameter 1" stays at index 1 with
    // 0.5.
    for (int k = 0; k < elements->size(); ++k)
    {
        const auto* member = firstMember ((*elements)[k]);
        float value = 0.0f;
        if (member != nullptr && readStoredValue (member->value, value))
            addParameter (k, member->name, ParameterRange(), String (""), false, value, 1);
    }

    if (const auto* members = json.getProperty (ProgramKeys::metadata()).getObject())
        for (int i = 0; i < members->size(); ++i)
            addMetadata ((*members)[i].name, (*members)[i].value);
}

// The copy starts unmodified even when the source has unsaved changes, but it keeps the source's
// file and its unsaved flag.
Program::Program (const Program& other)
    : ParametricComponent (other)
    , model (other.model)
    , name (other.name)
    , modified (false)
    , readOnly (other.readOnly)
    , unsaved (other.unsaved)
    , copyable (other.copyable)
    , bank (other.bank)
    , version (other.version)
    , sourceFile (other.sourceFile)
{
}

Program& Program::operator= (const Program& other)
{
    if (&other == this)
        return *this;
    ParametricComponent::operator= (other);
    model = other.model;
    name = other.name;
    readOnly = other.readOnly;
    copyable = other.copyable;
    bank = other.bank;
    version = other.version;
    unsaved = other.unsaved;
    sourceFile = other.sourceFile;
    modified = false;
    return *this;
}

// An equal value leaves the modified flag alone. The index must be in range, as nothing checks it
// here.
void Program::setParameterValue (int index, float value)
{
    if (valuesDiffer (parameters[index]->value, value))
    {
        parameters[index]->value = value;
        modified = true;
    }
}

void Program::setParameterValue (const String& parameterName, float value)
{
    const int index = findParameterIndex (parameterName);
    // Goes through the index overload so that change tracking lives in one place.
    if (index >= 0)
        setParameterValue (index, value);
}

void Program::setParameterDefaultValue (int index, float value)
{
    if (! readOnly)
        ParametricComponent::setParameterDefaultValue (index, value);
}

void Program::setParameterDefaultValue (const String& parameterName, float value)
{
    if (! readOnly)
        ParametricComponent::setParameterDefaultValue (parameterName, value);
}

void Program::setMetadataValue (const String& key, const Variant& value)
{
    if (! metadata.contains (key))
        return;
    auto& entry = metadata.get (key);
    if (! (entry.value == value))
    {
        entry.value = value;
        modified = true;
    }
}

void Program::setMetadataDefaultValue (const String& key, const Variant& value)
{
    if (! readOnly)
        ParametricComponent::setMetadataDefaultValue (key, value);
}

void Program::resetToDefaults (bool resend)
{
    ParametricComponent::resetToDefaults (resend);
    // Cleared last, because the resend runs setters that can raise the flag.
    modified = false;
}

void Program::storeCurrentAsDefaults()
{
    // A read-only program keeps its modified flag as well as its old defaults.
    if (readOnly)
        return;
    ParametricComponent::storeCurrentAsDefaults();
    modified = false;
}

void Program::setName (const String& newName)
{
    if (! readOnly)
        name = newName;
}

// Writes current values but no defaults, ranges or display names; on loading, the stored value
// also becomes the default.
void Program::toJSON (Variant& object) const
{
    object.setProperty (ProgramKeys::model(), model);
    object.setProperty (ProgramKeys::name(), name);

    Variant attributes = Variant::newObject();
    attributes.setProperty (ProgramKeys::readOnly(), readOnly);
    attributes.setProperty (ProgramKeys::copyable(), copyable);
    attributes.setProperty (ProgramKeys::bank(), bank);
    attributes.setProperty (ProgramKeys::version(), version);
    object.setProperty (ProgramKeys::attributes(), attributes);

    // An array of one-member objects keeps the order of the parameters and can hold repeated
    // names, which a single object keyed by name could not be relied on to do.
    Variant values = Variant::newArray();
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& parameter = *parameters[i];
        // Skipping an entry shifts the array positions of those after it, which is harmless to
        // fromJSON because it matches by name.
        if ((parameter.info.flags & NotSaved) != 0)
            continue;
        Variant element = Variant::newObject();
        element.setProperty (parameter.name, static_cast<double> (parameter.value));
        values.append (element);
    }
    object.setProperty (ProgramKeys::parameters(), values);

    if (metadata.size() > 0)
    {
        Variant entries = Variant::newObject();
        forEachEntry (metadata,
                      [&entries] (const String& key, const Metadata& entry)
                      {
                          if ((entry.flags & NotSaved) == 0)
                              entries.setProperty (key, entry.value);
                      });
        // Written even if each entry was skipped as NotSaved; fromJSON accepts the empty object.
        object.setProperty (ProgramKeys::metadata(), entries);
    }
}

// Without an attributes object nothing changes. With one, a missing readOnly becomes false and a
// missing version 0, while bank keeps its value unless a string is given.
void Program::readAttributes (const Variant& attributes)
{
    if (! attributes.isObject())
        return;
    readOnly = attributes.getProperty (ProgramKeys::readOnly()).getBool (false);
    const auto& copyableValue = attributes.getProperty (ProgramKeys::copyable());
    // Only an explicit false forbids copying; a missing or non-boolean entry counts as true.
    copyable = ! (copyableValue.isBool() && ! copyableValue.getBool());
    if (attributes.getProperty (ProgramKeys::bank()).isString())
        bank = attributes.getProperty (ProgramKeys::bank()).getString();
    version = attributes.getProperty (ProgramKeys::version()).getInt (0);
}

// Loads into the existing parameters, so ranges, flags and order survive, and those the file does
// not mention keep their values.
Result Program::fromJSON (const Variant& json, UnmatchedEntryHandler* handler)
{
    if (! json.isObject())
        return Result::fail ("JSON root is not an Object.");

    const auto& jsonName = json.getProperty (ProgramKeys::name());
    if (! jsonName.isString())
        return Result::fail ("Program Name not valid.");

    // Every check runs before anything changes, so that a file that cannot be
    // read leaves the program as it was.
    const auto* elements = json.getProperty (ProgramKeys::parameters()).getArray();
    if (elements == nullptr)
        return Result::fail ("Parameters array not valid.");

    const auto& jsonMetadata = json.getProperty (ProgramKeys::metadata());
    // Metadata may be absent, but if the member is there it must be an object; this separates the
    // two cases.
    const bool hasMetadata = ProgramKeys::hasMember (json, ProgramKeys::metadata());
    if (hasMetadata && ! jsonMetadata.isObject())
        return Result::fail ("Metadata object not valid.");

    if (json.getProperty (ProgramKeys::model()).isString())
        model = json.getProperty (ProgramKeys::model()).getString();

    readAttributes (json.getProperty (ProgramKeys::attributes()));
    name = jsonName.getString();

    for (int k = 0; k < elements->size(); ++k)
    {
        const auto* member = firstMember ((*elements)[k]);
        float value = 0.0f;
        // Unreadable elements are passed over and do not reach the handler.
        if (member == nullptr || ! readStoredValue (member->value, value))
            continue;

        const int index = findParameterIndex (member->name);
        if (index >= 0)
        {
            // Written directly, not through the setters: readOnly may just have been read as true,
            // and setParameterDefaultValue would then refuse the default.
            parameters[index]->value = value;
            parameters[index]->defaultValue = value;
        }
        else if (handler != nullptr)
        {
            // Lives only for the duration of the handler call, so a handler that wants to keep it
            // must copy it. Without a handler the entry is dropped.
            Parameter unmatched;
            unmatched.name = member->name;
            unmatched.value = value;
            unmatched.defaultValue = value;
            unmatched.info.displayName = member->name;
            handler->unmatchedParameter (*this, unmatched);
        }
    }

    if (hasMetadata)
    {
        // Cannot be null, since the check above already required an object.
        const auto* members = jsonMetadata.getObject();
        for (int i = 0; i < members->size(); ++i)
        {
            const auto& member = (*members)[i];
            if (metadata.contains (member.name))
            {
                auto& entry = metadata.get (member.name);
                entry.value = member.value;
                entry.defaultValue = member.value;
            }
            else if (handler != nullptr)
            {
                Metadata unmatched;
                unmatched.name = member.name;
                unmatched.value = member.value;
                unmatched.defaultValue = member.value;
                handler->unmatchedMetadata (*this, unmatched);
            }
        }
    }

    // Comes after the handler calls, so changes a handler makes through the setters do not leave a
    // freshly loaded program marked as modified.
    modified = false;
    return Result::ok();
}

} // namespace Tavrin
