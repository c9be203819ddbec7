// SPDX-License-Identifier: GPL-3.0-or-later
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hash/hash.h"
#include "memory_limits.h"
#include "moveordering/moveordering.h"
#include "test_support.h"

namespace {

// Quiet moves to tell entries apart.
uint32_t quietMove(int n) { return makeMoveWord(n % 64, (n + 9) % 64, KNIGHT, EMPTY); }

// A table of 61 entries and a key whose two slots do not wrap around.
class SmallTable : public ::testing::Test {
protected:
    // A slot takes 16 bytes, so 1024 bytes hold 64 of them, and the largest prime not above 64 is
    // 61. A failed ASSERT here keeps the test body from running on a table of another size.
    void SetUp() override {
        ASSERT_TRUE(allocHashTable(1024));
        n = hashEntryCount();
        ASSERT_EQ(n, 61u);
        base = C64(0x9E3779B97F4A7C15);
        // A remainder of n - 1 would put the second slot at 0. One step up turns that remainder
        // into 0, so the two slots are always first and first + 1, which the tests read by index.
        if (base % n == n - 1) ++base;
        first = uint32_t(base % n);
    }
    // Keys sharing both slots of base.
    U64 key(int j) const { return base + U64(j) * n; }
    // The copy is handed out on a miss too, so look at *e only after a true return.
    bool found(U64 k, HashEntry* e = nullptr) {
        HashEntry copy;
        int r = probeHash(k, &copy);
        if (e) *e = copy;
        return r == 1;
    }

