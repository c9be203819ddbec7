// SPDX-License-Identifier: GPL-3.0-or-later
// The builder's position map (merge of equal keys, unsigned key order, batches)
// and the write filters in their single-precision and unsigned arithmetic.
#include <map>

#include "book_helpers.h"

namespace {

using namespace book_test;

BookRecord game(U64 key, int outcome) {  // outcome: 1 win, 2 draw, else loss
    return {key, 1, outcome == 1 ? 1u : 0u, outcome == 2 ? 1u : 0u};
}

std::vector<BookRecord> drainAll(BookTable& table) {
    std::vector<BookRecord> out;
    EXPECT_TRUE(table.drain([&](const BookRecord& r) {
        out.push_back(r);
        return true;
    }));
    return out;
}

TEST(BookTable, MergesEqualKeysInUnsignedOrder) {
    BookTable table;
    const U64 high = C64(0x8000000000000000);
    for (const BookRecord& r :
         {game(high + 1, 1), game(3, 2), game(high, 0), game(3, 1), game(high + 1, 1), game(3, 0), game(0, 2)})
        table.add(r);
    const std::vector<BookRecord> expected = {{0, 1, 0, 1}, {3, 3, 1, 1}, {high, 1, 0, 0}, {high + 1, 2, 2, 0}};
    EXPECT_EQ(drainAll(table), expected);
    EXPECT_TRUE(drainAll(table).empty());
}

TEST(BookTable, MergesAcrossBatchesOfAVeryLargeCollection) {
    // More single-game records than one batch holds.
    constexpr int kGames = (1 << 21) + 100000;
    constexpr int kKeys = 5003;
    BookTable table;
    std::map<U64, BookRecord> expected;
    for (int i = 0; i < kGames; ++i) {
        const U64 key = U64(i % kKeys) * C64(0x9E3779B97F4A7C15);
        const BookRecord r = game(key, i % 3);
        table.add(r);
        BookRecord& e = expected.try_emplace(key, BookRecord{key, 0, 0, 0}).first->second;
        e.games += 1;
        e.wins += r.wins;
        e.draws += r.draws;
    }
    std::vector<BookRecord> want;
    for (const auto& kv : expected) want.push_back(kv.second);
    EXPECT_EQ(drainAll(table), want);
}

TEST(BookTable, DrainStopsWhenTheWriterFails) {
    BookTable table;
    for (U64 k = 1; k <= 5; ++k) table.add(game(k, 1));
    int seen = 0;
    EXPECT_FALSE(table.drain([&](const BookRecord&) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
}

TEST(BookFilter, GamesAndRazorInTheirExactArithmetic) {
    struct Case {
        BookRecord record;
        long long games;
        float razor;
        bool keep;
    } cases[] = {
        // (10 + 2) x 0.5 / 10 x 100 = 60.
        {{1, 10, 5, 2}, 1, 60.0f, true},
        {{1, 10, 5, 2}, 1, 60.5f, false},
        {{1, 10, 5, 2}, 10, 0.0f, true},
        {{1, 10, 5, 2}, 11, 0.0f, false},
        // Razor 0 keeps a position that was only ever lost.
        {{1, 1, 0, 0}, 1, 0.0f, true},
        // Games compared as unsigned 64-bit numbers: a negative minimum keeps nothing.
        {{1, 10, 5, 2}, -1, 0.0f, false},
        {{1, C64(0xFFFFFFFFFFFFFFFF), 0, 0}, -1, -1.0f, true},
        // One win in three games: 33.3333359 in single precision, 33.3333333
        // in double; a razor between them tells the two apart.
        {{1, 3, 1, 0}, 1, 33.333336f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keepBookRecord(c.record, c.games, c.razor), c.keep)
            << c.record << " games " << c.games << " razor " << c.razor;
    // The last case only tells the precisions apart if the double score is below its razor.
    EXPECT_LT(double(100) / 3, double(33.333336f));
}

}  // namespace
