#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "core/containers/PointersArray.h"

namespace Tavrin
{

// Any text type that exposes its UTF-8 bytes (Tavrin::String among them).
template <class S>
concept UTF8TextKey = requires (const S& s)
{
    {
        s.toRawUTF8()
        } -> std::convertible_to<const char*>;
    {
        s.getNumBytesAsUTF8()
        } -> std::convertible_to<int64_t>;
};

// The hash policy of the maps, for text, int, unsigned char and address keys.
// Text keys are equal when their UTF-8 bytes are; a text without a buffer counts as
// the empty text, so it can be stored and found again like any other key.
struct DefaultHashGenerator
{
    // h = 31 * h + b over the bytes up to the terminating zero, each byte taken as a
    // signed 8-bit value, wrapping modulo 2^32.
    template <UTF8TextKey S>
    static int64_t generateHash (const S& key) noexcept
    {
        const char* text = key.toRawUTF8();
        uint32_t h = 0;

        if (text != nullptr)
        {
            const int64_t numBytes = key.getNumBytesAsUTF8();

            for (int64_t i = 0; i < numBytes && text[i] != 0; ++i)
                h = 31u * h + static_cast<uint32_t> (static_cast<int32_t> (static_cast<signed char> (text[i])));
        }

        return static_cast<int32_t> (h);
    }

    // The absolute value; the most negative value is left as it is.
    static int64_t generateHash (int key) noexcept
    {
        return key < 0 && key != std::numeric_limits<int>::min() ? -static_cast<int64_t> (key) : key;
    }

    static int64_t generateHash (unsigned char key) noexcept { return key; }
    static int64_t generateHash (const void* key) noexcept
    {
        return static_cast<int64_t> (reinterpret_cast<intptr_t> (key));
    }

    template <UTF8TextKey S>
    static bool areKeysEqual (const S& a, const S& b) noexcept
    {
        const int64_t length = a.getNumBytesAsUTF8();

        if (length != b.getNumBytesAsUTF8())
            return false;

        const char* textA = a.toRawUTF8();
        const char* textB = b.toRawUTF8();
        return length == 0
               || (textA != nullptr && textB != nullptr
                   && std::memcmp (textA, textB, static_cast<size_t> (length)) == 0);
    }

    template <class K>
    requires (! UTF8TextKey<K>) static bool areKeysEqual (const K& a, const K& b) { return a == b; }
};

// A hash table with separate chaining: each bucket holds a singly linked chain of
// entries, new entries at the head. The bucket count is a power of two (16 at first)
// and doubles as soon as an insertion takes the count above the threshold
// (bucket count x load factor). Iteration runs over the buckets in index order, each
// chain from its head; that order is the order in which callers write a map's contents
// to a file, so the bucket and growth rules must not change.
//
// The four hooks and rehash() let LinkedHashMap keep an order of its own.
// The map holds no pointer into itself, so it may be relocated as raw bytes.
template <class K, class V, class G = DefaultHashGenerator>
class HashMap
{
public:
    struct Entry
    {
        K key;
        V value;
        Entry* next;
    };

protected:
    PointersArray<Entry> buckets;

public:
    int count = 0;

protected:
    int threshold = 12;
    float loadFactor = 0.75f;

public:
    HashMap() { buckets.setSize (16); }

    // An exact copy: the same bucket count, chains and iteration order. No hook is called.
    HashMap (const HashMap& other) : count (other.count), threshold (other.threshold), loadFactor (other.loadFactor)
    {
        buckets.setSize (other.buckets.count);

        if (buckets.count != other.buckets.count)
            throw std::bad_alloc();

        try
        {
            for (int i = 0; i < other.buckets.count; ++i)
            {
                Entry** tail = buckets.storage.data + i;

                for (const Entry* e = other.buckets.storage.data[i]; e != nullptr; e = e->next)
                {
                    *tail = new Entry { e->key, e->value, nullptr };
                    tail = &(*tail)->next;
                }
            }
        }
        catch (...)
        {
            destroyAllEntries();
            throw;
        }
    }

