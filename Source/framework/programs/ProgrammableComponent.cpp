#include "framework/programs/ProgrammableComponent.h"

namespace Tavrin
{

ProgrammableComponent::ProgrammableComponent (const String& nameToUse, int parameterCount)
    : name (nameToUse)
    , workingProgram ("Default", parameterCount, nameToUse)
    , referenceProgram ("Default", parameterCount, nameToUse)
{
}

bool ProgrammableComponent::isParameterIndex (int index) const noexcept
{
    return index >= 0 && index < referenceProgram.getNumParameters() && index < workingProgram.getNumParameters();
}

bool ProgrammableComponent::setParameterValue (int index, float value)
{
    // Indices come from hosts, MIDI bindings and programs: one outside the table is refused.
    if (! isParameterIndex (index))
        return false;
    if ((referenceProgram.getParameter (index).info.flags & ParametricComponent::Locked) != 0)
        return false;
    if (! canSetParameter (index, value))
        return false;

    parameterWillChange (index, value);
    workingProgram.setParameterValue (index, value);
    parameterChanged (index, value);
    for (int i = 0; i < listeners.size(); ++i)
        listeners[i]->parameterChanged (*this, index, value);
    return true;
}

bool ProgrammableComponent::setParameterRealValue (int index, float realValue)
{
    if (! isParameterIndex (index))
        return false;
    return setParameterValue (index, referenceProgram.getParameter (index).info.range.valueToProportion (realValue));
}

bool ProgrammableComponent::setParameterDefaultValue (int index, float value)
{
    if (! isParameterIndex (index) || ! canSetParameter (index, value))
        return false;

    workingProgram.setParameterDefaultValue (index, value);
    referenceProgram.setParameterDefaultValue (index, value);
    referenceProgram.setParameterValue (index, value);
    defaultChanged (index, value);
    return true;
}

void ProgrammableComponent::addParameterFlags (int index, uint64_t flags)
{
    workingProgram.addParameterFlags (index, flags);
    referenceProgram.addParameterFlags (index, flags);
}

Result ProgrammableComponent::setMetadataValue (const String& key, const Variant& value)
{
    if ((getMetadataFlags (key) & ParametricComponent::Locked) != 0)
        return Result::fail ("Metadata locked");

    Result result = canSetMetadata (key, value);
    if (result.wasOk())
    {
        workingProgram.setMetadataValue (key, value);
        metadataChanged (key, value);
        for (int i = 0; i < listeners.size(); ++i)
            listeners[i]->metadataChanged (*this, key, value);
    }
    return result;
}

void ProgrammableComponent::addMetadataFlags (const String& key, uint64_t flags)
{
    workingProgram.addMetadataFlags (key, flags);
    referenceProgram.addMetadataFlags (key, flags);
}

const ProgrammableComponent::Parameter& ProgrammableComponent::getParameter (int index) const
{
    return referenceProgram.getParameter (index);
}

float ProgrammableComponent::getParameterDefaultValue (int index) const
{
    if (! isParameterIndex (index))
        return 0.0f;
    return referenceProgram.getParameter (index).defaultValue;
}

float ProgrammableComponent::getParameterValue (int index) const
{
    return isParameterIndex (index) ? workingProgram.getParameter (index).value : 0.0f;
}

float ProgrammableComponent::getParameterRealValue (int index) const
{
    if (! isParameterIndex (index))
        return 0.0f;
    return referenceProgram.getParameter (index).info.range.proportionToValue (getParameterValue (index));
}

uint64_t ProgrammableComponent::getParameterFlags (int index) const
{
    return referenceProgram.getParameter (index).info.flags;
}

ParameterRange ProgrammableComponent::getParameterRange (int index) const
{
    return referenceProgram.getParameter (index).info.range;
}

const ProgrammableComponent::MetadataMap& ProgrammableComponent::getMetadata() const
{
    return workingProgram.getMetadataMap();
}

const Variant& ProgrammableComponent::getMetadataValue (const String& key) const
{
    return workingProgram.hasMetadata (key) ? workingProgram.getMetadataEntry (key).value : Variant::null();
}

uint64_t ProgrammableComponent::getMetadataFlags (const String& key) const
{
    return referenceProgram.hasMetadata (key) ? referenceProgram.getMetadataEntry (key).flags : 0;
}

void ProgrammableComponent::storeCurrentAsDefaults()
{
    workingProgram.storeCurrentAsDefaults();

    if (! referenceProgram.isReadOnly())
    {
        for (int i = 0; i < referenceProgram.getNumParameters() && i < workingProgram.getNumParameters(); ++i)
            referenceProgram.setParameterDefaultValue (i, workingProgram.getParameter (i).value);
        for (const auto& entry : referenceProgram.getMetadataMap())
            if (workingProgram.hasMetadata (entry.key))
                referenceProgram.setMetadataDefaultValue (entry.key, workingProgram.getMetadataEntry (entry.key).value);
    }

    referenceProgram.ParametricComponent::resetToDefaults (true);
    referenceProgram.setModified (false);
    defaultsStored();
}

void ProgrammableComponent::refreshAll()
{
    for (int i = 0; i < workingProgram.getNumParameters(); ++i)
        parameterChanged (i, workingProgram.getParameter (i).value);
    for (const auto& entry : workingProgram.getMetadataMap())
        metadataChanged (entry.key, entry.value.value);
}

void ProgrammableComponent::loadDefaultProgram() { loadProgram (referenceProgram, false); }

void ProgrammableComponent::loadProgram (const Program& program, bool full)
{
    if (! full)
    {
        workingProgram.copyValuesFrom (program);
        refreshAll();
        return;
    }

    for (int i = 0; i < program.getNumParameters(); ++i)
    {
        const auto& parameter = program.getParameter (i);
        const int index = workingProgram.findParameterIndex (parameter.name);
        if (index >= 0)
            setParameterValue (index, parameter.value);
    }
    for (const auto& entry : program.getMetadataMap())
        if (workingProgram.hasMetadata (entry.key))
            (void)setMetadataValue (entry.key, entry.value.value); // refused values keep the current ones
}

void ProgrammableComponent::setParameterRange (int index, const ParameterRange& range)
{
    workingProgram.setParameterRange (index, range);
    referenceProgram.setParameterRange (index, range);
    rangeChanged (index, range);
}

void ProgrammableComponent::addParameter (int index, const String& parameterName, const ParameterRange& range,
                                          float defaultValue)
{
    workingProgram.addParameter (index, parameterName, range, String (""), false, defaultValue, 1);
    referenceProgram.addParameter (index, parameterName, range, String (""), false, defaultValue, 1);
}

void ProgrammableComponent::addMetadata (const String& key, const Variant& defaultValue)
{
    workingProgram.addMetadata (key, defaultValue);
    referenceProgram.addMetadata (key, defaultValue);
}

bool ProgrammableComponent::canSetParameter (int, float) { return true; }
Result ProgrammableComponent::canSetMetadata (const String&, const Variant&) { return Result::ok(); }
void ProgrammableComponent::parameterWillChange (int, float) {}
void ProgrammableComponent::parameterChanged (int, float) {}
void ProgrammableComponent::defaultChanged (int, float) {}
void ProgrammableComponent::rangeChanged (int, const ParameterRange&) {}
void ProgrammableComponent::defaultsStored() {}
void ProgrammableComponent::metadataChanged (const String&, const Variant&) {}

void ProgrammableComponent::addListener (ParameterChangeListener* listener)
{
    if (listener != nullptr && ! listeners.contains (listener))
        listeners.add (listener);
}

void ProgrammableComponent::removeListener (ParameterChangeListener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

} // namespace Tavrin
