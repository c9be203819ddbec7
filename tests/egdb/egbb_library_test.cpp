// SPDX-License-Identifier: GPL-3.0-or-later
// Our bitbase library egbbso.so, asked directly through its exported probe:
// known results of the three-men endings, the published longest mates, and
// what it refuses to answer.
#include <gtest/gtest.h>

#include "egdb_support.h"

namespace {

// The probe's piece codes.
constexpr int kWhiteCode[5] = {6, 5, 4, 3, 2};  // by type: pawn, knight, bishop, rook, queen
constexpr int kBlackCode[5] = {12, 11, 10, 9, 8};

// Asks the library about a FEN position of two kings and one man.
int probeFen(const std::string& fen) {
    const Position p = fenPosition(fen);
    int code = 0, square = 0;
    for (int type = PAWN; type <= QUEEN; ++type)
        for (int colour : {WHITE, BLACK})
            if (U64 set = p.Pieces[type] & p.PiecesSide[colour]) {
                code = colour == WHITE ? kWhiteCode[type] : kBlackCode[type];
                square = FirstSquare(set);
            }
    return ourEgbbProbe()(p.side, p.KingPos[WHITE], p.KingPos[BLACK], code, square, 0, 0, 0, 0);
}

enum Outcome { WIN, DRAW, LOSS };

Outcome outcomeOf(int score) { return score == 0 ? DRAW : score > 0 ? WIN : LOSS; }

class EgbbLibrary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(ourEgbbProbe(), nullptr) << "egbbso.so not built in " << egbbDir(); }
};

