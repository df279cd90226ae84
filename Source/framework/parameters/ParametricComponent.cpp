/*
 * Keeps an ordered list of owned parameters and a map of metadata, and changes their values,
 * defaults, ranges and flags. Setters by name first look up an index and ignore a name that is not
 * found; setters by index go straight to the element. The value setters are virtual:
 * copyValuesFrom and the resend in resetToDefaults go through them so that a derived class sees
 * those writes, while copying and storeCurrentAsDefaults write the fields directly. Copies are
 * deep, so two components never share a Parameter.
 */
#include "framework/parameters/ParametricComponent.h"

#include "framework/parameters/MapEntries.h"

namespace Tavrin
{

ParametricComponent::ParametricComponent (const ParametricComponent& other)
{
    copyParametersFrom (other);
    metadata = other.metadata;
}

ParametricComponent& ParametricComponent::operator= (const ParametricComponent& other)
{
    // On self-assignment, clear() would remove the very parameters that are about to be copied.
    if (&other != this)
    {
        parameters.clear();
        copyParametersFrom (other);
        metadata = other.metadata;
    }
    return *this;
}

void ParametricComponent::copyParametersFrom (const ParametricComponent& other)
{
    // Each copy is a new object, so the set's search for a duplicate (linear, per parameter)
    // could never refuse it: appending directly keeps a program's copy linear in its size.
    for (int i = 0; i < other.parameters.size(); ++i)
        parameters.Array<Parameter*>::insert (parameters.size(), new Parameter (*other.parameters[i]));
}

int ParametricComponent::getNumMetadata() const noexcept { return metadata.size(); }

// Linear search for the exact name. With duplicate names the lowest index wins, so a later
// namesake can be reached by index only.
int ParametricComponent::findParameterIndex (const String& name) const
{
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->name == name)
            return i;
    return -1;
}

void ParametricComponent::setParameterValue (int index, float value) { parameters[index]->value = value; }

void ParametricComponent::setParameterValue (const String& name, float value)
{
    const int index = findParameterIndex (name);
    if (index >= 0)
        parameters[index]->value = value;
}

void ParametricComponent::setParameterDefaultValue (int index, float value) { parameters[index]->defaultValue = value; }

void ParametricComponent::setParameterDefaultValue (const String& name, float value)
{
    const int index = findParameterIndex (name);
    if (index >= 0)
        parameters[index]->defaultValue = value;
}

void ParametricComponent::setParameterRange (int index, const ParameterRange& range)
{
    parameters[index]->info.range = range;
}

void ParametricComponent::setParameterRange (const String& name, const ParameterRange& range)
{
    const int index = findParameterIndex (name);
    if (index >= 0)
        parameters[index]->info.range = range;
}

// Stores the proportion, not the real value, and writes it without calling setParameterValue. For
// an untapered range of -60 to 0, -15 gives (-15 + 60) / 60 = 0.75, and 6 is clamped to 1.
void ParametricComponent::setParameterRealValue (int index, float realValue)
{
    parameters[index]->value = parameters[index]->info.range.valueToProportion (realValue);
}

void ParametricComponent::setParameterRealValue (const String& name, float realValue)
{
    const int index = findParameterIndex (name);
    if (index >= 0)
        setParameterRealValue (index, realValue);
}

void ParametricComponent::addParameterFlags (int index, uint64_t flags) { parameters[index]->info.flags |= flags; }

void ParametricComponent::addParameterFlags (const String& name, uint64_t flags)
{
    const int index = findParameterIndex (name);
    if (index >= 0)
        parameters[index]->info.flags |= flags;
}

void ParametricComponent::setMetadataValue (const String& key, const Variant& value)
{
    // The key is tested first because get() needs one that is present.
    if (metadata.contains (key))
        metadata.get (key).value = value;
}

void ParametricComponent::setMetadataDefaultValue (const String& key, const Variant& value)
{
    if (metadata.contains (key))
        metadata.get (key).defaultValue = value;
}

void ParametricComponent::addMetadataFlags (const String& key, uint64_t flags)
{
    if (metadata.contains (key))
        metadata.get (key).flags |= flags;
}

// Writes all the defaults back directly before any setter runs, so an override called during the
// resend already finds the other parameters and metadata restored, not a mix of old and new
// values.
void ParametricComponent::resetToDefaults (bool resend)
{
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->value = parameters[i]->defaultValue;
    forEachEntry (metadata, [] (const String&, Metadata& entry) { entry.value = entry.defaultValue; });

    if (! resend)
        return;

    for (int i = 0; i < parameters.size(); ++i)
        setParameterValue (i, parameters[i]->value);
    // A copy, so that an override that touches the map cannot disturb the walk.
    const MetadataMap snapshot = metadata;
    forEachEntry (snapshot, [this] (const String& key, const Metadata& entry) { setMetadataValue (key, entry.value); });
}

void ParametricComponent::storeCurrentAsDefaults()
{
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->defaultValue = parameters[i]->value;
    forEachEntry (metadata, [] (const String&, Metadata& entry) { entry.defaultValue = entry.value; });
}

void ParametricComponent::addParameter (int index, const String& name, const ParameterRange& range,
                                        const String& displayName, bool isMeta, float defaultValue, int versionHint)
{
    ParameterInfo info;
    info.range = range;
    insertParameter (index, name, info, displayName, isMeta, defaultValue, versionHint);
}

// An empty component takes any index from 0 up and appends, so index 3 lands at 0. With four
// parameters, 0 to 3 replace and 4 is refused without a report to the caller. Nothing carries over
// from a replaced parameter: value, default, range and flags all come from the arguments, and the
// default is stored unclamped.
void ParametricComponent::insertParameter (int index, const String& name, const ParameterInfo& info,
                                           const String& displayName, bool isMeta, float defaultValue, int versionHint)
{
    const int count = parameters.size();
    if (index < 0 || (count > 0 && index >= count))
        return;

    auto* parameter = new Parameter;
    parameter->name = name;
    parameter->value = defaultValue;
    parameter->defaultValue = defaultValue;
    parameter->info = info;
    parameter->info.displayName = displayName.isEmpty() ? name : displayName;
    parameter->info.isMeta = isMeta;
    parameter->info.versionHint = versionHint;

    // Ownership passes to the container only when it accepts the pointer; after a refusal the
    // object has to be freed here.
    if (! (count > 0 ? parameters.set (index, parameter) : parameters.add (parameter)))
        delete parameter;
}

// Value and default start out equal, and the new entry begins with no flags set.
void ParametricComponent::addMetadata (const String& key, const Variant& defaultValue)
{
    Metadata entry;
    entry.name = key;
    entry.value = defaultValue;
    entry.defaultValue = defaultValue;
    metadata.set (key, entry);
}

// Matches by name, not by position, and copies values only; defaults, ranges and flags stay as
// they are. If the other component repeats a name, each of its values goes to the same first match
// here, so the last one stays.
void ParametricComponent::copyValuesFrom (const ParametricComponent& other)
{
    for (int i = 0; i < other.parameters.size(); ++i)
        if (findParameterIndex (other.parameters[i]->name) >= 0)
            setParameterValue (other.parameters[i]->name, other.parameters[i]->value);

    // The key test keeps unknown keys away from overrides of setMetadataValue, as the name test
    // above does for parameters.
    forEachEntry (other.metadata,
                  [this] (const String& key, const Metadata& entry)
                  {
                      if (metadata.contains (key))
                          setMetadataValue (key, entry.value);
                  });
}

} // namespace Tavrin
