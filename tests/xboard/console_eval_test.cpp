// SPDX-License-Identifier: GPL-3.0-or-later
// The console commands eval, sym and symcolor on the current position.
#include <string>

#include "eval/eval.h"
#include "test_support.h"
#include "xboard/console.h"
#include "engine/engine.h"
#include "xboard/xboard.h"

namespace {

class ConsoleEval : public ::testing::Test {
protected:
    void SetUp() override { game.moveNumber = 0; }
    void setCurrent(const char* fen) { game.GameRecord[0] = fenPosition(fen); }
    static std::string fenOf(const Position& p) {
        char buf[128];
        writeFEN(&p, 1, buf);
        return buf;
    }
    std::string fen() { return fenOf(currentPosition()); }
    std::string run(void (*command)(const char*), const char* line) {
        testing::internal::CaptureStdout();
        command(line);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(ConsoleEval, EvalPrintsTheFullWindowScore) {
    setCurrent("r1bqk2r/Bp3ppp/2n2n2/8/8/2N2N2/PPPP1PPP/R2QKB1R w - - 0 1");
    EXPECT_EQ(run(cmdEval, "eval\n"), "eval 749\n");
    setCurrent("1k6/pppq4/8/8/8/5B2/PPPQ4/1K6 b - - 0 1");
    EXPECT_EQ(run(cmdEval, "eval\n"), "eval -438\n");
}

// The transform must not read squares it has already written: sym once gives
// the mirrored position, sym again the original, castling rights, en-passant
// square and side to move included.
TEST_F(ConsoleEval, SymMirrorsAndSymTwiceRestores) {
    const char* original = "r3k2r/ppp2ppp/2n5/3pP3/8/5N2/PPP2PPP/R3K2R w Kq d6 0 1";
    setCurrent(original);
    const Position before = currentPosition();
    EXPECT_EQ(run(cmdSym, "sym\n"), "");
    EXPECT_EQ(fen(), fenOf(fenPosition("r3k2r/ppp2ppp/5n2/8/3Pp3/2N5/PPP2PPP/R3K2R b Qk d3 0 1")));
    EXPECT_TRUE(boardIsOk(&currentPosition()));
    run(cmdSym, "sym\n");
    EXPECT_EQ(fen(), fenOf(before));
    EXPECT_EQ(currentPosition().HashKey, before.HashKey);
    EXPECT_EQ(evaluate(&currentPosition(), -32000, 32000), evaluate(&before, -32000, 32000));
}

TEST_F(ConsoleEval, SymcolorRefusesPawns) {
    setCurrent("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    const std::string before = fen();
    EXPECT_EQ(run(cmdSymcolor, "symcolor\n"), "Pawns on board, cannot do symmetry on color\n");
    EXPECT_EQ(fen(), before);
}

// Colours change, squares do not: the white rook on a1 becomes a black rook on
// a1, and the side to move changes with them.
TEST_F(ConsoleEval, SymcolorExchangesColoursInPlace) {
    setCurrent("1k6/8/8/8/3q4/8/8/R3K3 w - - 0 1");
    const Position before = currentPosition();
    run(cmdSymcolor, "symcolor\n");
    EXPECT_EQ(fen(), fenOf(fenPosition("1K6/8/8/8/3Q4/8/8/r3k3 b - - 0 1")));
    const Position& p = currentPosition();
    EXPECT_EQ(p.KingPos[WHITE], before.KingPos[BLACK]);
    EXPECT_EQ(p.KingPos[BLACK], before.KingPos[WHITE]);
    EXPECT_EQ(p.Material[WHITE], before.Material[BLACK]);
    EXPECT_EQ(p.HashKey, before.HashKey);
    EXPECT_TRUE(boardIsOk(&p));
    run(cmdSymcolor, "symcolor\n");
    EXPECT_EQ(fen(), fenOf(before));
}

// After the exchange the kings and rooks stand on the other colour's home
// squares; a right kept from the old colours would let a king "castle" from
// e8 with white's rook.
struct CastleCase {
    const char* fen;
    uint8_t castleBefore;  // set directly when the FEN cannot say it
    uint8_t castleAfter;
};

const CastleCase kCastleCases[] = {
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0, 0},
    {"r3k3/8/8/8/8/8/8/4K2R b Kq - 0 1", 0, 0},
    // Home pieces of the colour the right moves to: white's king and rooks
    // on rank 8 become black's and keep black's rights (and the reverse).
    {"R3K2R/8/8/8/8/8/8/r3k2r w - - 0 1", 15, 15},
    {"R3K3/8/8/8/8/8/8/4k2r w - - 0 1", 15, 1 | 8},
};

TEST_F(ConsoleEval, SymcolorKeepsOnlyCastlingRightsThatStillStand) {
    for (const CastleCase& c : kCastleCases) {
        setCurrent(c.fen);
        if (c.castleBefore) game.GameRecord[0].Castle = c.castleBefore;
        run(cmdSymcolor, "symcolor\n");
        EXPECT_EQ(currentPosition().Castle, c.castleAfter) << c.fen;
    }
}

}  // namespace
