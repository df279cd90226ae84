#include <gtest/gtest.h>

#include "core/containers/Array.h"
#include "core/containers/HeapBlock.h"
#include "core/Singleton.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using Tavrin::Array;
using Tavrin::HeapBlock;

TEST (HeapBlock, ConstructionAndReallocation)
{
    HeapBlock<int> none (0);
    EXPECT_EQ (none.data, nullptr);
    EXPECT_EQ (none.capacity, 0);

    HeapBlock<int> block (4);
    ASSERT_NE (block.data, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (block.data[i], 0);

    for (int i = 0; i < 4; ++i)
        block.data[i] = i + 1;

    int* before = block.data;
    EXPECT_TRUE (block.reallocate (4));
    EXPECT_EQ (block.data, before);

    EXPECT_TRUE (block.reallocate (10));
    EXPECT_EQ (block.capacity, 10);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (block.data[i], i + 1);
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ (block.data[i], 0);

    EXPECT_TRUE (block.reallocate (2));
    EXPECT_TRUE (block.reallocate (4));
    EXPECT_EQ (block.data[0], 1);
    EXPECT_EQ (block.data[1], 2);
    EXPECT_EQ (block.data[2], 0);
    EXPECT_EQ (block.data[3], 0);

    EXPECT_TRUE (block.reallocate (0));
    EXPECT_EQ (block.data, nullptr);
    EXPECT_EQ (block.capacity, 0);
}

TEST (HeapBlock, CopiesSourceBytes)
{
    const char text[] = "abc";
    HeapBlock<char> block (text, 4);
    ASSERT_EQ (block.capacity, 4);
    EXPECT_STREQ (block.data, "abc");
}

TEST (HeapBlock, ImpossibleSizeIsRefusedAndKeepsTheBlock)
{
    HeapBlock<int64_t> block (3);
    block.data[0] = 7;
    EXPECT_FALSE (block.reallocate (std::numeric_limits<int64_t>::max()));
    EXPECT_EQ (block.capacity, 3);
    EXPECT_EQ (block.data[0], 7);

    HeapBlock<int64_t> huge (std::numeric_limits<int64_t>::max());
    EXPECT_EQ (huge.data, nullptr);
    EXPECT_EQ (huge.capacity, 0);
}

TEST (Array, DefaultCapacityAndGrowthSequences)
{
    Array<int> a;
    EXPECT_EQ (a.count, 0);
    EXPECT_EQ (a.storage.capacity, 16);

    std::vector<int64_t> seen;
    for (int i = 0; i < 400; ++i)
    {
        a.add (i);
        if (seen.empty() || seen.back() != a.storage.capacity)
            seen.push_back (a.storage.capacity);
    }
    EXPECT_EQ (seen, (std::vector<int64_t> { 16, 26, 41, 64, 98, 149, 226, 341, 514 }));

    a.clear();
    EXPECT_EQ (a.storage.capacity, 0);
    seen.clear();
    for (int i = 0; i < 200; ++i)
    {
        a.add (i);
        if (seen.empty() || seen.back() != a.storage.capacity)
            seen.push_back (a.storage.capacity);
    }
    EXPECT_EQ (seen, (std::vector<int64_t> { 2, 5, 10, 17, 28, 44, 68, 104, 158, 239 }));
}

//==============================================================================
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ContainerTestTypes.h"

using container_test::Counted;
using container_test::Identity;

namespace
{
template <class T>
std::vector<T> contents (const Array<T>& a)
{
    return std::vector<T> (a.begin(), a.end());
}

Array<int> makeInts (std::initializer_list<int> values)
{
    Array<int> a;
    for (int v : values)
        a.add (v);
    return a;
}

std::vector<int> keysOf (const Array<Counted>& a)
{
    std::vector<int> keys;
    for (const auto& c : a)
        keys.push_back (c.getKey());
    return keys;
}

struct ArrayOfObjects : ::testing::Test
{
    void SetUp() override
    {
        Counted::alive = 0;
        Counted::copies = 0;
    }
    void TearDown() override { EXPECT_EQ (Counted::alive, 0) << "an element was leaked or destroyed twice"; }
};
} // namespace

TEST (Array, CapacityRuleIsWorkedOutIn64BitsAndCapped)
{
    EXPECT_EQ (Array<int>::capacityFor (17), 26);
    EXPECT_EQ (Array<int>::capacityFor (1), 2);
    EXPECT_EQ (Array<int>::capacityFor (100), 151);
    // Beyond 715,827,882 the 32-bit product would overflow.
    EXPECT_EQ (Array<int>::capacityFor (715827883), 1073741825);
    EXPECT_EQ (Array<int>::capacityFor (2000000000), std::numeric_limits<int32_t>::max());

    Array<int> a;
    EXPECT_FALSE (a.ensureAllocatedSize (int64_t (1) << 33));
    EXPECT_EQ (a.storage.capacity, 16);
    EXPECT_TRUE (a.ensureAllocatedSize (100));
    EXPECT_EQ (a.storage.capacity, 151);
}

TEST (Array, CopyKeepsCapacityAndZeroSlots)
{
    Array<int> a;
    for (int i = 0; i < 17; ++i)
        a.add (i + 1);
    a.resize (3);
    ASSERT_EQ (a.storage.capacity, 26);

    Array<int> copy (a);
    EXPECT_EQ (copy.count, 3);
    EXPECT_EQ (copy.storage.capacity, 26);
    for (int i = 3; i < 26; ++i)
        EXPECT_EQ (copy.storage.data[i], 0);

    a.clear();
    Array<int> empty (a);
    EXPECT_EQ (empty.storage.data, nullptr);
    EXPECT_EQ (empty.storage.capacity, 0);
}

TEST (Array, Equality)
{
    EXPECT_TRUE (Array<int>() == Array<int>());
    EXPECT_TRUE (makeInts ({ 1, 2 }) == makeInts ({ 1, 2 }));
    EXPECT_FALSE (makeInts ({ 1, 2 }) == makeInts ({ 2, 1 }));
    EXPECT_FALSE (makeInts ({ 1, 2 }) == makeInts ({ 1, 2, 3 }));

    Array<float> nan;
    nan.add (std::nanf (""));
    EXPECT_FALSE (nan == nan);

    Array<float> zero, negativeZero;
    zero.add (0.0f);
    negativeZero.add (-0.0f);
    EXPECT_TRUE (zero == negativeZero);

    Array<Identity> filters, others;
    filters.add (Identity {});
    others.add (Identity {});
    EXPECT_TRUE (filters == filters);
    EXPECT_FALSE (filters == others);
}

TEST_F (ArrayOfObjects, ResetElementsOfVirtualTypesAreRealEmptyValues)
{
    Array<Counted> a;
    a.add (Counted (1, "one"));
    a.add (Counted (2, "two"));

    // All-zero bytes would be an object without a virtual table.
    a.clearValues();
    ASSERT_EQ (a.count, 2);
    EXPECT_EQ (keysOf (a), (std::vector<int> { 0, 0 }));

    a.resize (5);
    EXPECT_EQ (keysOf (a), (std::vector<int> { 0, 0, 0, 0, 0 }));

    a.resize (1);
    EXPECT_EQ (a.count, 1);
    EXPECT_EQ (Counted::alive, 1);
}

TEST (Array, PlainResetsAreZeroBytes)
{
    Array<int> a = makeInts ({ 1, 2, 3, 4 });
    a.resize (2);
    EXPECT_EQ (a.storage.capacity, 16);
    a.resize (5);
    EXPECT_EQ (contents (a), (std::vector<int> { 1, 2, 0, 0, 0 }));

    Array<int> fresh;
    fresh.resize (17);
    EXPECT_EQ (fresh.count, 17);
    EXPECT_EQ (fresh.storage.capacity, 26);

    fresh.clearValues();
    EXPECT_EQ (fresh.count, 17);
    fresh.clear();
    EXPECT_EQ (fresh.storage.capacity, 0);
    fresh.add (1);
    EXPECT_EQ (fresh.storage.capacity, 2);
}

TEST_F (ArrayOfObjects, AssignmentKeepsStorage)
{
    Array<Counted> a;
    for (int i = 0; i < 5; ++i)
        a.add (Counted (i));
    a.storage.reallocate (8);

    Array<Counted> one;
    one.add (Counted (9));

    a = one;
    EXPECT_EQ (keysOf (a), (std::vector<int> { 9 }));
    EXPECT_EQ (a.storage.capacity, 8);

    a = a;
    EXPECT_EQ (keysOf (a), (std::vector<int> { 9 }));
}

TEST (Array, InsertionForms)
{
    Array<int> a = makeInts ({ 1, 2, 3 });
    EXPECT_TRUE (a.insertFirst (9));
    EXPECT_TRUE (a.insert (2, 8));
    EXPECT_TRUE (a.append (7));
    EXPECT_EQ (contents (a), (std::vector<int> { 9, 1, 8, 2, 3, 7 }));
    EXPECT_FALSE (a.insert (7, 0));
    EXPECT_FALSE (a.insert (-1, 0));

    Array<int> small (5);
    for (int i = 0; i < 5; ++i)
        small.add (i);
    EXPECT_EQ (small.storage.capacity, 5);
    small.add (5);
    EXPECT_EQ (small.storage.capacity, 10);
}

TEST_F (ArrayOfObjects, ValuesFromTheSameArrayAreCopiedFirst)
{
    Array<Counted> a (2);
    a.add (Counted (1, "first"));
    a.add (Counted (2, "second"));
    ASSERT_EQ (a.count, a.storage.capacity);

    // Growing frees the old storage before the value would be read.
    a.add (a[0]);
    // Shifting zeroes the slot the value lives in.
    a.insertFirst (a[1]);
    EXPECT_EQ (keysOf (a), (std::vector<int> { 2, 1, 2, 1 }));
    EXPECT_EQ (a[0].text(), "second");
    EXPECT_EQ (a[3].text(), "first");

    // The value would name another element after the first removal.
    Array<int> ints = makeInts ({ 5, 7, 5, 7, 5 });
    EXPECT_TRUE (ints.removeAllInstancesOf (ints[0]));
    EXPECT_EQ (contents (ints), (std::vector<int> { 7, 7 }));

    Array<int> self = makeInts ({ 1, 2 });
    EXPECT_TRUE (self.insertArray (1, self));
    EXPECT_EQ (contents (self), (std::vector<int> { 1, 1, 2, 2 }));
    EXPECT_TRUE (self.addArray (self));
    EXPECT_EQ (contents (self), (std::vector<int> { 1, 1, 2, 2, 1, 1, 2, 2 }));
}

TEST (Array, BulkAddition)
{
    Array<int> a = makeInts ({ 1, 2, 3 });
    EXPECT_TRUE (a.insertArray (1, makeInts ({ 8, 9 })));
    EXPECT_EQ (contents (a), (std::vector<int> { 1, 8, 9, 2, 3 }));
    EXPECT_TRUE (a.insertArray (5, Array<int>()));
    EXPECT_EQ (a.count, 5);

    Array<int> empty (0);
    EXPECT_FALSE (empty.addArray (Array<int>()));
    EXPECT_EQ (empty.storage.data, nullptr);
    EXPECT_TRUE (empty.insertArray (0, makeInts ({ 1, 2, 3 })));
    EXPECT_EQ (empty.storage.capacity, 5);
    EXPECT_EQ (empty.storage.data[3], 0);
    EXPECT_EQ (empty.storage.data[4], 0);

    Array<int> full (10);
    for (int i = 0; i < 10; ++i)
        full.add (i);
    full.addArray (makeInts ({ 1, 2, 3, 4, 5 }));
    EXPECT_EQ (full.storage.capacity, 23);

    Array<float> floats;
    floats.add (0.0f);
    EXPECT_FALSE (floats.addIfNotAlreadyThere (-0.0f));
    EXPECT_TRUE (floats.addIfNotAlreadyThere (std::nanf ("")));
    EXPECT_TRUE (floats.addIfNotAlreadyThere (std::nanf ("")));
    EXPECT_EQ (floats.count, 3);
}

TEST (Array, MoveAndSwap)
{
    struct Case
    {
        int from, to;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { 1, 3, { 0, 2, 3, 1, 4 } },
        { 3, 1, { 0, 3, 1, 2, 4 } },
        { 0, 4, { 1, 2, 3, 4, 0 } },
        { 2, 2, { 0, 1, 2, 3, 4 } },
    };

    for (const auto& c : cases)
    {
        Array<int> a = makeInts ({ 0, 1, 2, 3, 4 });
        a.move (c.from, c.to);
        EXPECT_EQ (contents (a), c.expected) << c.from << " -> " << c.to;

        Array<Counted> objects;
        for (int i = 0; i < 5; ++i)
            objects.add (Counted (i));
        objects.move (c.from, c.to);
        EXPECT_EQ (keysOf (objects), c.expected);
    }

    Array<int> a = makeInts ({ 1, 2, 3 });
    a.swap (0, 2);
    a.swap (1, 1);
    EXPECT_EQ (contents (a), (std::vector<int> { 3, 2, 1 }));
}

//==============================================================================
namespace
{
struct IntComparator : Tavrin::AbstractComparator<int>, Tavrin::Singleton<IntComparator>
{
    int calls = 0;
    int compare (const int& a, const int& b) override
    {
        ++calls;
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    bool equals (const int& a, const int& b) override { return a == b; }
};

// Compares the tens only, so elements with equal tens sort alike.
struct TensComparator : Tavrin::AbstractComparator<int>
{
    int compare (const int& a, const int& b) override { return a / 10 < b / 10 ? -1 : (a / 10 > b / 10 ? 1 : 0); }
    bool equals (const int& a, const int& b) override { return a / 10 == b / 10; }
};

// Answers at random: orders nothing consistently.
struct ChaoticComparator : Tavrin::AbstractComparator<int>
{
    std::mt19937 random { 7 };
    int compare (const int&, const int&) override { return int (random() % 3) - 1; }
    bool equals (const int&, const int&) override { return false; }
};

struct SwapRecordingArray : Array<int>
{
    std::vector<std::pair<int, int>> swaps;
    void swap (int i, int j) override
    {
        swaps.emplace_back (i, j);
        Array<int>::swap (i, j);
    }
};

// The partition-exchange sort exactly as designed (unbounded scans, both recursions).
void referenceSort (std::vector<int>& v, Tavrin::AbstractComparator<int>& c, int first, int last, bool ascending,
                    std::vector<std::pair<int, int>>& swaps)
{
    if (first == last)
        return;

    const int pivot = v[size_t ((first + last) >> 1)];
    int i = first, j = last;

    while (i <= j)
    {
        while (ascending ? c.compare (v[size_t (i)], pivot) < 0 : c.compare (v[size_t (i)], pivot) > 0)
            ++i;
        while (ascending ? c.compare (v[size_t (j)], pivot) > 0 : c.compare (v[size_t (j)], pivot) < 0)
            --j;

        if (i <= j)
        {
            swaps.emplace_back (i, j);
            std::swap (v[size_t (i)], v[size_t (j)]);
            ++i;
            --j;
        }
    }

    if (first < j)
        referenceSort (v, c, first, j, ascending, swaps);
    if (i < last)
        referenceSort (v, c, i, last, ascending, swaps);
}
} // namespace

TEST (ArraySort, SmallCases)
{
    auto& comparator = IntComparator::getInstance();
    EXPECT_EQ (&comparator, &IntComparator::getInstance());

    SwapRecordingArray pair;
    pair.add (2);
    pair.add (1);
    pair.sort (comparator, true);
    EXPECT_EQ (contents<int> (pair), (std::vector<int> { 1, 2 }));

    SwapRecordingArray sorted;
    sorted.add (1);
    sorted.add (2);
    sorted.sort (comparator, true);
    EXPECT_EQ (sorted.swaps, (std::vector<std::pair<int, int>> { { 0, 0 } }));

    // Equal elements are exchanged: the sort is not stable.
    TensComparator tens;
    Array<int> equal = makeInts ({ 11, 12 });
    equal.sort (tens, true);
    EXPECT_EQ (contents (equal), (std::vector<int> { 12, 11 }));

    Array<int> down = makeInts ({ 1, 3, 2 });
    down.sort (comparator, false);
    EXPECT_EQ (contents (down), (std::vector<int> { 3, 2, 1 }));

    SwapRecordingArray single;
    single.add (5);
    comparator.calls = 0;
    single.sort (comparator, true);
    SwapRecordingArray none;
    none.sort (comparator, true);
    EXPECT_EQ (comparator.calls, 0);
    EXPECT_TRUE (single.swaps.empty());
}

TEST (ArraySort, SwapSequenceMatchesThePartitionExchangeRule)
{
    std::mt19937 random (1234);
    TensComparator tens;

    for (int round = 0; round < 300; ++round)
    {
        const int n = 2 + int (random() % 40);
        std::vector<int> values;
        for (int i = 0; i < n; ++i)
            values.push_back (int (random() % 200));

        const bool ascending = round % 2 == 0;
        Tavrin::AbstractComparator<int>& comparator =
            round % 3 == 0 ? static_cast<Tavrin::AbstractComparator<int>&> (tens) : IntComparator::getInstance();
        std::vector<int> expected = values;
        std::vector<std::pair<int, int>> expectedSwaps;
        referenceSort (expected, comparator, 0, n - 1, ascending, expectedSwaps);

        SwapRecordingArray a;
        for (int v : values)
            a.add (v);
        a.sort (comparator, ascending);

        ASSERT_EQ (contents<int> (a), expected) << "round " << round;
        ASSERT_EQ (a.swaps, expectedSwaps) << "round " << round;
    }
}

TEST (ArraySort, InconsistentComparatorStaysInBoundsAndEnds)
{
    ChaoticComparator chaos;

    for (int n : { 2, 3, 10, 100, 1000 })
    {
        Array<int> a (n);
        std::vector<int> values;
        for (int i = 0; i < n; ++i)
        {
            a.add (i);
            values.push_back (i);
        }

        a.sort (chaos, true);
        std::vector<int> after = contents (a);
        std::sort (after.begin(), after.end());
        EXPECT_EQ (after, values) << "elements must only be permuted";
    }
}

//==============================================================================
TEST_F (ArrayOfObjects, RemovalByPosition)
{
    Array<Counted> a;
    for (int i = 0; i < 3; ++i)
        a.add (Counted (i, "value"));

    Counted first = a.removeAt (0);
    EXPECT_EQ (first.key, 0);
    EXPECT_EQ (first.text(), "value");
    EXPECT_EQ (keysOf (a), (std::vector<int> { 1, 2 }));

    Counted last = a.removeLast();
    EXPECT_EQ (last.key, 2);
    Counted only = a.removeFirst();
    EXPECT_EQ (only.key, 1);
    EXPECT_EQ (a.count, 0);
    EXPECT_EQ (a.storage.capacity, 16);

    struct Case
    {
        int start, end;
        bool inclusive;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { 1, 3, false, { 0, 3, 4 } },       { 1, 3, true, { 0, 4 } }, { 2, 2, true, { 0, 1, 3, 4 } },
        { 2, 2, false, { 0, 1, 2, 3, 4 } }, { 0, 5, false, {} },      { 2, 4, true, { 0, 1 } },
        { 3, 9, false, { 0, 1, 2, 3, 4 } },
    };

    for (const auto& c : cases)
    {
        Array<int> ints = makeInts ({ 0, 1, 2, 3, 4 });
        ints.removeRange (c.start, c.end, c.inclusive);
        EXPECT_EQ (contents (ints), c.expected);
        ints.resize (5);
        for (int i = int (c.expected.size()); i < 5; ++i)
            EXPECT_EQ (ints[i], 0) << "removed slots read as zero";
    }
}

TEST_F (ArrayOfObjects, RemovalByValue)
{
    Array<int> a = makeInts ({ 1, 9, 2, 9, 3 });
    Array<int> b = a, c = a;
    EXPECT_TRUE (a.removeFirstInstanceOf (9));
    EXPECT_EQ (contents (a), (std::vector<int> { 1, 2, 9, 3 }));
    EXPECT_TRUE (b.removeLastInstanceOf (9));
    EXPECT_EQ (contents (b), (std::vector<int> { 1, 9, 2, 3 }));
    EXPECT_EQ (c.countNumberOfOccurrences (9), 2);
    EXPECT_TRUE (c.removeAllInstancesOf (9));
    EXPECT_EQ (contents (c), (std::vector<int> { 1, 2, 3 }));
    EXPECT_FALSE (c.removeAllInstancesOf (9));

    Array<int> head = makeInts ({ 9, 1, 2 });
    EXPECT_TRUE (head.removeLastInstanceOf (9));
    EXPECT_EQ (contents (head), (std::vector<int> { 1, 2 }));

    Array<float> floats;
    floats.add (std::nanf (""));
    floats.add (-0.0f);
    EXPECT_EQ (floats.countNumberOfOccurrences (std::nanf ("")), 0);
    EXPECT_TRUE (floats.removeFirstInstanceOf (0.0f));

    Array<Identity> filters;
    filters.add (Identity {});
    filters.add (Identity {});
    EXPECT_FALSE (filters.removeAllInstancesOf (Identity {}));
    EXPECT_EQ (filters.countNumberOfOccurrences (filters[1]), 1);
    // Only the element itself equals itself, also when it is handed in by reference.
    EXPECT_TRUE (filters.removeAllInstancesOf (filters[0]));
    EXPECT_EQ (filters.count, 1);

    Array<Counted> objects;
    objects.add (Counted (1, "a"));
    objects.add (Counted (2, "b"));
    objects.add (Counted (1, "c"));
    EXPECT_TRUE (objects.removeAllInstancesOf (Counted (1)));
    EXPECT_EQ (keysOf (objects), (std::vector<int> { 2 }));
}

TEST_F (ArrayOfObjects, RemovalByValueSet)
{
    Array<int> a = makeInts ({ 1, 2, 1, 3 });
    a.removeValuesNotIn (makeInts ({ 1 }));
    EXPECT_EQ (contents (a), (std::vector<int> { 1, 1 }));
    a.removeValuesNotIn (Array<int>());
    EXPECT_EQ (a.count, 0);

    Array<int> b = makeInts ({ 4, 5, 4, 6, 4 });
    b.removeValuesIn (Array<int>());
    EXPECT_EQ (b.count, 5);
    b.removeValuesIn (makeInts ({ 4, 7 }));
    EXPECT_EQ (contents (b), (std::vector<int> { 5, 6 }));

    // Elements that equal nothing, not even their own copy, must not stall the walk.
    Array<float> floats;
    floats.add (std::nanf (""));
    floats.add (1.0f);
    floats.add (std::nanf (""));
    Array<float> keep;
    keep.add (1.0f);
    floats.removeValuesNotIn (keep);
    EXPECT_EQ (contents (floats), (std::vector<float> { 1.0f }));

    Array<Identity> filters;
    filters.add (Identity {});
    filters.removeValuesNotIn (filters);
    filters.add (Identity {});
    filters.removeValuesNotIn (Array<Identity>());
    EXPECT_EQ (filters.count, 0);

    Array<Counted> objects;
    objects.add (Counted (-1));
    objects.add (Counted (3));
    Array<Counted> other;
    other.add (Counted (3));
    objects.removeValuesNotIn (other);
    EXPECT_EQ (keysOf (objects), (std::vector<int> { 3 }));
}

namespace
{
// A JSON-like node: an array of nodes inside a node.
struct TreeNode
{
    int value = 0;
    Array<TreeNode> children;
    bool operator== (const TreeNode& other) const { return value == other.value; }
};
} // namespace

TEST (Array, AssignmentFromAnArrayInsideItsOwnElement)
{
    TreeNode child;
    child.value = 2;
    TreeNode parent;
    parent.value = 1;
    parent.children.add (child);
    parent.children.add (child);

    Array<TreeNode> nodes;
    nodes.add (parent);

    // Releasing the old content first would free the source.
    nodes = nodes[0].children;
    ASSERT_EQ (nodes.count, 2);
    EXPECT_EQ (nodes[0].value, 2);
    EXPECT_EQ (nodes.storage.capacity, 16);
}
