#pragma once

#include <type_traits>

#include "core/Uncopyable.h"
#include "core/containers/PointersArray.h"

namespace Tavrin
{

// Release policy of the owning containers: a typed delete (through the virtual
// destructor where the type has one).
struct ObjectAllocator
{
    template <class T>
    static void release (T* object) noexcept
    {
        static_assert (sizeof (T) > 0, "cannot delete an incomplete type");
        delete object;
    }
};

namespace detail
{

// The ownership rules shared by the owning array and the owning set. Each slot is
// cleared before its object is deleted, so a destructor that looks into the container
// never finds the dying object, and the container is consistent while it runs.
template <class T, class Allocator>
struct Ownership
{
    using Base = Array<T*>;

    static void deleteObject (T* object)
    {
        if (object != nullptr)
            Allocator::release (object);
    }

    static void deleteSlot (Base& a, int index)
    {
        T* const object = a.storage.data[index];
        a.storage.data[index] = nullptr;
        deleteObject (object);
    }

    static void deleteRange (Base& a, int start, int end)
    {
        for (int i = start; i < end; ++i)
            deleteSlot (a, i);
    }

    static bool isHeld (const Base& a, T* object) { return object != nullptr && a.contains (object); }

    // Stores value and deletes the object it replaces; refused when the slot already
    // holds value or another slot does (the object would be deleted twice).
    static bool set (Base& a, int index, T* value)
    {
        if (index < 0 || index >= a.count)
            return false;

        T* const old = a.storage.data[index];

        if (old == value || isHeld (a, value))
            return false;

        a.storage.data[index] = value;
        deleteObject (old);
        return true;
    }

    static T* removeAt (Base& a, int index)
    {
        deleteObject (a.Base::removeAt (index));
        return nullptr;
    }

    // Removes, and deletes, the first element equal to each pointer of other.
    static void removeValuesIn (Base& a, const Base& other)
    {
        if (&other == &a)
        {
            const Base snapshot (other);
            removeValuesIn (a, snapshot);
            return;
        }

        for (int i = 0; i < other.count && a.count > 0; ++i)
        {
            const int j = a.indexOf (other.storage.data[i]);

            if (j >= 0)
                a.removeAt (j);
        }
    }

    // Removes, and deletes, every element that other does not hold.
    static void removeValuesNotIn (Base& a, const Base& other)
    {
        if (&other == &a)
            return;

        for (int i = 0; i < a.count;)
        {
            if (other.contains (a.storage.data[i]))
                ++i;
            else
                a.removeAt (i);
        }
    }

    static void removeRange (Base& a, int startIndex, int endIndex, bool inclusive)
    {
        const int64_t end = inclusive ? static_cast<int64_t> (endIndex) + 1 : endIndex;

        if (startIndex < 0 || end > a.count || startIndex >= end)
            return;

        deleteRange (a, startIndex, static_cast<int> (end));
        a.Base::removeRange (startIndex, endIndex, inclusive);
    }

    // Removes, and deletes, every element from newCount on, front first.
    static void shrinkTo (Base& a, int newCount)
    {
        while (newCount >= 0 && a.count > newCount)
            a.removeAt (newCount);
    }
};

} // namespace detail

// A pointer array that owns its objects: an object handed to it is deleted when it
// leaves the array by removal, replacement, clearing, shrinking or destruction.
//
// An object is held at most once: adding or setting a pointer that the array already
// holds is refused (false), so no object is ever deleted twice. Null slots are allowed
// and skipped by every deletion. A refused object stays with the caller.
// To hand an object back without deleting it, use removeWithoutDeleting().
template <class T, class Allocator = ObjectAllocator>
class OwnedPointersArray : public PointersArray<T>, private Uncopyable
{
    using Rules = detail::Ownership<T, Allocator>;

public:
    using Base = Array<T*>;

    OwnedPointersArray() = default;

    ~OwnedPointersArray() override { deleteAll(); }

    // Takes ownership of value and deletes the object it replaces.
    bool set (int index, T* const& value) override { return Rules::set (*this, index, value); }

    void removeValuesIn (const Base& other) override { Rules::removeValuesIn (*this, other); }
    void removeValuesNotIn (const Base& other) override { Rules::removeValuesNotIn (*this, other); }

    // Deletes every object; count 0, the storage stays.
    void clear() override
    {
        deleteAll();
        this->count = 0;
    }

    // Deletes every object and leaves null slots; the count stays.
    void clearValues() override { deleteAll(); }

    // Takes ownership of value; false when the array already holds it.
    bool insert (int index, T* const& value) override
    {
        T* const incoming = value;
        return ! Rules::isHeld (*this, incoming) && Base::insert (index, incoming);
    }

    // Deletes the object once the array is consistent again; the result is always null.
    T* removeAt (int index) override { return Rules::removeAt (*this, index); }

    void removeRange (int startIndex, int endIndex, bool inclusive) override
    {
        Rules::removeRange (*this, startIndex, endIndex, inclusive);
    }

    // Shrinking deletes the objects from newCount on; growing adds null slots.
    void resize (int newCount) override
    {
        if (newCount > this->count)
            setSize (newCount);
        else
            Rules::shrinkTo (*this, newCount);
    }

    // Appends every pointer of other, taking ownership of each; true, also for an empty
    // other. The array itself is refused (false): it cannot own its objects twice.
    bool addArray (const Base& other) override
    {
        if (&other == this)
            return false;

        for (int i = 0; i < other.count; ++i)
            this->append (other.storage.data[i]);

        return true;
    }

    // Makes n the count; the objects in the slots dropped are deleted.
    void setSize (int n) override
    {
        if (n < 0 || ! this->ensureAllocatedSize (n))
            return;

        Rules::deleteRange (*this, n, this->count);
        this->count = n;
    }

    // Deletes every owned object and nulls its slot; the count is unchanged.
    void deleteAll() { Rules::deleteRange (*this, 0, this->count); }

    // Takes the element at index out and hands its object to the caller, who owns it
    // from then on.
    T* removeWithoutDeleting (int index) { return Base::removeAt (index); }
};

} // namespace Tavrin
