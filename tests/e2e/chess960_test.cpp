// SPDX-License-Identifier: GPL-3.0-or-later
// Chess960 in the xboard dialogue through the real binary: the variant
// command and the games it sets up, castling on both wings in every text form
// xboard and a person use, the engine's castling moves, bad positions and
// moves, the book, and standard chess after a Chess960 game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"
#include "temp_dir.h"

namespace {

// The engine's answer to the whole input, in a folder of its own, without
// its opening empty line.
std::string dialogue(const std::string& input, const std::vector<std::string>& args = {}) {
    TempDir dir("quelm_960");
    const std::string out = runEngine(args, input, dir.path());
    EXPECT_EQ(out.substr(0, 1), "\n");
    return out.substr(1);
}

std::string chess960Game(const std::string& fen) {
    return "nopost\nnew\nvariant fischerandom\nforce\nsetboard " + fen + "\n";
}

// White castles on one wing and black on the other, and then the other way
// round: in the notation xboard sends (O-O, O-O-O), as the king taking its
// rook, and as the king's own move where it moves two files or more.
TEST(Chess960Xboard, CastlingOnBothWings) {
    struct Case {
        const char* start;
        const char* kingSide;   // white O-O, black O-O-O
        const char* queenSide;  // white O-O-O, black O-O
        std::vector<std::vector<std::string>> kingSideTexts, queenSideTexts;
    };
    const Case cases[] = {
        // King on e, rooks on b and g: the king-side rook stands on the
        // king's destination.
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1",
         "2kr2r1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 w - - 2 2",
         "1r3rk1/pppppppp/8/8/8/8/PPPPPPPP/2KR2R1 w - - 2 2",
         {{"O-O", "O-O-O"}, {"e1g1", "e8b8"}, {"e1g1", "e8c8"}},
         {{"O-O-O", "O-O"}, {"e1b1", "e8g8"}, {"e1c1", "e8g8"}}},
        // King on g: already on its king-side destination.
        {"r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1",
         "2kr3r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 w - - 2 2",
         "r4rk1/pppppppp/8/8/8/8/PPPPPPPP/2KR3R w - - 2 2",
         {{"O-O", "O-O-O"}, {"g1h1", "g8a8"}, {"g1h1", "g8c8"}},
         {{"O-O-O", "O-O"}, {"g1a1", "g8h8"}, {"g1c1", "g8h8"}}},
        // King on b: a step to c1 is its queen-side castling, written O-O-O
        // or b1a1 only.
        {"rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1",
         "2kr3r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 w - - 2 2",
         "r4rk1/pppppppp/8/8/8/8/PPPPPPPP/2KR3R w - - 2 2",
         {{"O-O", "O-O-O"}, {"b1h1", "b8a8"}, {"b1g1", "b8a8"}},
         {{"O-O-O", "O-O"}, {"b1a1", "b8h8"}, {"b1a1", "b8g8"}}},
        // The queen-side rook already on its destination d.
        {"3rk2r/pppppppp/8/8/8/8/PPPPPPPP/3RK2R w HDhd - 0 1",
         "2kr3r/pppppppp/8/8/8/8/PPPPPPPP/3R1RK1 w - - 2 2",
         "3r1rk1/pppppppp/8/8/8/8/PPPPPPPP/2KR3R w - - 2 2",
         {{"O-O", "O-O-O"}, {"e1h1", "e8d8"}, {"e1g1", "e8c8"}},
         {{"O-O-O", "O-O"}, {"e1d1", "e8h8"}, {"e1c1", "e8g8"}}},
    };
    for (const Case& c : cases) {
        for (const auto& [texts, expected] : {std::pair{c.kingSideTexts, c.kingSide}, {c.queenSideTexts, c.queenSide}})
            for (const auto& moves : texts) {
                const std::string input =
                    chess960Game(c.start) + "usermove " + moves[0] + "\nusermove " + moves[1] + "\nfen\n";
                EXPECT_EQ(dialogue(input), std::string(expected) + "\n")
                    << c.start << ": " << moves[0] << " " << moves[1];
            }
    }
}

