#pragma once

#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace Tavrin
{

// A doubly linked list that keeps a pointer to its last node only; index i is reached
// by walking back from the last node. Copies are deep: a copied list has nodes of its
// own holding copies of the elements.
template <class T>
class LinkedList
{
public:
    struct Node
    {
        T value;
        Node* next;     // toward the end (higher index)
        Node* previous; // toward the start
    };

    int count = 0;
    Node* last = nullptr;

    LinkedList() noexcept = default;

    LinkedList (const LinkedList& other)
    {
        try
        {
            for (const T& value : other)
                if (! add (value))
                    throw std::bad_alloc();
        }
        catch (...)
        {
            clear();
            throw;
        }
    }

    LinkedList& operator= (const LinkedList& other)
    {
        if (&other != this)
        {
            LinkedList copy (other);
            swapWith (copy);
        }

        return *this;
    }

    virtual ~LinkedList() { clear(); }

    // Appends a copy of value; false when no memory was left.
    bool add (const T& value)
    {
        Node* node = makeNode (value);

        if (node == nullptr)
            return false;

        linkBefore (node, nullptr);
        return true;
    }

    // Puts a copy of value at index (0 to count; count appends).
    bool insert (int index, const T& value)
    {
        if (index < 0 || index > count)
            return false;

        Node* node = makeNode (value);

        if (node == nullptr)
            return false;

        linkBefore (node, index == count ? nullptr : nodeAt (index));
        return true;
    }

    // The element at index; index must lie in 0 to count - 1.
    T& get (int index) noexcept { return nodeAt (index)->value; }
    const T& get (int index) const noexcept { return nodeAt (index)->value; }

    // The lowest index whose element equals value, or -1.
    int indexOf (const T& value) const
    {
        int index = 0;

        for (const T& element : *this)
        {
            if (element == value)
                return index;

            ++index;
        }

        return -1;
    }

    void removeAt (int index)
    {
        if (index >= 0 && index < count)
            delete unlink (nodeAt (index));
    }

    // A copy of the element at index, which is then removed.
    T removeAndReturn (int index)
    {
        if (index < 0 || index >= count)
        {
            if constexpr (std::is_default_constructible_v<T>)
                return T();
            else
                std::abort();
        }

        Node* node = unlink (nodeAt (index));
        T result (std::move_if_noexcept (node->value));
        delete node;
        return result;
    }

    // Takes the element at from out and puts it back at to, in the shortened list.
    void move (int from, int to)
    {
        if (from == to || from < 0 || from >= count || to < 0 || to >= count)
            return;

        Node* node = unlink (nodeAt (from));
        linkBefore (node, to == count ? nullptr : nodeAt (to));
    }

    // Frees every node with its element, from the last to the first.
    void clear() noexcept
    {
        while (last != nullptr)
        {
            Node* node = last;
            last = node->previous;
            delete node;
        }

        count = 0;
    }

    void swapWith (LinkedList& other) noexcept
    {
        std::swap (count, other.count);
        std::swap (last, other.last);
    }

    Node* getFirstNode() const noexcept
    {
        Node* node = last;

        while (node != nullptr && node->previous != nullptr)
            node = node->previous;

        return node;
    }

    // Iteration from the first element to the last.
    template <class ValueType>
    class NodeIterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::remove_const_t<ValueType>;
        using difference_type = std::ptrdiff_t;
        using pointer = ValueType*;
        using reference = ValueType&;

        explicit NodeIterator (Node* n) noexcept : node (n) {}
        ValueType& operator*() const noexcept { return node->value; }
        ValueType* operator->() const noexcept { return &node->value; }
        NodeIterator& operator++() noexcept
        {
            node = node->next;
            return *this;
        }
        NodeIterator operator++ (int) noexcept
        {
            auto old = *this;
            ++*this;
            return old;
        }
        bool operator== (const NodeIterator& other) const noexcept { return node == other.node; }

    private:
        Node* node;
    };

    using Iterator = NodeIterator<T>;
    using ConstIterator = NodeIterator<const T>;

    Iterator begin() noexcept { return Iterator (getFirstNode()); }
    Iterator end() noexcept { return Iterator (nullptr); }
    ConstIterator begin() const noexcept { return ConstIterator (getFirstNode()); }
    ConstIterator end() const noexcept { return ConstIterator (nullptr); }

private:
    static Node* makeNode (const T& value)
    {
        try
        {
            return new Node { value, nullptr, nullptr };
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }

    Node* nodeAt (int index) const noexcept
    {
        Node* node = last;

        for (int steps = count - 1 - index; steps > 0 && node != nullptr; --steps)
            node = node->previous;

        return node;
    }

    // Links node in front of position (null: at the end).
    void linkBefore (Node* node, Node* position) noexcept
    {
        if (position == nullptr)
        {
            node->next = nullptr;
            node->previous = last;

            if (last != nullptr)
                last->next = node;

            last = node;
        }
        else
        {
            node->next = position;
            node->previous = position->previous;

            if (position->previous != nullptr)
                position->previous->next = node;

            position->previous = node;
        }

        ++count;
    }

    Node* unlink (Node* node) noexcept
    {
        if (node->previous != nullptr)
            node->previous->next = node->next;

        if (node->next != nullptr)
            node->next->previous = node->previous;

        if (node == last)
            last = node->previous;

        node->next = node->previous = nullptr;
        --count;
        return node;
    }
};

} // namespace Tavrin
