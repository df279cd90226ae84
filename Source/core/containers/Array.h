#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "core/containers/HeapBlock.h"

namespace Tavrin
{

// Ordering interface of Array::sort. compare() returns a negative number when a sorts
// before b, zero when they sort alike and a positive number when a sorts after b.
template <class T>
class AbstractComparator
{
public:
    virtual ~AbstractComparator() = default;
    virtual int compare (const T& a, const T& b) = 0;
    virtual bool equals (const T& a, const T& b) = 0;
};

// The dynamic array of values under every container of the framework.
//
// Element requirements:
//  - Elements are relocated as raw bytes (reallocation, and the block moves that open
//    and close gaps), class types included, without running any constructor or
//    destructor. A stored type must therefore stay valid when its bytes move: no pointer
//    into itself, no registration of its own address anywhere.
//  - Slots beyond `count` hold zero bytes and no live element.
//  - A reset or added element is the type's empty value: zero bytes for trivially
//    copyable types, a value-initialised T() for the others (so that types holding a
//    virtual table never live as all-zero bytes).
//
// Values passed by reference may live inside this very array: every operation copies
// such a value before it grows or shifts the storage. Operations that may need storage
// report a failed allocation (false, or nothing changes); copy construction and copy
// assignment, which have no result, throw std::bad_alloc.
template <class T>
class Array
{
public:
    int count = 0;
    HeapBlock<T, StandardAllocator> storage;

    Array() : storage (16) {}

    explicit Array (int initialCapacity) : storage (initialCapacity) {}

    // Same count and the same capacity as the source.
    Array (const Array& other) : storage (other.storage.capacity)
    {
        if (other.count > 0 && storage.data == nullptr)
            throw std::bad_alloc();

        copyConstructFrom (other.storage.data, other.count, 0);
        count = other.count;
    }

    // Replaces the content by copies of other's elements; the storage stays and only
    // grows. The copies are made before anything is released, so other may live inside
    // one of this array's elements (a JSON node given its own child), and a failed copy
    // leaves this array as it was.
    Array& operator= (const Array& other)
    {
        if (&other == this)
            return *this;

        if (other.count == 0)
        {
            releaseRange (0, count);
            count = 0;
            return *this;
        }

        Array copies (other);

        if (! ensureAllocatedSize (other.count))
            throw std::bad_alloc();

        releaseRange (0, count);
        relocate (storage.data, copies.storage.data, copies.count);
        count = copies.count;
        copies.count = 0;
        return *this;
    }

    //==============================================================================
    // The virtual operations, in table order.

    virtual ~Array() { destroyRange (0, count); }

    virtual bool operator== (const Array<T>& other) const
    {
        if (count != other.count)
            return false;

        for (int i = 0; i < count; ++i)
            if (! (storage.data[i] == other.storage.data[i]))
                return false;

        return true;
    }

    virtual bool set (int index, const T& value)
    {
        if (! isValidIndex (index))
            return false;

        storage.data[index] = value;
        return true;
    }

    // Removes every element equal to an element of other.
    virtual void removeValuesIn (const Array<T>& other)
    {
        if (&other == this)
        {
            const Array<T> snapshot (other);
            removeValuesIn (snapshot);
            return;
        }

        for (int i = 0; i < other.count; ++i)
            removeAllInstancesOf (other.storage.data[i]);
    }

    // Removes every element that no element of other equals. An element that equals
    // nothing (a NaN, an empty text...) is never found in other, so it is removed.
    virtual void removeValuesNotIn (const Array<T>& other)
    {
        if (&other == this)
        {
            const Array<T> snapshot (other);
            removeValuesNotIn (snapshot);
            return;
        }

        for (int i = 0; i < count;)
        {
            if (other.containsEqualOnLeft (storage.data[i]))
                ++i;
            else
                removeAt (i);
        }
    }

    // Resets the elements in use and releases the storage.
    virtual void clear()
    {
        releaseRange (0, count);
        storage.reallocate (0);
        count = 0;
    }

    // Resets every element in use to the empty value; count and storage stay.
    virtual void clearValues()
    {
        for (int i = 0; i < count; ++i)
            resetAt (storage.data + i);
    }

