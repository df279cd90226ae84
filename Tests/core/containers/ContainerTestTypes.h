#pragma once

#include <cstring>
#include <memory>
#include <string>

// Small element types that stand in for the program's element kinds.
namespace container_test
{

// A class element with a virtual table that counts its lives; equality compares the key
// only, and a key of -1 stands for "equals nothing" (like a String without text).
struct Counted
{
    static inline int alive = 0;
    static inline int copies = 0;

    int key = 0;
    // Shared like the text buffer of a String (and, unlike std::string, free of
    // pointers into the object, so it may be relocated as bytes).
    std::shared_ptr<const std::string> payload;

    Counted() noexcept { ++alive; }
    explicit Counted (int k, std::string p = {})
        : key (k)
        , payload (std::make_shared<const std::string> (std::move (p)))
    {
        ++alive;
    }
    Counted (const Counted& other) : key (other.key), payload (other.payload)
    {
        ++alive;
        ++copies;
    }
    Counted& operator= (const Counted& other) = default;
    virtual ~Counted() { --alive; }

    virtual int getKey() const { return key; }
    std::string text() const { return payload != nullptr ? *payload : std::string(); }

    bool operator== (const Counted& other) const { return key != -1 && key == other.key; }
};

// An owned object whose deletions are counted, deleted through a base class.
struct Tracked
{
    static inline int deleted = 0;
    virtual ~Tracked() = default;
};

struct TrackedDerived : Tracked
{
    int* deletions;
    explicit TrackedDerived (int* d) : deletions (d) {}
    ~TrackedDerived() override
    {
        ++*deletions;
        ++deleted;
    }
};

// A plain record with identity equality.
struct Identity
{
    double a = 0, b = 0;
    bool operator== (const Identity& other) const noexcept { return this == &other; }
};

// A text stand-in exposing only the UTF-8 accessors that the maps use.
struct FakeText
{
    const char* text = nullptr;
    int64_t bytes = 0;

    FakeText() = default;
    FakeText (const char* t) : text (t), bytes (t != nullptr ? (int64_t)std::strlen (t) : 0) {}
    FakeText (const char* t, int64_t n) : text (t), bytes (n) {}

    const char* toRawUTF8() const noexcept { return text; }
    int64_t getNumBytesAsUTF8() const noexcept { return bytes; }
};

} // namespace container_test
