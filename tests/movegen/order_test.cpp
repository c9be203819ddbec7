// SPDX-License-Identifier: GPL-3.0-or-later
// Generation order: move ordering and the move parser depend on it.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "movegen_helpers.h"

namespace {

struct OrderCase {
    const char* name;
    const char* fen;
    const char* moves;  // coordinate text in generation order
};

const OrderCase kFullListCases[] = {
    {"start position: double steps, single steps, knights", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     "a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4 a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 b1a3 b1c3 g1f3 g1h3"},
    {"unpinned bishop before the pinned one, whose moves stay on the pin line", "4k3/8/8/8/1b6/7B/3B4/4K3 w - - 0 1",
     "h3f1 h3g2 h3g4 h3f5 h3e6 h3d7 h3c8 d2c3 d2b4 e1d1 e1f1 e1e2 e1f2"},
    {"rook check: king, capture of the checker, pawn double and single blocks, piece blocks by square",
     "7k/8/8/8/K6r/3P1B2/2P3N1/8 w - - 0 1", "a4a3 a4b3 a4a5 a4b5 g2h4 c2c4 d3d4 f3e4 g2f4 f3g4"},
    {"double check: king moves only", "4k3/8/8/8/8/3n4/8/R3K2r w - - 0 1", "e1d2 e1e2"},
    {"knight check: no blocks", "4k3/8/8/8/8/3n4/2B5/4K3 w - - 0 1", "e1d1 e1f1 e1d2 e1e2 c2d3"},
    {"black pawn promotions: steps before captures, lowest target first", "4k3/8/8/8/8/7K/1p4p1/2N2B2 b - - 0 1",
     "b2b1q b2b1r b2b1b b2b1n g2g1q g2g1r g2g1b g2g1n b2c1q b2c1r b2c1b b2c1n g2f1q g2f1r g2f1b g2f1n "
     "e8d7 e8e7 e8f7 e8d8 e8f8"},
};

TEST(GenerationOrder, FullLists) {
    for (const OrderCase& c : kFullListCases) {
        const Position pos = fenPosition(c.fen);
        MoveList list;
        genMoves(&pos, &list);
        EXPECT_EQ(coordList(pos, list), c.moves) << c.name;
    }
}

TEST(GenerationOrder, CastlingComesFirstKingSideBeforeQueenSide) {
    for (const char* fen : {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"}) {
        const Position pos = fenPosition(fen);
        MoveList list;
        genMoves(&pos, &list);
        ASSERT_GE(list.moveCount, 2);
        EXPECT_EQ(list.moves[0].move, CASTLE_KINGSIDE) << fen;
        EXPECT_EQ(list.moves[1].move, CASTLE_QUEENSIDE) << fen;
    }
}

TEST(Legality, CastlingAndEnPassantRules) {
    struct Case {
        const char* fen;
        const char* absent;  // a move that must not be generated
        const char* present;
    } cases[] = {
        // b5xc6 e.p. would open the fifth rank to the rook.
        {"8/8/8/KPp4r/8/8/8/k7 w - c6 0 1", "b5c6", "b5b6"},
        // f1 attacked: no short castle; the queen side stays.
        {"4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", "e1g1", "e1c1"},
        // b1 may be attacked, only c1 and d1 must be safe.
        {"4k3/8/8/8/8/8/1r6/R3K2R w KQ - 0 1", "e1c1x", "e1c1"},
        // d8 attacked: no long castle for black.
        {"r3k2r/8/8/8/8/8/8/3RK3 b kq - 0 1", "e8c8", "e8g8"},
        // In check: no castling at all; a checking pawn taken en passant.
        {"4k3/8/8/2pP4/1K6/8/8/R6R w KQ c6 0 1", "e1g1", "d5c6"},
    };
    for (const Case& c : cases) {
        const Position pos = fenPosition(c.fen);
        MoveList list;
        genMoves(&pos, &list);
        std::string moves = " ";
        moves += coordList(pos, list);
        moves += ' ';
        EXPECT_EQ(moves.find(std::string(" ") + c.absent + " "), std::string::npos) << c.fen << ":" << moves;
        EXPECT_NE(moves.find(std::string(" ") + c.present + " "), std::string::npos) << c.fen << ":" << moves;
    }
}

TEST(QuiescenceLists, PromotionVariantsAndChecks) {
    struct Case {
        const char* name;
        const char* fen;
        bool withChecks;
        const char* moves;
    } cases[] = {
        {"black capture promotes to a queen only, steps to all four", "7K/8/8/8/8/7k/1p6/R7 b - - 0 1", false,
         "b2a1q b2b1q b2b1r b2b1b b2b1n"},
        {"white capture promotes to all four", "r7/1P6/7K/8/8/8/8/7k w - - 0 1", false,
         "b7a8q b7a8r b7a8b b7a8n b7b8q b7b8r b7b8b b7b8n"},
        {"king takes only what nothing guards", "4k3/8/8/8/8/2p5/3n1r2/4K3 w - - 0 1", false, "e1f2"},
        {"quiet knight check, no quiet pawn check", "4k3/8/3P4/8/4N3/8/8/4K3 w - - 0 1", true, "e4f6"},
        {"queen promotions only, slider checks on their lines", "3k4/1P6/8/8/8/8/8/R3K3 w - - 0 1", true,
         "b7b8q a1d1 a1a8"},
    };
    for (const Case& c : cases) {
        const Position pos = fenPosition(c.fen);
        MoveList list;
        if (c.withChecks)
            genQCMoves(&pos, &list);
        else
            genQMoves(&pos, &list);
        EXPECT_EQ(coordList(pos, list), c.moves) << c.name;
    }
}

// Quiescence lists are subsets of the full list: captures and promotions
// only (plus quiet checks for genQCMoves), each one legal.
TEST(QuiescenceLists, AreLegalSubsetsOfTheFullList) {
    for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1",
                            "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
                            "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"}) {
        const Position pos = fenPosition(fen);
        MoveList all, q, qc;
        genMoves(&pos, &all);
        genQMoves(&pos, &q);
        genQCMoves(&pos, &qc);
        const std::vector<uint32_t> legal = movesOf(all);
        auto isLegal = [&](uint32_t m) { return std::find(legal.begin(), legal.end(), m) != legal.end(); };
        size_t expectedQ = 0;
        for (uint32_t m : legal)
            if (!isQuietMove(m) && movePiece(m) != 6) ++expectedQ;
        EXPECT_EQ(size_t(q.moveCount), expectedQ) << fen;
        for (uint32_t m : movesOf(q)) EXPECT_TRUE(isLegal(m) && !isQuietMove(m) && movePiece(m) != 6) << fen;
        for (uint32_t m : movesOf(qc)) {
            EXPECT_TRUE(isLegal(m)) << fen;
            if (movePromotion(m) != EMPTY) {
                EXPECT_EQ(movePromotion(m), QUEEN) << fen;
            }
            if (isQuietMove(m)) {
                Position after = pos;
                makemove(&after, m);
                EXPECT_TRUE(inCheck(&after)) << fen;
            }
        }
    }
}

