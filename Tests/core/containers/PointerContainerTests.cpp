/*
 * Checks the pointer containers by what their slots show and by a count of destructor calls. The
 * plain array comes first, with letters standing for addresses. The owning array and the owning
 * set then run on the Owned fixture, whose counter goes up as the objects it made are destroyed.
 * Inner scopes in several tests end a container early, so that the deletions of its destructor can
 * be counted before the test returns. The value sets in between show what is refused as equal and
 * where accepted values land.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/containers/OwnedPointersArray.h"
#include "core/containers/PointersArray.h"
#include "core/containers/Set.h"

#include "ContainerTestTypes.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
using container_test::Counted;
using container_test::Tracked;
using container_test::TrackedDerived;

namespace
{
// Letters stand for distinct objects, '-' for a null slot.
struct Letters
{
    // Just the addresses matter, the chars are not read. A case may use 'A' to 'Z' and '-';
    // another character would index outside the 26 slots.
    char objects[26] {};
    char* of (char c) { return c == '-' ? nullptr : &objects[c - 'A']; }
    char letterOf (const char* p) const { return p == nullptr ? '-' : char ('A' + (p - objects)); }
};

// The array must hold pointers into this same l, because letterOf subtracts the start of objects
// and that difference has a meaning only within one array.
std::string render (const Letters& l, const PointersArray<char>& a)
{
    std::string s;
    for (auto* p : a)
        s += l.letterOf (p);
    return s;
}
} // namespace

TEST (PointersArray, MoveUsingGapTable)
{
    struct Case
    {
        const char* before;
        int from, to;
        bool useGap;
        const char* after;
    };
    // With useGap, the null nearest `to` takes up the shift and the slot at `from` is left null.
    // In "A-BCD", 4 to 0, A moves into the gap at 1, B and C stay, D lands at 0 and slot 4 becomes
    // null: "DABC-". Without it the null is shifted like the other slots: "DA-BC". Where no gap
    // exists, as in "ABCD", the result is a plain move.
    const Case cases[] = {
        { "A-BCD", 4, 0, true, "DABC-" },  { "A-BCD", 4, 0, false, "DA-BC" }, { "AB-CD", 0, 4, true, "-BCDA" },
        { "AB-CD", 0, 4, false, "B-CDA" }, { "AB-CD", 3, 2, true, "ABC-D" },  { "ABCD", 3, 0, true, "DABC" },
        { "ABCD", 2, 2, true, "ABCD" },    { "-A-B", 3, 0, true, "BA--" }, // the gap nearest `to` is used
        { "A-B-", 3, 0, true, "-AB-" },                                    // a null at `from` is moved, not a gap
        { "A--BC", 4, 0, true, "CA-B-" },
    };

    for (const auto& c : cases)
    {
        Letters l;
        PointersArray<char> a;
        for (const char* p = c.before; *p != 0; ++p)
            a.add (l.of (*p));

        a.moveUsingGap (c.from, c.to, c.useGap);
        EXPECT_EQ (render (l, a), c.after) << c.before << " " << c.from << "->" << c.to;
    }
}

TEST (PointersArray, SetSize)
{
    PointersArray<int> a;
    a.setSize (16);
    EXPECT_EQ (a.count, 16);
    EXPECT_EQ (a.storage.capacity, 16);

    // Growing past the capacity takes the new size, half of it and one more: 32 + 16 + 1 = 49. The
    // two arrays below fit the same sum: 1 + 0 + 1 = 2 and 5 + 2 + 1 = 8.
    a.setSize (32);
    EXPECT_EQ (a.storage.capacity, 49);
    // Runs to the capacity, not to the count of 32, since the spare slots 32 to 48 must be null as
    // well.
    for (int i = 0; i < 49; ++i)
        EXPECT_EQ (a.storage.data[i], nullptr);

    PointersArray<int> none (0);
    none.setSize (1);
    EXPECT_EQ (none.storage.capacity, 2);

    PointersArray<int> four (4);
    four.setSize (5);
    EXPECT_EQ (four.storage.capacity, 8);

    // Dropped slots are cleared, so bringing them back shows nulls, never stale pointers.
    int x = 0;
    PointersArray<int> b;
    b.add (&x);
    b.add (&x);
    // Shrinking to zero keeps the 16 slots, so the setSize (2) below brings back the very slots
    // that held &x.
    b.setSize (0);
    EXPECT_EQ (b.storage.capacity, 16);
    b.setSize (2);
    EXPECT_EQ (b[0], nullptr);
    EXPECT_EQ (b[1], nullptr);
}

//==============================================================================
namespace
{
struct Owned : ::testing::Test
{
    int deletions = 0;
    // Built as the derived type but handed out as Tracked*, so deletion has to go through the
    // virtual destructor. The counter belongs to the fixture, which outlives the containers local
    // to a test body.
    Tracked* make() { return new TrackedDerived (&deletions); }
};
} // namespace

TEST_F (Owned, ArrayDeletesOnEveryWayOut)
{
    {
        OwnedPointersArray<Tracked> a;
        Tracked* first = make();
        a.add (first);
        a.add (make());

        // Setting a slot to the object it already holds must not delete it. The null after it does
        // delete it (1), and filling the null slot then deletes nothing.
        EXPECT_FALSE (a.set (0, first));
        EXPECT_TRUE (a.set (0, nullptr));
        EXPECT_EQ (deletions, 1);
        EXPECT_TRUE (a.set (0, make()));
        EXPECT_EQ (deletions, 1);

        // An owning array has no object left to hand back here: it deletes the removed one and
        // returns null.
        EXPECT_EQ (a.removeAt (1), nullptr);
        EXPECT_EQ (deletions, 2);
        EXPECT_EQ (a.count, 1);
    }
    EXPECT_EQ (deletions, 3);
}

TEST_F (Owned, ArrayDropsNothingWithoutDeletingIt)
{
    OwnedPointersArray<Tracked> a;
    for (int i = 0; i < 6; ++i)
        a.add (make());

    // Both bounds are slots and the last is included, so 1 to 3 removes three of the six objects.
    a.removeRange (1, 3, true);
    EXPECT_EQ (a.count, 3);
    EXPECT_EQ (deletions, 3);

    // Shrinking from 3 to 2 deletes the one object cut off; growing again adds a null slot, not a
    // new object.
    a.setSize (2);
    EXPECT_EQ (deletions, 4);
    a.setSize (3);
    EXPECT_EQ (a[2], nullptr);

    // Deletes the two remaining objects but keeps the three slots as nulls. The clear() that
    // follows therefore finds nothing to delete and the counter stays at 6.
    a.clearValues();
    EXPECT_EQ (deletions, 6);
    EXPECT_EQ (a.count, 3);

    a.clear();
    EXPECT_EQ (a.count, 0);
    EXPECT_EQ (a.storage.capacity, 16);
    EXPECT_EQ (deletions, 6);
}

// Two slots with one object would mean two deletions of it, so an object already held is refused
// by each way in that is tried here.
TEST_F (Owned, ArrayNeverOwnsAnObjectTwice)
{
    {
        OwnedPointersArray<Tracked> a;
        Tracked* object = make();
        EXPECT_TRUE (a.add (object));
        EXPECT_FALSE (a.add (object));
        EXPECT_FALSE (a.insertFirst (object));
        a.add (make());
        // The object sits in slot 0, so slot 1 must keep its own. Had the refusal come after
        // deleting the old value, the counter would still be 2 at the end, but slot 1 would have
        // lost its object too early.
        EXPECT_FALSE (a.set (1, object));

        EXPECT_FALSE (a.addArray (a));
        EXPECT_EQ (a.count, 2);

        // Null is no object, so it may be held repeatedly: both nulls are accepted and the count
        // goes from 2 to 4.
        PointersArray<Tracked> nulls;
        nulls.add (nullptr);
        nulls.add (nullptr);
        EXPECT_TRUE (a.addArray (nulls));
        EXPECT_EQ (a.count, 4);
    }
    EXPECT_EQ (deletions, 2);
}

TEST_F (Owned, ArrayRemovalsByValue)
{
    OwnedPointersArray<Tracked> a;
    Tracked* p[5];
    for (auto*& q : p)
        a.add (q = make());

    // Lists one object twice. The first entry deletes it, after which the second must find
    // nothing, and the plain array itself deletes nothing.
    PointersArray<Tracked> twice;
    twice.add (p[1]);
    twice.add (p[1]);
    a.removeValuesIn (twice);
    EXPECT_EQ (deletions, 1);

    EXPECT_TRUE (a.removeFirstInstanceOf (p[0]));
    EXPECT_EQ (deletions, 2);

    // p[2], p[3] and p[4] are left at this point. Keeping p[3] deletes the other two, which takes
    // the counter from 2 to 4.
    PointersArray<Tracked> keep;
    keep.add (p[3]);
    a.removeValuesNotIn (keep);
    EXPECT_EQ (deletions, 4);
    ASSERT_EQ (a.count, 1);
    EXPECT_EQ (a[0], p[3]);

    a.resize (0);
    EXPECT_EQ (deletions, 5);

    a.add (make());
    // An empty list of values to keep means that nothing is kept, so the last object goes.
    a.removeValuesNotIn (PointersArray<Tracked>());
    EXPECT_EQ (deletions, 6);
    EXPECT_EQ (a.count, 0);

    a.add (make());
    // Ownership passes to the caller: the counter stands still and the test has to delete the
    // object itself.
    Tracked* handedBack = a.removeWithoutDeleting (0);
    EXPECT_EQ (deletions, 6);
    delete handedBack;
}

TEST_F (Owned, ArrayDestructorFindsNoDyingObject)
{
    // Its destructor searches the array that is deleting it. The slot must be emptied before the
    // delete, and the array must still be fit for iteration at that moment. Both pointers have to
    // be set before the array dies, as they have no initial value.
    struct Watcher : Tracked
    {
        OwnedPointersArray<Tracked>* owner;
        int* seenSelf;
        ~Watcher() override
        {
            for (auto* p : *owner)
                if (p == this)
                    ++*seenSelf;
        }
    };

    int seenSelf = 0;
    {
        OwnedPointersArray<Tracked> a;
        auto* w = new Watcher;
        w->owner = &a;
        w->seenSelf = &seenSelf;
        a.add (w);
    }
    EXPECT_EQ (seenSelf, 0);
}

//==============================================================================
TEST (Set, RefusesEqualValues)
{
    // Equality looks at the key and not at the payload, so the second key 1 is refused. After
    // insertFirst the keys stand as 2, 1, -1, -1.
    Set<Counted> s;
    EXPECT_TRUE (s.add (Counted (1, "one")));
    EXPECT_FALSE (s.add (Counted (1, "other payload")));
    EXPECT_TRUE (s.add (Counted (-1)));
    EXPECT_TRUE (s.add (Counted (-1))); // equals nothing, so never refused
    EXPECT_TRUE (s.insertFirst (Counted (2)));
    EXPECT_FALSE (s.append (Counted (2)));
    EXPECT_EQ (s.count, 4);

    // Slot 0 holds 2 already and 1 is in slot 1, so both offers are refused; 3 is new and replaces
    // the 2.
    EXPECT_FALSE (s.set (0, Counted (2)));
    EXPECT_FALSE (s.set (0, Counted (1)));
    EXPECT_TRUE (s.set (0, Counted (3)));
    EXPECT_EQ (s[0].key, 3);
}

TEST (Set, BulkOffers)
{
    auto make = [] (std::initializer_list<int> keys)
    {
        Array<int> a;
        for (int k : keys)
            a.add (k);
        return a;
    };
    auto contents = [] (const Array<int>& a) { return std::vector<int> (a.begin(), a.end()); };

    Set<int> s;
    s.addArray (make ({ 1, 2, 3 }));
    // A refused value still uses up its position. 1 is refused at 0, so 4 goes to 1 and the result
    // is 1, 4, 2, 3. The return value is false as soon as one value is refused, though the others
    // are added.
    EXPECT_FALSE (s.insertArray (0, make ({ 1, 4 })));
    EXPECT_EQ (contents (s), (std::vector<int> { 1, 4, 2, 3 }));

    EXPECT_TRUE (s.addArray (Array<int>()));
    EXPECT_FALSE (s.addArray (make ({ 5, 2, 6 })));
    EXPECT_EQ (contents (s), (std::vector<int> { 1, 4, 2, 3, 5, 6 }));

    // Refusals push the position past the end: the rest is appended.
    Set<int> t;
    t.addArray (make ({ 1, 2, 3 }));
    EXPECT_FALSE (t.insertArray (2, make ({ 1, 2, 9 })));
    EXPECT_EQ (contents (t), (std::vector<int> { 1, 2, 3, 9 }));
    EXPECT_FALSE (t.insertArray (3, make ({ 1, 7 })));
    EXPECT_EQ (contents (t), (std::vector<int> { 1, 2, 3, 9, 7 }));

    Set<int> copy = t;
    EXPECT_TRUE (copy == t);
    // Offering a set to itself adds nothing, and the five values stay as they were.
    EXPECT_FALSE (copy.insertArray (0, copy));
    EXPECT_FALSE (copy.addArray (copy));
    EXPECT_EQ (copy.count, 5);
}

TEST_F (Owned, OwningSet)
{
    {
        OwnedPointersSet<Tracked> s;
        Tracked* object = make();
        EXPECT_TRUE (s.add (object));
        EXPECT_FALSE (s.add (object));
        EXPECT_EQ (deletions, 0) << "a refused object stays with the caller";

        s.add (make());
        s.add (make());
        EXPECT_EQ (s.removeAt (1), nullptr);
        EXPECT_EQ (deletions, 1);

        // One slot is removed, as the last index is included. Of the three objects one is left,
        // and two more are added before resize (1) deletes two again.
        s.removeRange (0, 0, true);
        EXPECT_EQ (deletions, 2);
        EXPECT_FALSE (s.addArray (s));

        s.add (make());
        s.add (make());
        s.resize (1);
        EXPECT_EQ (deletions, 4);

        s.clear();
        EXPECT_EQ (deletions, 5);
        EXPECT_EQ (s.storage.capacity, 16);

        s.add (make());
        s.add (make());
    }
    EXPECT_EQ (deletions, 7);
}
