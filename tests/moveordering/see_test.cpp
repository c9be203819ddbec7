// SPDX-License-Identifier: GPL-3.0-or-later
#include "moveordering/moveordering.h"
#include "test_support.h"

namespace {

struct SeeCase {
    const char* name;
    const char* fen;
    uint32_t move;
    int expected;
};

const SeeCase kSeeCases[] = {
    {"pawn takes an undefended queen", "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", makeMoveWord(28, 35, PAWN, QUEEN), 1200},
    {"black pawn takes an undefended queen", "4k3/8/8/3p4/4Q3/8/8/4K3 b - - 0 1", makeMoveWord(35, 28, PAWN, QUEEN),
     1200},
    {"queen takes a pawn defended by a pawn", "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", makeMoveWord(3, 35, QUEEN, PAWN),
     -1100},
    {"knight takes a rook defended by a rook", "3rk3/8/8/3r4/8/4N3/8/4K3 w - - 0 1", makeMoveWord(20, 35, KNIGHT, ROOK),
     200},
    {"the same with an own rook behind", "3rk3/8/8/3r4/8/4N3/8/3RK3 w - - 0 1", makeMoveWord(20, 35, KNIGHT, ROOK),
     600},
    // The bishop on c3 stands behind the queen: it may only follow the queen,
    // which makes taking back with the rook pay for black.
    {"bishop behind an own queen waits for it", "k3r3/8/5p2/4n3/3Q4/2B2N2/8/6K1 w - - 0 1",
     makeMoveWord(21, 36, KNIGHT, KNIGHT), 0},
    // After Nxe5 fxe5 Qxe5 the bishop guards e5, so the king may not take.
    {"bishop joins once the queen has taken", "8/8/5p2/4pk2/3Q4/2B2N2/8/6K1 w - - 0 1",
     makeMoveWord(21, 36, KNIGHT, PAWN), -200},
    {"the queen leaves first, the bishop joins", "k3r3/8/5p2/4n3/3Q4/2B2N2/8/6K1 w - - 0 1",
     makeMoveWord(27, 36, QUEEN, KNIGHT), -700},
    // The pawn taken en passant no longer hides the rook on d1.
    {"en passant clears the taken pawn's square", "3rk3/8/8/3pP3/8/8/8/3RK3 w - d6 0 1",
     makeMoveWord(36, 43, PAWN, PAWN, EMPTY, 35), 100},
    {"promotion to an undefended square", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", makeMoveWord(48, 56, PAWN, EMPTY, QUEEN),
     1100},
    {"promotion to a defended square", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", makeMoveWord(48, 56, PAWN, EMPTY, QUEEN),
     -100},
    {"promotion taking a rook", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", makeMoveWord(49, 56, PAWN, ROOK, QUEEN), 1700},
    {"quiet move to an attacked square", "4k3/8/8/8/3p4/8/8/1N2K3 w - - 0 1", makeMoveWord(1, 18, KNIGHT, EMPTY), -400},
    {"quiet move to a safe square", "4k3/8/8/8/3p4/8/8/1N2K3 w - - 0 1", makeMoveWord(1, 16, KNIGHT, EMPTY), 0},
    {"the king takes back alone", "4k3/3p4/8/8/8/8/3R4/4K3 w - - 0 1", makeMoveWord(11, 51, ROOK, PAWN), -500},
    {"the king cannot take back into a second rook", "4k3/3p4/8/8/8/8/3R4/3RK3 w - - 0 1",
     makeMoveWord(11, 51, ROOK, PAWN), 100},
    {"castling counts as a pawn's worth", "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", CASTLE_KINGSIDE, 100},
};

TEST(See, ExchangeOutcomes) {
    for (const SeeCase& c : kSeeCases) {
        const Position p = fenPosition(c.fen);
        EXPECT_EQ(SEE(&p, c.move), c.expected) << c.name;
    }
}

}  // namespace
