// SPDX-License-Identifier: GPL-3.0-or-later
// UCI_Chess960: castling as the king taking its rook in and out, both FEN
// forms, bad positions and moves, the cached FEN, the book, and standard
// chess with the option off.
#include <gtest/gtest.h>

#include <string>

#include "uci_session.h"

namespace {

void chess960(UciSession& uci, bool on) {
    uci.send(std::string("setoption name UCI_Chess960 value ") + (on ? "true" : "false"));
}

// The probe is the one root move searched: the answer is the probe only when
// it is legal in the position set.
std::string probe(UciSession& uci, const std::string& position, const std::string& move) {
    uci.send("position " + position);
    return uci.bestmoveOnly("go depth 1 searchmoves " + move);
}

// Castling on both wings in several start positions, each followed by a
// probe that is legal only where king and rook stand after castling (the
// castled rook onto the square its king left, or the king onto the square
// its rook left).
TEST(UciChess960, CastlingOnBothWings) {
    struct Case {
        const char* fen;
        const char* moves;
        const char* probe;
    };
    const Case cases[] = {
        // Shredder-FEN and X-FEN of the same position.
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", "e1g1 e8b8", "f1e1"},
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w KQkq - 0 1", "e1g1 e8b8 f1e1", "d8e8"},
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", "e1b1 e8g8", "d1e1"},
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", "e1b1 e8g8 d1e1", "f8e8"},
        // The king already on its king-side destination.
        {"r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1", "g1h1 g8a8", "g1h1"},
        {"r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1", "g1h1 g8a8 g1h1", "d8e8"},
        {"r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1", "g1a1 g8h8", "d1e1"},
        // The king on b, its queen-side castling a step.
        {"rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R b HAha - 0 1", "b8a8 b1h1", "c8b8"},
        {"rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R b HAha - 0 1", "b8a8 b1h1 d8e8", "f1e1"},
        {"rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R b HAha - 0 1", "b8h8 b1a1", "f8e8"},
        // The queen-side rook already on its destination.
        {"3rk2r/pppppppp/8/8/8/8/PPPPPPPP/3RK2R w HDhd - 0 1", "e1d1 e8h8", "c1b1"},
        {"3rk2r/pppppppp/8/8/8/8/PPPPPPPP/3RK2R w HDhd - 0 1", "e1h1 e8d8", "f1e1"},
        // A start position where king and rook swap squares.
        {"nrbbqkrn/pppppppp/8/8/8/8/PPPPPPPP/NRBBQKRN w GBgb - 0 1", "f1g1", "f8g8"},
    };
    UciSession uci;
    uci.start();
    chess960(uci, true);
    for (const Case& c : cases)
        EXPECT_EQ(probe(uci, std::string("fen ") + c.fen + " moves " + c.moves, c.probe), c.probe)
            << c.fen << " moves " << c.moves;
    expectOnlyUciLines(uci.quit());
}

// The engine's castling, in its bestmove and its thinking lines.
TEST(UciChess960, EngineCastlesAsTheKingTakingItsRook) {
    const struct {
        const char* fen;
        const char* move;
    } cases[] = {
        {"k4r2/8/8/8/8/7b/7P/6KR w H - 0 1", "g1h1"},
        {"3r3k/8/8/8/8/1b6/1P6/BRK5 w B - 0 1", "c1b1"},
        {"6kr/7p/7B/8/8/8/8/K4R2 b h - 0 1", "g8h8"},
        {"brk5/1p6/1B6/8/8/8/8/3R3K b b - 0 1", "c8b8"},
    };
    UciSession uci;
    uci.start();
    chess960(uci, true);
    for (const auto& c : cases) {
        uci.send(std::string("position fen ") + c.fen);
        EXPECT_EQ(uci.bestmoveOnly("go depth 3"), c.move) << c.fen;
    }
    // The thinking lines of a search among the two castlings.
    uci.send("position fen 1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1");
    std::string lines;
    const std::string best = uci.bestmoveOnly("go depth 3 searchmoves e1g1 e1b1", &lines);
    EXPECT_TRUE(best == "e1g1" || best == "e1b1") << best;
    int pvs = 0;
    for (const std::string& line : linesOf(lines)) {
        const size_t at = line.find(" pv ");
        if (at == std::string::npos) continue;
        ++pvs;
        const std::string first = line.substr(at + 4, 4);
        EXPECT_TRUE(first == "e1g1" || first == "e1b1") << line;
    }
    EXPECT_GT(pvs, 0) << lines;
    expectOnlyUciLines(uci.quit());
}

TEST(UciChess960, BadPositionsAndMoves) {
    UciSession uci;
    uci.start();
    chess960(uci, true);
    struct Case {
        const char* command;
        const char* answer;
    };
    const Case cases[] = {
        {"position fen rk6/pppppppp/8/8/8/8/PPPPPPPP/RK6 w HAha - 0 1",
         "info string bad FEN, position unchanged: Illegal position: No rook for the castling right H\n"},
        {"position fen rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R x HAha - 0 1",
         "info string bad FEN, position unchanged: Illegal position: The side to move is neither w nor b\n"},
        // The standard texts of castling are no castling here.
        {"position fen rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1 moves b1g1",
         "info string illegal move b1g1: the move list ends before it\n"},
        {"position fen 4k3/pppppppp/8/8/8/8/PPPPPPPP/4K2R w H - 0 1 moves e1g1",
         "info string illegal move e1g1: the move list ends before it\n"},
        {"position fen 4k3/pppppppp/8/8/8/8/PPPPPPPP/4K2R w - - 0 1 moves e1h1",
         "info string illegal move e1h1: the move list ends before it\n"},
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1",
         "info string illegal move e1g1: the move list ends before it\n"},
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 O-O",
         "info string illegal move O-O: the move list ends before it\n"},
    };
    for (const Case& c : cases) {
        uci.send(c.command);
        uci.send("isready");
        EXPECT_EQ(uci.until("readyok"), std::string(c.answer) + "readyok\n") << c.command;
    }
    // A refused FEN leaves the position as it was: the last case's moves up to
    // the refused one, white to castle.
    EXPECT_EQ(probe(uci, "fen rk6/pppppppp/8/8/8/8/PPPPPPPP/RK6 w HAha - 0 1", "e1h1"), "e1h1");
    expectOnlyUciLines(uci.quit());
}