// Material no game reaches can have more legal moves than a list holds:
// the generator stops at the end and its assertion reports it.
TEST(MoveListBound, ImpossibleMaterialNeverWritesPastTheList) {
    const char* placement = "kBQQQQQQ/BR5Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/QQQQQQQK";
    const Position pos = rawPosition(placement, WHITE);
    ASSERT_TRUE(boardIsOk(&pos));
    // The list ends where an inaccessible page begins: a write past its
    // end kills the process before the assertion can speak.
    EXPECT_DEATH(
        {
            const size_t page = size_t(sysconf(_SC_PAGESIZE));
            void* region = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (region == MAP_FAILED) std::abort();
            char* base = static_cast<char*>(region);
            mprotect(base + page, page, PROT_NONE);
            genMoves(&pos, reinterpret_cast<MoveList*>(base + page - sizeof(MoveList)));
        },
        "list->moveCount<256");
    // Counting the same moves reports the same bound.
    EXPECT_DEATH(countMoves(&pos), "list->moveCount<256");
}

TEST(Assertions, NameTheGeneratorAndItsCondition) {
    const Position inCheck = fenPosition("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    MoveList list;
    EXPECT_DEATH(genQMoves(&inCheck, &list),
                 "Pieces\\[5\\]\\) \\)\\)\\)\" failed: module movegen, line [0-9]+, function genQMoves");
    EXPECT_DEATH(genQCMoves(&inCheck, &list), "failed: module movegen, line [0-9]+, function genQCMoves");
    Position badEP = fenPosition("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    badEP.EP = 30;
    EXPECT_DEATH(genMoves(&badEP, &list),
                 "\\(pos->EP>=16 && pos->EP<24\\) \\|\\| \\(pos->EP>=40 && pos->EP<48\\)\" "
                 "failed: module movegen, line [0-9]+, function genMoves");
}

TEST(EmptyPosition, HasNoMoves) {
    MoveList list;
    list.moveCount = 99;
    genMoves(&EmptyPosition, &list);
    EXPECT_EQ(list.moveCount, 0);
}

}  // namespace
