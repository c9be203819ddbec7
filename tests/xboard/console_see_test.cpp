// SPDX-License-Identifier: GPL-3.0-or-later
// The exchange, move-list and table-entry console commands, with their exact
// output.
#include <string>

#include "hash/hash.h"
#include "moveordering/moveordering.h"
#include "search/search.h"
#include "test_support.h"
#include "xboard/console.h"
#include "engine/engine.h"
#include "xboard/xboard.h"

namespace {

// Runs a command on the current position and returns what it printed.
std::string run(void (*command)(const char*), const char* line) {
    testing::internal::CaptureStdout();
    command(line);
    return testing::internal::GetCapturedStdout();
}

// The same on a fresh current position (with a fresh random key).
std::string run(void (*command)(const char*), const char* line, const std::string& fen) {
    // Slot 0 and move number 0 are set together so that the position just installed is the current
    // one.
    game.GameRecord[0] = fenPosition(fen);
    game.moveNumber = 0;
    game.plyCounter = 2;
    return run(command, line);
}

const char* const kQueenHangs = "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1";
const char* const kPromotions = "r3k3/1P6/8/8/8/8/8/4K2R w K - 0 1";

// The tables belong to the main search thread and outlive a test. The zero scores in the move
// lists and the first "No entry found." depend on clearing them here.
class Console : public ::testing::Test {
protected:
    void SetUp() override {
        clearHistory(mainSearchThread().tables);
        clearKillers(mainSearchThread().tables);
        resetHashTable();
    }
};

TEST_F(Console, See) {
    struct Case {
        const char* line;
        const char* fen;
        const char* output;
    };
    // The queen on d5 is undefended, so exd5 wins its full 1200. On b8 the rook on a8 recaptures
    // and only the pawn's 100 counts as lost. Nc3 gives a knight, 400, to the pawn on d4. Error
    // rows echo the input line unchanged, spaces included.
    const Case cases[] = {
        {"see exd5\n", kQueenHangs, "see = 1200\n"},
        {"see e4d5\n", kQueenHangs, "see = 1200\n"},
        {"see   exd5+ trailing words\n", kQueenHangs, "see = 1200\n"},
        {"see b8=Q\n", kPromotions, "see = -100\n"},
        {"see O-O\n", kPromotions, "see = 100\n"},
        {"see Nc3\n", "4k3/8/8/8/3p4/8/8/1N2K3 w - - 0 1", "see = -400\n"},
        {"see\n", kQueenHangs, "Error (Not enough parameters): see\n\n"},
        {"see   \n", kQueenHangs, "Error (Not enough parameters): see   \n\n"},
        {"see e4e6\n", kQueenHangs, "Error (Illegal move): see e4e6\n\n"},
        {"see Kd2\n", kQueenHangs, "Error (Illegal move): see Kd2\n\n"},  // into the queen's file
    };
    for (const Case& c : cases) EXPECT_EQ(run(cmdSee, c.line, c.fen), c.output) << c.line;
}

TEST_F(Console, MoveLists) {
    // A killer of ply 0 shows with its raw score.
    recordGoodMove(makeMoveWord(4, 5, KING, EMPTY), 1, WHITE, 0, mainSearchThread().tables);
    struct Case {
        void (*command)(const char*);
        const char* fen;
        const char* output;
    };
    // Lists are printed in generation order, not by score: e5 with 0 comes before exd5 with 1200.
    // A capturing promotion adds the victim and the new piece and subtracts the pawn, so bxa8=Q is
    // 600 + 1200 - 100 = 1700 and bxa8=R is 600 + 600 - 100 = 1100. The cmdQcmoves list adds the
    // quiet check Rh8 and leaves out the underpromotions. Among the evasions the recorded killer
    // Kf1 shows 0, not its raw killer score.
    const Case cases[] = {
        {cmdLegalmoves, kQueenHangs,
         " 1)       e5  e4e5 (0)\n"
         " 2)     exd5  e4d5 (SEE 1200)\n"
         " 3)      Kf1  e1f1 (2147300002)\n"
         " 4)      Ke2  e1e2 (0)\n"
         " 5)      Kf2  e1f2 (0)\n"},
        // Losing promotions sit below the capture band, so they show plain.
        {cmdQmoves, kPromotions,
         " 1)   bxa8=Q b7a8q (SEE 1700)\n"
         " 2)   bxa8=R b7a8r (SEE 1100)\n"
         " 3)   bxa8=B b7a8b (SEE 900)\n"
         " 4)   bxa8=N b7a8n (SEE 900)\n"
         " 5)     b8=Q b7b8q (-100)\n"
         " 6)     b8=R b7b8r (-100)\n"
         " 7)     b8=B b7b8b (-100)\n"
         " 8)     b8=N b7b8n (-100)\n"},
        {cmdQcmoves, kPromotions,
         " 1)   bxa8=Q b7a8q (SEE 1700)\n"
         " 2)      Rh8  h1h8 (0)\n"
         " 3)     b8=Q b7b8q (-100)\n"},
        // In check the quiescence lists would be undefined: the evasions show.
        {cmdQmoves, "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1",
         " 1)     Kxd2  e1d2 (SEE 1200)\n"
         " 2)      Kf1  e1f1 (0)\n"},
        {cmdQcmoves, "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1",
         " 1)     Kxd2  e1d2 (SEE 1200)\n"
         " 2)      Kf1  e1f1 (0)\n"},
        {cmdLegalmoves, "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", ""},  // stalemate
    };
    // The command word is a dummy: these commands print the same lists whatever it says.
    for (const Case& c : cases) EXPECT_EQ(run(c.command, "x\n", c.fen), c.output) << c.fen;
}

TEST_F(Console, HashEntry) {
    EXPECT_EQ(run(cmdHashinfo, "hashinfo\n", kQueenHangs), "No entry found.\n");
    // Every installed position gets a new random key, so the key is read back after the position
    // is set up. The later calls use the two-argument run, since setting the position again would
    // change the key and miss the stored entry.
    const U64 key = currentPosition().HashKey;
    // Squares count from a1 = 0 along the ranks, so e4 is 3 * 8 + 4 = 28 and d5 is 4 * 8 + 3 = 35.
    const uint32_t exd5 = makeMoveWord(28, 35, PAWN, QUEEN);
    struct Case {
        int alpha, beta, score, depth;
        const char* output;
    };
    // The window decides the bound: 20 lies inside -50..50 and is exact, -60 is below alpha and
    // gives an upper bound, 31990 is above beta and gives a lower one. Only the score near the
    // 32000 limit is shifted by the ply, 31990 + 2 = 31992.
    const Case cases[] = {
        {-50, 50, 20, 3, "Depth   3\nScore   20\nBound   Exact\nMove    exd5\n\n"},
        {-50, 50, -60, 4, "Depth   4\nScore   -60\nBound   Upper\nMove    exd5\n\n"},
        {-50, 50, 31990, 5, "Depth   5\nScore   31992\nBound   Lower\nMove    exd5\n\n"},  // stored at ply 2
    };
    for (const Case& c : cases) {
        // All rows share one key, so each store must replace the entry before it.
        storeHash(key, exd5, c.alpha, c.beta, c.score, c.depth, 2);
        EXPECT_EQ(run(cmdHashinfo, "hashinfo\n"), c.output);
    }
    // The root search's store, read through the other command word.
    storeRootHash(key, makeMoveWord(4, 12, KING, EMPTY), -32000, -31999, 7, 9, 0);
    // The score 7 is above the beta of -31999, hence a lower bound; 4 to 12 is e1 to e2.
    EXPECT_EQ(run(cmdHashinfo, "hashentry\n"), "Depth   9\nScore   7\nBound   Lower\nMove    Ke2\n\n");
    // The position and its key stay the same, so the miss that follows can only come from the
    // cleared table.
    resetHashTable();
    EXPECT_EQ(run(cmdHashinfo, "hashinfo\n"), "No entry found.\n");
}

}  // namespace
