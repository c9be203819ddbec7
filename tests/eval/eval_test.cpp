// SPDX-License-Identifier: GPL-3.0-or-later
// The static evaluation: reference scores, the shortcuts and lazy exits, and
// single terms worked out by hand on small positions.
#include "eval/eval.h"

#include "test_support.h"

namespace {

constexpr int kFull = 32000;

struct ScoreCase {
    const char* fen;
    int score;
};

// Complete scores over every stage, middlegames and endgames.
const ScoreCase kReferenceScores[] = {
    {"r1b1k2r/ppppqppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R w KQkq - 0 1", 11},
    {"r1bqk2r/Bp3ppp/2n2n2/8/8/2N2N2/PPPP1PPP/R2QKB1R w - - 0 1", 749},
    {"1k6/pppq4/8/8/8/5B2/PPPQ4/1K6 b - - 0 1", -438},
    {"6k1/5ppp/8/8/8/8/q4PPP/6K1 w - - 0 1", -1270},
    {"3rk3/pp6/8/8/8/8/PP6/3RK3 w - - 0 1", 3},  // equal material: totals start at 0
    {"4k3/8/8/3P4/2P5/8/8/4K3 w - - 0 1", 588},
    {"8/8/8/4k3/8/K7/8/3r4 b - - 0 1", 767},
};

TEST(Evaluate, ReferenceScores) {
    for (const ScoreCase& c : kReferenceScores) {
        Position p = fenPosition(c.fen);
        EXPECT_EQ(evaluate(&p, -kFull, kFull), c.score) << c.fen;
    }
}

// Everything but the tempo bonus cancels in the start position.
TEST(Evaluate, StartPositionIsTheTempoBonus) {
    Position p = StartPosition;
    EXPECT_EQ(evaluate(&p, -kFull, kFull), 10);
    p.side = BLACK;
    p.xside = WHITE;
    EXPECT_EQ(evaluate(&p, -kFull, kFull), 10);
}

// Material draws score 0 whatever the window; a lone pawn against a minor
// piece is no draw.
TEST(Evaluate, MaterialDrawShortcut) {
    const char* draws[] = {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/3NK3 b - - 0 1",
                           "4kb2/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1"};
    for (const char* fen : draws) {
        Position p = fenPosition(fen);
        EXPECT_EQ(evaluate(&p, -kFull, kFull), 0) << fen;
        EXPECT_EQ(evaluate(&p, 500, 600), 0) << fen;
        EXPECT_EQ(evaluate(&p, -600, -500), 0) << fen;
    }
    Position p = fenPosition("4k3/8/8/8/8/8/4p3/2B1K3 w - - 0 1");
    EXPECT_NE(evaluate(&p, -kFull, kFull), 0);
}

struct WindowCase {
    const char* fen;
    int alpha, beta, result;
    const char* why;
};

const WindowCase kWindowCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 200, 300, 200, "last exit fails low"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", -300, -200, -200, "last exit fails high"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 9, 11, 10, "exact inside a narrow window"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 500, 600, 500, "material exit, alpha"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", -600, -500, -500, "material exit, beta"},
    // White is a queen up: +1200 on material alone, seen from either side.
    {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", -100, 100, 100, "winning side fails high"},
    {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", -100, 100, -100, "losing side fails low"},
};

TEST(Evaluate, LazyExitsReturnTheWindowBound) {
    for (const WindowCase& c : kWindowCases) {
        Position p = fenPosition(c.fen);
        EXPECT_EQ(evaluate(&p, c.alpha, c.beta), c.result) << c.why;
    }
}

// Small positions whose complete score was added up by hand, each built around
// one term so that a wrong sign, a wrong side of a table or a wrong rounding
// shows. Each colour-mirrored copy must score the same.
const ScoreCase kTermCases[] = {
    // Passed e6 pawn, enemy king on its queening square: 3 x 25 + 25 = 100,
    // 75 after weighting; isolated -15; pawn ending x 1.5.
    {"4k3/8/4P3/8/8/8/8/4K3 w - - 0 1", 319},
    // Same passed-pawn rule defended from d4 (rear pawn one row behind):
    // e5 doubles to 146; d4 is backward (-20) and passed (55).
    {"4k3/8/8/4P3/3P4/8/8/4K3 w - - 0 1", 567},
    // A black pawn level with e5 on the d-file leaves that side clear: e5 is
    // passed (73), and so is d5 (3 x (9 + 1) + 25 = 55).
    {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", 28},
    // Isolated a2 and c2 (-15 each), each a weak candidate: 28 / 4 = 7.
    {"4k3/1p6/8/8/8/8/P1P5/4K3 w - - 0 1", 142},
    // Doubled e-pawns: e3 is the front one (-15 doubled, -15 isolated).
    {"4k3/8/8/8/8/4P3/4P3/4K3 b - - 0 1", -356},
    // Black to move in a pawn ending: black's total -49 scales to -73, the
    // half truncated toward zero.
    {"4k3/8/8/8/8/8/PP6/4K3 b - - 0 1", -446},
    // Backward c3 (-15) and weak candidate; d4/d5 block each other; the f1
    // bishop gains 5 for the black pawn blocked on its colour.
    {"4k3/8/8/3p4/3P4/2P5/8/4KB2 w - - 0 1", 532},
    // A middlegame (six pieces, queens on): Bd3 in front of the d2 pawn -25,
    // Bh7 shut in by g7 -50, tropism 2 for every pawn and the knight, the f8
    // rook beside the white king 15 + 15, king safety weighted 60: white
    // (10 - 12) -> -1, black (10 - 2) -> 4.
    {"qk3r2/ppp3pB/n7/8/8/3B4/3P1PPP/6KQ w - - 0 1", -262},
    // Bishop a7 shut in by the b7 pawn: -50 in the endgame too.
    {"4k3/Bp6/8/8/8/8/8/4K3 w - - 0 1", 210},
    // Ra1 on a file without black pawns 18 + 7, Rh1 facing the h7 pawn 8 + 7.
    {"4k3/7p/8/8/8/8/8/R3K2R w - - 0 1", 1154},
    // One rook each: both totals lose a quarter (761 -> 571, 609 -> 457).
    {"r3k3/8/8/8/8/8/4P3/4K2R w - - 0 1", 114},
    // One rook each with black's total negative (-73): the quarter is
    // truncated toward zero (-18), giving -55.
    {"r6k/p7/p7/1P6/3K4/8/7P/3R4 w - - 0 1", 156},
    // Queen on the board: king safety with weight 40. The black king has no
    // shelter (-75 -> -30), the white king three pawns (+10 -> +4).
    {"6k1/ppp5/8/8/8/8/5PPP/3Q2K1 w - - 0 1", 1290},
    // f3 in front of the white king: one knight attack against three
    // defenders drives the danger index below 0, where it stops. Shelter 2
    // gives -25 -> -10; the black king, shelterless with a6 hit by the queen,
    // takes (-75 - 3) x 40 / 100 = -31.
    {"k7/8/8/4n3/8/3Q4/4P1P1/6K1 w - - 0 1", 1190},
};

TEST(Evaluate, TermsWorkedOutByHand) {
    for (const ScoreCase& c : kTermCases) {
        Position p = fenPosition(c.fen);
        EXPECT_EQ(evaluate(&p, -kFull, kFull), c.score) << c.fen;
        Position mirrored;
        symmetryTransform(&mirrored, &p);
        EXPECT_EQ(evaluate(&mirrored, -kFull, kFull), c.score) << "mirror of " << c.fen;
    }
}

}  // namespace
