#pragma once

// The one place where the in-house text, file and value types meet JUCE's. Both sides
// hold UTF-8; a conversion copies the bytes and never goes through the local encoding.

#include "core/io/File.h"
#include "core/text/String.h"
#include "core/text/Variant.h"

#include <juce_core/juce_core.h>

namespace Tavrin::juce_ext
{

inline juce::String toJuce (const String& text)
{
    return juce::String::fromUTF8 (text.toRawUTF8(), (int)text.getNumBytesAsUTF8());
}

inline String fromJuce (const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    return String (utf8.getAddress(), (int64_t)utf8.sizeInBytes() - 1);
}

inline juce::File toJuce (const File& file) { return juce::File (toJuce (file.getFullPathName())); }

inline File fromJuce (const juce::File& file) { return File (fromJuce (file.getFullPathName())); }

// A value tree as JUCE's var: objects keep their member order, ints stay ints.
inline juce::var toJuce (const Variant& value)
{
    if (value.isBool())
        return juce::var (value.getBool());
    if (value.isInt())
        return juce::var (value.getInt());
    if (value.isDouble())
        return juce::var (value.getDouble());
    if (value.isString())
        return juce::var (toJuce (value.getString()));
    if (const auto* elements = value.getArray())
    {
        juce::Array<juce::var> list;
        list.ensureStorageAllocated (elements->size());
        for (int i = 0; i < elements->size(); ++i)
            list.add (toJuce ((*elements)[i]));
        return juce::var (list);
    }
    if (const auto* members = value.getObject())
    {
        auto* object = new juce::DynamicObject();
        for (int i = 0; i < members->size(); ++i)
            object->setProperty (juce::Identifier (toJuce ((*members)[i].name)), toJuce ((*members)[i].value));
        return juce::var (object);
    }
    return {};
}

} // namespace Tavrin::juce_ext
