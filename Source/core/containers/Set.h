#pragma once

#include "core/Uncopyable.h"
#include "core/containers/OwnedPointersArray.h"

namespace Tavrin
{

// An array whose adding operations refuse a value equal to one already present, so its
// elements stay unique under the element type's equality (an element that equals
// nothing, such as a String without text, is never refused). Order of insertion is kept.
template <class T>
class Set : public Array<T>
{
public:
    using Array<T>::Array;

    Set() = default;
    Set (const Set&) = default;
    Set& operator= (const Set&) = default;

    ~Set() override = default;

    bool set (int index, const T& value) override
    {
        if (this->contains (value))
            return false;

        return Array<T>::set (index, value);
    }

    bool insert (int index, const T& value) override
    {
        if (this->contains (value))
            return false;

        return Array<T>::insert (index, value);
    }

    bool insertFirst (const T& value) override { return ! this->contains (value) && this->insert (0, value); }

    bool add (const T& value) override { return ! this->contains (value) && this->insert (this->count, value); }

    // Offers element k of other at index + k; a position that refusals have pushed past
    // the end becomes an append. True when every offer was accepted.
    bool insertArray (int index, const Array<T>& other) override
    {
        if (&other == this)
        {
            const Array<T> snapshot (other);
            return insertArray (index, snapshot);
        }

        bool allAccepted = true;

        for (int k = 0; k < other.count; ++k)
        {
            const int position = std::min (index + k, this->count);

            if (! this->insert (position, other.storage.data[k]))
                allAccepted = false;
        }

        return allAccepted;
    }

    // Offers every element of other to append(); true when every offer was accepted.
    bool addArray (const Array<T>& other) override
    {
        bool allAccepted = true;
        const int n = other.count;

        for (int k = 0; k < n; ++k)
            if (! this->append (other.storage.data[k]))
                allAccepted = false;

        return allAccepted;
    }
};

// A set of plain pointers, unique by address; the base of the owning set.
template <class T>
class PointersSet : public Set<T*>
{
public:
    using Set<T*>::Set;
    PointersSet() = default;
    ~PointersSet() override = default;
};

// A set of owned pointers: unique by address, and owning like OwnedPointersArray.
// A refused pointer is neither stored nor deleted: it stays with the caller.
template <class T, class Allocator = ObjectAllocator>
class OwnedPointersSet : public PointersSet<T>, private Uncopyable
{
    using Rules = detail::Ownership<T, Allocator>;

public:
    using Base = Array<T*>;

    OwnedPointersSet() = default;

    ~OwnedPointersSet() override { clearOwned(); }

    bool set (int index, T* const& value) override { return Rules::set (*this, index, value); }

    void removeValuesIn (const Base& other) override { Rules::removeValuesIn (*this, other); }
    void removeValuesNotIn (const Base& other) override { Rules::removeValuesNotIn (*this, other); }

    // Deletes every object, front first, each after it has left the set; the storage stays.
    void clear() override { clearOwned(); }

    // Deletes every object and leaves null slots; the count stays.
    void clearValues() override { Rules::deleteRange (*this, 0, this->count); }

    T* removeAt (int index) override { return Rules::removeAt (*this, index); }

    void removeRange (int startIndex, int endIndex, bool inclusive) override
    {
        Rules::removeRange (*this, startIndex, endIndex, inclusive);
    }

    // Shrinking deletes the objects from newCount on; growing adds null slots.
    void resize (int newCount) override
    {
        if (newCount > this->count)
            Base::resize (newCount);
        else
            Rules::shrinkTo (*this, newCount);
    }

    // The set itself is refused (false): every element would be a duplicate anyway.
    bool addArray (const Base& other) override { return &other != this && PointersSet<T>::addArray (other); }

    // Takes the element at index out and hands its object to the caller.
    T* removeWithoutDeleting (int index) { return Base::removeAt (index); }

private:
    void clearOwned()
    {
        while (this->count > 0)
            removeAt (0);
    }
};

} // namespace Tavrin