// The king's step onto the square castling would take it to stays a step.
TEST(Chess960Xboard, KingStepIsNoCastling) {
    EXPECT_EQ(dialogue(chess960Game("rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1") + "usermove b1c1\nfen\n"),
              "rk5r/pppppppp/8/8/8/8/PPPPPPPP/R1K4R b kq - 1 1\n");
}

TEST(Chess960Xboard, BadPositionsAndMoves) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"a right no rook can have", chess960Game("rk6/pppppppp/8/8/8/8/PPPPPPPP/RK6 w HAha - 0 1") + "usermove a2a3\n",
         "tellusererror Illegal position: No rook for the castling right H\nIllegal move: a2a3\n"},
        {"a second right for one wing", chess960Game("1r2k1r1/8/8/8/8/8/8/RR2K1R1 w BA - 0 1"),
         "tellusererror Illegal position: No rook for the castling right A\n"},
        // The variant still waits for a position after a refused one.
        {"the next FEN after a refused one",
         chess960Game("rk6/8/8/8/8/8/8/RK6 w H - 0 1") + "setboard rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1\nfen\n",
         "tellusererror Illegal position: No rook for the castling right H\n"
         "rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1\n"},
        {"e1g1 without the right",
         chess960Game("4k3/pppppppp/8/8/8/8/PPPPPPPP/4K2R w - - 0 1") + "usermove e1g1\nusermove O-O\nusermove e1h1\n",
         "Illegal move: e1g1\nIllegal move: O-O\nIllegal move: e1h1\n"},
        {"e1g1 with a knight on the way",
         chess960Game("4k3/8/8/8/8/8/8/4KN1R w H - 0 1") + "usermove e1g1\nusermove O-O\nusermove e1h1\n",
         "Illegal move: e1g1\nIllegal move: O-O\nIllegal move: e1h1\n"},
        // The king crosses f8, which the rook on f1 attacks; the rook's own
        // destination may be attacked.
        {"through an attacked square",
         chess960Game("r5kr/ppppp1pp/8/8/8/8/PPPPP1PP/R4RK1 b ha - 0 1") + "usermove O-O-O\nusermove O-O\nfen\n",
         "Illegal move: O-O-O\nr4rk1/ppppp1pp/8/8/8/8/PPPPP1PP/R4RK1 w - - 1 2\n"},
        {"unknown variant", "variant crazyhouse\n", "Error (command not legal now): variant crazyhouse\n\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(dialogue(c.input), c.expected) << c.name;
}

// The variant before `new` sets up the game new starts; `new` without it is
// standard chess again, after a Chess960 game too.
TEST(Chess960Xboard, VariantAndNew) {
    const std::string toCastling = "force\ne2e4\ne7e5\ng1f3\nb8c6\nf1c4\ng8f6\n";
    const std::string castled = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4\n";
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"variant before new", "variant fischerandom\nnew\n" + toCastling + "usermove e1h1\nfen\n", castled},
        {"variant after new", "new\nvariant fischerandom\n" + toCastling + "usermove e1h1\nfen\n", castled},
        {"the two squares too", "new\nvariant fischerandom\n" + toCastling + "usermove e1g1\nfen\n", castled},
        {"standard chess", "new\n" + toCastling + "usermove e1h1\nusermove e1g1\nfen\n",
         "Illegal move: e1h1\n" + castled},
        {"new after a Chess960 game",
         chess960Game("rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1") + "usermove b1a1\nnew\n" + toCastling +
             "usermove e1h1\nusermove O-O\nfen\n",
         "Illegal move: e1h1\n" + castled},
        {"setboard after a Chess960 game",
         chess960Game("rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1") + "new\nsetboard rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1\nfen\n",
         "rk5r/8/8/8/8/8/8/RK5R w - - 0 1\n"},
        {"variant normal", "variant fischerandom\nvariant normal\nnew\n" + toCastling + "usermove e1h1\n",
         "Illegal move: e1h1\n"},
        {"moves played since the variant",
         "new\nvariant fischerandom\nforce\ne2e4\nnew\nforce\ne2e4\n" +
             std::string("e7e5\ng1f3\nb8c6\nf1c4\ng8f6\nusermove e1h1\n"),
         "Illegal move: e1h1\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(dialogue(c.input), c.expected) << c.name;
}