    virtual bool insert (int index, const T& value)
    {
        if (index < 0 || index > count)
            return false;

        if (aliases (value))
        {
            const T copy (value);
            return insertValue (index, copy);
        }

        return insertValue (index, value);
    }

    virtual bool insertFirst (const T& value) { return insert (0, value); }
    virtual bool add (const T& value) { return insert (count, value); }

    // Inserts copies of all elements of other, in order, the first at index.
    virtual bool insertArray (int index, const Array<T>& other)
    {
        if (index < 0 || index > count)
            return false;

        if (&other == this)
        {
            if (other.count == 0)
                return true;

            const Array<T> snapshot (other);
            return insertRun (index, snapshot.storage.data, snapshot.count);
        }

        return insertRun (index, other.storage.data, other.count);
    }

    // Takes the element at index out and hands it back.
    virtual T removeAt (int index)
    {
        if (! isValidIndex (index))
            return emptyValue();

        T* slot = storage.data + index;
        T result (std::move_if_noexcept (*slot));
        destroyAt (slot);

        if (index < count - 1)
            relocate (slot, slot + 1, count - 1 - index);

        zeroBytes (storage.data + count - 1, 1);
        --count;
        return result;
    }

    // Destroys the elements from startIndex up to endIndex (endIndex itself only when
    // inclusive) and closes the gap.
    virtual void removeRange (int startIndex, int endIndex, bool inclusive)
    {
        const int64_t end = inclusive ? static_cast<int64_t> (endIndex) + 1 : endIndex;

        if (startIndex < 0 || end > count || startIndex >= end)
            return;

        const int n = static_cast<int> (end) - startIndex;
        releaseRange (startIndex, static_cast<int> (end));
        relocate (storage.data + startIndex, storage.data + end, count - static_cast<int> (end));
        zeroBytes (storage.data + count - n, n);
        count -= n;
    }

    // Sets the count; dropped elements are released, added ones are the empty value.
    virtual void resize (int newCount)
    {
        if (newCount < 0 || newCount == count)
            return;

        if (newCount < count)
        {
            releaseRange (newCount, count);
            count = newCount;
            return;
        }

        if (! ensureAllocatedSize (newCount))
            return;

        for (int i = count; i < newCount; ++i)
            makeEmptyAt (storage.data + i);

        count = newCount;
    }

    virtual bool removeFirstInstanceOf (const T& value)
    {
        const int index = indexOfEqual (value, 0);

        if (index < 0)
            return false;

        removeAt (index);
        return true;
    }

    virtual bool removeLastInstanceOf (const T& value)
    {
        for (int i = count - 1; i >= 0; --i)
        {
            if (storage.data[i] == value)
            {
                removeAt (i);
                return true;
            }
        }

        return false;
    }

    virtual bool removeAllInstancesOf (const T& value)
    {
        const int first = indexOfEqual (value, 0);

        if (first < 0)
            return false;

        // A value living in this array would change under us as the tail moves down.
        if (aliases (value))
        {
            const T copy (value);
            removeAt (first);
            removeEqualFrom (copy, first);
        }
        else
        {
            removeAt (first);
            removeEqualFrom (value, first);
        }

        return true;
    }

    virtual T removeFirst() { return removeAt (0); }
    virtual T removeLast() { return removeAt (count - 1); }

    virtual bool append (const T& value) { return add (value); }

    virtual bool addIfNotAlreadyThere (const T& value)
    {
        if (indexOfEqual (value, 0) >= 0)
            return false;

        return append (value);
    }

    // Appends copies of all elements of other; false when other is empty.
    virtual bool addArray (const Array<T>& other)
    {
        const int n = other.count;

        if (n == 0)
            return false;

        if (! ensureAllocatedSize (static_cast<int64_t> (count) + n))
            return false;

        // other's storage is read only now, so the array itself is a valid source.
        copyConstructFrom (other.storage.data, n, count);
        count += n;
        return true;
    }

