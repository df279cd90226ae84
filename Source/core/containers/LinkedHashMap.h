#pragma once

#include "core/containers/HashMap.h"
#include "core/containers/LinkedList.h"

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

namespace Tavrin
{

// A hash map that also remembers the order of its entries: insertion order (oldest
// first), or with accessOrder the most recently added, updated or read entry first.
// Range-for and the order list visit the entries in that order; the order survives
// growth. Copies are deep and keep the order.
template <class K, class V, class G = DefaultHashGenerator>
class LinkedHashMap : public HashMap<K, V, G>
{
    using Map = HashMap<K, V, G>;

public:
    using Entry = typename Map::Entry;

    explicit LinkedHashMap (bool accessOrderToUse = false) : accessOrder (accessOrderToUse) {}

    LinkedHashMap (const LinkedHashMap& other) : Map (other), accessOrder (other.accessOrder)
    {
        for (const Entry* e : other.order)
            if (! order.add (this->findEntry (e->key)))
                throw std::bad_alloc();
    }

    // Clears this map, takes the other's load factor and threshold, then sets every entry
    // of other in other's order, which this map's order then matches. Works from a copy,
    // so other may live inside one of this map's values.
    LinkedHashMap& operator= (const LinkedHashMap& other)
    {
        if (&other == this)
            return *this;

        const LinkedHashMap source (other);
        this->clear();
        this->loadFactor = source.loadFactor;
        this->threshold = source.threshold;

        const bool keptAccessOrder = accessOrder;
        accessOrder = false;

        for (const Entry* e : source.order)
            this->set (e->key, e->value);

        accessOrder = keptAccessOrder;
        return *this;
    }

    ~LinkedHashMap() override = default;

    void onEntryAccessed (Entry* entry) override
    {
        if (accessOrder)
            order.move (order.indexOf (entry), 0);
    }

    void onEntryAdded (Entry* entry) override
    {
        if (accessOrder && order.count > 0)
            order.insert (0, entry);
        else
            order.add (entry);
    }

    void onEntryUpdated (Entry* entry) override { onEntryAccessed (entry); }

    void onEntryRemoved (Entry* entry) override { order.removeAt (order.indexOf (entry)); }

    // Rebuilds the table, relinking the entries in this map's order.
    void rehash (int requestedSize) override
    {
        const int m = Map::bucketCountFor (requestedSize);
        LinkedHashMap temp (typename Map::Rebuild { m, this->loadFactor });

        if (! temp.hasBuckets (m))
            return;

        for (Entry* e : order)
            temp.adoptEntry (e, temp.bucketIndexOf (e->key));

        for (int i = 0; i < this->buckets.count; ++i)
            this->buckets.storage.data[i] = nullptr;

        this->count = 0;
        order.clear();
        this->swapMapState (temp);
        order.swapWith (temp.order);
    }

    bool isAccessOrder() const noexcept { return accessOrder; }

    // The entries in order.
    const LinkedList<Entry*>& getOrder() const noexcept { return order; }

    template <class EntryType>
    class OrderIterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::remove_const_t<EntryType>;
        using difference_type = std::ptrdiff_t;
        using pointer = EntryType*;
        using reference = EntryType&;

        using ListIterator = typename LinkedList<Entry*>::ConstIterator;
        explicit OrderIterator (ListIterator i) noexcept : it (i) {}
        EntryType& operator*() const noexcept { return **it; }
        EntryType* operator->() const noexcept { return *it; }
        OrderIterator& operator++() noexcept
        {
            ++it;
            return *this;
        }
        OrderIterator operator++ (int) noexcept
        {
            auto old = *this;
            ++*this;
            return old;
        }
        bool operator== (const OrderIterator& other) const noexcept { return it == other.it; }

    private:
        ListIterator it;
    };

    using Iterator = OrderIterator<Entry>;
    using ConstIterator = OrderIterator<const Entry>;

    Iterator begin() noexcept { return Iterator (std::as_const (order).begin()); }
    Iterator end() noexcept { return Iterator (std::as_const (order).end()); }
    ConstIterator begin() const noexcept { return ConstIterator (order.begin()); }
    ConstIterator end() const noexcept { return ConstIterator (order.end()); }

private:
    explicit LinkedHashMap (typename Map::Rebuild r) : Map (r), accessOrder (false) {}

    LinkedList<Entry*> order;
    bool accessOrder;
};

} // namespace Tavrin
