#include "core/text/Variant.h"

namespace Tavrin
{

namespace
{
const String& noText()
{
    static const String text;
    return text;
}
} // namespace

Variant::Variant (const String& value) : type (typeString) { payload.stringValue = new String (value); }

Variant::Variant (const char* value) : Variant (String (value)) {}

Variant::Variant (const Variant& other)
{
    payload.raw = 0;
    copyPayloadFrom (other);
}

Variant::Variant (Variant&& other) noexcept : type (other.type), payload (other.payload)
{
    other.type = typeNull;
    other.payload.raw = 0;
}

Variant::~Variant() { clear(); }

void Variant::copyPayloadFrom (const Variant& other)
{
    switch (other.type)
    {
        case typeString: payload.stringValue = new String (*other.payload.stringValue); break;
        case typeObject: payload.objectValue = new Members (*other.payload.objectValue); break;
        case typeArray: payload.arrayValue = new Elements (*other.payload.arrayValue); break;
        default: payload = other.payload; break;
    }
    type = other.type;
}

void Variant::clear() noexcept
{
    switch (type)
    {
        case typeString: delete payload.stringValue; break;
        case typeObject: delete payload.objectValue; break;
        case typeArray: delete payload.arrayValue; break;
        default: break;
    }
    type = typeNull;
    payload.raw = 0;
}

Variant& Variant::operator= (const Variant& other)
{
    if (this != &other)
    {
        // Copy first: other may live inside this variant's own payload.
        Variant copy (other);
        *this = std::move (copy);
    }
    return *this;
}

Variant& Variant::operator= (Variant&& other) noexcept
{
    if (this != &other)
    {
        const Variant old (std::move (*this));
        type = other.type;
        payload = other.payload;
        other.type = typeNull;
        other.payload.raw = 0;
    }
    return *this;
}

Variant& Variant::operator= (const String& text)
{
    if (type == typeString)
        *payload.stringValue = text;
    else
        *this = Variant (text);
    return *this;
}

Variant Variant::newObject()
{
    Variant v;
    v.payload.objectValue = new Members();
    v.type = typeObject;
    return v;
}

Variant Variant::newArray()
{
    Variant v;
    v.payload.arrayValue = new Elements();
    v.type = typeArray;
    return v;
}

const Variant& Variant::null() noexcept
{
    static const Variant shared;
    return shared;
}

const String& Variant::getString() const noexcept { return type == typeString ? *payload.stringValue : noText(); }

const Variant& Variant::getProperty (const Members& members, const String& name)
{
    if (name.hasBuffer())
        for (int i = 0; i < members.size(); ++i)
            if (members[i].name.equals (name))
                return members[i].value;
    return null();
}

void Variant::setProperty (Members& members, const String& name, const Variant& value)
{
    if (name.hasBuffer())
        for (int i = 0; i < members.size(); ++i)
            if (members[i].name.equals (name))
            {
                members[i].value = value;
                return;
            }
    members.add (NamedVariant (name, value));
}

const Variant& Variant::getProperty (const String& name) const
{
    return type == typeObject ? getProperty (*payload.objectValue, name) : null();
}

void Variant::setProperty (const String& name, const Variant& value)
{
    if (type != typeObject)
    {
        const Variant keep (value); // value may be part of this variant
        resetToObject();
        setProperty (*payload.objectValue, name, keep);
        return;
    }
    setProperty (*payload.objectValue, name, value);
}

void Variant::append (const Variant& value)
{
    if (type != typeArray)
    {
        const Variant keep (value);
        resetToArray();
        payload.arrayValue->add (keep);
        return;
    }
    payload.arrayValue->add (value);
}

Variant::Members& Variant::resetToObject()
{
    if (type == typeObject)
        *payload.objectValue = Members();
    else
        *this = newObject();
    return *payload.objectValue;
}

Variant::Elements& Variant::resetToArray()
{
    if (type == typeArray)
        *payload.arrayValue = Elements();
    else
        *this = newArray();
    return *payload.arrayValue;
}

bool Variant::operator== (const Variant& other) const
{
    if (type != other.type || type == typeNull)
        return false;
    switch (type)
    {
        case typeBool: return payload.boolValue == other.payload.boolValue;
        case typeInt: return payload.intValue == other.payload.intValue;
        case typeDouble: return payload.doubleValue == other.payload.doubleValue;
        case typeString: return payload.stringValue->equals (*other.payload.stringValue);
        case typeObject:
        {
            const Members& a = *payload.objectValue;
            const Members& b = *other.payload.objectValue;
            if (&a == &b)
                return true;
            if (a.size() != b.size())
                return false;
            for (int i = 0; i < a.size(); ++i)
                if (! a[i].name.equals (b[i].name) || ! (a[i].value == b[i].value))
                    return false;
            return true;
        }
        case typeArray: return *payload.arrayValue == *other.payload.arrayValue;
        default: return false;
    }
}

String Variant::toString() const
{
    switch (type)
    {
        case typeNull: return String ("<var::null>");
        case typeBool: return String (payload.boolValue ? "true" : "false");
        case typeInt: return String::formatSigned (payload.intValue, "%i");
        case typeDouble: return String::formatDouble ("%f", payload.doubleValue);
        case typeString: return *payload.stringValue;
        case typeObject: return String ("<var::Object>");
        case typeArray: return String ("<var::Array>");
        default: return String ("<Unsupported Variant type>");
    }
}

} // namespace Tavrin