    // Moves one element to another index; the elements between shift by one.
    virtual void move (int from, int to)
    {
        if (from == to || ! isValidIndex (from) || ! isValidIndex (to))
            return;

        T* d = storage.data;

        if constexpr (isPlain())
        {
            const T kept = d[from];

            if (to < from)
                relocate (d + to + 1, d + to, from - to);
            else
                relocate (d + from, d + from + 1, to - from);

            d[to] = kept;
        }
        else
        {
            const T kept (d[from]);

            if (to < from)
                for (int k = from - 1; k >= to; --k)
                    d[k + 1] = d[k];
            else
                for (int k = from; k < to; ++k)
                    d[k] = d[k + 1];

            d[to] = kept;
        }
    }

    virtual void swap (int i, int j)
    {
        if (! isValidIndex (i) || ! isValidIndex (j))
            return;

        T* d = storage.data;

        if constexpr (isPlain())
        {
            const T a = d[i];
            d[i] = d[j];
            d[j] = a;
        }
        else
        {
            const T temp (d[i]);
            d[i] = d[j];
            d[j] = temp;
        }
    }

    virtual int countNumberOfOccurrences (const T& value) const
    {
        int n = 0;

        for (int i = 0; i < count; ++i)
            if (storage.data[i] == value)
                ++n;

        return n;
    }

    //==============================================================================
    // The capacity rule: below `required` slots, the capacity becomes
    // (3 * required) / 2 + 1 and the added slots are zero-filled. Worked out in 64 bits
    // and capped at the largest 32-bit count. False when the storage cannot be obtained.
    bool ensureAllocatedSize (int64_t required)
    {
        if (storage.capacity >= required)
            return true;

        if (required > maxCount)
            return false;

        return storage.reallocate (capacityFor (required));
    }

    static constexpr int64_t maxCount = std::numeric_limits<int32_t>::max();

    static constexpr int64_t capacityFor (int64_t required) noexcept
    {
        return std::min ((3 * required) / 2 + 1, maxCount);
    }

    // Partition-exchange sort of first..last inclusive with a middle pivot. The scans are
    // bounded by the range, so a comparator that does not order consistently (files that
    // change on disk during the sort) can leave the range unsorted but never makes the
    // sort leave it or run without end. Elements are exchanged through swap().
    void sort (AbstractComparator<T>& comparator, int first, int last, bool ascending)
    {
        if (first < 0 || last >= count)
            return;

        // Sort the left part by recursion and loop on the right part, in that order.
        while (first < last)
        {
            const T pivot (storage.data[(first + last) >> 1]);
            int i = first;
            int j = last;

            // compare() always gets the array element first and the pivot second.
            const auto sortsBefore = [&] (int k)
            {
                const int c = comparator.compare (storage.data[k], pivot);
                return ascending ? c < 0 : c > 0;
            };

            const auto sortsAfter = [&] (int k)
            {
                const int c = comparator.compare (storage.data[k], pivot);
                return ascending ? c > 0 : c < 0;
            };

            while (i <= j)
            {
                while (i < last && sortsBefore (i))
                    ++i;

                while (j > first && sortsAfter (j))
                    --j;

                if (i <= j)
                {
                    swap (i, j);
                    ++i;
                    --j;
                }
            }

            if (first < j)
                sort (comparator, first, j, ascending);

            first = i;
        }
    }

    void sort (AbstractComparator<T>& comparator, bool ascending)
    {
        if (count >= 2)
            sort (comparator, 0, count - 1, ascending);
    }

    //==============================================================================
    // Conveniences.

    int size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }

    T& operator[] (int index) noexcept { return storage.data[index]; }
    const T& operator[] (int index) const noexcept { return storage.data[index]; }

    T* begin() noexcept { return storage.data; }
    T* end() noexcept { return storage.data + count; }
    const T* begin() const noexcept { return storage.data; }
    const T* end() const noexcept { return storage.data + count; }

    int indexOf (const T& value) const { return indexOfEqual (value, 0); }
    bool contains (const T& value) const { return indexOfEqual (value, 0) >= 0; }

protected:
    // Evaluated inside the operations only, so Array<T> may be a member of T itself.
    static constexpr bool isPlain() noexcept { return std::is_trivially_copyable_v<T>; }

    bool isValidIndex (int index) const noexcept { return index >= 0 && index < count; }