// The same texts read with the option off and on: standard chess keeps its
// castling, and the FEN seen before is read again when the option changed.
TEST(UciChess960, OptionDecidesTheReading) {
    const std::string fen = "fen 1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1";
    const std::string toCastling = "startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6";
    UciSession uci;
    EXPECT_NE(uci.start().find("option name UCI_Chess960 type check default false\n"), std::string::npos);
    // The probe after castling: the castled rook onto e1.
    EXPECT_EQ(probe(uci, toCastling + " e1g1 f8c5", "f1e1"), "f1e1");
    EXPECT_NE(probe(uci, toCastling, "e1h1"), "e1h1");
    EXPECT_NE(probe(uci, fen, "e1g1"), "e1g1");  // the rights of GBgb are no standard ones
    chess960(uci, true);
    EXPECT_EQ(probe(uci, toCastling + " e1h1 f8c5", "f1e1"), "f1e1");
    EXPECT_NE(probe(uci, toCastling, "e1g1"), "e1g1");
    EXPECT_EQ(probe(uci, fen, "e1g1"), "e1g1");
    uci.send("ucinewgame");
    EXPECT_EQ(probe(uci, toCastling, "e1h1"), "e1h1");
    chess960(uci, false);
    EXPECT_NE(probe(uci, fen, "e1g1"), "e1g1");
    EXPECT_NE(probe(uci, toCastling, "e1h1"), "e1h1");
    EXPECT_EQ(probe(uci, toCastling, "e1g1"), "e1g1");
    expectOnlyUciLines(uci.quit());
}

// The book answers a Chess960 game from the standard start, not the same
// position set up by FEN in a Chess960 game.
TEST(UciChess960, BookOnlyFromTheStandardStart) {
    UciSession uci;
    uci.start();
    uci.send("setoption name BookFile value " + std::string(QUELM_SOURCE_DIR) + "/tests/book/data/tcec-40.bin");
    const std::string afterE4 = "fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
    struct Case {
        bool chess960;
        std::string position;
        bool book;
    } cases[] = {
        {false, afterE4, true},
        {true, afterE4, false},
        {true, "startpos moves e2e4", true},
        {true, "fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1 moves e2e4", true},
    };
    for (const Case& c : cases) {
        chess960(uci, c.chess960);
        uci.send("position " + c.position);
        std::string lines;
        // The book answers a go with a clock.
        uci.bestmoveOnly("go wtime 5000 btime 5000", &lines);
        EXPECT_EQ(lines.find("info string book move ") != std::string::npos, c.book) << c.position << "\n" << lines;
    }
    expectOnlyUciLines(uci.quit());
}

}  // namespace
