#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "search/hashtable.h"

namespace {

// Keys that differ only above bit 32 share one group in any table up to 64 GB.
constexpr uint64_t GroupBase = 0x0000000000012340ull;
constexpr uint64_t KeyInGroup(int AIndex) {
    return GroupBase | (uint64_t(AIndex + 1) << 40);
}

struct TProbeResult {
    bool Hit = false;
    int32_t Score = 0;
    uint16_t Move = 0;
    uint8_t Depth = 0;
    uint8_t Flags = 0;
};

TProbeResult ProbeKey(const THashTable& ATable, uint64_t AKey, int32_t APly = 0) {
    TProbeResult r;
    r.Hit = ATable.Probe(AKey, APly, r.Score, r.Move, r.Depth, r.Flags);
    return r;
}

// The slot that holds AKey in its group, or -1.
int SlotOf(const THashTable& ATable, uint64_t AKey) {
    const uint64_t first = AKey & (ATable.SlotCount() - ATable.GetBuckets());
    for (int i = 0; i < ATable.GetBuckets(); ++i) {
        const TEntry e = ATable.ReadSlot(first + i);
        uint64_t data = uint16_t(e.Value) | uint64_t(e.Move) << 16 | uint64_t(e.Depth) << 32
            | uint64_t(e.MoveDepth) << 40 | uint64_t(e.Flags) << 48 | uint64_t(e.Age) << 56;
        if (data != 0 && (data ^ e.KeyXorData) == AKey) return i;
    }
    return -1;
}

TEST(HashTable, EmptyTableMissesWithZeroOutputs) {
    THashTable table(1);
    for (uint64_t key : {uint64_t(0), uint64_t(1), KeyInGroup(3), ~uint64_t(0)}) {
        int32_t score = 7;
        uint16_t move = 7;
        uint8_t depth = 7, flags = 7;
        EXPECT_FALSE(table.Probe(key, 5, score, move, depth, flags)) << key;
        EXPECT_EQ(score, 0);
        EXPECT_EQ(move, 0);
        EXPECT_EQ(depth, 0);
        EXPECT_EQ(flags, 0);
        EXPECT_FALSE(table.VerifyEntry(key));
    }
    table.Store(KeyInGroup(0), 0, 10, 100, 3, hfExact);
    table.Clear();
    EXPECT_FALSE(ProbeKey(table, KeyInGroup(0)).Hit);
    EXPECT_EQ(table.GetCount(), 0);
}

TEST(HashTable, MateScoresAreStoredRelativeToTheNode) {
    struct TCase {
        int32_t Score, StorePly;
        int16_t Stored;
        int32_t ProbePly, Probed;
    };
    const TCase cases[] = {
        {32762, 3, 32765, 1, 32764}, // mate in 5 plies found at ply 3
        {32760, 10, 32767, 0, 32767}, // would pass 32767: capped
        {-32762, 3, -32765, 1, -32764}, // being mated
        {-32760, 10, -32767, 4, -32763}, {32512, 2, 32514, 2, 32512}, // smallest mate score
        {32511, 9, 32511, 1, 32511}, // not a mate score
        {-32511, 9, -32511, 1, -32511}, {500, 7, 500, 0, 500},
        {65536 + 40, 0, 40, 0, 40}, // taken as 16 bits
    };
    for (const TCase& c : cases) {
        THashTable table(1);
        const uint64_t key = KeyInGroup(0);
        table.Store(key, c.StorePly, c.Score, 77, 4, hfLower);
        const int slot = SlotOf(table, key);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(table.ReadSlot((key & (table.SlotCount() - 4)) + slot).Value, c.Stored)
            << c.Score;
        const TProbeResult r = ProbeKey(table, key, c.ProbePly);
        ASSERT_TRUE(r.Hit);
        EXPECT_EQ(r.Score, c.Probed) << c.Score;
        EXPECT_EQ(r.Move, 77);
        EXPECT_EQ(r.Depth, 4);
        EXPECT_EQ(r.Flags, hfLower);
    }
}

TEST(HashTable, ReplacementPrefersOlderThenShallowerSlots) {
    // Current age, depths 9, 3, 7, 3: the first depth-3 slot goes.
    {
        THashTable table(1);
        const int depths[] = {9, 3, 7, 3};
        for (int i = 0; i < 4; ++i) table.Store(KeyInGroup(i), 0, 0, 0, depths[i], hfLower);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(SlotOf(table, KeyInGroup(i)), i);
        table.Store(KeyInGroup(9), 0, 0, 0, 20, hfLower);
        EXPECT_EQ(SlotOf(table, KeyInGroup(9)), 1);
        EXPECT_FALSE(table.VerifyEntry(KeyInGroup(1)));
        for (int i : {0, 2, 3}) EXPECT_TRUE(table.VerifyEntry(KeyInGroup(i))) << i;
        EXPECT_EQ(table.GetCount(), 4); // taking over a slot of this search adds nothing
    }
    // A slot of an earlier search goes first, however deep.
    {
        THashTable table(1);
        const int depths[] = {9, 3, 50, 3};
        for (int i = 0; i < 4; ++i) table.Store(KeyInGroup(i), 0, 0, 0, depths[i], hfLower);
        table.NewSearch();
        EXPECT_EQ(table.GetCount(), 0);
        for (int i : {0, 1, 3}) table.Store(KeyInGroup(i), 0, 0, 0, depths[i], hfLower);
        EXPECT_EQ(table.GetCount(), 3); // refreshing an old slot counts as taken over
        table.Store(KeyInGroup(9), 0, 0, 0, 1, hfLower);
        EXPECT_EQ(SlotOf(table, KeyInGroup(9)), 2);
        EXPECT_FALSE(table.VerifyEntry(KeyInGroup(2)));
        EXPECT_EQ(table.GetCount(), 4);
    }
    // Among several old slots the shallowest; ties keep the earlier slot.
    {
        THashTable table(1);
        const int depths[] = {6, 2, 8, 2};
        for (int i = 0; i < 4; ++i) table.Store(KeyInGroup(i), 0, 0, 0, depths[i], hfLower);
        table.NewSearch();
        table.Store(KeyInGroup(0), 0, 0, 0, 1, hfLower);
        table.Store(KeyInGroup(9), 0, 0, 0, 1, hfLower);
        EXPECT_EQ(SlotOf(table, KeyInGroup(9)), 1);
    }
}

TEST(HashTable, SameKeyKeepsTheBetterFoundedMove) {
    struct TStep {
        uint16_t Move;
        int32_t Depth;
        uint16_t KeptMove;
        uint8_t KeptMoveDepth;
    };
    // Applied in order to one key.
    const TStep steps[] = {
        {100, 8, 100, 8},
        {0, 10, 100, 8}, // no move: the old one stays with its own depth
        {200, 5, 100, 8}, // found shallower: the old one stays
        {300, 8, 300, 8}, // as deep: replaced
        {400, 9, 400, 9},
    };
    THashTable table(1);
    const uint64_t key = KeyInGroup(2);
    for (const TStep& s : steps) {
        table.Store(key, 0, s.Depth * 10, s.Move, s.Depth, hfLower);
        const TProbeResult r = ProbeKey(table, key);
        ASSERT_TRUE(r.Hit);
        EXPECT_EQ(r.Move, s.KeptMove) << s.Move;
        EXPECT_EQ(r.Depth, s.Depth); // score, depth and flags always follow the new result
        EXPECT_EQ(r.Score, s.Depth * 10);
        const TEntry e = table.ReadSlot((key & (table.SlotCount() - 4)) + SlotOf(table, key));
        EXPECT_EQ(e.MoveDepth, s.KeptMoveDepth) << s.Move;
    }
    EXPECT_EQ(table.GetCount(), 1);
}

TEST(HashTable, DeeperExactResultOfThisSearchIsNotOverwrittenByABound) {
    struct TCase {
        uint8_t NewFlags;
        int32_t NewDepth;
        bool NewSearchBetween;
        bool Replaced;
    };
    const TCase cases[] = {
        {hfLower, 5, false, false},
        {hfUpper, 9, false, false},
        {hfLower, 10, false, true},
        {hfExact, 5, false, true},
        {hfLower, 5, true, true},
    };
    for (const TCase& c : cases) {
        THashTable table(1);
        const uint64_t key = KeyInGroup(1);
        table.Store(key, 0, 111, 50, 10, hfExact);
        if (c.NewSearchBetween) table.NewSearch();
        table.Store(key, 0, 222, 60, c.NewDepth, c.NewFlags);
        const TProbeResult r = ProbeKey(table, key);
        ASSERT_TRUE(r.Hit);
        EXPECT_EQ(r.Score, c.Replaced ? 222 : 111) << int(c.NewFlags) << " " << c.NewDepth;
        EXPECT_EQ(r.Flags, c.Replaced ? c.NewFlags : uint8_t(hfExact));
    }
}

TEST(HashTable, SizeIsTheLargestPowerOfTwoThatFits) {
    struct TCase {
        uint64_t Megabytes, Slots, ReportedMegabytes;
    };
    const TCase cases[]
        = {{1, 65536, 1}, {2, 131072, 2}, {3, 131072, 2}, {5, 262144, 4}, {0, 1, 0}};
    THashTable table(4);
    for (const TCase& c : cases) {
        table.SetSize(c.Megabytes);
        EXPECT_EQ(table.SlotCount(), c.Slots) << c.Megabytes;
        EXPECT_EQ(table.GetSize(), c.ReportedMegabytes) << c.Megabytes;
    }
}

TEST(HashTable, TableSmallerThanAGroupStaysInBounds) {
    for (int buckets : {1, 2, 4, 8}) {
        THashTable table(0);
        table.SetBuckets(buckets);
        for (int i = 0; i < 20; ++i)
            table.Store(KeyInGroup(i) + i, 0, i, uint16_t(i + 6), i, hfLower);
        EXPECT_TRUE(table.VerifyEntry(KeyInGroup(19) + 19)) << buckets;
        EXPECT_EQ(ProbeKey(table, KeyInGroup(19) + 19).Score, 19);
        table.Prefetch(KeyInGroup(3));
    }
}

// A new table comes from fresh memory and a clear of an untouched table is skipped: whatever the
// order of stores, clears and resizes, an emptied table finds nothing of what came before.
TEST(HashTable, EveryClearAndResizeEmptiesTheTable) {
    THashTable table(1);
    const auto storeAll = [&table] {
        for (int i = 0; i < 4; ++i) table.Store(KeyInGroup(i) + 64 * i, 0, i, 7, 3, hfExact);
    };
    const auto expectEmpty = [&table](const char* AStep) {
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(table.VerifyEntry(KeyInGroup(i) + 64 * i)) << AStep << " " << i;
        EXPECT_EQ(table.GetCount(), 0) << AStep;
    };
    expectEmpty("new");
    table.Clear();
    storeAll();
    table.Clear();
    expectEmpty("clear after stores");
    table.Clear();
    storeAll();
    table.Clear();
    expectEmpty("second clear after stores");
    storeAll();
    table.SetSize(1);
    expectEmpty("same size again");
    storeAll();
    table.SetSize(4);
    expectEmpty("larger");
    storeAll();
    table.Clear();
    expectEmpty("clear of the larger table");
}

TEST(HashTable, ImpossibleSizeKeepsThePreviousTable) {
    THashTable table(1);
    table.Store(KeyInGroup(0), 0, 42, 9, 3, hfExact);
    for (uint64_t megabytes :
        {uint64_t(1) << 30, uint64_t(1) << 45, ~uint64_t(0), uint64_t(int64_t(-1))}) {
        EXPECT_THROW(table.SetSize(megabytes), std::runtime_error) << megabytes;
        EXPECT_EQ(table.SlotCount(), 65536u);
        EXPECT_EQ(ProbeKey(table, KeyInGroup(0)).Score, 42);
    }
    EXPECT_THROW(THashTable(-1), std::runtime_error);
}

TEST(HashTable, AgeWrapsToAClearedTable) {
    THashTable table(1);
    table.Store(KeyInGroup(0), 0, 1, 0, 1, hfExact);
    for (int i = 0; i < 254; ++i) table.NewSearch();
    EXPECT_EQ(table.GetAge(), 255);
    EXPECT_TRUE(table.VerifyEntry(KeyInGroup(0)));
    table.Store(KeyInGroup(1), 0, 1, 0, 1, hfExact);
    table.NewSearch();
    EXPECT_EQ(table.GetAge(), 1);
    EXPECT_FALSE(table.VerifyEntry(KeyInGroup(0)));
    EXPECT_FALSE(table.VerifyEntry(KeyInGroup(1)));
    EXPECT_EQ(table.GetCount(), 0);
}

TEST(HashTable, BucketChanges) {
    THashTable table(1);
    table.SetBuckets(3);
    EXPECT_EQ(table.GetBuckets(), 4);
    table.SetBuckets(16);
    EXPECT_EQ(table.GetBuckets(), 4);
    // Fill one group of four, then widen to eight: everything is still found.
    for (int i = 0; i < 4; ++i) table.Store(KeyInGroup(i), 0, i, 0, 5, hfLower);
    table.SetBuckets(8);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(table.VerifyEntry(KeyInGroup(i))) << i;
    // Narrowing to two leaves the last two outside their new group.
    table.SetBuckets(2);
    EXPECT_TRUE(table.VerifyEntry(KeyInGroup(0)));
    EXPECT_TRUE(table.VerifyEntry(KeyInGroup(1)));
    EXPECT_FALSE(table.VerifyEntry(KeyInGroup(2)));
    EXPECT_FALSE(table.VerifyEntry(KeyInGroup(3)));
}

TEST(HashTable, UtilizationCountsSlotsOfThisSearch) {
    THashTable table(1); // 65536 slots
    std::mt19937_64 random(7);
    for (int i = 0; i < 6554; ++i)
        table.Store(uint64_t(i) * 4 + (random() << 20), 0, 0, 0, 1, hfLower);
    EXPECT_EQ(table.GetUtilization(), 100);
    table.NewSearch();
    EXPECT_EQ(table.GetUtilization(), 0);
}

// Several threads store and probe overlapping keys crowded into few groups; a hit must always
// carry the data written for that very key, never a mix of two writes. Meanwhile the next search
// may already begin its age (and, after 255 searches, empty the table): the helper threads of the
// previous search are still storing then.
TEST(HashTable, ConcurrentStoresNeverMixPositions) {
    THashTable table(1);
    constexpr int ThreadCount = 4;
    constexpr int Iterations = 200000;
    // 512 keys over 32 groups of four.
    std::vector<uint64_t> keys;
    std::mt19937_64 keyRandom(12345);
    for (int i = 0; i < 512; ++i) keys.push_back((uint64_t(i % 32) << 2) | (keyRandom() << 20));
    auto moveFor = [](uint64_t AKey) { return uint16_t(AKey >> 48); };
    auto scoreFor = [](uint64_t AKey) { return int32_t((AKey >> 24) % 20000) - 10000; };
    auto depthFor = [](uint64_t AKey) { return int32_t((AKey >> 36) % 60) + 1; };

    std::vector<int> bad(ThreadCount, 0);
    std::vector<int> hits(ThreadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(t + 1);
            for (int i = 0; i < Iterations; ++i) {
                const uint64_t key = keys[random() % keys.size()];
                if (random() & 1) {
                    table.Store(key, 0, scoreFor(key), moveFor(key), depthFor(key), hfLower);
                } else {
                    int32_t score;
                    uint16_t move;
                    uint8_t depth, flags;
                    if (table.Probe(key, 0, score, move, depth, flags)) {
                        ++hits[t];
                        if (score != scoreFor(key) || move != moveFor(key) || depth != depthFor(key)
                            || flags != hfLower)
                            ++bad[t];
                    }
                }
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 600; ++i) {
            table.NewSearch();
            std::this_thread::yield();
        }
    });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(table.GetAge(), 600 % 255 + 1); // two wraps back to 1 on the way
    for (int t = 0; t < ThreadCount; ++t) {
        EXPECT_EQ(bad[t], 0) << "thread " << t;
        EXPECT_GT(hits[t], 0) << "thread " << t;
    }
}

} // namespace
