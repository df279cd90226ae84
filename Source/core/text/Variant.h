#pragma once

#include <cstdint>

#include "core/containers/Array.h"
#include "core/text/String.h"

namespace Tavrin
{

class NamedVariant;

// JSON-shaped value: null, bool, 32-bit int, double, text, object (named values
// in insertion order) or array. A variant owns its payload; copies are deep,
// except that texts are shared.
class Variant
{
public:
    enum Type : int32_t
    {
        typeNull = 0,
        typeBool = 1,
        typeInt = 2,
        typeDouble = 3,
        typeString = 4,
        typeObject = 5,
        typeArray = 6
    };

    using Members = Array<NamedVariant>;
    using Elements = Array<Variant>;

    Variant() noexcept { payload.raw = 0; }
    Variant (bool value) noexcept : type (typeBool)
    {
        payload.raw = 0;
        payload.boolValue = value;
    }
    Variant (int32_t value) noexcept : type (typeInt)
    {
        payload.raw = 0;
        payload.intValue = value;
    }
    Variant (double value) noexcept : type (typeDouble) { payload.doubleValue = value; }
    Variant (const String& value);
    Variant (const char* value);
    Variant (const Variant& other);
    Variant (Variant&& other) noexcept;
    ~Variant();

    Variant& operator= (const Variant& other);
    Variant& operator= (Variant&& other) noexcept;
    // A variant that holds a string takes the new text into that string.
    Variant& operator= (const String& text);

    static Variant newObject();
    static Variant newArray();

    // The one shared null variant, handed out for missing members; never changed.
    static const Variant& null() noexcept;

    Type getType() const noexcept { return static_cast<Type> (type); }
    bool isNull() const noexcept { return type == typeNull; }
    bool isBool() const noexcept { return type == typeBool; }
    bool isInt() const noexcept { return type == typeInt; }
    bool isDouble() const noexcept { return type == typeDouble; }
    bool isString() const noexcept { return type == typeString; }
    bool isObject() const noexcept { return type == typeObject; }
    bool isArray() const noexcept { return type == typeArray; }

    // Readers of another type get the caller's default.
    bool getBool (bool defaultValue = false) const noexcept
    {
        return type == typeBool ? payload.boolValue : defaultValue;
    }
    int32_t getInt (int32_t defaultValue = 0) const noexcept
    {
        return type == typeInt ? payload.intValue : defaultValue;
    }
    double getDouble (double defaultValue = 0.0) const noexcept
    {
        return type == typeDouble ? payload.doubleValue : defaultValue;
    }
    // The text, or a string without text for other types.
    const String& getString() const noexcept;

    Members* getObject() noexcept { return type == typeObject ? payload.objectValue : nullptr; }
    const Members* getObject() const noexcept { return type == typeObject ? payload.objectValue : nullptr; }
    Elements* getArray() noexcept { return type == typeArray ? payload.arrayValue : nullptr; }
    const Elements* getArray() const noexcept { return type == typeArray ? payload.arrayValue : nullptr; }

    // The value of the first member with that name, or the shared null variant.
    static const Variant& getProperty (const Members& members, const String& name);
    // Replaces the value of an existing member in place, or appends a new member.
    static void setProperty (Members& members, const String& name, const Variant& value);

    // The same on this variant's members; getProperty of a non-object gives null,
    // setProperty makes a non-object an empty object first.
    const Variant& getProperty (const String& name) const;
    void setProperty (const String& name, const Variant& value);
    // Appends an element, making a non-array an empty array first.
    void append (const Variant& value);

    // Deep equality; null equals nothing, not even null, and NaN equals nothing.
    bool operator== (const Variant& other) const;
    bool operator!= (const Variant& other) const { return ! (*this == other); }

    // Display text, not JSON.
    String toString() const;

    // The variant becomes an empty object or array (an existing one loses its content).
    Members& resetToObject();
    Elements& resetToArray();
    // Releases the payload; the variant becomes null.
    void clear() noexcept;

    int32_t type = typeNull;
    union Payload
    {
        bool boolValue;
        int32_t intValue;
        double doubleValue;
        String* stringValue;
        Members* objectValue;
        Elements* arrayValue;
        uint64_t raw;
    } payload;

private:
    void copyPayloadFrom (const Variant& other);
};

// One member of an object.
class NamedVariant
{
public:
    NamedVariant() = default;
    NamedVariant (const String& name_, const Variant& value_) : name (name_), value (value_) {}

    bool operator== (const NamedVariant& other) const { return name == other.name && value == other.value; }

    String name;
    Variant value;
};

} // namespace Tavrin
