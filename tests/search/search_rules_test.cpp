// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the alpha-beta search, each pinned through the real search on
// small positions, and each observed by what the search leaves behind: the
// value a node returns, how many nodes it visited, the table entries it and
// its children stored (a child that was searched stores its remaining depth;
// a pruned one stores nothing), and the log lines of the search thread.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "egdb/egdb.h"
#include "search/searching.h"
#include "search_fixture.h"

namespace {

namespace fs = std::filesystem;

// A node of the search: the parent position and the move leading to it
// (0 = the null move), as search() receives them.
struct Node {
    Position parent;
    uint32_t move;
    Position pos;
};

// parentFen with moveText ("null" for the null move) made; flags are ORed
// into the move word as move ordering would set them.
Node nodeAfter(const char* parentFen, const char* moveText, uint32_t flags = 0) {
    Node n{fenPosition(parentFen), 0, {}};
    if (std::string(moveText) != "null") n.move = moveOf(n.parent, moveText) | flags;
    n.pos = n.parent;
    makemove(&n.pos, n.move);
    return n;
}

struct NodeRun {
    int value;
    uint64_t nodes;
};

// One call of search() at ply, as the main search, with a key path of keys
// no position has.
NodeRun searchNode(const Node& n, int alpha, int beta, int depth, int ply = 1) {
    SearchThread& t = mainSearchThread();
    for (int i = 0; i < MAX_PLY; ++i) t.keyPath[i] = C64(0x9E3779B97F4A7C15) * U64(i + 7);
    t.gameKeys.clear();
    EXPECT_TRUE(claimSearchFlag());
    t.nodes = 0;
    const int v = search(t, n.parent, n.move, alpha, beta, depth, ply);
    const uint64_t visited = t.nodes;
    releaseSearchFlag();
    return {v, visited};
}

// The legal move of pos with this text, and the position after it.
Position after(const Position& pos, const char* moveText) {
    Position p = pos;
    makemove(&p, moveOf(pos, moveText));
    return p;
}

// The depth stored for a position, or -1 when the table does not hold it.
int storedDepth(const Position& pos) {
    HashEntry e;
    return probeHash(pos.HashKey, &e) ? e.depth : -1;
}

// Every legal move of pos marked as searched before, as if earlier parts of
// the search had tried them.
void markAllSearched(const Position& pos) {
    MoveList list;
    genMoves(&pos, &list);
    for (int i = 0; i < list.moveCount; ++i) markSearched(list.moves[i].move, pos.side, mainSearchThread().tables);
}

// Stores an entry for pos with the given bound, as a node at storePly that
// searched it to depth would.
void storeEntry(const Position& pos, const char* moveText, int bound, int score, int depth, int storePly) {
    const uint32_t m = moveOf(pos, moveText);
    // The bound follows from where the score lies in the window stored with it.
    const int alpha = bound == HASH_LOWER ? score - 2 : bound == HASH_UPPER ? score : score - 1;
    storeHash(pos.HashKey, m, alpha, alpha + (bound == HASH_EXACT ? 2 : 1), score, depth, storePly);
}

std::vector<std::string> words(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

using NullMove = SearchTest;
using MateThreat = SearchTest;
using LateMoves = SearchTest;
using TableCutoff = SearchTest;
using SelectivePruning = SearchTest;

// A null move that fails high returns beta itself and stores nothing for the
// node; a node that searched its moves stores its result. So "value is beta
// and the table is unchanged" tells that the null move was tried and cut.
TEST_F(NullMove, TriedOnlyWhenEveryConditionHolds) {
    struct Case {
        const char* name;
        const char* parentFen;  // black to move
        const char* move;
        int alpha, beta, depth;
        bool shallowUpperEntry;  // the table holds a shallow upper bound below beta
        bool tried;
    };
    // White, a queen and a rook up, need not move to stay above beta.
    const char* kAhead = "3k4/pp6/8/8/8/8/8/RQ2K3 b - - 0 1";
    const char* kAheadBlackToMove = "4k3/pp6/8/8/8/8/8/RQ2K3 b - - 0 1";
    const char* kRook = "4k3/pp6/8/8/8/8/7r/RQ2K3 b - - 0 1";
    // White mates with Ra8 after any black move.
    const char* kMating = "6k1/8/6K1/1pp5/8/8/8/RN6 b - - 0 1";
    const Case cases[] = {
        {"every condition holds", kAhead, "d8e8", 0, 1, 2, false, true},
        {"a window that is not null", kAhead, "d8e8", 0, 2, 2, false, false},
        {"depth 1", kAhead, "d8e8", 0, 1, 1, false, false},
        {"depth 3", kAhead, "d8e8", 0, 1, 3, false, true},
        {"not in check", kRook, "h2h3", 0, 1, 2, false, true},
        {"in check", kRook, "h2h1", 0, 1, 2, false, false},
        {"directly after a null move", kAheadBlackToMove, "null", 0, 1, 2, false, false},
        {"six men on the board", kAhead, "d8e8", 0, 1, 2, false, true},
        {"five men on the board", "3k4/p7/8/8/8/8/8/RQ2K3 b - - 0 1", "d8e8", 0, 1, 2, false, false},
        {"one piece besides pawns", "3k4/pp6/8/8/8/8/P7/1Q2K3 b - - 0 1", "d8e8", 0, 1, 2, false, false},
        {"pawns and a single minor", "3k4/pp6/8/8/8/8/P7/1N2K3 b - - 0 1", "d8e8", -1000, -999, 2, false, false},
        {"two minors", "3k4/pp6/8/8/8/8/8/1NN1K3 b - - 0 1", "d8e8", -1000, -999, 2, false, true},
        {"beta at the mate bound", kMating, "g8h8", MATE_BOUND - 1, MATE_BOUND, 5, false, true},
        {"beta beyond the mate bound", kMating, "g8h8", MATE_BOUND, MATE_BOUND + 1, 5, false, false},
        // Four plies shallower, the null search cannot see the mate.
        {"null search too shallow to fail high", kMating, "g8h8", MATE_BOUND - 1, MATE_BOUND, 4, false, false},
        {"a shallow upper bound does not stop it", kAhead, "d8e8", 0, 1, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSearchMemory();
        const Node n = nodeAfter(c.parentFen, c.move);
        if (c.shallowUpperEntry) storeEntry(n.pos, "b1b2", HASH_UPPER, -500, 1, 1);
        HashEntry before{}, afterEntry{};
        const bool hadEntry = probeHash(n.pos.HashKey, &before);
        const NodeRun r = searchNode(n, c.alpha, c.beta, c.depth);
        const bool hasEntry = probeHash(n.pos.HashKey, &afterEntry);
        const bool unchanged =
            hasEntry == hadEntry && (!hasEntry || std::memcmp(&before, &afterEntry, sizeof before) == 0);
        if (c.tried) {
            EXPECT_EQ(r.value, c.beta);
            EXPECT_TRUE(unchanged) << "the node searched its moves";
        } else {
            EXPECT_FALSE(unchanged) << "the node stored nothing: the null move cut (value " << r.value << ")";
        }
    }
}

// The node's stored depth shows whether a threat of mate found by the null
// move deepened it: only after a move that lost material by exchange, only
// below twice the iteration depth, only for a mate within the threshold and
// below alpha, and never on top of another extension.
TEST_F(MateThreat, ExtendsOnceAfterALosingMove) {
    struct Case {
        const char* name;
        const char* parentFen;  // black to move; Re1 mates if white passes
        const char* move;
        uint32_t flags;
        int alpha, ply, iterationDepth, storedDepth;
    };
    // Bxb3 loses the bishop to axb3.
    const char* kSacrifice = "4r1k1/5ppp/8/3b4/N6Q/1P6/P4PPP/6K1 b - - 0 1";
    const char* kFreePawn = "4r1k1/5ppp/8/3b4/N6Q/1P6/5PPP/6K1 b - - 0 1";
    // c2 falls to the knight.
    const char* kPawnSacrifice = "4r1k1/5ppp/8/8/8/2p4Q/P4PPP/N5K1 b - - 0 1";
    // After Bxb4 white's pinned knight and bishop cannot move, axb4 is the
    // only move, and Nf2 mates if white passes.
    const char* kSingleReply = "4k2r/8/3b4/8/pP6/P2nn3/7B/r5NK b - - 0 1";
    const Case cases[] = {
        {"after a losing capture", kSacrifice, "d5b3", 0, 0, 1, 1, 3},
        {"after a quiet move", kSacrifice, "d5c6", 0, 0, 1, 1, 2},
        {"after a winning capture", kFreePawn, "d5b3", 0, 0, 1, 1, 2},
        {"at twice the iteration depth", kSacrifice, "d5b3", 0, 0, 2, 1, 2},
        {"below twice the iteration depth", kSacrifice, "d5b3", 0, 0, 2, 2, 3},
        {"mate five plies from the root", kSacrifice, "d5b3", 0, 0, 3, 2, 3},
        {"mate six plies from the root", kSacrifice, "d5b3", 0, 0, 4, 3, 2},
        {"threat equal to alpha", kSacrifice, "d5b3", 0, 3 - MATE, 1, 1, 2},
        {"threat below alpha", kSacrifice, "d5b3", 0, 4 - MATE, 1, 1, 3},
        {"losing pawn push", kPawnSacrifice, "c3c2", 0, 0, 1, 1, 3},
        {"losing passed-pawn push, already extended", kPawnSacrifice, "c3c2", MOVE_PASSER, 0, 1, 1, 3},
        {"threat, then a single reply", kSingleReply, "d6b4", 0, -5000, 1, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSearchMemory();
        const Node n = nodeAfter(c.parentFen, c.move, c.flags);
        mainSearchThread().rootDepth = c.iterationDepth;
        searchNode(n, c.alpha, c.alpha + 1, 2, c.ply);
        EXPECT_EQ(storedDepth(n.pos), c.storedDepth);
    }
    mainSearchThread().rootDepth = 1;
}

// Near the horizon, late quiet moves that were searched before are skipped:
// their children are never searched and store nothing.
TEST_F(LateMoves, PruningNearTheHorizon) {
    struct Case {
        const char* name;
        const char* parentFen;  // black to move
        const char* move;
        int alpha, beta, depth;
        bool marked;           // every move of the node searched before
        const char* searched;  // the children searched; all others pruned
    };
    // After b8a8 white has castling, a checking rook move, a passed-pawn push
    // and many quiet moves; every move stays below alpha.
    const char* kQuiet = "1kb5/1p6/8/3P4/8/8/PP6/4K2R b K - 0 1";
    const char* kQuiet96 = "1kb5/1p6/8/3P4/8/8/PP6/4K2R b K - 95 60";
    const char* kQuiet97 = "1kb5/1p6/8/3P4/8/8/PP6/4K2R b K - 96 60";
    const char* kAll =
        "e1g1 e1f2 e1e2 e1d2 e1f1 e1d1 h1h8 h1h7 h1h6 h1h5 h1h4 h1h3 h1h2 h1g1 h1f1 d5d6 b2b3 a2a3 b2b4 a2a4";
    // Promotions, a capture and castling come first or late, never pruned.
    const char* kLoud = "1k6/1p4P1/8/3P4/8/2p5/PP6/4K2R b K - 0 1";
    const char* kPromotions = "1k6/1p3PP1/8/3P4/8/2p5/PP6/4K2R b K - 0 1";
    // Black's rook checks; white has six evasions.
    const char* kCheck = "k7/1p1r4/8/3P4/7R/1R6/PP6/4K3 b - - 0 1";
    const Case cases[] = {
        {"late quiet moves searched before", kQuiet, "b8a8", 3000, 3001, 2, true, "e1g1 e1f2 e1e2 e1d2 d5d6"},
        {"moves not searched before", kQuiet, "b8a8", 3000, 3001, 2, false, kAll},
        {"a window that is not null", kQuiet, "b8a8", 3000, 4000, 2, true, kAll},
        {"fifty-move counter at 96", kQuiet96, "b8a8", 3000, 3001, 2, true, "e1g1 e1f2 e1e2 e1d2 d5d6"},
        {"fifty-move counter at 97", kQuiet97, "b8a8", 3000, 3001, 2, true, kAll},
        {"captures, promotions and castling", kLoud, "b8a8", 3000, 3001, 2, true,
         "g7g8q g7g8r g7g8n g7g8b b2c3 e1g1 h1h8 d5d6"},
        {"late promotions", kPromotions, "b8a8", 10000, 10001, 2, true,
         "f7f8q f7f8r f7f8n f7f8b g7g8q g7g8r g7g8n g7g8b b2c3 e1g1 h1h8 d5d6"},
        {"in check", kCheck, "d7e7", 3000, 3001, 1, true, "e1d1 e1d2 e1f1 e1f2 b3e3 h4e4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSearchMemory();
        const Node n = nodeAfter(c.parentFen, c.move);
        if (c.marked) markAllSearched(n.pos);
        searchNode(n, c.alpha, c.beta, c.depth);
        const std::vector<std::string> searched = words(c.searched);
        MoveList list;
        genMoves(&n.pos, &list);
        for (int i = 0; i < list.moveCount; ++i) {
            const std::string text = coord(n.pos, list.moves[i].move);
            Position child = n.pos;
            makemove(&child, list.moves[i].move);
            const bool expected = std::find(searched.begin(), searched.end(), text) != searched.end();
            EXPECT_EQ(storedDepth(child) >= 0, expected) << text << (expected ? " was pruned" : " was searched");
        }
    }
}

// Away from the horizon late moves are searched to a reduced depth, which
// their children store: two plies less for a quiet move in a null-window
// node, one for the others.
TEST_F(LateMoves, ReductionsByMoveAndNode) {
    struct Case {
        const char* name;
        const char* parentFen;  // black to move
        const char* move;
        uint32_t flags;
        int alpha, beta, depth;
        const char* childDepths;  // move:depth ...
    };
    const char* kLoud = "1k6/1p4P1/8/3P4/8/2p5/PP6/4K2R b K - 0 1";
    const Case cases[] = {
        // g8=N and g8=B are among the first four moves: never reduced. The
        // check h1h8 is reduced by one and extended in the child.
        {"null window", kLoud, "b8a8", 0, 3000, 3001, 4,
         "g7g8n:3 g7g8b:3 b2c3:2 e1g1:2 e1f2:1 h1h5:1 a2a4:1 h1h8:3 d5d6:2"},
        {"open window", kLoud, "b8a8", 0, 3000, 4000, 4, "g7g8n:3 b2c3:2 e1g1:2 e1f2:2 h1h5:2 a2a4:2 h1h8:3 d5d6:2"},
        {"depth 3", kLoud, "b8a8", 0, 3000, 3001, 3, "g7g8n:2 b2c3:1 e1g1:1 h1h8:2 d5d6:1"},
        {"node not extended", kLoud, "c3c2", 0, 3000, 3001, 4, "e1f2:1 h1h5:1 a2a4:1"},
        {"node extended by a passed pawn", kLoud, "c3c2", MOVE_PASSER, 3000, 3001, 3, "e1f2:2 h1h5:2 a2a4:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSearchMemory();
        const Node n = nodeAfter(c.parentFen, c.move, c.flags);
        markAllSearched(n.pos);
        searchNode(n, c.alpha, c.beta, c.depth);
        for (const std::string& item : words(c.childDepths)) {
            const size_t colon = item.find(':');
            const std::string text = item.substr(0, colon);
            EXPECT_EQ(storedDepth(after(n.pos, text.c_str())), std::stoi(item.substr(colon + 1))) << text;
        }
    }
}

// The fifth move of a node whose first four moves the table answers at once
// (so nothing marks the fifth before it is searched): how deep its child is
// searched, and whether it is pruned, follows from the window, the depth and
// the best score so far.
TEST_F(LateMoves, FifthMoveAfterFourAnsweredByTheTable) {
    struct Case {
        const char* name;
        int earlyScore;  // what the table says of the first four moves (for black)
        int alpha, beta, depth;
        bool marked;
        int childDepth;  // stored by the fifth move's child, -1 for none
        int childBound;  // when stored
    };
    const int kNotMate = MATE_BOUND - 1;
    const Case cases[] = {
        {"reduced, fails low: stays reduced", kNotMate, 5000, 5001, 4, true, 1, HASH_LOWER},
        {"reduced, beats alpha: searched again", kNotMate, 0, 1, 4, true, 3, HASH_UPPER},
        {"not searched before: not reduced", kNotMate, 5000, 5001, 4, false, 3, HASH_LOWER},
        {"reduced to the horizon, fails low", kNotMate, 5000, 5001, 3, true, -1, 0},
        {"reduced to the horizon, beats alpha: searched again", kNotMate, 0, 1, 3, true, 2, HASH_UPPER},
        {"open window: searched again with it", kNotMate, -MATE, MATE, 2, true, 1, HASH_EXACT},
        {"open window, reduced: searched again to the full depth", kNotMate, -MATE, MATE, 4, true, 3, HASH_EXACT},
        {"pruned while the best is no mate", kNotMate, 3000, 3001, 2, true, -1, 0},
        {"not pruned while the best is being mated", MATE - 10, 3000, 3001, 2, true, 1, HASH_LOWER},
        {"pruned below alpha, best short of mate", -31000, 31990, 31991, 2, true, -1, 0},
        {"not pruned while the best mates", -31950, 31990, 31991, 2, true, 1, HASH_LOWER},
    };
    const Node n = nodeAfter("1k6/1p6/8/3P4/8/8/PP6/4K2R b K - 0 1", "b8a8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSearchMemory();
        for (const char* early : {"e1g1", "e1f2", "e1e2", "e1d2"})
            storeEntry(after(n.pos, early), "b7b6", HASH_EXACT, c.earlyScore, 60, 2);
        if (c.marked) markAllSearched(n.pos);
        searchNode(n, c.alpha, c.beta, c.depth);
        HashEntry e;
        const bool stored = probeHash(after(n.pos, "e1f1").HashKey, &e);
        EXPECT_EQ(stored ? e.depth : -1, c.childDepth);
        if (stored) {
            EXPECT_EQ(entryBound(e), c.childBound);
        }
    }
}

// A table entry ends the node at once (one node, the entry's score) when its
// bound decides the window: at the node's depth or deeper, or whatever its
// depth for a mate score; an exact mate score from a shallower search only
// when it reaches beta.
TEST_F(TableCutoff, WhichEntriesEndTheNode) {
    struct Case {
        const char* name;
        int bound, score, depth, storePly;
        int alpha, beta;
        bool cut;
        int value;  // when cut
    };
    const int kMate10 = MATE - 10;  // a mate ten plies from where it was stored
    const Case cases[] = {
        {"lower bound at beta", HASH_LOWER, 200, 3, 1, 100, 200, true, 200},
        {"lower bound below beta", HASH_LOWER, 199, 3, 1, 100, 200, false, 0},
        {"deeper lower bound", HASH_LOWER, 250, 9, 1, 100, 200, true, 250},
        {"shallower lower bound", HASH_LOWER, 250, 2, 1, 100, 200, false, 0},
        {"upper bound at alpha", HASH_UPPER, 100, 3, 1, 100, 200, true, 100},
        {"upper bound above alpha", HASH_UPPER, 101, 3, 1, 100, 200, false, 0},
        {"shallower upper bound", HASH_UPPER, 50, 2, 1, 100, 200, false, 0},
        {"exact inside the window", HASH_EXACT, 150, 3, 1, 100, 200, true, 150},
        {"deeper exact", HASH_EXACT, 150, 5, 1, 100, 200, true, 150},
        {"shallower exact", HASH_EXACT, 150, 2, 1, 100, 200, false, 0},
        {"shallower exact above beta", HASH_EXACT, 250, 2, 1, 100, 200, false, 0},
        {"shallower lower-bound mate", HASH_LOWER, kMate10, 1, 1, 100, 200, true, kMate10},
        {"shallower upper-bound mated", HASH_UPPER, -kMate10, 1, 1, 100, 200, true, -kMate10},
        {"shallower exact mate above beta", HASH_EXACT, kMate10, 1, 1, 100, 200, true, kMate10},
        {"shallower exact mated below alpha", HASH_EXACT, -kMate10, 1, 1, 100, 200, false, 0},
        {"shallower exact mate below beta", HASH_EXACT, kMate10, 1, 1, MATE_BOUND, MATE, false, 0},
        // Stored four plies deeper: the mate is four plies nearer here.
        {"mate stored deeper in the tree", HASH_LOWER, kMate10, 1, 5, 100, 200, true, kMate10 + 4},
        {"mated stored deeper in the tree", HASH_UPPER, -kMate10, 1, 5, 100, 200, true, -kMate10 - 4},
    };
    const Node n = nodeAfter("1k6/1p6/8/3P4/8/8/PP6/4K2R b K - 0 1", "b8a8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSearchMemory();
        storeEntry(n.pos, "h1h5", c.bound, c.score, c.depth, c.storePly);
        const NodeRun r = searchNode(n, c.alpha, c.beta, 3);
        if (c.cut) {
            EXPECT_EQ(r.nodes, 1u);
            EXPECT_EQ(r.value, c.value);
        } else {
            EXPECT_GT(r.nodes, 1u) << "value " << r.value;
        }
    }
}

// With the tablebases a node three or more plies from the horizon takes
// their answer when it decides the window, and searches on when it does not.
TEST(TablebaseStep, AnswerDecidesTheWindowAwayFromTheHorizon) {
    initSearchEnvironment();
    constexpr char kTables[] = "/usr/share/gaviotatb/gtb4";
    if (!gaviotaSupported()) GTEST_SKIP() << "built without Gaviota support (libgaviotatb-dev not installed)";
    if (!fs::exists(std::string(kTables) + "/kqk.gtb.cp4"))
        GTEST_SKIP() << "Debian's gaviotatb tables are not installed in " << kTables;
    stopRequest();
    // The other tests search without tables.
    struct TablesOff {
        ~TablesOff() { initGaviota("", 0); }
    } tablesOff;
    ASSERT_EQ(initGaviota(kTables, 4 << 20), 1);
    const Node n = nodeAfter("8/8/8/3k4/8/8/8/Q3K3 b - - 0 1", "d5c6");
    int lower = 0, upper = 0;
    ASSERT_EQ(probeTablebase(&n.pos, &lower, &upper, 1), 1);
    ASSERT_GT(lower, MATE_BOUND);
    struct Case {
        const char* name;
        int alpha, beta, depth;
        bool answered;
    };
    const Case cases[] = {
        {"answer at or above beta", lower - 1, lower, 3, true},
        {"answer at or below alpha", upper, upper + 1, 3, true},
        {"answer inside the window", lower - 1, lower + 1, 3, false},
        {"two plies from the horizon", lower - 1, lower, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSearchMemory();
        const NodeRun r = searchNode(n, c.alpha, c.beta, c.depth);
        if (c.answered) {
            EXPECT_EQ(r.nodes, 1u);
            EXPECT_EQ(r.value, lower);
        } else {
            EXPECT_GT(r.nodes, 1u) << "value " << r.value;
        }
    }
    initGaviota("", 0);
    clearSearchMemory();
    EXPECT_GT(searchNode(n, lower - 1, lower, 3).nodes, 1u) << "without tables the node searches";
    clearSearchMemory();
}

// The log of one test, in a temporary folder: opened on construction, read
// back as plain text (the log writes spaces as &nbsp;).
class LogCapture {
public:
    LogCapture() {
        dir_ = fs::temp_directory_path() / ("quelm_search_rules_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
        logOpen();
        name_ = dir_ / logFileName();
    }
    ~LogCapture() {
        logClose();
        fs::current_path(old_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string text() const {
        std::ifstream f(name_);
        std::stringstream s;
        s << f.rdbuf();
        const std::string raw = s.str();
        std::string t;
        for (size_t i = 0; i < raw.size();) {
            if (raw.compare(i, 6, "&nbsp;") == 0) {
                t += ' ';
                i += 6;
            } else {
                t += raw[i++];
            }
        }
        return t;
    }
    int count(const std::string& line) const {
        const std::string t = text();
        int n = 0;
        for (size_t at = t.find(line); at != std::string::npos; at = t.find(line, at + 1)) ++n;
        return n;
    }

private:
    fs::path dir_, old_, name_;
};

using RootSearch = SearchTest;

constexpr char kWindowTooSmall[] = "Root window too small,researching with full window";
constexpr char kBadScore[] = "extending time - bad score at root";

struct ThinkingLine {
    int depth, score;
};

// The depth and score of each thinking line.
std::vector<ThinkingLine> thinkingLines(const std::string& out) {
    std::vector<ThinkingLine> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        ThinkingLine t;
        if (std::sscanf(line.c_str(), "%d %d", &t.depth, &t.score) == 2) lines.push_back(t);
    }
    return lines;
}

// How many root searches of this depth printed: within one search the
// scores of the lines rise, and its closing line repeats the last one.
int searchesOfDepth(const std::vector<ThinkingLine>& lines, int depth) {
    int n = 0;
    for (size_t i = 1; i < lines.size(); ++i)
        if (lines[i].depth == depth && lines[i - 1].depth == depth && lines[i].score == lines[i - 1].score) ++n;
    return n;
}

// When the first root move falls outside the aspiration window it is searched
// again with the full window (its thinking line shows its true score), and so
// is the rest of the iteration: the root entry ends exact with the mate.
TEST_F(RootSearch, AspirationFailureSearchesWithTheFullWindow) {
    struct Case {
        const char* name;
        const char* firstMove;  // the table's move, searched first
        int alpha, beta;
        bool fails;
    };
    // White mates with Ra8.
    const Position pos = fenPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    const Case cases[] = {
        {"mate at or above beta", "a1a8", -125, 125, true},
        {"mate at or below alpha", "a1a8", MATE - 1, MATE, true},
        {"mate inside the window", "a1a8", 31000, MATE, false},
        {"mate in the full window", "a1a8", -MATE, MATE, false},
        {"quiet move at or above beta", "a1a2", -125, 125, true},
        {"quiet move at or below alpha", "a1a2", MATE - 1, MATE, true},
        {"quiet move inside the window", "a1a2", 0, MATE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first move's score in a full-window search.
        clearSearchMemory();
        storeEntry(pos, c.firstMove, HASH_UPPER, 0, 1, 0);
        xboardState.postThinking = true;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(claimSearchFlag());
        ASSERT_TRUE(runRootSearch(pos, 3, -MATE, MATE, {}));
        releaseSearchFlag();
        const std::vector<ThinkingLine> reference = thinkingLines(testing::internal::GetCapturedStdout());

        clearSearchMemory();
        storeEntry(pos, c.firstMove, HASH_UPPER, 0, 1, 0);
        LogCapture log;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(claimSearchFlag());
        ASSERT_TRUE(runRootSearch(pos, 3, c.alpha, c.beta, {}));
        releaseSearchFlag();
        const std::vector<ThinkingLine> lines = thinkingLines(testing::internal::GetCapturedStdout());
        xboardState.postThinking = false;
        EXPECT_EQ(log.count(kWindowTooSmall), c.fails ? 1 : 0);
        ASSERT_FALSE(lines.empty());
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(lines[0].score, reference[0].score) << "the first move's score";
        HashEntry e;
        ASSERT_TRUE(probeHash(pos.HashKey, &e));
        EXPECT_EQ(coord(pos, entryMove(e)), "a1a8");
        EXPECT_EQ(e.score, MATE - 1);
        EXPECT_EQ(entryBound(e), HASH_EXACT);
    }
}

// A root score that falls by more than 50 points from one iteration to the
// next earns a fresh time budget and a second, full-window search of the same
// depth.
TEST_F(RootSearch, BadScoreExtendsTheTime) {
    struct Case {
        const char* name;
        const char* fen;
        int extendedDepth;  // 0 for none
    };
    const Case cases[] = {
        // Depth 3 finds that black's queen and bishops win far more.
        {"score falls at depth 3", "6k1/5ppp/3b4/1b6/7q/8/5PPP/NN4K1 w - - 0 1", 3},
        // The scores of depths 1 to 6 move by 13 at most.
        {"score holds", "6k1/5ppp/3b4/1b6/7q/8/2R2PPP/1R4K1 w - - 0 1", 0},
    };
    constexpr int kLimit = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSearchMemory();
        const Position pos = fenPosition(c.fen);
        LogCapture log;
        const uint32_t before = getTimeMs();
        xboardState.postThinking = true;
        testing::internal::CaptureStdout();
        {
            LockGuard guard(engine.engineLock);
            game.GameRecord[0] = pos;
            setMoveNumber(0);
            engine.searchStartIndex = 0;
            ASSERT_TRUE(startSearchThread(newSearchArgs(pos, kLimit)));
        }
        joinSearchThread();
        const std::vector<ThinkingLine> lines = thinkingLines(testing::internal::GetCapturedStdout());
        xboardState.postThinking = false;
        const std::string text = log.text();
        EXPECT_EQ(log.count(kBadScore), c.extendedDepth ? 1 : 0) << text;
        for (int depth = 1; depth < kLimit; ++depth)
            EXPECT_EQ(searchesOfDepth(lines, depth) >= 2, depth == c.extendedDepth) << "depth " << depth;
        if (c.extendedDepth) {
            // The budget is counted afresh just before the line.
            const size_t budget = text.rfind("Timemanager - set end time to", text.find(kBadScore));
            EXPECT_NE(budget, std::string::npos);
            EXPECT_TRUE(clockReached(timeRecord.timerStart.load(), before));
        }
    }
    game.GameRecord[0] = StartPosition;
    setMoveNumber(0);
}

// The selective search of several threads trusts the static evaluation near
// the horizon. A node far above beta returns its evaluation at once (one
// node visited); an open window, check, depth, a mate bound or the plain
// search keep the search.
TEST_F(SelectivePruning, FarAboveBetaTheEvaluationAnswers) {
    struct Case {
        const char* name;
        const char* parentFen;  // black to move
        const char* move;
        int alpha, beta, depth;
        bool selective, cut;
    };
    // White is a queen up after the king move, and in check after the rook's.
    const char* kQueenUp = "4k3/pppp4/8/8/8/8/PPPP4/Q3K3 b - - 0 1";
    const char* kCheck = "4k2r/pppp4/8/8/8/8/PPPP4/Q3K3 b - - 0 1";
    const Case cases[] = {
        {"null window near the horizon", kQueenUp, "e8f7", 0, 1, 3, true, true},
        {"the deepest node it answers", kQueenUp, "e8f7", 0, 1, kStaticCutDepth, true, true},
        {"one ply deeper", kQueenUp, "e8f7", 0, 1, kStaticCutDepth + 1, true, false},
        {"an open window", kQueenUp, "e8f7", 0, 500, 3, true, false},
        {"beta a mate score", kQueenUp, "e8f7", MATE_BOUND, MATE_BOUND + 1, 3, true, false},
        {"in check", kCheck, "h8h1", 0, 1, 2, true, false},
        {"the plain search", kQueenUp, "e8f7", 0, 1, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSearchMemory();
        const Node n = nodeAfter(c.parentFen, c.move);
        mainSearchThread().selective = c.selective;
        const NodeRun run = searchNode(n, c.alpha, c.beta, c.depth);
        mainSearchThread().selective = false;
        if (c.cut) {
            EXPECT_EQ(run.nodes, 1u);
            EXPECT_EQ(run.value, evaluate(&n.pos, -MATE, MATE));
        } else {
            EXPECT_GT(run.nodes, 1u);
        }
    }
}

// Which of a node's moves the selective search tries, read off the marks the
// move loop leaves (the memory is cleared before, so a mark is this node's):
// far below alpha only captures, checks and passed-pawn pushes; near the
// horizon no quiet move past the count for the depth.
TEST_F(SelectivePruning, QuietMovesLeftOutNearTheHorizon) {
    struct Case {
        const char* name;
        const char* parentFen;  // black to move
        const char* move;
        int depth;
        bool selective;
        int quietSearched;  // -1: every quiet move
    };
    // Black is two queens up; white can take one, check and push a passed pawn.
    const char* kFarBehind = "1k6/8/P7/7q/8/2q5/4N3/1R4K1 b - - 0 1";
    // Only quiet moves for white, more than the count allows.
    const char* kManyQuiet = "6k1/6pp/8/8/8/8/8/1NB1KBN1 b - - 0 1";
    const Case cases[] = {
        // One ply: the check's reply does not reach white's moves again.
        {"far below alpha", kFarBehind, "b8a8", 1, true, 0},
        {"far below alpha, deeper", kFarBehind, "b8a8", kMoveCountDepth + 1, true, -1},
        {"far below alpha, the plain search", kFarBehind, "b8a8", 1, false, -1},
        {"past the move count", kManyQuiet, "g8h8", kMoveCountDepth, true, moveCountLimit(kMoveCountDepth)},
        {"past the move count, deeper", kManyQuiet, "g8h8", kMoveCountDepth + 1, true, -1},
        {"past the move count, the plain search", kManyQuiet, "g8h8", kMoveCountDepth, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSearchMemory();
        const Node n = nodeAfter(c.parentFen, c.move);
        mainSearchThread().selective = c.selective;
        // Nothing reaches this alpha: every move is handed out.
        searchNode(n, 3000, 3001, c.depth);
        mainSearchThread().selective = false;
        // Ordering flags checks and passed-pawn pushes, as the search sees them.
        MoveList list;
        genMoves(&n.pos, &list);
        orderMoves(&n.pos, &list, 1, 0, mainSearchThread().tables);
        int quiet = 0, quietSearched = 0;
        std::string searchedText;
        for (int i = 0; i < list.moveCount; ++i) {
            const uint32_t m = list.moves[i].move;
            const bool searched = wasSearched(m, n.pos.side, mainSearchThread().tables);
            if (!isQuietMove(m) || (m & (MOVE_CHECK | MOVE_PASSER))) {
                // Loud moves leave no mark: a quiet check or push would.
                if (isQuietMove(m)) {
                    EXPECT_TRUE(searched) << coord(n.pos, m) << " was left out";
                }
                continue;
            }
            ++quiet;
            if (searched) {
                ++quietSearched;
                searchedText += ' ';
                searchedText += coord(n.pos, m);
            }
        }
        ASSERT_GT(quiet, c.quietSearched) << "the fixture has moves to leave out";
        EXPECT_EQ(quietSearched, c.quietSearched < 0 ? quiet : c.quietSearched) << "searched:" << searchedText;
    }
}

}  // namespace
