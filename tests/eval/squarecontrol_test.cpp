// SPDX-License-Identifier: GPL-3.0-or-later
// Square control counts, for each colour, every square once per piece that
// attacks it.
#include "eval/eval_stages.h"
#include "movegen/movegen.h"
#include "test_support.h"

namespace {

// The rule: over all squares, the number of the colour's attackers.
int attacksOf(const Position& p, int x) {
    int n = 0;
    for (int sq = 0; sq < 64; ++sq) n += PopCount(attackersBy(&p, sq, x, p.AllPieces));
    return n;
}

long checkTree(const Position& root, int depth) {
    return forEachNode(root, depth, [](const Position& p) {
        evalstage::EvalData d{};
        evalstage::addSquareControlAndKingSafety(&p, d, false);
        EXPECT_EQ(d.total[WHITE], 4 * attacksOf(p, WHITE)) << fenOf(p);
        EXPECT_EQ(d.total[BLACK], 4 * attacksOf(p, BLACK)) << fenOf(p);
    });
}

TEST(SquareControl, EveryAttackCountsOnceAtEveryNodeOfSmallTrees) {
    const char* roots[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        // Batteries and many queens: up to 16 attackers of one colour.
        "6rk/6pp/8/8/2QQQ3/2QnQ3/2QQQ3/K7 w - - 0 1",
    };
    for (const char* fen : roots) EXPECT_GT(checkTree(fenPosition(fen), 2), 1) << fen;
}

}  // namespace
