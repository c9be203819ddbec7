// SPDX-License-Identifier: GPL-3.0-or-later
// The alpha-beta and quiescence searches: draw rules, mates, extensions and
// the quiescence walk, on small positions whose outcome is known.
#include "search_fixture.h"

namespace {

using SearchRules = SearchTest;
using Extensions = SearchTest;
using Quiescence = SearchTest;

// The root scores of positions whose value a draw rule or a mate decides.
TEST_F(SearchRules, RootScores) {
    struct Case {
        const char* name;
        const char* fen;
        int depth;
        const char* move;  // expected best move, or "" for any
        int score;
    };
    const Case cases[] = {
        {"mate in one", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, "a1a8", MATE - 1},
        {"mate in two", "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 4, "", MATE - 3},
        {"mated side at the fifty-move limit still loses", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80", 3, "a1a8", MATE - 1},
        {"any quiet move at the fifty-move limit draws", "7k/8/8/8/8/8/8/K2Q4 w - - 99 80", 3, "", 0},
        {"king and bishop against king", "8/8/8/4k3/8/8/3B4/4K3 w - - 0 1", 4, "", 0},
        {"king and knight against king", "8/8/8/4k3/8/8/3N4/4K3 b - - 0 1", 4, "", 0},
        {"mate rather than stalemate", "k7/8/2K5/1Q6/8/8/8/8 w - - 0 1", 3, "b5b7", MATE - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSearchMemory();
        const RootResult r = searchTo(fenPosition(c.fen), c.depth);
        if (c.move[0]) {
            EXPECT_EQ(r.move, c.move);
        }
        EXPECT_EQ(r.score, c.score);
    }
}

// The losing side takes a repetition of a game position as a draw; without
// the game's keys it sees only the loss.
TEST_F(SearchRules, RepetitionOfAGamePosition) {
    std::vector<U64> history;
    const Position start = fenPosition("7k/8/8/8/8/8/8/K2Q4 w - - 0 1");
    const Position root = playMoves(start, {"d1d2", "h8g8", "d2d1"}, &history);
    const RootResult withGame = searchTo(root, 3, history);
    EXPECT_EQ(withGame.move, "g8h8");
    EXPECT_EQ(withGame.score, 0);

    clearSearchMemory();
    const RootResult alone = searchTo(root, 3);
    EXPECT_LT(alone.score, -300);
}

// Along the search line a position repeats the one 4, 6, 8 ... plies back;
// positions 2 plies back or with the other side to move do not count.
TEST_F(SearchRules, RepetitionOnTheSearchLine) {
    const Position parent = fenPosition("7k/8/8/8/8/8/8/K2Q4 w - - 0 1");
    const uint32_t m = moveOf(parent, "d1d2");
    Position child = parent;
    makemove(&child, m);
    const int ply = 7;
    for (int back = 1; back <= ply; ++back) {
        SCOPED_TRACE(back);
        clearSearchMemory();
        SearchThread t;
        for (int i = 0; i < MAX_PLY; ++i) t.keyPath[i] = C64(0x9E3779B97F4A7C15) * U64(i + 1);
        t.keyPath[ply - back] = child.HashKey;
        ASSERT_TRUE(claimSearchFlag());
        const int v = search(t, parent, m, -MATE, MATE, 1, ply);
        releaseSearchFlag();
        const bool repeats = back >= 4 && back % 2 == 0;
        if (repeats)
            EXPECT_EQ(v, 0);
        else
            EXPECT_LT(v, -300);
    }
}

// The depth a node stores tells which extensions it applied: at most one.
TEST_F(Extensions, StoredDepthOfTheChild) {
    struct Case {
        const char* name;
        const char* fen;
        const char* move;
        uint32_t flags;
        int depth;
    };
    const Case cases[] = {
        {"quiet move, many replies", "k7/8/3K4/8/8/8/8/7R w - - 0 1", "h1h2", 0, 1},
        {"check", "k7/8/3K4/8/8/8/8/7R w - - 0 1", "h1h8", 0, 2},
        {"single reply", "k7/3K4/8/8/8/8/8/7R w - - 0 1", "d7c7", 0, 2},
        {"check with a single reply", "k7/2K5/8/8/8/8/8/7R w - - 0 1", "h1h8", 0, 2},
        {"passed pawn to the seventh", "8/8/4P3/8/8/8/k7/4K3 w - - 0 1", "e6e7", MOVE_PASSER, 2},
        {"passed pawn to the seventh with check", "5k2/8/4P3/8/8/8/8/K7 w - - 0 1", "e6e7", MOVE_PASSER, 2},
        {"passed pawn elsewhere", "8/8/8/4P3/8/8/k7/4K3 w - - 0 1", "e5e6", MOVE_PASSER, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSearchMemory();
        const Position parent = fenPosition(c.fen);
        const uint32_t m = moveOf(parent, c.move);
        ASSERT_TRUE(claimSearchFlag());
        SearchThread t;
        t.keyPath[0] = parent.HashKey;
        search(t, parent, m | c.flags, -MATE, MATE, 1, 1);
        releaseSearchFlag();
        Position child = parent;
        makemove(&child, m);
        HashEntry e;
        ASSERT_TRUE(probeHash(child.HashKey, &e));
        EXPECT_EQ(e.depth, c.depth);
    }
}

// A quiet mate just past the horizon is found only by the first quiescence
// ply, which also tries safe checks.
TEST_F(Quiescence, QuietMateAtTheHorizon) {
    const Position pos = fenPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    ASSERT_TRUE(claimSearchFlag());
    SearchThread t;
    EXPECT_EQ(quiesceWithChecks(t, pos, -MATE, MATE, 1, 0), MATE - 2);
    releaseSearchFlag();
}

// Below the first ply only captures count, and only those that do not lose
// material by exchange.
TEST_F(Quiescence, CapturesByExchangeValue) {
    struct Case {
        const char* name;
        const char* parentFen;  // black to move; the move leads to the node
        const char* move;
        bool gainsMaterial;
    };
    const Case cases[] = {
        {"hanging queen is taken", "5k2/8/8/3q4/8/8/3R4/4K3 b - - 0 1", "f8e8", true},
        {"pawn defended by a pawn is not taken by the queen", "5k2/8/2p5/3p4/8/8/3Q4/4K3 b - - 0 1", "f8e8", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Position parent = fenPosition(c.parentFen);
        Position node = parent;
        const uint32_t m = moveOf(parent, c.move);
        makemove(&node, m);
        const int standPat = evaluate(&node, -MATE, MATE);
        ASSERT_TRUE(claimSearchFlag());
        SearchThread t;
        const int v = quiesce(t, parent, m, -MATE, MATE, 1);
        releaseSearchFlag();
        if (c.gainsMaterial)
            EXPECT_GT(v, standPat + 500);
        else
            EXPECT_EQ(v, standPat);
    }
}

// In check the quiescence search tries every evasion and knows mate.
TEST_F(Quiescence, EvasionsAndMate) {
    // Black's last move h7h6?? lets Ra8 mate; the node after it is mate.
    const Position mated = fenPosition("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    ASSERT_TRUE(claimSearchFlag());
    SearchThread t;
    EXPECT_EQ(quiesceWithChecks(t, mated, -MATE, MATE, 3, checkersOf(&mated)), 3 - MATE);
    // With an escape square the evasion is searched and scores above mate.
    const Position escape = fenPosition("R5k1/5pp1/8/8/8/8/8/6K1 b - - 0 1");
    EXPECT_GT(quiesceWithChecks(t, escape, -MATE, MATE, 3, checkersOf(&escape)), -MATE_BOUND);
    releaseSearchFlag();
}

}  // namespace
