// SPDX-License-Identifier: GPL-3.0-or-later
// Leaf counts against the published perft figures: any wrong, missing or
// extra move anywhere in these trees changes a count.
#include "movegen_helpers.h"

namespace {

const PerftCase kCases[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5, 4865609},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 4085603},
    {"position3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6, 11030083},
    {"position4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5, 15833292},
    {"position4mirrored", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 4, 422333},
    {"position5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487},
    {"position6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4, 3894594},
    // En passant that would expose the own king, by a pin or a discovery,
    // and en passant that gives check.
    {"epPinned", "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", 6, 1134888},
    {"epDiscovered", "8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1", 6, 1015133},
    {"epGivesCheck", "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 6, 1440467},
    // Castling: with check, rights kept and lost, through attacked squares.
    {"shortCastleChecks", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", 6, 661072},
    {"longCastleChecks", "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", 6, 803711},
    {"castlingRights", "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", 4, 1274206},
    {"castlingPrevented", "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", 4, 1720476},
    // Promotions out of check, with check, under-promotions; discovered
    // checks; stalemate and mate at the leaves.
    {"promoteOutOfCheck", "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", 6, 3821001},
    {"discoveredCheck", "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1", 5, 1004658},
    {"promoteToCheck", "4k3/1P6/8/8/8/8/K7/8 w - - 0 1", 6, 217342},
    {"underpromoteToCheck", "8/P1k5/K7/8/8/8/8/8 w - - 0 1", 6, 92683},
    {"selfStalemate", "K1k5/8/P7/8/8/8/8/8 w - - 0 1", 6, 2217},
    {"stalemateAndMate", "8/k1P5/8/1K6/8/8/8/8 w - - 0 1", 7, 567584},
    {"stalemateAndMate2", "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1", 4, 23527},
};

class Perft : public testing::TestWithParam<PerftCase> {};

TEST_P(Perft, PublishedLeafCount) {
    const PerftCase& c = GetParam();
    EXPECT_EQ(perft(fenPosition(c.fen), c.depth), c.leaves) << c.fen << " depth " << c.depth;
}

INSTANTIATE_TEST_SUITE_P(Positions, Perft, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PerftCase>& testCase) { return testCase.param.name; });

}  // namespace

// genMovesTo against genMoves: at every node of small trees, for target sets
// of one square, a few squares and all squares, the filtered list is the
// full list without the moves onto other squares (castling stays), in the
// same order.
static void expectFilteredLists(const Position& pos, int depth, uint64_t* nodes) {
    MoveList full;
    genMoves(&pos, &full);
    ++*nodes;
    const U64 seed = pos.HashKey * C64(0x9E3779B97F4A7C15);
    const U64 masks[] = {BitMask[seed >> 58], seed & (seed >> 7) & (seed >> 13), ~U64(0), 0};
    for (U64 mask : masks) {
        std::vector<uint32_t> expect;
        for (uint32_t m : movesOf(full))
            if ((mask & BitMask[moveTo(m)]) || movePiece(m) == 6) expect.push_back(m);
        MoveList filtered;
        genMovesTo(&pos, &filtered, mask);
        ASSERT_EQ(movesOf(filtered), expect) << std::hex << "mask " << mask;
    }
    if (depth == 0) return;
    for (uint32_t m : movesOf(full)) {
        Position child = pos;
        makemove(&child, m);
        expectFilteredLists(child, depth - 1, nodes);
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(GenMovesTo, KeepsTheFullListsOrderOnTheTargetSquares) {
    const char* fens[] = {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
                          "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1"};
    uint64_t nodes = 0;
    for (const char* fen : fens) {
        expectFilteredLists(fenPosition(fen), 3, &nodes);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(nodes, 50000u);
}
