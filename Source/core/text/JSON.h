#pragma once

#include <cstdint>

#include "core/text/Result.h"
#include "core/text/String.h"
#include "core/text/Variant.h"

namespace Tavrin::JSON
{

// Objects and arrays nested deeper than this are refused, so that hostile text
// cannot exhaust the stack.
inline constexpr int maximumNestingDepth = 256;

// The memory a read tree takes is at most this many bytes per byte of its text (and one
// container more for the root), whatever the text's shape: nested containers are the
// dearest, 2 bytes of text and 112 of tree each. So a reader's byte cap bounds its memory,
// and every well-formed text within the cap is read.
inline constexpr int64_t treeBytesPerTextByte = 64;

// A reader's own bound on the tree it builds, for a kind of file whose honest trees are far
// smaller than that: the memory as the reader counts it (every node at its heap cost, strings
// and names with their bytes). A text whose tree would cost more is refused as soon as it does,
// with tooLargeMessage. 0 leaves only the bound per byte of text.
inline constexpr const char* tooLargeMessage = "The JSON text holds more than a file of its kind may hold.";

// Reads one JSON object or array from the start of the text into target (text
// after it is ignored). An empty or blank text, or a string without text, gives
// null and "OK". After a failure target holds what was read up to the fault.
Result parse (const String& text, Variant& target, int64_t maxTreeBytes = 0);

// The same for a whole document: only blanks may follow the object or array, and a
// blank text is refused. For texts from outside, such as scripts.
Result parseDocument (const String& text, Variant& target, int64_t maxTreeBytes = 0);

// The same over bytes as read from a file: a 0 byte anywhere is refused like any other
// text after the root (a String would silently end there).
Result parseDocument (const char* bytes, int64_t numBytes, Variant& target, int64_t maxTreeBytes = 0);

// One-line JSON text of a value. Doubles are written so that they read back as
// the same value ("%f" where that is exact, else the shortest exact form); NaN and
// infinities, which JSON cannot hold, are written as null.
String toString (const Variant& value);

// Objects that have a JSON form.
class Convertible
{
public:
    virtual void toJSON (Variant& target) const = 0;
    virtual Result fromJSON (const Variant& source) = 0;
    virtual ~Convertible() = default;
};

} // namespace Tavrin::JSON