    // Clears this map (with its hooks), takes the other's load factor and threshold, then
    // sets every entry of other in other's iteration order. The bucket count stays.
    // Works from a copy, so other may live inside one of this map's values.
    HashMap& operator= (const HashMap& other)
    {
        if (&other == this)
            return *this;

        const HashMap source (other);
        clear();
        loadFactor = source.loadFactor;
        threshold = source.threshold;

        for (const Entry& e : source)
            set (e.key, e.value);

        return *this;
    }

    virtual ~HashMap() { destroyAllEntries(); }

    //==============================================================================
    virtual void onEntryAccessed (Entry*) {}
    virtual void onEntryAdded (Entry*) {}
    virtual void onEntryUpdated (Entry*) {}
    virtual void onEntryRemoved (Entry*) {}

    // Rebuilds the table with the smallest power of two not below requestedSize
    // (at most 2^30) buckets. Entries are relinked, not copied, in bucket order.
    virtual void rehash (int requestedSize)
    {
        const int m = bucketCountFor (requestedSize);
        HashMap temp (Rebuild { m, loadFactor });

        if (! temp.hasBuckets (m))
            return;

        for (int i = 0; i < buckets.count; ++i)
        {
            Entry* e = buckets.storage.data[i];
            buckets.storage.data[i] = nullptr;

            while (e != nullptr)
            {
                Entry* const next = e->next;
                temp.adoptEntry (e, temp.bucketIndexOf (e->key));
                e = next;
            }
        }

        count = 0;
        swapMapState (temp);
    }

    //==============================================================================
    // Stores value under key: replaces the value of an entry with an equal key
    // (onEntryUpdated), adds an entry otherwise. False only when no memory was left.
    bool set (const K& key, const V& value)
    {
        if (Entry* e = findEntry (key))
        {
            e->value = value;
            onEntryUpdated (e);
            return true;
        }

        const int index = bucketIndexOf (key);
        return index >= 0 && createEntry (key, value, index);
    }

    // The value stored under key (onEntryAccessed). For a key that is not present this is
    // a freshly reset default value that belongs to no entry: writing to it stores nothing.
    V& get (const K& key)
    {
        if (Entry* e = findEntry (key))
        {
            onEntryAccessed (e);
            return e->value;
        }

        thread_local V missing {};
        missing = V {};
        return missing;
    }

    bool contains (const K& key) const { return findEntry (key) != nullptr; }

    void remove (const K& key)
    {
        const int index = bucketIndexOf (key);

        if (index < 0)
            return;

        Entry** link = buckets.storage.data + index;

        for (Entry* e = *link; e != nullptr; link = &e->next, e = e->next)
        {
            if (G::areKeysEqual (e->key, key))
            {
                *link = e->next;
                --count;
                onEntryRemoved (e);
                delete e;
                return;
            }
        }
    }

    // Removes every entry (onEntryRemoved for each); the bucket count stays.
    void clear()
    {
        for (int i = 0; i < buckets.count; ++i)
        {
            Entry* e = buckets.storage.data[i];

            while (e != nullptr)
            {
                onEntryRemoved (e);
                Entry* const next = e->next;
                --count;
                delete e;
                e = next;
            }

            buckets.storage.data[i] = nullptr;
        }
    }

    // The entry holding key, or null. Calls no hook.
    Entry* findEntry (const K& key) const
    {
        const int index = bucketIndexOf (key);

        if (index < 0)
            return nullptr;

        for (Entry* e = buckets.storage.data[index]; e != nullptr; e = e->next)
            if (G::areKeysEqual (e->key, key))
                return e;

        return nullptr;
    }

    int size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }
    int getBucketCount() const noexcept { return buckets.count; }
    int getThreshold() const noexcept { return threshold; }
    float getLoadFactor() const noexcept { return loadFactor; }

    // The bucket of a hash for a bucket count n (a power of two): the signed remainder,
    // spread by arithmetic shifts, then masked.
    static int bucketIndexForHash (int64_t hash, int n) noexcept
    {
        int32_t r = static_cast<int32_t> (hash % n);
        r ^= (r >> 20) ^ (r >> 12);
        r ^= (r >> 7) ^ (r >> 4);
        return r & (n - 1);
    }

