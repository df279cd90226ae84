#pragma once

#include <cstdint>
#include <functional>

#include "core/containers/Array.h"
#include "core/containers/HashMap.h"
#include "core/containers/Set.h"
#include "core/text/String.h"
#include "core/text/Variant.h"
#include "framework/parameters/ParameterRange.h"

namespace Tavrin
{

// An ordered set of named parameters, each with a normalised value in 0..1 and a
// description of its range, text and host form, plus a map of named metadata values.
class ParametricComponent
{
public:
    // Shared by parameters and metadata; bits are only ever added.
    enum Flag : uint64_t
    {
        NotSaved = 0x2, // left out of program files
        Locked = 0x4    // refused by the setters of programmable components
    };

    struct ParameterInfo
    {
        // Text of a real value for the host, given a maximum length; may be empty.
        using ValueToText = std::function<String (float value, int maximumLength)>;

        ParameterInfo() = default;
        ParameterInfo (ValueToText valueToTextToUse, float minimum, float maximum)
            : range (minimum, maximum)
            , valueToText (std::move (valueToTextToUse))
        {
        }

        ParameterRange range;
        int32_t kind = 1; // 2 or more: a choice among labels
        int32_t decimals = 2;
        String unit { "" };
        Array<String> labels;
        uint64_t flags = 0;
        String displayName;
        ValueToText valueToText;
        bool isMeta = false;
        int32_t versionHint = 1;
        // 2 or more: the host offers only that many values, evenly spread over the range
        // (the value itself is never snapped); isSwitch: the two of them are off and on.
        int32_t numSteps = 0;
        bool isSwitch = false;
    };

    struct Parameter
    {
        String name;
        float value = 0.5f;
        float defaultValue = 0.5f;
        ParameterInfo info;

        float getRealValue() const noexcept { return info.range.proportionToValue (value); }
    };

    struct Metadata
    {
        String name;
        Variant value;
        Variant defaultValue;
        uint64_t flags = 0;
    };

    using Parameters = OwnedPointersSet<Parameter, ObjectAllocator>;
    using MetadataMap = HashMap<String, Metadata, DefaultHashGenerator>;

    ParametricComponent() = default;
    ParametricComponent (const ParametricComponent& other);
    // Every parameter copied in order; the metadata rebuilt in the other's order.
    ParametricComponent& operator= (const ParametricComponent& other);
    virtual ~ParametricComponent() = default;

    // Setters by index need 0 <= index < count; setters by name act on the first
    // parameter of exactly that name and ignore unknown names.
    virtual void setParameterValue (int index, float value);
    virtual void setParameterValue (const String& name, float value);
    virtual void setParameterDefaultValue (int index, float value);
    virtual void setParameterDefaultValue (const String& name, float value);
    virtual void setParameterRange (int index, const ParameterRange& range);
    virtual void setParameterRange (const String& name, const ParameterRange& range);
    // Clamps at the range's ends, otherwise the inverse taper of the proportion.
    virtual void setParameterRealValue (int index, float realValue);
    virtual void setParameterRealValue (const String& name, float realValue);
    virtual void addParameterFlags (int index, uint64_t flags);
    virtual void addParameterFlags (const String& name, uint64_t flags);
    // The metadata setters ignore keys the component does not hold.
    virtual void setMetadataValue (const String& key, const Variant& value);
    virtual void setMetadataDefaultValue (const String& key, const Variant& value);
    virtual void addMetadataFlags (const String& key, uint64_t flags);
    // Values := defaults; with resend every value then goes through the setters again.
    virtual void resetToDefaults (bool resend);
    virtual void storeCurrentAsDefaults();

    int findParameterIndex (const String& name) const;
    void addParameter (int index, const String& name, const ParameterRange& range, const String& displayName,
                       bool isMeta, float defaultValue, int versionHint);
    // Replaces the parameter at index; an index past the end is refused unless the
    // component has no parameter yet.
    void insertParameter (int index, const String& name, const ParameterInfo& info, const String& displayName,
                          bool isMeta, float defaultValue, int versionHint);
    void addMetadata (const String& key, const Variant& defaultValue);
    // Values of the parameters and metadata that both components name.
    void copyValuesFrom (const ParametricComponent& other);

    int getNumParameters() const noexcept { return parameters.size(); }
    Parameter& getParameter (int index) noexcept { return *parameters[index]; }
    const Parameter& getParameter (int index) const noexcept { return *parameters[index]; }
    const Parameters& getParameters() const noexcept { return parameters; }

    bool hasMetadata (const String& key) const { return metadata.contains (key); }
    // key must be present.
    const Metadata& getMetadataEntry (const String& key) const { return const_cast<MetadataMap&> (metadata).get (key); }
    Metadata& getMetadataEntry (const String& key) { return metadata.get (key); }
    const MetadataMap& getMetadataMap() const noexcept { return metadata; }
    int getNumMetadata() const noexcept;

protected:
    // Raw access for derived setters that keep their own state.
    Parameters parameters;
    MetadataMap metadata;

private:
    void copyParametersFrom (const ParametricComponent& other);
};

} // namespace Tavrin
