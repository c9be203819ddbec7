// SPDX-License-Identifier: GPL-3.0-or-later
// Move text: coordinate and algebraic forms, and the parser's matching
// rules (first match in generation order, prefix match, castling words).
#include "movegen_helpers.h"

namespace {

// Returns the move word, or 0 when the text matches no legal move or, for some short forms, more
// than one.
uint32_t parse(const Position& pos, const char* text) { return parseMove(&pos, text); }

// The three queens that reach e1 show all the disambiguation steps. The one on e4 is alone on its
// file, so "Qexe1" is enough. The one on h1 shares its file with h4 but not its rank, giving
// "Q1xe1". The one on h4 shares its file with h1 and its rank with e4, so it needs both: "Qh4xe1".
TEST(MoveText, Forms) {
    struct Case {
        const char* fen;
        const char* coordText;  // identifies the move
        const char* sanText;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", "Nf3"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", "e4"},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", "e4d5", "exd5"},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "e5d6", "exd6"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", "O-O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "O-O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", "Rxa8"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8q", "e8=Q"},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8n", "e8=N"},
        {"4k3/8/8/8/8/8/5p2/K5N1 b - - 0 1", "f2g1n", "fxg1=N"},
        // Disambiguation: file first, then rank, then both.
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
        {"k7/8/8/8/8/4R3/8/4R1K1 w - - 0 1", "e1e2", "R1e2"},
        {"k7/8/8/8/8/4R3/8/4R1K1 w - - 0 1", "e3e2", "R3e2"},
        {"K7/8/8/8/4Q2Q/8/8/k3r2Q w - - 0 1", "h4e1", "Qh4xe1"},
        {"K7/8/8/8/4Q2Q/8/8/k3r2Q w - - 0 1", "h1e1", "Q1xe1"},
        {"K7/8/8/8/4Q2Q/8/8/k3r2Q w - - 0 1", "e4e1", "Qexe1"},
        // A rival pinned off the target square does not count.
        {"4k3/8/8/3b4/8/5N2/8/1N5K w - - 0 1", "b1d2", "Nd2"},
        // Kings are never disambiguated.
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1d2", "Kd2"},
    };
    for (const auto& c : cases) {
        const Position pos = fenPosition(c.fen);
        const uint32_t m = parse(pos, c.coordText);
        // Stops here because word 0 would print as "Null" below, and the mismatches would hide the
        // real failure, which is in the parser.
        ASSERT_NE(m, 0u) << c.fen << " " << c.coordText;
        EXPECT_EQ(coord(pos, m), c.coordText) << c.fen;
        EXPECT_EQ(san(pos, m), c.sanText) << c.fen;
        // Closes the circle: the algebraic text must lead back to the very word that the
        // coordinate text gave, flags and captured piece included.
        EXPECT_EQ(parse(pos, c.sanText), m) << c.fen << " " << c.sanText;
    }
}

TEST(MoveText, NullMoveAndEnPassantWord) {
    EXPECT_EQ(coord(StartPosition, 0), "Null");
    EXPECT_EQ(san(StartPosition, 0), "Null");
    // The result 0 means both the null move and no match, so a caller can't tell the two apart
    // from the word alone.
    EXPECT_EQ(parse(StartPosition, "Null"), 0u);  // never generated
    const Position pos = fenPosition("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3");
    // Squares count from a1 = 0 along the ranks, so this is e5 (36) to d6 (43). The last argument
    // is d5 (35), where the captured pawn stands; in en passant that is not the target square.
    const uint32_t ep = makeMoveWord(36, 43, PAWN, PAWN, EMPTY, 35);
    EXPECT_EQ(parse(pos, "exd6"), ep);
    EXPECT_EQ(parse(pos, "e5d6"), ep);
}