    //==============================================================================
    // Iteration in bucket order, each chain from its head. Calls no hook.
    template <class EntryType>
    class BucketIterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::remove_const_t<EntryType>;
        using difference_type = std::ptrdiff_t;
        using pointer = EntryType*;
        using reference = EntryType&;

        BucketIterator (Entry* const* slots, int numSlots, int slot) noexcept
            : slots (slots)
            , numSlots (numSlots)
            , slot (slot)
        {
            skipEmpty();
        }

        EntryType& operator*() const noexcept { return *entry; }
        EntryType* operator->() const noexcept { return entry; }

        BucketIterator& operator++() noexcept
        {
            entry = entry->next;

            if (entry == nullptr)
            {
                ++slot;
                skipEmpty();
            }

            return *this;
        }

        BucketIterator operator++ (int) noexcept
        {
            auto old = *this;
            ++*this;
            return old;
        }
        bool operator== (const BucketIterator& other) const noexcept { return entry == other.entry; }

    private:
        void skipEmpty() noexcept
        {
            for (entry = nullptr; slot < numSlots; ++slot)
                if ((entry = slots[slot]) != nullptr)
                    return;
        }

        Entry* const* slots;
        int numSlots;
        int slot;
        Entry* entry = nullptr;
    };

    using Iterator = BucketIterator<Entry>;
    using ConstIterator = BucketIterator<const Entry>;

    Iterator begin() noexcept { return { buckets.storage.data, buckets.count, 0 }; }
    Iterator end() noexcept { return { buckets.storage.data, buckets.count, buckets.count }; }
    ConstIterator begin() const noexcept { return { buckets.storage.data, buckets.count, 0 }; }
    ConstIterator end() const noexcept { return { buckets.storage.data, buckets.count, buckets.count }; }

protected:
    // An empty map with a given bucket count, the scratch table of a rehash.
    struct Rebuild
    {
        int bucketCount;
        float loadFactor;
    };

    explicit HashMap (Rebuild r)
        : threshold (static_cast<int> (static_cast<float> (r.bucketCount) * r.loadFactor))
        , loadFactor (r.loadFactor)
    {
        buckets.setSize (r.bucketCount);
    }

    bool hasBuckets (int n) const noexcept { return buckets.count == n && n > 0; }

    static int bucketCountFor (int requestedSize) noexcept
    {
        constexpr int maxBuckets = 1 << 30;

        if (requestedSize >= maxBuckets)
            return maxBuckets;

        int v = std::max (requestedSize, 1) - 1;
        v |= v >> 1;
        v |= v >> 2;
        v |= v >> 4;
        v |= v >> 8;
        v |= v >> 16;
        return v + 1;
    }

    int bucketIndexOf (const K& key) const noexcept
    {
        return buckets.count > 0 ? bucketIndexForHash (G::generateHash (key), buckets.count) : -1;
    }

    // Adds an entry for key at the head of bucket index.
    bool createEntry (const K& key, const V& value, int index)
    {
        Entry* e = nullptr;

        try
        {
            e = new Entry { key, value, nullptr };
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }

        adoptEntry (e, index);
        return true;
    }

    // Links a made entry at the head of bucket index (onEntryAdded, before the count
    // changes), then grows the table when the count before it had reached the threshold.
    void adoptEntry (Entry* e, int index)
    {
        Entry** slot = buckets.storage.data + index;
        e->next = *slot;
        *slot = e;
        onEntryAdded (e);

        const int previousCount = count++;

        if (previousCount >= threshold && buckets.count < (1 << 30))
            rehash (2 * buckets.count);
    }

    void swapMapState (HashMap& other) noexcept
    {
        std::swap (buckets.storage.data, other.buckets.storage.data);
        std::swap (buckets.storage.capacity, other.buckets.storage.capacity);
        std::swap (buckets.count, other.buckets.count);
        std::swap (count, other.count);
        std::swap (threshold, other.threshold);
        std::swap (loadFactor, other.loadFactor);
    }

    void destroyAllEntries() noexcept
    {
        for (int i = 0; i < buckets.count; ++i)
        {
            for (Entry* e = buckets.storage.data[i]; e != nullptr;)
            {
                Entry* const next = e->next;
                delete e;
                e = next;
            }

            buckets.storage.data[i] = nullptr;
        }
    }
};

} // namespace Tavrin
