#pragma once

#include <cstdint>

#include "core/text/Result.h"
#include "core/text/String.h"
#include "core/text/Variant.h"
#include "framework/parameters/ParametricComponent.h"

namespace Tavrin
{

// A preset: parameters and metadata with a name, the model it is for, a few
// attributes and a modified flag. Travels as a JSON object (see toJSON).
class Program : public ParametricComponent
{
public:
    // Told of entries a file names that the program does not have.
    class UnmatchedEntryHandler
    {
    public:
        virtual ~UnmatchedEntryHandler() = default;
        // parameter: a temporary with the file's name, the default range and the file's value.
        virtual void unmatchedParameter (Program& program, Parameter& parameter) = 0;
        // entry: the key, the file's value as value and default, no flags.
        virtual void unmatchedMetadata (Program& program, Metadata& entry) = 0;
    };

    // An empty schema named "Default".
    Program();
    // count placeholders "Parameter <i>" at 0.5 with the default range.
    Program (const String& name, int count, const String& model);
    // A copy of the schema under a new name, with its current values as defaults.
    Program (const String& name, const Program& schema);
    Program (const String& name, const Program& schema, const String& bank, int32_t version);
    // A program whose schema is read from a JSON object; "Error" when the object is not one.
    explicit Program (const Variant& json);
    Program (const Program& other);
    Program& operator= (const Program& other);
    ~Program() override = default;

    // Value changes mark the program modified; default changes are refused while read-only.
    void setParameterValue (int index, float value) override;
    void setParameterValue (const String& name, float value) override;
    void setParameterDefaultValue (int index, float value) override;
    void setParameterDefaultValue (const String& name, float value) override;
    void setMetadataValue (const String& key, const Variant& value) override;
    void setMetadataDefaultValue (const String& key, const Variant& value) override;
    void resetToDefaults (bool resend) override;
    void storeCurrentAsDefaults() override;
    using ParametricComponent::addParameterFlags;
    using ParametricComponent::setParameterRange;
    using ParametricComponent::setParameterRealValue;

    // Sets "Model", "Name", "Attributes", "Parameters" and (with any metadata) "Metadata".
    void toJSON (Variant& object) const;
    // Reads values into a program that already has its schema; a failed read changes
    // nothing. Values are clamped to 0..1; non-finite ones are skipped.
    Result fromJSON (const Variant& json, UnmatchedEntryHandler* handler = nullptr);

    const String& getName() const noexcept { return name; }
    // Ignored while read-only.
    void setName (const String& newName);
    const String& getModel() const noexcept { return model; }
    void setModel (const String& newModel) { model = newModel; }
    const String& getBank() const noexcept { return bank; }
    void setBank (const String& newBank) { bank = newBank; }
    int32_t getVersion() const noexcept { return version; }
    void setVersion (int32_t newVersion) noexcept { version = newVersion; }
    bool isModified() const noexcept { return modified; }
    void setModified (bool shouldBeModified) noexcept { modified = shouldBeModified; }
    bool isReadOnly() const noexcept { return readOnly; }
    void setReadOnly (bool shouldBeReadOnly) noexcept { readOnly = shouldBeReadOnly; }
    bool isUnsaved() const noexcept { return unsaved; }
    void setUnsaved (bool shouldBeUnsaved) noexcept { unsaved = shouldBeUnsaved; }
    bool isCopyable() const noexcept { return copyable; }
    void setCopyable (bool shouldBeCopyable) noexcept { copyable = shouldBeCopyable; }
    // The file the program was read from or last written to; empty for one only in memory.
    // Not part of the JSON: a read-only program's name may differ from its file's.
    const String& getSourceFile() const noexcept { return sourceFile; }
    void setSourceFile (const String& path) { sourceFile = path; }

    // A parameter value as read from a file: numbers only, finite, clamped to 0..1.
    static bool readStoredValue (const Variant& stored, float& value);

private:
    void readAttributes (const Variant& attributes);
    void adoptAsSchema (const String& newName);

    String model;
    String name;
    bool modified = false;
    bool readOnly = false;
    bool unsaved = false;
    bool copyable = true;
    String bank { "" };
    int32_t version = 0;
    String sourceFile { "" };
};

} // namespace Tavrin
