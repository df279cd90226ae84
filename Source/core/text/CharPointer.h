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
// Number of bytes that follow a first byte within one character. A stray
// continuation byte counts as a character of its own.
constexpr int followingBytes (unsigned char firstByte) noexcept
{
    return firstByte < 0xC0   ? 0
           : firstByte < 0xE0 ? 1
           : firstByte < 0xF0 ? 2
           : firstByte < 0xF8 ? 3
           : firstByte < 0xFC ? 4
                              : 5;
}

// Next character of a NUL-terminated text; never steps over the terminator.
inline const char* step (const char* p) noexcept
{
    int following = followingBytes (static_cast<unsigned char> (*p));
    ++p;
    while (following-- > 0 && *p != 0)
        ++p;
    return p;
}

// Characters of a NUL-terminated text.
int64_t countCharacters (const char* text) noexcept;

// Decodes one character and moves past it. Invalid sequences (missing
// continuation bytes, first bytes 0xF8-0xFF, values of 0 or above U+10FFFF)
// give U+FFFD; a byte that cuts a sequence short is left to be read next.
// Stray continuation bytes read as U+0080-U+00BF.
uint32_t decode (const unsigned char*& p) noexcept;

// Writes 1 to 4 bytes of a code point up to U+10FFFF; returns 0 above it.
int encode (uint32_t codePoint, char* out) noexcept;

constexpr uint32_t replacementCharacter = 0xFFFD;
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
