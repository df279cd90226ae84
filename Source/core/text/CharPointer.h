#pragma once

#include <atomic>
#include <cstdint>

#include "core/Uncopyable.h"

namespace Tavrin
{

// Base of objects shared by several owners; the owner that drops the last
// reference deletes the object.
class ReferenceCountedObject : private Uncopyable
{
public:
    ReferenceCountedObject() noexcept = default;
    virtual ~ReferenceCountedObject() = default;

    // Called once, just before the object is deleted.
    virtual void lastReferenceReleased() {}

    void incReferenceCount() noexcept { referenceCount.fetch_add (1, std::memory_order_relaxed); }

    // True when this call released the last reference (the caller then deletes the object).
    bool decReferenceCount() noexcept { return referenceCount.fetch_sub (1, std::memory_order_acq_rel) == 1; }

    int32_t getReferenceCount() const noexcept { return referenceCount.load (std::memory_order_relaxed); }

    // Drops one reference and destroys the object when it was the last one.
    static void release (ReferenceCountedObject* object) noexcept
    {
        if (object != nullptr && object->decReferenceCount())
        {
            object->lastReferenceReleased();
            delete object;
        }
    }

protected:
    std::atomic<int32_t> referenceCount { 0 };
};

enum class EncodingType : int32_t
{
    UTF8 = 0
};

namespace utf8
{
constexpr uint32_t replacementCharacter = 0xFFFD;

// One character read from UTF-8 bytes: its code point and how many bytes it took.
struct Sequence
{
    uint32_t codePoint;
    int length;
    bool valid;
};

// The one definition of valid UTF-8 used by every reader of text: a lead byte, then
// continuation bytes within the ranges that exclude overlong forms, surrogates and values
// above U+10FFFF. An invalid sequence reads as U+FFFD and takes only the bytes up to the
// first one that cannot continue it (at least one), so a byte that breaks a sequence,
// such as a quote, is read next as itself. Reads at most `available` bytes; a 0 byte
// never continues a sequence, so a NUL-terminated text is safe with any `available`.
constexpr Sequence readSequence (const unsigned char* p, int64_t available) noexcept
{
    const unsigned int first = p[0];
    if (first < 0x80)
        return { first, 1, true };

    int following = 0;
    unsigned int low = 0x80, high = 0xBF; // allowed range of the second byte
    uint32_t value = 0;
    if (first >= 0xC2 && first <= 0xDF)
        following = 1, value = first & 0x1Fu;
    else if (first >= 0xE0 && first <= 0xEF)
    {
        following = 2, value = first & 0x0Fu;
        if (first == 0xE0)
            low = 0xA0;
        else if (first == 0xED)
            high = 0x9F;
    }
    else if (first >= 0xF0 && first <= 0xF4)
    {
        following = 3, value = first & 0x07u;
        if (first == 0xF0)
            low = 0x90;
        else if (first == 0xF4)
            high = 0x8F;
    }
    else // stray continuation bytes, C0, C1 and F5-FF start no character
        return { replacementCharacter, 1, false };

    for (int i = 1; i <= following; ++i)
    {
        if (i >= available)
            return { replacementCharacter, i, false };
        const unsigned int byte = p[i];
        if (byte < (i == 1 ? low : 0x80u) || byte > (i == 1 ? high : 0xBFu))
            return { replacementCharacter, i, false };
        value = (value << 6) | (byte & 0x3Fu);
    }
    return { value, following + 1, true };
}

// Next character of a NUL-terminated text; a terminator is stepped over as one byte.
inline const char* step (const char* p) noexcept
{
    return p + readSequence (reinterpret_cast<const unsigned char*> (p), 4).length;
}

// Characters of a NUL-terminated text.
int64_t countCharacters (const char* text) noexcept;

// Decodes one character of a NUL-terminated text and moves past it; an invalid sequence
// gives U+FFFD.
uint32_t decode (const unsigned char*& p) noexcept;

// Writes 1 to 4 bytes of a code point up to U+10FFFF; returns 0 above it.
int encode (uint32_t codePoint, char* out) noexcept;
} // namespace utf8

// The immutable, shared byte buffer of a Tavrin::String.
template <EncodingType encoding>
class CharPointer;

template <>
class CharPointer<EncodingType::UTF8> : public ReferenceCountedObject
{
public:
    struct Position
    {
        const char* pointer;
        int64_t byteOffset;
    };

    // Takes a malloc'd, NUL-terminated array of numBytes bytes before the terminator.
    CharPointer (char* mallocedData, int64_t numBytes) noexcept : data (mallocedData), numBytes (numBytes) {}

    ~CharPointer() override { freeData(); }

    void lastReferenceReleased() override { freeData(); }

    // Pointer to the first byte of a character; an index past the text gives the terminator.
    virtual Position pointerAt (int64_t characterIndex) const noexcept;

    virtual bool hasSameData (const CharPointer& other) const noexcept { return data == other.data; }

    // Last character index where the other buffer's text starts, or -1.
    virtual int64_t lastIndexOf (const CharPointer& other) const noexcept;

    virtual int64_t lastIndex() const noexcept { return (data != nullptr ? utf8::countCharacters (data) : 0) - 1; }

    virtual uint32_t codePointAt (int64_t characterIndex) const noexcept;

    virtual int64_t byteLength (int64_t extra) const noexcept { return numBytes + extra; }

    virtual void freeData() noexcept;

    virtual bool equals (const CharPointer& other) const noexcept;

    const char* getData() const noexcept { return data != nullptr ? data : ""; }

private:
    char* data = nullptr;
    int64_t numBytes = 0;
};

using UTF8Buffer = CharPointer<EncodingType::UTF8>;

} // namespace Tavrin