TEST_F(EgbbLibrary, KingAndPawnResultsFromTheTextbooks) {
    struct Case {
        const char* fen;
        Outcome expected;  // for the side to move
        const char* why;
    };
    const Case cases[] = {
        {"k7/8/8/8/P7/8/8/7K w - - 0 1", DRAW, "rook pawn, defender in the corner"},
        {"k7/8/K7/P7/8/8/8/8 w - - 0 1", DRAW, "rook pawn, attacker's king ahead of it"},
        {"k7/8/K7/P7/8/8/8/8 b - - 0 1", DRAW, "rook pawn, attacker's king ahead of it"},
        {"4k3/8/4K3/8/4P3/8/8/8 w - - 0 1", WIN, "king on a key square"},
        {"4k3/8/4K3/8/4P3/8/8/8 b - - 0 1", LOSS, "king on a key square, either side to move"},
        {"4k3/8/8/8/4K3/8/4P3/8 b - - 0 1", LOSS, "key square two ranks ahead of a pawn on its second rank"},
        {"8/4k3/8/4K3/4P3/8/8/8 w - - 0 1", DRAW, "the defender has the opposition"},
        {"8/4k3/8/4K3/4P3/8/8/8 b - - 0 1", LOSS, "the defender must give way"},
        {"8/kP6/8/8/8/8/8/7K w - - 0 1", DRAW, "the new queen is taken"},
        {"8/kP6/8/8/8/8/8/7K b - - 0 1", DRAW, "the pawn is taken"},
        {"8/8/8/8/8/8/1k2p3/4K3 b - - 0 1", DRAW, "black pawn: it falls before it can be guarded"},
        {"8/8/8/8/8/8/3kp3/6K1 b - - 0 1", WIN, "black pawn: it queens"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcomeOf(probeFen(c.fen)), c.expected) << c.fen << ": " << c.why;
}

TEST_F(EgbbLibrary, ExactDistancesToMate) {
    struct Case {
        const char* fen;
        int score;
        const char* why;
    };
    const Case cases[] = {
        {"k7/8/1K6/8/8/8/7Q/8 w - - 0 1", 4999, "queen mates in one"},
        {"k7/8/1K6/8/8/8/8/7R w - - 0 1", 4999, "rook mates in one"},
        {"K7/8/1k6/8/8/8/7q/8 b - - 0 1", 4999, "black queen mates in one"},
        {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", -5000, "mated on the board"},
        {"k7/8/1Q6/8/8/8/8/K7 b - - 0 1", 0, "stalemate"},
        // A queen stalemates here, so only the rook wins: underpromotion.
        {"8/k1P5/8/K7/8/8/8/8 w - - 0 1", 4989, "c8=R wins, c8=Q stalemates"},
        {"2Q5/k7/8/K7/8/8/8/8 b - - 0 1", 0, "after c8=Q"},
        {"2R5/k7/8/K7/8/8/8/8 b - - 0 1", -4990, "after c8=R"},
    };
    for (const Case& c : cases) EXPECT_EQ(probeFen(c.fen), c.score) << c.fen << ": " << c.why;
}

// Longest wins over every position with the strong side to move, against
// the published figures: mate in 10 moves for the queen, 16 for the rook, 28
// for the pawn; the minor pieces never win. Both colours own the piece.
TEST_F(EgbbLibrary, LongestMatesMatchPublishedFigures) {
    const EgbbProbe probe = ourEgbbProbe();
    const int longestMoves[5] = {28, 0, 0, 16, 10};
    for (int type = PAWN; type <= QUEEN; ++type)
        for (int colour : {WHITE, BLACK}) {
            int longest = 0, losses = 0;
            for (int wk = 0; wk < 64; ++wk)
                for (int bk = 0; bk < 64; ++bk)
                    for (int sq = 0; sq < 64; ++sq)
                        for (int side : {WHITE, BLACK}) {
                            const int code = colour == WHITE ? kWhiteCode[type] : kBlackCode[type];
                            const int v = probe(side, wk, bk, code, sq, 0, 0, 0, 0);
                            if (v == kNoAnswer || v == 0) continue;
                            const bool strongToMove = side == colour;
                            if (strongToMove) {
                                ASSERT_GT(v, 0) << "the bare king cannot win";
                                longest = std::max(longest, 5000 - v);
                            } else {
                                ASSERT_LT(v, 0);
                                ++losses;
                            }
                        }
            EXPECT_EQ((longest + 1) / 2, longestMoves[type]) << "type " << type << " colour " << colour;
            if (longestMoves[type] == 0) {
                EXPECT_EQ(losses, 0) << "type " << type;
            }
        }
}

TEST_F(EgbbLibrary, AnswersOnlyLegalThreeMenInput) {
    struct Case {
        int args[9];
        const char* why;
    };
    const Case cases[] = {
        {{0, 4, 60, 0, 0, 0, 0, 0, 0}, "bare kings"},
        {{0, 4, 60, 6, 12, 3, 0, 0, 0}, "four men"},
        {{0, 4, 60, 6, 12, 3, 0, 12, 52}, "five men"},
        {{0, 4, 4, 2, 12, 0, 0, 0, 0}, "kings on one square"},
        {{0, 4, 12, 2, 30, 0, 0, 0, 0}, "kings side by side"},
        {{0, 4, 60, 2, 4, 0, 0, 0, 0}, "piece on a king"},
        {{0, 4, 60, 6, 3, 0, 0, 0, 0}, "pawn on the first rank"},
        {{0, 4, 60, 6, 59, 0, 0, 0, 0}, "pawn on the last rank"},
        {{0, 4, 60, 3, 57, 0, 0, 0, 0}, "side not to move in check"},
        {{0, 4, 60, 7, 20, 0, 0, 0, 0}, "no such piece code"},
        {{0, 4, 60, 2, 64, 0, 0, 0, 0}, "square off the board"},
        {{0, -1, 60, 2, 20, 0, 0, 0, 0}, "king off the board"},
        {{2, 4, 60, 2, 20, 0, 0, 0, 0}, "no such side"},
    };
    const EgbbProbe probe = ourEgbbProbe();
    for (const Case& c : cases) {
        const int* a = c.args;
        EXPECT_EQ(probe(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]), kNoAnswer) << c.why;
    }
    // The same rook checking the side to move is a position like any other.
    EXPECT_NE(probe(1, 4, 60, 3, 57, 0, 0, 0, 0), kNoAnswer);
    // The man may stand in any of the three slots.
    EXPECT_EQ(probe(0, 41, 56, 0, 0, 0, 0, 2, 15), 4999);
}

}  // namespace
