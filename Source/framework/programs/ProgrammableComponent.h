#pragma once

#include <cstdint>

#include "core/containers/PointersArray.h"
#include "core/text/Result.h"
#include "core/text/String.h"
#include "core/text/Variant.h"
#include "framework/programs/Program.h"

namespace Tavrin
{

// The parameter interface of a processing module. The working program follows every
// change; the reference program holds the declared schema with its defaults and is the
// source of ranges, flags and defaults for the getters. Modules react in their
// parameterChanged and metadataChanged overrides.
class ProgrammableComponent
{
public:
    using Parameter = ParametricComponent::Parameter;
    using MetadataMap = ParametricComponent::MetadataMap;

    class ParameterChangeListener
    {
    public:
        virtual ~ParameterChangeListener() = default;
        virtual void parameterChanged (ProgrammableComponent& component, int index, float value) = 0;
        virtual void metadataChanged (ProgrammableComponent& component, const String& key, const Variant& value) = 0;
    };

    ProgrammableComponent (const String& name, int parameterCount);
    virtual ~ProgrammableComponent() = default;

    // False (and nothing happens) for a locked parameter or one canSetParameter refuses.
    virtual bool setParameterValue (int index, float value);
    virtual bool setParameterRealValue (int index, float realValue);
    virtual bool setParameterDefaultValue (int index, float value);
    virtual void addParameterFlags (int index, uint64_t flags);
    // "Metadata locked" for a locked entry, else the result of canSetMetadata.
    virtual Result setMetadataValue (const String& key, const Variant& value);
    virtual void addMetadataFlags (const String& key, uint64_t flags);
    virtual const Parameter& getParameter (int index) const;
    // Setters refuse, and getters give 0 for, an index outside the parameter table.
    bool isParameterIndex (int index) const noexcept;
    virtual float getParameterDefaultValue (int index) const;
    virtual float getParameterValue (int index) const;
    virtual float getParameterRealValue (int index) const;
    virtual uint64_t getParameterFlags (int index) const;
    virtual ParameterRange getParameterRange (int index) const;
    virtual const MetadataMap& getMetadata() const;
    // The null variant for a key that was never declared.
    virtual const Variant& getMetadataValue (const String& key) const;
    // 0 for a key that was never declared.
    virtual uint64_t getMetadataFlags (const String& key) const;
    virtual void storeCurrentAsDefaults();
    // Announces every parameter and metadata value of the working program.
    virtual void refreshAll();
    virtual void loadDefaultProgram();
    // full false: values copied without checks, then everything announced; full true:
    // every matching entry through the checked setters.
    virtual void loadProgram (const Program& program, bool full);
    virtual void setParameterRange (int index, const ParameterRange& range);
    virtual void addParameter (int index, const String& name, const ParameterRange& range, float defaultValue);
    virtual void addMetadata (const String& key, const Variant& defaultValue);
    virtual bool canSetParameter (int index, float value);
    virtual Result canSetMetadata (const String& key, const Variant& value);
    virtual void parameterWillChange (int index, float value);
    virtual void parameterChanged (int index, float value);
    virtual void defaultChanged (int index, float value);
    virtual void rangeChanged (int index, const ParameterRange& range);
    virtual void defaultsStored();
    virtual void metadataChanged (const String& key, const Variant& value);

    const String& getName() const noexcept { return name; }
    int getNumParameters() const noexcept { return workingProgram.getNumParameters(); }
    const Program& getWorkingProgram() const noexcept { return workingProgram; }
    const Program& getReferenceProgram() const noexcept { return referenceProgram; }

    void addListener (ParameterChangeListener* listener);
    void removeListener (ParameterChangeListener* listener);

protected:
    String name;
    Program workingProgram;
    Program referenceProgram;
    PointersArray<ParameterChangeListener> listeners;
};

} // namespace Tavrin
