// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <climits>
#include <initializer_list>
#include <vector>

#include "moveordering/moveordering.h"
#include "test_support.h"

namespace {

// Scores orderMoves hands out, from the top: the hash move sits at the int32 maximum, then BAND
// plus the exchange value for winning captures, then the two killers. Losing captures get their
// exchange value minus BAND, so -700 becomes -2147400700, still above the -2147483647 that the
// picker treats as handed out.
constexpr int32_t HASH_SCORE = 2147483647;
constexpr int32_t BAND = 2147400000;
constexpr int32_t KILLER1 = 2147300002;
constexpr int32_t KILLER2 = 2147300000;

// The score 12345 is junk on purpose: an expectation on a score can then only pass if the code
// under test has overwritten it.
MoveList listOf(std::initializer_list<uint32_t> moves) {
    MoveList list;
    list.moveCount = 0;
    for (uint32_t m : moves) list.moves[list.moveCount++] = {m, 12345};
    return list;
}

// googletest builds a new fixture object for each TEST_F, so history and killers never carry over
// from one test to the next, while they do add up within a test.
class Ordering : public ::testing::Test {
protected:
    HistoryTables tables;  // zeroed: no history, no killers
};

TEST_F(Ordering, FlagsFromTheBoardBeforeTheMove) {
    struct Case {
        const char* name;
        const char* fen;
        uint32_t move;
        bool passer, check;
    };
    // Squares count from a1 = 0 along the ranks, so 28 is e4 and 36 is e5. A passer is judged from
    // the square the pawn leaves: with a black pawn on d5, e4e5 is expected unflagged, although d5
    // would no longer be ahead of a pawn on e5.
    const Case cases[] = {
        {"enemy pawn level on the next file", "4k3/8/8/8/3pP3/8/8/4K3 w - - 0 1", makeMoveWord(28, 36, PAWN, EMPTY),
         true, false},
        {"enemy pawn ahead on the next file", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", makeMoveWord(28, 36, PAWN, EMPTY),
         false, false},
        {"enemy pawn ahead on the same file", "4k3/4p3/8/8/4P3/8/8/4K3 w - - 0 1", makeMoveWord(28, 36, PAWN, EMPTY),
         false, false},
        {"enemy pawn two files away", "4k3/8/8/2p5/4P3/8/8/4K3 w - - 0 1", makeMoveWord(28, 36, PAWN, EMPTY), true,
         false},
        {"front pawn of a doubled pair", "4k3/8/8/8/4P3/8/4P3/4K3 w - - 0 1", makeMoveWord(28, 36, PAWN, EMPTY), true,
         false},
        {"rear pawn of a doubled pair", "4k3/8/8/8/4P3/8/4P3/4K3 w - - 0 1", makeMoveWord(12, 20, PAWN, EMPTY), false,
         false},
        {"black pawn with a white pawn ahead", "4k3/8/8/3p4/4P3/8/8/4K3 b - - 0 1", makeMoveWord(35, 27, PAWN, EMPTY),
         false, false},
        {"black pawn with the way clear", "4k3/8/8/p7/4P3/8/8/4K3 b - - 0 1", makeMoveWord(32, 24, PAWN, EMPTY), true,
         false},
        {"knight to a checking square", "4k3/8/8/8/6N1/8/8/4K3 w - - 0 1", makeMoveWord(30, 45, KNIGHT, EMPTY), false,
         true},
        {"pawn to a checking square", "4k3/8/3P4/8/8/8/8/4K3 w - - 0 1", makeMoveWord(43, 51, PAWN, EMPTY), true, true},
        {"rook along an open rank", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", makeMoveWord(0, 56, ROOK, EMPTY), false, true},
        {"promotion judged as a pawn", "5k2/3P4/8/8/8/8/8/4K3 w - - 0 1", makeMoveWord(51, 59, PAWN, EMPTY, QUEEN),
         true, false},
        {"discovered check is not flagged", "4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", makeMoveWord(28, 38, KNIGHT, EMPTY),
         false, false},
        {"castling is never flagged", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", CASTLE_KINGSIDE, false, false},
    };
    for (const Case& c : cases) {
        const Position p = fenPosition(c.fen);
        MoveList list = listOf({c.move});
        // Ply 0 and hash move 0 with empty tables leave only the board to decide the flags.
        orderMoves(&p, &list, 0, 0, tables);
        EXPECT_EQ((list.moves[0].move & MOVE_PASSER) != 0, c.passer) << c.name;
        EXPECT_EQ((list.moves[0].move & MOVE_CHECK) != 0, c.check) << c.name;
        // The flags live outside MOVE_BITS, so masking must give back the move word exactly as it
        // went in.
        EXPECT_EQ(list.moves[0].move & MOVE_BITS, c.move) << c.name;
    }
}

TEST_F(Ordering, ScoreBands) {
    // White: passed pawn a5, pawn e4, knight c3, queen d1; black: knight d5
    // guarded by the e6 pawn.
    const Position p = fenPosition("4k3/8/3pp3/P2n4/4P3/2N5/8/3QK3 w - - 0 1");
    // The push is a5a6, the queen check d1a4, and the killers are c3e2 and e1f2.
    const uint32_t push = makeMoveWord(32, 40, PAWN, EMPTY);
    const uint32_t queenCheck = makeMoveWord(3, 24, QUEEN, EMPTY);
    const uint32_t killerA = makeMoveWord(18, 12, KNIGHT, EMPTY);
    const uint32_t killerB = makeMoveWord(4, 13, KING, EMPTY);
    // A bad move costs one point of history, so two calls give the -2 expected below.
    recordBadMove(push, WHITE, tables);
    recordBadMove(push, WHITE, tables);
    // A good move earns its depth squared, here 3 * 3 = 9. It is recorded at ply 7 so that it does
    // not become a killer at ply 2, where the list is scored.
    recordGoodMove(queenCheck, 3, WHITE, 7, tables);
    // The order of these two calls matters: the move recorded last becomes the first killer and
    // pushes the earlier one to second place. Both also gain 4 points of history, which the killer
    // scores hide.
    recordGoodMove(killerB, 2, WHITE, 2, tables);
    recordGoodMove(killerA, 2, WHITE, 2, tables);

    struct Row {
        const char* name;
        uint32_t move;
        uint32_t flags;
        int32_t score;
    };
    // The captures show the exchange arithmetic. The pawn wins a knight (400), and if e6 takes
    // back, white regains that pawn, leaving 400. The queen wins 400, is lost for 1200 and a pawn
    // worth 100 is regained, which makes -700. Castling has an exchange value of 100 and so lands
    // in the winning band.
    const Row rows[] = {
        {"passer with history -2", push, MOVE_PASSER, -2},
        {"plain pawn push", makeMoveWord(28, 36, PAWN, EMPTY), 0, 0},
        {"quiet check with history 9", queenCheck, MOVE_CHECK, 9},
        {"hash move", makeMoveWord(18, 33, KNIGHT, EMPTY), 0, HASH_SCORE},
        {"winning capture", makeMoveWord(28, 35, PAWN, KNIGHT), 0, BAND + 400},
        {"losing capture", makeMoveWord(3, 35, QUEEN, KNIGHT), 0, -700 - BAND},
        {"first killer", killerA, 0, KILLER1},
        {"second killer", killerB, 0, KILLER2},
        {"castling", CASTLE_KINGSIDE, 0, BAND + 100},
    };
    MoveList list;
    list.moveCount = 0;
    for (const Row& r : rows) list.moves[list.moveCount++] = {r.move, -1};
    orderMoves(&p, &list, 2, makeMoveWord(18, 33, KNIGHT, EMPTY), tables);
    // Comparing by index works because orderMoves scores and flags the entries in place without
    // moving them; sorting is left to the picker.
    for (int i = 0; i < list.moveCount; ++i) {
        EXPECT_EQ(list.moves[i].move, rows[i].move | rows[i].flags) << rows[i].name;
        EXPECT_EQ(list.moves[i].score, rows[i].score) << rows[i].name;
    }
}

TEST_F(Ordering, KillersShiftPerPly) {
    const Position p = fenPosition("4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1");
    const uint32_t a = makeMoveWord(1, 16, KNIGHT, EMPTY), b = makeMoveWord(1, 18, KNIGHT, EMPTY),
                   c = makeMoveWord(6, 21, KNIGHT, EMPTY);
    struct Step {
        // The expected scores belong to the state after this step, since the tables carry over
        // from one step to the next.
        uint32_t recorded;
        int32_t a, b, c;  // scores at ply 4 afterwards
    };
    const Step steps[] = {
        {a, KILLER1, 0, 0},
        {b, KILLER2, KILLER1, 0},
        {b, KILLER2, KILLER1, 0},  // the first killer again: no shift
        {c, 1, KILLER2, KILLER1},  // a drops out and shows its history
    };
    for (const Step& s : steps) {
        // Depth 1 adds one history point per call. After the four steps a has 1, b has 2 and c has
        // 1, which are the values seen once a move is no killer.
        recordGoodMove(s.recorded, 1, WHITE, 4, tables);
        MoveList list = listOf({a, b, c});
        orderMoves(&p, &list, 4, 0, tables);
        EXPECT_EQ(list.moves[0].score, s.a);
        EXPECT_EQ(list.moves[1].score, s.b);
        EXPECT_EQ(list.moves[2].score, s.c);
    }
    // Other plies have their own killers; captures are never killers.
    recordGoodMove(makeMoveWord(1, 11, KNIGHT, PAWN), 1, WHITE, 5, tables);
    // At ply 5 the only recorded move was a capture, so none of the three is a killer there and
    // their plain history of 1, 2 and 1 shows.
    MoveList list = listOf({a, b, c});
    orderMoves(&p, &list, 5, 0, tables);
    EXPECT_EQ(list.moves[0].score, 1);
    EXPECT_EQ(list.moves[1].score, 2);
    EXPECT_EQ(list.moves[2].score, 1);
    // Clearing the killers must leave history alone: c was the first killer at ply 4 and now falls
    // back to its history score of 1.
    clearKillers(tables);
    list = listOf({a, b, c});
    orderMoves(&p, &list, 4, 0, tables);
    EXPECT_EQ(list.moves[2].score, 1);
}

TEST_F(Ordering, HistoryOverflowDividesEveryEntry) {
    const Position p = fenPosition("4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1");
    const uint32_t bad = makeMoveWord(1, 16, KNIGHT, EMPTY), good = makeMoveWord(1, 18, KNIGHT, EMPTY),
                   other = makeMoveWord(6, 21, KNIGHT, EMPTY);
    // Recording at ply 9 and scoring at ply 0 keeps killer scores out of the results, so the raw
    // history values are visible.
    for (int i = 0; i < 5; ++i) recordBadMove(bad, WHITE, tables);
    recordGoodMove(other, 200, WHITE, 9, tables);
    // 214719 calls at depth 100 add 10000 each, which makes 2147190000. That is still below the
    // killer scores, so a quiet move with a huge history cannot outrank a killer.
    for (int i = 0; i < 214719; ++i) recordGoodMove(good, 100, WHITE, 9, tables);
    auto scores = [&] {
        MoveList list = listOf({bad, good, other});
        orderMoves(&p, &list, 0, 0, tables);
        return std::vector<int32_t>{list.moves[0].score, list.moves[1].score, list.moves[2].score};
    };
    EXPECT_EQ(scores(), (std::vector<int32_t>{-5, 2147190000, 40000}));  // at the limit, not past it
    // One more call brings the entry to 2147200000, which triggers the scaling of the whole table.
    recordGoodMove(good, 100, WHITE, 9, tables);
    // Entries are divided by 16384 with truncation toward zero: -5 becomes 0, where an arithmetic
    // right shift would give -1. The others become 131054 and 2, so their relative order survives.
    EXPECT_EQ(scores(), (std::vector<int32_t>{0, 2147200000 / 16384, 40000 / 16384}));
}

TEST_F(Ordering, SearchedQuietMovesByPieceColourAndSquare) {
    const uint32_t nf3 = makeMoveWord(6, 21, KNIGHT, EMPTY);
    const uint32_t otherKnightToF3 = makeMoveWord(11, 21, KNIGHT, EMPTY);
    const uint32_t capture = makeMoveWord(6, 21, KNIGHT, PAWN);
    // Captures and castling count as searched even with empty tables; only other quiet moves are
    // really tracked.
    EXPECT_TRUE(wasSearched(capture, WHITE, tables));
    EXPECT_TRUE(wasSearched(CASTLE_KINGSIDE, WHITE, tables));
    EXPECT_FALSE(wasSearched(nf3, WHITE, tables));
    // The mark is keyed by colour, piece and target square. The check flag must not disturb the
    // key, and the source square is not part of it, so another knight going to f3 matches as well.
    markSearched(nf3 | MOVE_CHECK, WHITE, tables);
    EXPECT_TRUE(wasSearched(otherKnightToF3, WHITE, tables));
    EXPECT_FALSE(wasSearched(nf3, BLACK, tables));
    EXPECT_FALSE(wasSearched(makeMoveWord(6, 21, BISHOP, EMPTY), WHITE, tables));
    // Clearing the history also drops the searched marks.
    clearHistory(tables);
    EXPECT_FALSE(wasSearched(nf3, WHITE, tables));
}

TEST_F(Ordering, GeneratedListsAreHandedOutWholeBestFirst) {
    const char* const fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "k7/8/8/8/8/8/6q1/7K w - - 0 1",  // a single reply, handed out alone
    };
    // This makes e2e4 a killer at ply 0 with 25 points of history, so the start position is
    // ordered with filled tables.
    recordGoodMove(makeMoveWord(12, 28, PAWN, EMPTY), 5, WHITE, 0, tables);
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        const Position p = fenPosition(fen);
        MoveList list;
        genMoves(&p, &list);
        ASSERT_GT(list.moveCount, 0);
        // The hash move is taken from the middle of the list, so that being handed out first is
        // the work of its score and not of its place. For a single reply the index is 1 / 2 = 0.
        const uint32_t hashMove = list.moves[list.moveCount / 2].move;
        orderMoves(&p, &list, 0, hashMove, tables);
        // The moves are copied before picking starts, because picking changes the list. Flags are
        // masked off so both sides compare as plain moves.
        std::vector<uint32_t> generated;
        for (int i = 0; i < list.moveCount; ++i) generated.push_back(list.moves[i].move & MOVE_BITS);

        std::vector<uint32_t> picked;
        int score = 0, previous = INT32_MAX;
        for (uint32_t m; (m = pickNextMove(&list, &score)) != 0;) {
            EXPECT_LE(score, previous);
            previous = score;
            picked.push_back(m & MOVE_BITS);
            // Stops the loop if the picker ever repeats moves and would not reach its final 0.
            ASSERT_LE(picked.size(), generated.size());
        }
        ASSERT_EQ(picked.size(), generated.size());
        EXPECT_EQ(picked.front(), hashMove);
        // Comparing sorted copies ignores the order and catches a move that was lost, invented or
        // handed out twice.
        std::sort(picked.begin(), picked.end());
        std::sort(generated.begin(), generated.end());
        EXPECT_EQ(picked, generated);
    }
}

TEST(Picking, HighestFirstLaterEntryWinsTies) {
    struct Case {
        std::vector<int32_t> scores;
        std::vector<int> order;  // indices handed out, then 0 is returned
    };
    // In the first case both nines beat the five and the later one goes first, giving 2, 1, 0. A
    // score of -2147483647 or lower means already handed out, except when the entry is alone in
    // its list.
    const Case cases[] = {
        {{5, 9, 9}, {2, 1, 0}},
        {{-2147400700, 2147483647, 0}, {1, 2, 0}},
        {{-2147483647, -2147483646, INT32_MIN}, {1}},  // the others count as handed out
        {{-2147483647}, {0}},                          // a single entry is always handed out
        {{}, {}},
        // Longer lists: ties spread over positions of every remainder by four.
        {{5, 9, 1, 9, 9, 2, 9, 0, -3, 9, 4}, {9, 6, 4, 3, 1, 0, 10, 5, 2, 7, 8}},
        {{7, -2147483647, 7, 7, INT32_MIN, 8, 7, 7}, {5, 7, 6, 3, 2, 0}},
    };
    for (const Case& c : cases) {
        MoveList list;
        list.moveCount = int(c.scores.size());
        // Move words start at 100 so none can be confused with the 0 that ends a list, and the
        // flag checks that the word comes back unchanged.
        for (int i = 0; i < list.moveCount; ++i) list.moves[i] = {uint32_t(100 + i) | MOVE_CHECK, c.scores[i]};
        for (int index : c.order) {
            int score = 0;
            EXPECT_EQ(pickNextMove(&list, &score), uint32_t(100 + index) | MOVE_CHECK);
            EXPECT_EQ(score, c.scores[index]);
        }
        int score = 0;
        EXPECT_EQ(pickNextMove(&list, &score), 0u);
    }
}

// Seeded numbers for the random lists, and the scores at the edges of the
// picker's range (handed out, never to be handed out, the extremes).
struct ListRandom {
    uint64_t seed;
    uint32_t operator()() {
        // A linear congruential generator, wrapping modulo 2^64. The low bits of such a generator
        // repeat quickly, so only the top 31 are used. The fixed seeds make a failing round
        // repeatable.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(seed >> 33);
    }
};
constexpr int32_t kEdgeScores[] = {INT32_MIN, -2147483647, -2147483646, 2147483647};

// Random lists with many ties against the rule itself: the highest score not
// yet handed out, the last entry of equal ones.
TEST(Picking, AgreesWithTheRuleOnRandomLists) {
    ListRandom next{12345};
    const auto& special = kEdgeScores;
    for (int round = 0; round < 300; ++round) {
        // Sizes run from 2 to 61. A single entry is left out because it is handed out whatever its
        // score, which the simple rule below does not model.
        const int n = 2 + int(next() % 60);
        MoveList list;
        list.moveCount = n;
        std::vector<int32_t> values(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const uint32_t r = next();
            // About one score in eight is an edge value, chosen by the bits above those tested.
            // The rest lie between -3 and 3, which forces many ties.
            values[size_t(i)] = r % 8 == 0 ? special[(r >> 3) % 4] : int32_t(r % 7) - 3;
            list.moves[i] = {uint32_t(1 + i), values[size_t(i)]};
        }
        for (;;) {
            // The model scans forward and replaces its choice on equal scores, so the last of
            // several equal entries wins; -1 means nothing is left.
            int expect = -1;
            for (int i = 0; i < n; ++i)
                if (values[size_t(i)] > -2147483647 && (expect < 0 || values[size_t(i)] >= values[size_t(expect)]))
                    expect = i;
            int score = 0;
            const uint32_t m = pickNextMove(&list, &score);
            if (expect < 0) {
                EXPECT_EQ(m, 0u);
                break;
            }
            ASSERT_EQ(m, uint32_t(1 + expect)) << "round " << round;
            EXPECT_EQ(score, values[size_t(expect)]);
            // Marks the entry as used in the model, with the same value that excludes it from the
            // scan above.
            values[size_t(expect)] = -2147483647;
        }
    }
}

// The picker hands out what repeated picks hand out, with the same scores,
// and leaves the list exactly as they do, on random lists with many ties
// and lone entries of every score.
TEST(Picking, PickerAgreesWithRepeatedPicks) {
    ListRandom next{987654321};
    const auto& special = kEdgeScores;
    for (int round = 0; round < 2000; ++round) {
        // The first 40 rounds cycle through sizes 0, 1 and 2 to cover the smallest lists; later
        // rounds use 1 to 80.
        const int n = round < 40 ? round % 3 : 1 + int(next() % 80);
        MoveList byScan;
        byScan.moveCount = n;
        for (int i = 0; i < n; ++i) {
            const uint32_t r = next();
            byScan.moves[i] = {uint32_t(1 + i), r % 8 == 0 ? special[(r >> 3) % 4] : int32_t(r % 9) - 4};
        }
        // The early one-entry rounds 1, 4, 7 and 10 give remainders 1, 0, 3 and 2, so a lone entry
        // is tried with every edge score.
        if (n == 1) byScan.moves[0].score = special[round % 4];
        // The copy has to be taken before either side picks, since both change their list. The
        // picker works on byPicker through the pointer it is given.
        MoveList byPicker = byScan;
        MovePicker picker(&byPicker);
        for (int pick = 0;; ++pick) {
            int expectedScore = 0, score = 0;
            const uint32_t expected = pickNextMove(&byScan, &expectedScore);
            const uint32_t m = pickNextMove(picker, &score);
            ASSERT_EQ(m, expected) << "round " << round << " pick " << pick;
            // Checking one side is enough: the assertion above has already shown that both ended
            // on the same pick.
            if (!m) break;
            EXPECT_EQ(score, expectedScore);
        }
        ASSERT_EQ(byPicker.moveCount, byScan.moveCount);
        // Runs over the original n entries, so the scores left behind by picking are compared too,
        // not just the moves handed out.
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(byPicker.moves[i].move, byScan.moves[i].move);
            EXPECT_EQ(byPicker.moves[i].score, byScan.moves[i].score) << "round " << round << " entry " << i;
        }
    }
}