// Castling gives the same two words for White and Black, so the side to move must come from the
// position. Matching runs over legal moves only: with the bishop on d5 pinning the f3 knight to
// h1, "Nd2" can mean only the b1 knight and "Nfd2" matches nothing. Without the pin "Nd2" fits
// both knights and gives 0.
TEST(ParseMove, MatchingRules) {
    struct Case {
        const char* fen;
        const char* text;
        uint32_t expected;  // 0: no move
    } cases[] = {
        // Castling words by both notations, for either colour.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", CASTLE_KINGSIDE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O", CASTLE_KINGSIDE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", CASTLE_QUEENSIDE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", CASTLE_QUEENSIDE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", CASTLE_QUEENSIDE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O+", CASTLE_QUEENSIDE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", CASTLE_KINGSIDE},
        // "O-O" is never read as the start of "O-O-O".
        {"r3k2r/8/8/8/8/8/8/R3K2R w K - 0 1", "O-O-O", 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w K - 0 1", "0-0", 0},
        // Trailing annotations are ignored; long form accepted.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Nf3+", makeMoveWord(6, 21, KNIGHT, EMPTY)},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Ng1f3", makeMoveWord(6, 21, KNIGHT, EMPTY)},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e4!?", makeMoveWord(12, 28, PAWN, EMPTY)},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "Ra8#", makeMoveWord(0, 56, ROOK, EMPTY)},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e5", 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "", 0},
        // Two knights reach d2: the short form is ambiguous unless one is
        // pinned; the file-qualified form is always accepted.
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nd2", 0},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nbd2", makeMoveWord(1, 11, KNIGHT, EMPTY)},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nfd2", makeMoveWord(21, 11, KNIGHT, EMPTY)},
        {"4k3/8/8/3b4/8/5N2/8/1N5K w - - 0 1", "Nd2", makeMoveWord(1, 11, KNIGHT, EMPTY)},
        {"4k3/8/8/3b4/8/5N2/8/1N5K w - - 0 1", "Nbd2", makeMoveWord(1, 11, KNIGHT, EMPTY)},
        {"4k3/8/8/3b4/8/5N2/8/1N5K w - - 0 1", "Nfd2", 0},
        // A promotion needs its letter.
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8", 0},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e8", 0},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8r", makeMoveWord(52, 60, PAWN, EMPTY, ROOK)},
        {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e8=B+", makeMoveWord(52, 60, PAWN, EMPTY, BISHOP)},
    };
    for (const auto& c : cases) {
        const Position pos = fenPosition(c.fen);
        // Whole words are compared, so a right from and to square with a wrong piece, capture or
        // promotion still fails.
        EXPECT_EQ(parse(pos, c.text), c.expected) << c.fen << " \"" << c.text << "\"";
    }
}

// Every move of many positions reads back from its own text, in both forms.
TEST(ParseMove, RoundTripsOverRandomGames) {
    // The roots bring in castling, en passant and promotions. The last two have several queens or
    // knights that share target squares, which puts the disambiguation under load.
    const char* roots[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "K7/8/8/8/4Q2Q/8/8/k3r2Q w - - 0 1",
        "1k6/8/8/2N1N3/8/2N1N3/8/1K6 w - - 0 1",
    };
    // Declared outside the loops, so the sequence runs on from game to game: the ten games from
    // one root can differ, yet each run of the test repeats them exactly.
    uint32_t seed = 12345;
    int checked = 0;
    for (const char* fen : roots) {
        for (int game = 0; game < 10; ++game) {
            Position pos = fenPosition(fen);
            for (int ply = 0; ply < 60; ++ply) {
                MoveList list;
                genMoves(&pos, &list);
                if (list.moveCount == 0) break;
                // Checks all the moves of the position, not just the one played next, so rare
                // forms are met even if the games never choose them.
                for (int i = 0; i < list.moveCount; ++i) {
                    const uint32_t m = list.moves[i].move;
                    // This holds only if the text is unique within the position: a missing file or
                    // rank letter would make the parser return 0 or another move.
                    EXPECT_EQ(parse(pos, san(pos, m).c_str()), m) << san(pos, m);
                    EXPECT_EQ(parse(pos, coord(pos, m).c_str()), m) << coord(pos, m);
                    ++checked;
                }
                // Unsigned arithmetic wraps, which this generator relies on. Its low bits repeat
                // after short periods, so the choice below uses the upper sixteen, still far more
                // than the number of moves in a list.
                seed = seed * 1103515245u + 12345u;
                makemove(&pos, list.moves[(seed >> 16) % unsigned(list.moveCount)].move);
            }
        }
    }
    // Guards against an empty pass: if the roots gave few or no moves, the loops would end without
    // having tested anything.
    EXPECT_GT(checked, 5000);
}

}  // namespace
