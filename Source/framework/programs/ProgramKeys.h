#pragma once

#include <cstdint>

#include "core/text/String.h"
#include "core/text/Variant.h"

namespace Tavrin::ProgramKeys
{

// Member names of the program, bank and aggregator objects, made once.
#define TAVRIN_PROGRAM_KEY(function, text)                                                                             \
    inline const String& function()                                                                                    \
    {                                                                                                                  \
        static const String key (text);                                                                                \
        return key;                                                                                                    \
    }

TAVRIN_PROGRAM_KEY (model, "Model")
TAVRIN_PROGRAM_KEY (name, "Name")
TAVRIN_PROGRAM_KEY (attributes, "Attributes")
TAVRIN_PROGRAM_KEY (readOnly, "Read Only")
TAVRIN_PROGRAM_KEY (copyable, "Copyable")
TAVRIN_PROGRAM_KEY (bank, "Bank")
TAVRIN_PROGRAM_KEY (version, "Version")
TAVRIN_PROGRAM_KEY (parameters, "Parameters")
TAVRIN_PROGRAM_KEY (metadata, "Metadata")
TAVRIN_PROGRAM_KEY (application, "Application")
TAVRIN_PROGRAM_KEY (vendor, "Vendor")
TAVRIN_PROGRAM_KEY (programs, "Programs")
TAVRIN_PROGRAM_KEY (defaultProgram, "Default Program")
TAVRIN_PROGRAM_KEY (programBanks, "Program Banks")
TAVRIN_PROGRAM_KEY (defaultProgramBank, "Default Program Bank")

#undef TAVRIN_PROGRAM_KEY

// Whether the object has the member at all (a member holding null counts).
inline bool hasMember (const Variant& object, const String& key)
{
    return &object.getProperty (key) != &Variant::null();
}

// A stored selection ("Default Program", "Default Program Bank") that names no element
// gives the first one (-1 for none).
inline int32_t storedIndex (const Variant& stored, int count)
{
    if (count <= 0)
        return -1;
    const int32_t index = stored.getInt (0);
    return index >= 0 && index < count ? index : 0;
}

} // namespace Tavrin::ProgramKeys