    uint32_t n = 0;
    U64 base = 0;
    uint32_t first = 0;
};

TEST(HashSizing, EntryCountIsTheLargestPrimeTheBudgetHolds) {
    struct Case {
        uint64_t bytes;
        uint32_t entries;
    };
    // The budget is divided by 16 and then lowered to a prime: 160 bytes give 10 slots and so 7
    // entries, 64 bytes give 4 and so 3. A budget of 47 bytes has room for two slots, yet the call
    // succeeds and leaves no table.
    const Case cases[] = {
        {0, 0}, {47, 0}, {48, 3}, {64, 3}, {160, 7}, {1024, 61}, {67108864, 4194301},  // the default 64 MiB
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(allocHashTable(c.bytes));
        EXPECT_EQ(hashEntryCount(), c.entries) << c.bytes;
        EXPECT_EQ(hashTableExists(), c.entries != 0) << c.bytes;
    }
    // Replaces the 64 MiB table of the last case with a small one for whatever runs next in this
    // process.
    allocHashTable(1024);
}

// 1 MiB has room for 65536 slots, hence 65521 entries. With only 64 MiB of address space left the
// 1 GiB request has to fail, and the entry stored before must still be found, so the old table may
// not be given up before the new one is in hand.
TEST(HashSizing, FailedAllocationKeepsTheOldTableAndItsContent) {
    if (kSanitized) GTEST_SKIP() << "address-space caps clash with the sanitizers";
    // The block runs in a child process, and the address-space cap ends with it. The exit status
    // is its answer, so all checks are folded into ok, and _Exit leaves without running
    // destructors or exit handlers.
    EXPECT_EXIT(
        {
            allocHashTable(1 << 20);
            storeHash(C64(12345), quietMove(1), -100, 100, 7, 3, 0);
            limitAddressSpace(C64(64) << 20);
            bool ok = !allocHashTable(C64(1) << 30);
            HashEntry e;
            ok = ok && hashEntryCount() == 65521 && probeHash(C64(12345), &e) == 1 && e.score == 7;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// With no old table to fall back on, a request that cannot be met shrinks instead of failing: 4
// GiB asked for with 256 MiB of headroom must return true and end with more than 32 MiB and at
// most 256 MiB.
TEST(HashSizing, WithoutATableTheLargestPossibleSizeIsTaken) {
    if (kSanitized) GTEST_SKIP() << "address-space caps clash with the sanitizers";
    EXPECT_EXIT(
        {
            allocHashTable(0);
            limitAddressSpace(C64(256) << 20);
            bool ok = allocHashTable(C64(4) << 30) && hashTableExists();
            const uint64_t bytes = uint64_t(hashEntryCount()) * 16;
            ok = ok && bytes <= (C64(256) << 20) && bytes > (C64(32) << 20);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SmallTable, FreshOrResetTableMissesEverything) {
    // The empty pattern decodes to this key, and the root entry holds the
    // pattern's plain check word: neither may be found.
    const U64 keys[] = {0, 1, base, ~C64(0x1234567890ABCDEF), C64(0x1234567890ABCDEF), ~C64(0)};
    for (U64 k : keys) EXPECT_FALSE(found(k)) << k;
    // These two stores fill both slots of base, and the root store fills the separate root entry,
    // so the reset has to empty all three places.
    for (int j = 0; j < 2; ++j) storeHash(key(j), quietMove(j), -10, 10, 0, 4, 0);
    storeRootHash(keys[3], quietMove(5), -10, 10, 0, 4, 0);
    resetHashTable();
    for (U64 k : keys) EXPECT_FALSE(found(k)) << k;
    EXPECT_FALSE(found(key(0)));
    EXPECT_FALSE(found(key(1)));
}

// A store under a key already present overwrites that entry whatever its depth. Otherwise the slot
// worth less gives way, the first one on a tie, and an entry of an earlier generation loses to a
// current one even at depth 40 against 1. A new entry shallower than two current ones is dropped.
TEST_F(SmallTable, ReplacementByDepthAndAge) {
    struct Store {
        int keyIndex;  // stores key(keyIndex); -1 advances the age instead
        int depth;
    };
    struct Case {
        const char* name;
        std::vector<Store> stores;
        std::vector<int> depthAfter;  // per key index; 0 = not found
    };
    // Keys 0, 1 and 2 compete for the same two slots. In the last case eight advances bring the
    // generation back to its starting value, so the two entries of depth 40 look current again and
    // turn away the one of depth 1.
    const Case cases[] = {
        {"deeper first slot sends a new key to the second", {{0, 10}, {1, 5}}, {10, 5}},
        {"both slots deeper: nothing stored", {{0, 10}, {1, 10}, {2, 5}}, {10, 10, 0}},
        {"same key overwrites a deeper entry", {{0, 10}, {0, 3}}, {3}},
        {"same key in the second slot overwrites it", {{0, 10}, {1, 10}, {1, 2}}, {10, 2}},
        {"equal values: the first slot gives way", {{0, 5}, {1, 5}, {2, 5}}, {0, 5, 5}},
        {"the shallower slot gives way", {{0, 10}, {1, 3}, {2, 5}}, {10, 0, 5}},
        {"a new generation replaces depth 40 with depth 1", {{0, 40}, {1, 40}, {-1, 0}, {2, 1}}, {0, 40, 1}},
        {"the older second slot gives way", {{0, 40}, {1, 40}, {-1, 0}, {0, 40}, {2, 1}}, {40, 0, 1}},
        {"after eight generations an entry counts as current",
         {{0, 40}, {1, 40}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {2, 1}},
         {40, 40, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetHashTable();
        for (const Store& s : c.stores) {
            if (s.keyIndex < 0)
                advanceHashAge();
            else
                storeHash(key(s.keyIndex), quietMove(s.keyIndex), -50, 50, 0, s.depth, 0);
        }
        // Zero can stand for a miss because storeHash demands a depth above 0.
        for (size_t j = 0; j < c.depthAfter.size(); ++j) {
            HashEntry e;
            const bool hit = found(key(int(j)), &e);
            EXPECT_EQ(hit, c.depthAfter[j] != 0) << "key " << j;
            if (hit) {
                EXPECT_EQ(e.depth, c.depthAfter[j]) << "key " << j;
                EXPECT_EQ(entryMove(e), quietMove(int(j))) << "key " << j;
            }
        }
    }
}

TEST_F(SmallTable, SecondKeyLandsInTheSecondSlot) {
    // Depth 10 in the first slot outranks the depth 5 that follows, which sends the second key on
    // to first + 1.
    storeHash(key(0), quietMove(0), -50, 50, 0, 10, 0);
    storeHash(key(1), quietMove(1), -50, 50, 0, 5, 0);
    EXPECT_EQ(entryMove(readHashSlot(first)), quietMove(0));
    EXPECT_EQ(entryMove(readHashSlot(first + 1)), quietMove(1));
}

// The second slot of a key is (key + 1) mod n: after the last slot comes slot
// 0, and the largest key's successor wraps to 0 as well. With its first slot
// taken by a deeper entry at home, a key goes to its second slot.
TEST_F(SmallTable, SecondSlotWrapsAround) {
    // Both keys leave remainder n - 1. The second is the largest such key: 2^64 - 1 leaves 15 when
    // divided by 61, so 16 is taken off and the remainder becomes 60. The outer % n takes off
    // nothing if the largest key already fits.
    const U64 keys[] = {U64(n - 1) + U64(n) * 1000, ~U64(0) - (~U64(0) % n + 1) % n};
    for (const U64 k : keys) {
        ASSERT_EQ(k % n, n - 1) << k;
        resetHashTable();
        // k - n has the same two slots as k, and its depth of 20 keeps the first one.
        storeHash(k - n, quietMove(2), -50, 50, 0, 20, 0);
        storeHash(k, quietMove(3), -50, 50, 0, 5, 0);
        EXPECT_EQ(entryMove(readHashSlot(n - 1)), quietMove(2)) << k;
        EXPECT_EQ(entryMove(readHashSlot(0)), quietMove(3)) << k;
        HashEntry e;
        ASSERT_EQ(probeHash(k, &e), 1) << k;
        EXPECT_EQ(entryMove(e), quietMove(3));
    }
    resetHashTable();
    // The largest key has remainder 15, but adding 1 overflows to 0 before the modulus is taken.
    // Its second slot is therefore 0 and not 16, and store and probe must agree on that.
    const U64 largest = ~U64(0);
    storeHash(largest - n, quietMove(4), -50, 50, 0, 20, 0);
    storeHash(largest, quietMove(5), -50, 50, 0, 5, 0);
    HashEntry e;
    ASSERT_EQ(probeHash(largest, &e), 1);
    EXPECT_EQ(entryMove(e), quietMove(5));
    EXPECT_EQ(entryMove(readHashSlot(0)), quietMove(5));
}

// A score of size 31872 or more is stored relative to its node: 31990 at ply 5 becomes 31995, and
// read back at ply 3 it gives 31992. Negative scores mirror this, and smaller ones stay unchanged.
// A score at or above beta is kept as a lower bound, one at or below alpha as an upper bound, and
// one in between as exact.
TEST_F(SmallTable, BoundsMateScoresAndDataWord) {
    struct Case {
        int score, alpha, beta, ply;
        int stored;
        int bound;
        int readAtPly3;
    };
    const Case cases[] = {
        {31990, -32000, 32000, 5, 31995, HASH_EXACT, 31992},
        {-31990, -32000, 32000, 5, -31995, HASH_EXACT, -31992},
        {31871, -32000, 32000, 5, 31871, HASH_EXACT, 31871},  // not yet a mate score
        {31872, -32000, 32000, 4, 31876, HASH_EXACT, 31873},
        {-31872, -32000, 32000, 4, -31876, HASH_EXACT, -31873},
        {50, 0, 50, 2, 50, HASH_LOWER, 50},
        {0, 0, 50, 2, 0, HASH_UPPER, 0},
        {25, 0, 50, 2, 25, HASH_EXACT, 25},
    };
    // The entries must carry age 2 below, which holds only if the generation starts at 0 once the
    // fixture has set up its table.
    advanceHashAge();
    advanceHashAge();
    // The two flag bits are not part of the stored move: entryMove must give back the plain word.
    const uint32_t flagged = quietMove(3) | MOVE_CHECK | MOVE_PASSER;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        storeHash(base, flagged, c.alpha, c.beta, c.score, 6, c.ply);
        HashEntry e;
        ASSERT_TRUE(found(base, &e));
        // A probe returns the score still relative to the node; the caller converts it with
        // scoreFromHash and its own ply.
        EXPECT_EQ(e.score, c.stored);
        EXPECT_EQ(scoreFromHash(e.score, 3), c.readAtPly3);
        EXPECT_EQ(entryBound(e), c.bound);
        EXPECT_EQ(entryMove(e), quietMove(3));
        EXPECT_EQ(entryAge(e), 2);
        EXPECT_EQ(e.depth, 6);
    }
}

TEST_F(SmallTable, EntryMixedFromTwoWritesIsNeverReturned) {
    // Second writes for the same key that differ from the first in one field
    // each: the check word of one write never fits the other's fields.
    struct Write {
        const char* name;
        uint32_t move;
        int alpha, beta, score, depth;
    };
    // Score 10 inside -50..50 is exact. The "bound" write lowers beta to 10, which turns the same
    // score into a lower bound and leaves the other fields alone.
    const Write first_ = {"first", quietMove(1), -50, 50, 10, 3};
    const Write seconds[] = {
        {"move", quietMove(2), -50, 50, 10, 3},
        {"bound", quietMove(1), -50, 10, 10, 3},
        {"score", quietMove(1), -50, 50, -20, 3},
        {"depth", quietMove(1), -50, 50, 10, 7},
    };
    for (const Write& w : seconds) {
        SCOPED_TRACE(w.name);
        resetHashTable();
        // Both writes use the same key and so land in the same slot, which is read after each to
        // get the two whole images a and b.
        storeHash(base, first_.move, first_.alpha, first_.beta, first_.score, first_.depth, 0);
        const HashEntry a = readHashSlot(first);
        storeHash(base, w.move, w.alpha, w.beta, w.score, w.depth, 0);
        const HashEntry b = readHashSlot(first);

        ASSERT_NE(entryCheckWord(a), entryCheckWord(b));

        // The four mixtures are b's fields with a's check word, a's fields with b's check word,
        // and b with just the low or the high half of a's check word.
        HashEntry checkOfA = b, checkOfB = a, lowHalfOfA = b, highHalfOfA = b;
        checkOfA.checkLow = a.checkLow;
        checkOfA.checkHigh = a.checkHigh;
        checkOfB.checkLow = b.checkLow;
        checkOfB.checkHigh = b.checkHigh;
        lowHalfOfA.checkLow = a.checkLow;
        highHalfOfA.checkHigh = a.checkHigh;
        for (const HashEntry& torn : {checkOfA, checkOfB, lowHalfOfA, highHalfOfA}) {
            if (std::memcmp(&torn, &b, sizeof b) == 0) continue;  // that half is the same in both writes
            writeHashSlot(first, torn);
            EXPECT_FALSE(found(base));
        }
        // Putting b back whole must make it readable again, which shows that the misses came from
        // the mixing and not from the direct slot writes.
        writeHashSlot(first, b);
        HashEntry e;
        ASSERT_TRUE(found(base, &e));
        EXPECT_EQ(std::memcmp(&e, &b, sizeof e), 0);
    }
}

// The protocol thread reads while the search thread writes: every entry it
// gets must be one that was written whole.
TEST_F(SmallTable, ConcurrentReaderSeesOnlyWholeEntries) {
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Move, score and depth all derive from i % 64, so the reader can take i from the score
        // and check the other two against it. The scores stay below 64, far from the mate range,
        // and are stored unchanged.
        for (int i = 1; i <= 200000; ++i) storeHash(base, quietMove(i % 64), -32000, 32000, i % 64, 1 + i % 64, 0);
        done = true;
    });
    // The number of hits depends on thread timing, so it is only reported and not asserted.
    int hits = 0, bad = 0;
    while (!done.load()) {
        HashEntry e;
        if (probeHash(base, &e)) {
            ++hits;
            const int i = e.score;
            if (entryMove(e) != quietMove(i) || e.depth != 1 + i) ++bad;
        }
    }
    writer.join();
    EXPECT_EQ(bad, 0) << "of " << hits;
}

TEST_F(SmallTable, RootEntrySurvivesItsSlots) {
    const U64 root = key(0);
    // Beta is -31999, so the score 40 is stored as a lower bound. The two stores after it, at
    // depth 10, then take both slots of this key, and later probes of root can be answered only
    // from the root entry.
    storeRootHash(root, quietMove(1), -32000, -31999, 40, 6, 0);
    storeHash(key(1), quietMove(2), -50, 50, 0, 10, 0);
    storeHash(key(2), quietMove(3), -50, 50, 0, 10, 0);
    EXPECT_NE(entryMove(readHashSlot(first)), quietMove(1));
    EXPECT_NE(entryMove(readHashSlot(first + 1)), quietMove(1));

    // 12345 is 202 x 61 + 23, so this key's slots lie 23 places further round and never coincide
    // with those of root.
    const U64 nextRoot = base + 12345;
    struct Step {
        U64 key;
        uint32_t move;
        int alpha, beta, score, depth;
        uint32_t rootMove;  // what probing the first root key answers afterwards
    };
    const Step steps[] = {
        {root, 0, 0, 0, 0, 0, quietMove(1)},                        // as stored above
        {root, quietMove(4), -32000, -31999, 30, 6, quietMove(1)},  // worse lower bound, same depth: kept
        {root, quietMove(5), -32000, -31999, 50, 6, quietMove(5)},  // better lower bound
        {root, quietMove(6), -32000, 32000, 20, 6, quietMove(6)},   // exact score replaces
        {root, quietMove(7), -32000, -31999, 10, 7, quietMove(7)},  // deeper lower bound replaces
        {nextRoot, quietMove(8), -32000, -31999, 5, 7, 0},          // a new root replaces whatever it scores
    };
    // The steps build on each other without a reset. The first has move 0 and stores nothing; it
    // only checks the state left by the stores above.
    for (const Step& s : steps) {
        if (s.move) storeRootHash(s.key, s.move, s.alpha, s.beta, s.score, s.depth, 0);
        HashEntry e;
        const bool hit = found(root, &e);
        EXPECT_EQ(hit, s.rootMove != 0);
        if (hit) {
            EXPECT_EQ(entryMove(e), s.rootMove);
        }
    }
    HashEntry e;
    ASSERT_TRUE(found(nextRoot, &e));
    EXPECT_EQ(entryMove(e), quietMove(8));
}

// The message an assertion of the table prints, as a regular expression.
std::string assertionMessage(const std::string& text, const char* module, const char* function) {
    // Characters special in a regular expression get a backslash; the null-pointer text, for one,
    // contains parentheses and an asterisk.
    std::string quoted;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) quoted += '\\';
        quoted += c;
    }
    // The line number is left open, so edits to the tested sources do not break the match.
    return "assertion \"" + quoted + "\" failed: module " + module + ", line [0-9]+, function " + function;
}

TEST(HashAssertions, BrokenPreconditionsStopWithTheirText) {
    struct Case {
        const char* text;
        const char* function;
        void (*call)();
        // Default for the table's own assertions; the orderMoves case overrides it.
        const char* module = "hash";
    };
    // The score limit applies to the value after the ply adjustment: 32700 at ply 100 becomes
    // 32800, above 32767. A budget of 47 bytes leaves no table, just as 0 does.
    const Case cases[] = {
        {"hashTable!=((void *)0)", "probeHash",
         [] {
             allocHashTable(0);
             HashEntry e;
             probeHash(1, &e);
         }},
        {"hashTable!=((void *)0)", "storeHash",
         [] {
             allocHashTable(47);
             storeHash(1, quietMove(1), -1, 1, 0, 1, 0);
         }},
        {"m!=0", "storeHash", [] { storeHash(1, 0, -1, 1, 0, 1, 0); }},
        {"alpha<beta", "storeHash", [] { storeHash(1, quietMove(1), 5, 5, 0, 1, 0); }},
        {"depth>0", "storeHash", [] { storeHash(1, quietMove(1), -1, 1, 0, 0, 0); }},
        {"depth>=-32768 && depth<=32767", "storeHash", [] { storeHash(1, quietMove(1), -1, 1, 0, 40000, 0); }},
        {"score>=-32768 && score<=32767", "storeHash", [] { storeHash(1, quietMove(1), -1, 1, 32700, 1, 100); }},
        {"t_move!=0", "orderMoves",
         [] {
             // A list whose only move word is 0 trips the check in orderMoves.
             MoveList list;
             list.moveCount = 1;
             list.moves[0] = {0, 0};
             HistoryTables tables;
             orderMoves(&StartPosition, &list, 0, 0, tables);
         },
         "moveordering"},
    };
    // Each call dies in a child process, so a table dropped in one case is still there for the
    // next.
    for (const Case& c : cases) EXPECT_DEATH(c.call(), assertionMessage(c.text, c.module, c.function)) << c.text;
}

}  // namespace