    // True when value lives inside this array's storage.
    bool aliases (const T& value) const noexcept
    {
        if (storage.data == nullptr)
            return false;

        const auto address = reinterpret_cast<std::uintptr_t> (std::addressof (value));
        const auto begin = reinterpret_cast<std::uintptr_t> (storage.data);
        return address >= begin && address < begin + static_cast<std::uintptr_t> (storage.capacity) * sizeof (T);
    }

    int indexOfEqual (const T& value, int start) const
    {
        for (int i = start; i < count; ++i)
            if (storage.data[i] == value)
                return i;

        return -1;
    }

    // Whether an element of this array equals value, this array's element on the left.
    bool containsEqualOnLeft (const T& value) const
    {
        for (int i = 0; i < count; ++i)
            if (storage.data[i] == value)
                return true;

        return false;
    }

    void removeEqualFrom (const T& value, int start)
    {
        for (int i = indexOfEqual (value, start); i >= 0; i = indexOfEqual (value, i))
            removeAt (i);
    }

    //==============================================================================
    // Slot handling.

    static void relocate (T* destination, const T* source, int64_t n) noexcept
    {
        if (n > 0)
            std::memmove (static_cast<void*> (destination), static_cast<const void*> (source),
                          static_cast<size_t> (n) * sizeof (T));
    }

    static void zeroBytes (T* slot, int64_t n) noexcept
    {
        if (n > 0)
            std::memset (static_cast<void*> (slot), 0, static_cast<size_t> (n) * sizeof (T));
    }

    static void constructAt (T* slot, const T& value) { ::new (static_cast<void*> (slot)) T (value); }

    static void destroyAt (T* slot) noexcept
    {
        if constexpr (! std::is_trivially_destructible_v<T>)
            slot->~T();
    }

    // A live slot becomes the empty value.
    static void makeEmptyAt (T* slot)
    {
        zeroBytes (slot, 1);

        if constexpr (! isPlain() && std::is_default_constructible_v<T>)
            ::new (static_cast<void*> (slot)) T();
    }

    static void resetAt (T* slot)
    {
        destroyAt (slot);
        makeEmptyAt (slot);
    }

    static T emptyValue()
    {
        if constexpr (std::is_default_constructible_v<T>)
            return T();
        else
            std::abort();
    }

    // Destroys elements start..end-1 and leaves their slots as zero bytes.
    void releaseRange (int start, int end) noexcept
    {
        for (int i = start; i < end; ++i)
        {
            destroyAt (storage.data + i);
            zeroBytes (storage.data + i, 1);
        }
    }

    void destroyRange (int start, int end) noexcept
    {
        for (int i = start; i < end; ++i)
            destroyAt (storage.data + i);
    }

    // Copy-constructs n elements from source into the slots from firstSlot on (the room
    // is there). When a copy fails, the copies made are released and the failure passes on.
    void copyConstructFrom (const T* source, int n, int firstSlot)
    {
        int made = 0;

        try
        {
            for (; made < n; ++made)
                constructAt (storage.data + firstSlot + made, source[made]);
        }
        catch (...)
        {
            releaseRange (firstSlot, firstSlot + made);
            throw;
        }
    }

    bool insertValue (int index, const T& value)
    {
        if (! ensureAllocatedSize (static_cast<int64_t> (count) + 1))
            return false;

        T* d = storage.data;

        if (index < count)
        {
            relocate (d + index + 1, d + index, count - index);
            zeroBytes (d + index, 1);
        }

        try
        {
            constructAt (d + index, value);
        }
        catch (...)
        {
            relocate (d + index, d + index + 1, count - index);
            zeroBytes (d + count, 1);
            throw;
        }

        ++count;
        return true;
    }

    // Inserts copies of n elements from source (which lies outside this array) at index.
    bool insertRun (int index, const T* source, int n)
    {
        if (! ensureAllocatedSize (static_cast<int64_t> (count) + n))
            return false;

        if (n == 0)
            return true;

        T* d = storage.data;
        const int tail = count - index;
        relocate (d + index + n, d + index, tail);

        if (tail > 0)
            zeroBytes (d + index, std::min (n, tail));

        try
        {
            copyConstructFrom (source, n, index);
        }
        catch (...)
        {
            relocate (d + index, d + index + n, tail);
            zeroBytes (d + count, n);
            throw;
        }

        count += n;
        return true;
    }
};

} // namespace Tavrin