// Equal scores keep their input order here, so 2 comes before 4 and 1 before 3. The picker does
// the opposite and hands out the later entry first.
TEST(Sorting, StableByDescendingScore) {
    MoveList list = listOf({1, 2, 3, 4, 5});
    const int32_t scores[] = {3, 7, 3, 7, -1};
    for (int i = 0; i < 5; ++i) list.moves[i].score = scores[i];
    sortMoves(&list);
    const uint32_t expected[] = {2, 4, 1, 3, 5};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list.moves[i].move, expected[i]) << i;
}

TEST(Sorting, CapturesByExchangeValue) {
    const Position p = fenPosition("4k3/8/8/8/3p4/p3p2Q/8/1N2K3 w - - 0 1");
    const uint32_t nc3 = makeMoveWord(1, 18, KNIGHT, EMPTY), qxe3 = makeMoveWord(23, 20, QUEEN, PAWN),
                   nd2 = makeMoveWord(1, 11, KNIGHT, EMPTY), qh4 = makeMoveWord(23, 31, QUEEN, EMPTY),
                   nxa3 = makeMoveWord(1, 16, KNIGHT, PAWN);
    MoveList list = listOf({nc3, qxe3, nd2, qh4, nxa3});
    orderCaptures(&p, &list);
    // Only the winning capture is lifted by BAND; the rest keep their bare exchange value, even
    // the losing capture. Nd2 loses 400 to the e3 pawn and the king regains 100, giving -300. Nc3
    // has no such support and stays at -400. Qxe3 wins 100 and loses 1200.
    const MoveEntry expected[] = {{nxa3, BAND + 100}, {qh4, 0}, {nd2, -300}, {nc3, -400}, {qxe3, -1100}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list.moves[i].move, expected[i].move) << i;
        EXPECT_EQ(list.moves[i].score, expected[i].score) << i;
    }
}

}  // namespace