// The editor gives a Chess960 position the rights of the outermost rook of
// each wing beside a king on its back rank.
TEST(Chess960Xboard, EditedPosition) {
    EXPECT_EQ(dialogue("nopost\nnew\nvariant fischerandom\nedit\n#\nKd1\nRa1\nRg1\nRh1\nc\nKf8\nRh8\nPa7\n.\nfen\n"
                       "force\nusermove O-O-O\nfen\n"),
              "5k1r/p7/8/8/8/8/8/R2K2RR w KQk - 0 1\n5k1r/p7/8/8/8/8/8/2KR2RR b k - 1 1\n");
    // Standard chess keeps its rules: no king on e1, no rights.
    EXPECT_EQ(dialogue("nopost\nnew\nedit\n#\nKd1\nRa1\nRh1\nc\nKf8\nRh8\n.\nfen\n"),
              "5k1r/8/8/8/8/8/8/R2K3R w - - 0 1\n");
}

// Positions where castling is the only legal move: the engine plays it in
// xboard's form.
TEST(Chess960Xboard, EngineCastles) {
    const struct {
        const char* fen;
        const char* move;
    } cases[] = {
        {"k4r2/8/8/8/8/7b/7P/6KR w H - 0 1", "move O-O\n"},
        {"3r3k/8/8/8/8/1b6/1P6/BRK5 w B - 0 1", "move O-O-O\n"},
        {"6kr/7p/7B/8/8/8/8/K4R2 b h - 0 1", "move O-O\n"},
        {"brk5/1p6/1B6/8/8/8/8/3R3K b b - 0 1", "move O-O-O\n"},
    };
    for (const auto& c : cases) {
        TempDir dir("quelm_960");
        EngineProcess engine({}, dir.path());
        engine.send("nopost\nnew\nvariant fischerandom\nsetboard " + std::string(c.fen) + "\ngo\n");
        EXPECT_TRUE(engine.waitFor(c.move)) << c.fen << "\n" << engine.output();
        engine.send("quit\n");
    }
}

// The book answers in standard games and in Chess960 games from the
// standard start; the same position set up as a Chess960 game gets none.
TEST(Chess960Xboard, BookOnlyFromTheStandardStart) {
    const std::vector<std::string> book = {"-book", std::string(QUELM_SOURCE_DIR) + "/tests/book/data/tcec-40.bin"};
    const std::string afterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
    // A fresh engine's table is empty: a hint is a book move. The book picks
    // one of its replies to 1.e4 at random by their weights.
    auto bookHint = [](const std::string& out) { return out.size() == 11 && out.rfind("Hint: ", 0) == 0; };
    const std::string standard = dialogue("new\nforce\nsetboard " + afterE4 + "\nhint\n", book);
    EXPECT_TRUE(bookHint(standard)) << standard;
    EXPECT_EQ(dialogue(chess960Game(afterE4) + "hint\n", book), "");
    const std::string fromStart = dialogue("variant fischerandom\nnew\nforce\ne2e4\nhint\n", book);
    EXPECT_TRUE(bookHint(fromStart)) << fromStart;
    const std::string shredder =
        dialogue(chess960Game("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1") + "e2e4\nhint\n", book);
    EXPECT_TRUE(bookHint(shredder)) << shredder;
}

}  // namespace
