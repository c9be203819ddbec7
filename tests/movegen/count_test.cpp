// SPDX-License-Identifier: GPL-3.0-or-later
// countMoves against genMoves: perft counts its last ply with it, so it must
// give the list's size exactly, position by position (the perft tables only
// see sums, where two opposite errors can cancel).
#include <fstream>
#include <sstream>

#include "movegen_helpers.h"

namespace {

// Compares at every node down to depth; returns the nodes compared.
long compareTree(const Position& root, int depth) {
    return forEachNode(root, depth, [](const Position& pos) {
        MoveList list;
        genMoves(&pos, &list);
        const int counted = countMoves(&pos);
        if (counted != list.moveCount)
            ADD_FAILURE() << fenOf(pos) << ": counted " << counted << ", listed " << list.moveCount;
    });
}

// Roots whose trees hold what the counting treats apart: pins of every
// piece, en passant pinned, discovered or giving check, evasions of single
// and double checks, blocks by double steps, promotions (four per square)
// by step and capture, pinned pawns on the last rank, castling through and
// out of attack, stalemate and mate, the largest known legal list.
const char* const kRoots[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1",
    "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
    "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1",
    "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1",
    "1r2k2r/1P4P1/8/3pP3/8/8/1p4p1/R3K2R w KQk d6 0 1",
    "4k3/8/8/q2pP2K/8/8/8/8 w - d6 0 1",
    "r1b1k2r/ppq2Ppp/2n5/2bP4/1pB5/5N2/PPPB2pP/RN1QK2R b KQkq - 0 1",
    "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1",
    "8/k1P5/8/1K6/8/8/8/8 w - - 0 1",
};

TEST(CountMoves, MatchesTheListAtEveryNodeOfSmallTrees) {
    long nodes = 0;
    for (const char* fen : kRoots) {
        nodes += compareTree(fenPosition(fen), 3);
        if (HasFailure()) return;
    }
    EXPECT_GT(nodes, 200000);
}

// Random games from the roots (a fixed generator, so every run sees the
// same games) reach positions no table lists: long endings, many queens,
// kings walking into the middle.
TEST(CountMoves, MatchesTheListAlongRandomGames) {
    uint64_t state = C64(0x2545F4914F6CDD1D);
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    long positions = 0;
    for (int game = 0; game < 400; ++game) {
        Position pos = game % 4 == 0 ? StartPosition : fenPosition(kRoots[next() % std::size(kRoots)]);
        for (int ply = 0; ply < 300; ++ply) {
            MoveList list;
            genMoves(&pos, &list);
            ASSERT_EQ(countMoves(&pos), list.moveCount) << fenOf(pos);
            ++positions;
            if (list.moveCount == 0) break;
            makemove(&pos, list.moves[next() % unsigned(list.moveCount)].move);
        }
    }
    EXPECT_GT(positions, 20000);
}

// Every position of one hundred real games, and every position one move
// beyond each.
TEST(CountMoves, MatchesTheListInRealGamesAndOneMoveBeyond) {
    const std::vector<std::string> games = pgnMovetexts(testDataDir() + "/pgn/tcec-standard-100.pgn");
    ASSERT_EQ(games.size(), 100u) << "tests/data/pgn/tcec-standard-100.pgn";

    long positions = 0;
    for (const std::string& game : games) {
        Position pos = StartPosition;
        std::istringstream in(game);
        std::string token;
        while (in >> token) {
            if (token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*") break;
            const size_t dot = token.find_last_of('.');
            if (dot != std::string::npos) token.erase(0, dot + 1);
            if (token.empty()) continue;
            positions += compareTree(pos, 1);
            if (HasFailure()) return;
            const uint32_t move = parseMove(&pos, token.c_str());
            ASSERT_NE(move, 0u) << token << " in " << fenOf(pos);
            makemove(&pos, move);
        }
    }
    EXPECT_GT(positions, 200000);
}

TEST(CountMoves, EmptyPositionHasNone) { EXPECT_EQ(countMoves(&EmptyPosition), 0); }

}  // namespace
