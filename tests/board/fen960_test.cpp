// SPDX-License-Identifier: GPL-3.0-or-later
// Chess960 FEN: Shredder-FEN and X-FEN castling fields, read and written,
// and the rights no rook can have.
#include "test_support.h"

namespace {

// Both castling fields of a Chess960 position, each read back to the same
// position; X-FEN takes the file letter only for a rook that is not the
// outermost of its wing.
TEST(Chess960, FenRoundTrips) {
    struct Case {
        const char* input;
        const char* xfen;
        const char* shredder;
    } cases[] = {
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
         "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9",
         "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9"},
        {"qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w kq - 0 9",
         "qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w kq - 0 9",
         "qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9"},
        {"4k3/8/8/8/8/8/8/4K1RR w G - 0 1", "4k3/8/8/8/8/8/8/4K1RR w G - 0 1", "4k3/8/8/8/8/8/8/4K1RR w G - 0 1"},
        {"4k3/8/8/8/8/8/8/4K1RR w K - 0 1", "4k3/8/8/8/8/8/8/4K1RR w K - 0 1", "4k3/8/8/8/8/8/8/4K1RR w H - 0 1"},
        {"rr2k3/8/8/8/8/8/8/RR2K3 b Bb - 0 1", "rr2k3/8/8/8/8/8/8/RR2K3 b Bb - 0 1",
         "rr2k3/8/8/8/8/8/8/RR2K3 b Bb - 0 1"},
        {"rr2k3/8/8/8/8/8/8/RR2K3 b Aa - 0 1", "rr2k3/8/8/8/8/8/8/RR2K3 b Qq - 0 1",
         "rr2k3/8/8/8/8/8/8/RR2K3 b Aa - 0 1"},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1", "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1",
         "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1"},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w - - 0 1", "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w - - 0 1",
         "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w - - 0 1"},
    };
    for (const Case& c : cases) {
        int ply = 0;
        const Position pos = fen960(c.input, &ply);
        char buf[128];
        writeFEN(&pos, ply, buf);
        EXPECT_EQ(std::string(buf), std::string(c.xfen) + "\n") << c.input;
        writeFEN(&pos, ply, buf, true);
        EXPECT_EQ(std::string(buf), std::string(c.shredder) + "\n") << c.input;
        for (const char* again : {c.xfen, c.shredder}) {
            const Position back = fen960(again);
            EXPECT_EQ(back.Castle, pos.Castle) << again;
            EXPECT_EQ(back.Castle960, pos.Castle960) << again;
            writeFEN(&back, ply, buf, true);
            EXPECT_EQ(std::string(buf), std::string(c.shredder) + "\n") << again;
        }
    }
}

// The standard reading knows no file letters, as before: HAha is no right.
TEST(Chess960, StandardReadingIgnoresFileLetters) {
    const Position p = fenPosition("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1");
    EXPECT_EQ(p.Castle, 0);
    EXPECT_FALSE(isChess960(&p));
    EXPECT_EQ(fenOf(p, 2), "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1\n");
}

// A right no rook of that wing can have fails the Chess960 reading with one
// message line and the empty position; the standard reading keeps dropping
// such rights silently.
TEST(Chess960, RejectsRightsWithoutRook) {
    struct Case {
        const char* fen;
        char right;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w K - 0 1", 'K'},     // no rook at all
        {"4k3/8/8/8/8/8/8/R3K3 w H - 0 1", 'H'},    // none on h1
        {"4k3/8/8/8/8/8/8/R3K3 w K - 0 1", 'K'},    // none on the king's wing
        {"4k3/8/8/8/8/8/8/4K2R w E - 0 1", 'E'},    // the king's own file
        {"4k3/8/8/8/8/8/4K3/R6R w A - 0 1", 'A'},   // the king off its back rank
        {"r3k3/8/8/8/8/8/8/4K2R w Kh - 0 1", 'h'},  // a white rook's file for black
        {"4k3/8/8/8/8/8/8/4K1RR w GH - 0 1", 'H'},  // two rooks for one wing
        {"4k3/8/8/8/8/8/8/4K1RR w KG - 0 1", 'G'},  // the same with X-FEN's K
        {"4k3/8/8/8/8/8/8/4K2R w Kx - 0 1", 'x'},   // no right at all
    };
    for (const Case& c : cases) {
        Position p;
        int ply = 0;
        std::string failure;
        EXPECT_FALSE(parseFEN960(c.fen, &p, &ply, &failure)) << c.fen;
        EXPECT_EQ(failure,
                  std::string("tellusererror Illegal position: No rook for the castling right ") + c.right + "\n");
        EXPECT_EQ(p.AllPieces, 0u) << c.fen;
        EXPECT_TRUE(parseFEN(c.fen, &p, &ply, &failure)) << c.fen;
    }
    // Repeating a right is no second rook.
    const Position twice = fen960("4k3/8/8/8/8/8/8/4K2R w KH - 0 1");
    EXPECT_EQ(twice.Castle, 1);
}

}  // namespace
