/*
 * Pins down the observable behaviour of the hash map, its linked variant and the linked list, down
 * to bucket numbers, growth points and iteration order. Small adapters turn a map into a vector of
 * its keys, so a whole order can be compared in one assertion. A map subclass counts the virtual
 * hooks, and `Counted` elements show through a static counter whether values are destroyed as
 * often as they are built. That counter is shared, so tests that read it reset it first and check
 * it after their maps have left scope.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/containers/HashMap.h"
#include "core/containers/LinkedHashMap.h"
#include "core/containers/LinkedList.h"

#include "ContainerTestTypes.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
using container_test::Counted;
using container_test::FakeText;

namespace
{
// Keys made of std::string text, exposing the UTF-8 accessors only.
struct Key
{
    std::string text;
    Key() = default;
    Key (const char* t) : text (t) {}
    Key (std::string t) : text (std::move (t)) {}
    // The pointer refers to this key's own string, so it is valid only while the key lives and is
    // unchanged. Unlike a default `FakeText`, an empty `Key` still gives a non-null pointer.
    const char* toRawUTF8() const noexcept { return text.c_str(); }
    int64_t getNumBytesAsUTF8() const noexcept { return (int64_t)text.size(); }
};

template <class Map>
std::vector<std::string> keysInOrder (const Map& map)
{
    std::vector<std::string> keys;
    for (const auto& entry : map)
        keys.push_back (entry.key.text);
    return keys;
}

template <class Map>
std::vector<int> intKeysInOrder (const Map& map)
{
    std::vector<int> keys;
    for (const auto& entry : map)
        keys.push_back (entry.key);
    return keys;
}

// Returns at least one part: "A,B" gives "A" and "B", while a text without a comma comes back
// whole. The piece after the last comma is added once the loop has ended.
std::vector<std::string> split (const std::string& commaSeparated)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t comma; (comma = commaSeparated.find (',', start)) != std::string::npos; start = comma + 1)
        parts.push_back (commaSeparated.substr (start, comma - start));
    parts.push_back (commaSeparated.substr (start));
    return parts;
}

struct HookCounts
{
    int accessed = 0, added = 0, updated = 0, removed = 0;
    // Stays at -1 until a removal hook runs, so a hook that never fired can't be mistaken for one
    // that saw an empty map.
    int countSeenByRemoved = -1;
};

struct CountingMap : HashMap<int, int>
{
    HookCounts hooks;
    void onEntryAccessed (Entry*) override { ++hooks.accessed; }
    void onEntryAdded (Entry*) override { ++hooks.added; }
    void onEntryUpdated (Entry*) override { ++hooks.updated; }
    void onEntryRemoved (Entry*) override
    {
        ++hooks.removed;
        hooks.countSeenByRemoved = count;
    }
};

int bucketOf (int64_t hash, int n) { return HashMap<int, int>::bucketIndexForHash (hash, n); }
} // namespace

TEST (DefaultHashGenerator, HashesAndBuckets)
{
    // Each step multiplies by 31 and adds the next byte: 78, 97, 109, 101 gives 2515, 78074, then
    // 2420395. Longer text wraps to 32 bits, which is how "Parameter" becomes negative.
    EXPECT_EQ (DefaultHashGenerator::generateHash (Key ("Name")), 2420395);
    EXPECT_EQ (DefaultHashGenerator::generateHash (Key ("Parameter")), -336538743);
    // Bytes count as signed: 0xC3 is -61 and 0xA9 is -87, so -61 * 31 - 87 = -1978. Unsigned bytes
    // would give 6214.
    EXPECT_EQ (DefaultHashGenerator::generateHash (Key ("\xC3\xA9")), -1978);
    EXPECT_EQ (DefaultHashGenerator::generateHash (Key ("")), 0);

    struct Case
    {
        int64_t hash;
        int buckets;
        int expected;
    };
    // The rows agree with masking the hash to the bucket count first, then xoring the result m
    // with m >> 4 and m >> 7. 17 in 32 gives 17 ^ 1 = 16, and 200 in 256 gives 200 ^ 12 ^ 1 = 197.
    // With 16 buckets both shifts yield 0, so the plain low four bits remain: 17 goes to 1.
    const Case cases[] = {
        { 2420395, 16, 11 }, { 2420395, 64, 41 }, { -336538743, 16, 9 }, { -1978, 16, 6 },   { 17, 16, 1 },
        { 17, 32, 16 },      { 5, 16, 5 },        { 200, 256, 197 },     { INT_MIN, 16, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bucketOf (c.hash, c.buckets), c.expected) << c.hash << " in " << c.buckets;

    EXPECT_EQ (DefaultHashGenerator::generateHash (-5), 5);
    // The positive counterpart of INT_MIN doesn't fit in an int, so this one integer key keeps a
    // negative hash.
    EXPECT_EQ (DefaultHashGenerator::generateHash (INT_MIN), INT_MIN);
    EXPECT_EQ (DefaultHashGenerator::generateHash ((unsigned char)200), 200);
    int object = 0;
    const void* address = &object;
    EXPECT_EQ (DefaultHashGenerator::generateHash (address), (int64_t) reinterpret_cast<intptr_t> (address));
}

TEST (DefaultHashGenerator, TextWithoutBufferIsTheEmptyText)
{
    EXPECT_EQ (DefaultHashGenerator::generateHash (FakeText()), 0);
    EXPECT_TRUE (DefaultHashGenerator::areKeysEqual (FakeText(), FakeText ("")));
    EXPECT_FALSE (DefaultHashGenerator::areKeysEqual (FakeText ("ab"), FakeText ("aB")));

    HashMap<FakeText, int> map;
    map.set (FakeText(), 1);
    // A null buffer of zero bytes must match itself and "", so this second call updates the first
    // entry instead of adding another.
    map.set (FakeText(), 2);
    EXPECT_EQ (map.count, 1);
    EXPECT_TRUE (map.contains (FakeText ("")));
    EXPECT_EQ (map.get (FakeText()), 2);
    map.remove (FakeText());
    EXPECT_EQ (map.count, 0);
}

TEST (HashMap, GrowthAndHooks)
{
    CountingMap map;
    EXPECT_EQ (map.getBucketCount(), 16);
    EXPECT_EQ (map.getThreshold(), 12);

    struct Step
    {
        int insertions, buckets, threshold;
    };
    // The threshold is three quarters of the bucket count, and a map grows only when it is
    // exceeded: 12 entries still fit 16 buckets, the 13th doubles them. The same edge is tested at
    // 24 and 25.
    const Step steps[] = { { 12, 16, 12 }, { 13, 32, 24 }, { 24, 32, 24 }, { 25, 64, 48 } };
    int inserted = 0;
    for (const auto& s : steps)
    {
        while (inserted < s.insertions)
            map.set (inserted++, 0);
        EXPECT_EQ (map.getBucketCount(), s.buckets) << s.insertions;
        EXPECT_EQ (map.getThreshold(), s.threshold) << s.insertions;
    }
    EXPECT_EQ (map.hooks.added, 25);

    for (int i = 0; i < 100; ++i)
        map.set (3, i);
    EXPECT_EQ (map.count, 25);
    EXPECT_EQ (map.hooks.updated, 100);
    EXPECT_EQ (map.hooks.added, 25);
    EXPECT_EQ (map.get (3), 99);
    // Only the `get` just above counts as an access; the 100 overwrites reported updates alone.
    EXPECT_EQ (map.hooks.accessed, 1);

    map.remove (1000);
    EXPECT_EQ (map.hooks.removed, 0);
    map.remove (3);
    EXPECT_EQ (map.hooks.countSeenByRemoved, 24) << "remove counts down before the hook";

    map.clear();
    EXPECT_EQ (map.count, 0);
    // One removal from before plus the 24 entries that `clear` drops, each reported through the
    // hook. The bucket array keeps its grown size.
    EXPECT_EQ (map.hooks.removed, 25);
    EXPECT_EQ (map.getBucketCount(), 64);
}

TEST (HashMap, MissingKeyGivesAResetDefaultAndStoresNothing)
{
    HashMap<int, Counted> map;
    Counted& missing = map.get (7);
    EXPECT_EQ (missing.key, 0);
    // Writes to the map's fallback value, not to an entry. The next miss resets it, so the 42 must
    // not show up again, and a caller can't keep data through this reference.
    missing.key = 42;
    EXPECT_FALSE (map.contains (7));
    EXPECT_EQ (map.get (7).key, 0);
    EXPECT_EQ (map.count, 0);
}

TEST (HashMap, IntegerKeysShareBucketsAndStayDistinct)
{
    HashMap<int, int> map;
    map.set (5, 1);
    // 5 and -5 both hash to 5 and so share a chain; only the key comparison keeps them apart.
    map.set (-5, 2);
    EXPECT_EQ (map.count, 2);
    EXPECT_EQ (map.get (5), 1);
    EXPECT_EQ (map.get (-5), 2);
    EXPECT_EQ (intKeysInOrder (map), (std::vector<int> { -5, 5 })) << "newest first in a bucket";

    map.set (INT_MIN, 3);
    // INT_MIN falls into bucket 0, ahead of bucket 5, so iteration reaches it first.
    EXPECT_EQ (intKeysInOrder (map).front(), INT_MIN);
}

TEST (HashMap, IterationOrderFollowsBucketAndGrowthRules)
{
    // Orders worked out independently from the bucket, chain and rehash rules.
    HashMap<Key, int> map;
    for (int i = 0; i < 30; ++i)
        map.set (Key ("Key" + std::to_string (i)), i);

    EXPECT_EQ (map.getBucketCount(), 64);
    EXPECT_EQ (keysInOrder (map),
               split ("Key23,Key24,Key25,Key26,Key27,Key28,Key29,Key0,Key2,Key1,Key4,Key3,Key6,Key5,Key8,"
                      "Key7,Key9,Key11,Key10,Key14,Key15,Key12,Key13,Key18,Key19,Key16,Key17,Key22,Key21,Key20"));

    HashMap<Key, int> copy (map);
    EXPECT_EQ (keysInOrder (copy), keysInOrder (map));
    EXPECT_EQ (copy.getBucketCount(), 64);

    // An assigned map keeps its bucket count and takes the source's threshold, so its
    // next growth nests inside the rebuild.
    HashMap<Key, int> big;
    for (int i = 0; i < 40; ++i)
        big.set (Key ("Big" + std::to_string (i)), i);

    HashMap<Key, int> small;
    small = big;
    EXPECT_EQ (small.getBucketCount(), 16);
    EXPECT_EQ (small.getThreshold(), 48);
    for (int i = 0; i < 20; ++i)
        small.set (Key ("More" + std::to_string (i)), i);

    // The 49th entry exceeds the copied threshold of 48. Doubling 16 gives only 32 buckets with a
    // threshold of 24, which the reinserted entries exceed again, then 48 at 64 buckets, so growth
    // ends at 128 and 96.
    EXPECT_EQ (small.getBucketCount(), 128);
    EXPECT_EQ (small.getThreshold(), 96);
    EXPECT_EQ (small.count, 60);
    EXPECT_EQ (
        keysInOrder (small),
        split (
            "Big11,Big12,Big13,Big14,Big15,Big16,Big17,Big18,Big19,Big21,Big20,Big24,Big25,Big22,Big23,Big28,Big29,"
            "Big26,Big27,Big32,Big31,Big30,Big37,Big38,Big39,Big33,Big34,Big35,Big36,Big5,Big4,Big7,Big6,More12,Big1,"
            "More13,Big0,More10,Big3,More11,Big2,More16,More2,More17,More1,More14,More4,More15,More3,Big9,Big8,"
            "More18,More0,More19,More9,More7,More8,More5,More6,Big10"));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (small.get (Key ("Big" + std::to_string (i))), i);
}

TEST (HashMap, ChainOrderAfterRehash)
{
    // 1 and 17 share bucket 1 of 16 but part at 32; 1 and 33 stay together.
    HashMap<int, int> map;
    map.set (1, 0);
    map.set (33, 0);
    EXPECT_EQ (intKeysInOrder (map), (std::vector<int> { 33, 1 }));
    // Adds fillers until the first growth: with 1 and 33 present, keys 100 to 110 bring the count
    // to 13.
    for (int k = 100; map.getBucketCount() == 16; ++k)
        map.set (k, 0);

    std::vector<int> order = intKeysInOrder (map);
    auto at = [&] (int key) { return std::find (order.begin(), order.end(), key) - order.begin(); };
    // New entries go to the front of a chain, so moving 33 and then 1 into the new bucket reverses
    // them.
    EXPECT_LT (at (1), at (33)) << "after a rehash that keeps them together, oldest first";
}

TEST (HashMap, ClassValuesLiveAndDieWithTheirEntries)
{
    Counted::alive = 0;
    {
        HashMap<Key, Counted> map;
        for (int i = 0; i < 40; ++i)
            map.set (Key (std::to_string (i)), Counted (i, "payload"));
        map.remove (Key ("3"));
        HashMap<Key, Counted> copy (map);
        HashMap<Key, Counted> assigned;
        assigned = copy;
        EXPECT_EQ (assigned.get (Key ("39")).text(), "payload");
        copy.clear();
    }
    // A leaked value would leave the count above zero and one destroyed twice would push it below.
    // The scope has to close first, as the maps themselves hold values until then.
    EXPECT_EQ (Counted::alive, 0);
}

//==============================================================================
TEST (LinkedList, Operations)
{
    auto contents = [] (const LinkedList<std::string>& l) { return std::vector<std::string> (l.begin(), l.end()); };

    LinkedList<std::string> list;
    list.add ("A");
    list.add ("B");
    list.add ("C");
    list.insert (0, "D");
    EXPECT_EQ (contents (list), (std::vector<std::string> { "D", "A", "B", "C" }));
    EXPECT_EQ (list.get (2), "B");

    // Removing the tail must also move `last` back to "B", or a later `add` would link onto a dead
    // node.
    list.removeAt (3);
    EXPECT_EQ (contents (list), (std::vector<std::string> { "D", "A", "B" }));
    EXPECT_EQ (list.last->value, "B");

    // The target is the index the element has afterwards: D taken from 0 ends up at 2, behind both
    // others.
    list.move (0, 2);
    EXPECT_EQ (contents (list), (std::vector<std::string> { "A", "B", "D" }));
    list.move (1, 1);
    list.move (2, 0);
    EXPECT_EQ (contents (list), (std::vector<std::string> { "D", "A", "B" }));
    EXPECT_EQ (list.indexOf ("Z"), -1);
    EXPECT_EQ (list.indexOf ("B"), 2);

    LinkedList<std::string> copy (list);
    copy.add ("E");
    EXPECT_EQ (list.count, 3);
    list = copy;
    EXPECT_EQ (contents (list), (std::vector<std::string> { "D", "A", "B", "E" }));

    LinkedList<std::string> one;
    one.add ("X");
    EXPECT_EQ (one.removeAndReturn (0), "X");
    EXPECT_EQ (one.count, 0);
    EXPECT_EQ (one.last, nullptr);
}

namespace
{
// Every node of the order list points at a live entry of the map, each exactly once.
template <class Map>
void expectOrderListMatches (Map& map)
{
    // Entries are compared by address below, so a node left pointing at an entry of another map,
    // or at a freed one, fails even if the key matches. The assertions return from this helper
    // only; the calling test goes on.
    ASSERT_EQ (map.getOrder().count, map.count);
    for (const auto* entry : map.getOrder())
        ASSERT_EQ (map.findEntry (entry->key), entry);
}
} // namespace

TEST (LinkedHashMap, InsertionOrder)
{
    LinkedHashMap<int, Counted> map;
    map.set (3, Counted (30));
    map.set (1, Counted (10));
    map.set (2, Counted (20));
    EXPECT_EQ (intKeysInOrder (map), (std::vector<int> { 3, 1, 2 }));
    // Overwriting keeps the key's place; only removing it and setting it again moves it to the
    // end.
    map.set (1, Counted (11));
    EXPECT_EQ (intKeysInOrder (map), (std::vector<int> { 3, 1, 2 }));
    EXPECT_EQ (map.get (1).key, 11);
    map.remove (1);
    EXPECT_EQ (intKeysInOrder (map), (std::vector<int> { 3, 2 }));
    map.set (1, Counted (12));
    EXPECT_EQ (intKeysInOrder (map), (std::vector<int> { 3, 2, 1 }));

    LinkedHashMap<int, int> grown;
    std::vector<int> inserted;
    for (int i = 0; i < 40; ++i)
    {
        // 101 is prime, so the 40 keys are all distinct, as `inserted` requires. They run -50,
        // -13, 24, -40 and so on, an order that bucket iteration wouldn't reproduce by chance.
        const int key = (i * 37) % 101 - 50;
        grown.set (key, i);
        inserted.push_back (key);
    }
    EXPECT_EQ (grown.getBucketCount(), 64);
    EXPECT_EQ (intKeysInOrder (grown), inserted);
    expectOrderListMatches (grown);

    grown.clear();
    EXPECT_EQ (grown.getOrder().count, 0);
    EXPECT_EQ (grown.getBucketCount(), 64);
}

TEST (LinkedHashMap, AccessOrder)
{
    // With `true` the most recently used key comes first, and both `get` and an overwriting `set`
    // move a key to the front.
    LinkedHashMap<int, int> map (true);
    map.set (3, 0);
    map.set (1, 0);
    map.set (2, 0);
    EXPECT_EQ (intKeysInOrder (map), (std::vector<int> { 2, 1, 3 }));
    map.get (3);
    EXPECT_EQ (intKeysInOrder (map), (std::vector<int> { 3, 2, 1 }));
    map.set (1, 5);
    EXPECT_EQ (intKeysInOrder (map), (std::vector<int> { 1, 3, 2 }));

    for (int k = 10; k < 30; ++k)
        map.set (k, 0);
    ASSERT_GT (map.getBucketCount(), 16);
    EXPECT_TRUE (map.isAccessOrder());
    const auto order = intKeysInOrder (map);
    // The 20 new keys line up in front, so the three old ones must close the list in their former
    // order. Growing the table must not count as using them.
    EXPECT_EQ (std::vector<int> (order.end() - 3, order.end()), (std::vector<int> { 1, 3, 2 }));
    expectOrderListMatches (map);
}

TEST (LinkedHashMap, CopiesAreDeepAndKeepTheOrder)
{
    Counted::alive = 0;
    {
        LinkedHashMap<int, Counted> map;
        for (int k : { 9, 4, 7, 1, 30, 2, 18, 5, 11, 3, 6, 8, 10, 12 })
            map.set (k, Counted (k, "v"));

        LinkedHashMap<int, Counted> copy (map);
        EXPECT_EQ (intKeysInOrder (copy), intKeysInOrder (map));
        expectOrderListMatches (copy);

        LinkedHashMap<int, Counted> assigned (true);
        assigned.set (100, Counted (100));
        // Drops key 100 and takes over the source's order but keeps the target's own access mode.
        // Since that mode puts new keys first, plainly setting the entries one after another would
        // reverse them.
        assigned = map;
        EXPECT_EQ (intKeysInOrder (assigned), intKeysInOrder (map));
        EXPECT_TRUE (assigned.isAccessOrder());
        expectOrderListMatches (assigned);

        // The copy must still start with 9, which shows that it owns its entries and its order
        // list.
        map.remove (9);
        EXPECT_EQ (intKeysInOrder (copy).front(), 9);
    }
    EXPECT_EQ (Counted::alive, 0);
}
