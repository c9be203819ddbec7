// SPDX-License-Identifier: GPL-3.0-or-later
// The board console commands, with their exact output.
#include <chrono>
#include <sstream>
#include <thread>

#include "movegen/movegen_helpers.h"
#include "xboard/console.h"
#include "engine/engine.h"
#include "xboard/xboard.h"

namespace {

// Runs a command on the given current position and returns what it
// printed, after any perft thread it started has finished.
std::string run(void (*command)(const char*), const char* line, const Position& pos = StartPosition) {
    // The position goes into record 0 and the move number is set to match, which makes it the
    // current one for the command.
    game.GameRecord[0] = pos;
    game.moveNumber = 0;
    game.plyCounter = 2;
    testing::internal::CaptureStdout();
    command(line);
    while (perftThreadsRunning() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The capture ends only after the wait above; otherwise lines printed by a perft thread could
    // be missed.
    return testing::internal::GetCapturedStdout();
}

// "Time: N ms" varies; everything else is fixed.
std::string withoutTime(std::string out) {
    // Only the digits go: with "Time: 12 ms" the erase starts 6 characters in, behind the space,
    // and takes 2, leaving "Time:  ms" with both spaces, as the expected texts have it. Output
    // without a time is returned unchanged.
    const size_t at = out.find("Time: ");
    if (at == std::string::npos) return out;
    const size_t end = out.find(" ms\n", at);
    return out.erase(at + 6, end - at - 6);
}

// Depths 0 and 1 both answer with the number of legal moves; deeper ones print a timed leaf count.
// Divide at depth 1 lists the moves without counts. On the empty position even depth 128 is quick,
// as there is no move to follow.
TEST(ConsoleBoard, PerftAndDivide) {
    struct Case {
        void (*command)(const char*);
        const char* line;
        const Position* pos;
        std::string expected;
    } cases[] = {
        {cmdPerft, "perft 1\n", &StartPosition, "20 legal moves\n"},
        {cmdPerft, "perft 0\n", &StartPosition, "20 legal moves\n"},
        {cmdPerft, "perft 3\n", &StartPosition, "\nPerft 3\nTime:  ms\nLeaf Nodes: 8902\n"},
        {cmdDivide, "divide 1\n", &StartPosition,
         "a2a4\nb2b4\nc2c4\nd2d4\ne2e4\nf2f4\ng2g4\nh2h4\na2a3\nb2b3\nc2c3\nd2d3\ne2e3\nf2f3\ng2g3\nh2h3\n"
         "b1a3\nb1c3\ng1f3\ng1h3\n"},
        // The position a rejected setboard leaves has no moves, at any depth.
        {cmdPerft, "perft 1\n", &EmptyPosition, "0 legal moves\n"},
        {cmdPerft, "perft 2\n", &EmptyPosition, "\nPerft 2\nTime:  ms\nLeaf Nodes: 0\n"},
        {cmdPerft, "perft 128\n", &EmptyPosition, "\nPerft 128\nTime:  ms\nLeaf Nodes: 0\n"},
        {cmdDivide, "divide 1\n", &EmptyPosition, ""},
        {cmdDivide, "divide 128\n", &EmptyPosition, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(withoutTime(run(c.command, c.line, *c.pos)), c.expected) << c.line;
}

TEST(ConsoleBoard, DivideCountsPerRootMove) {
    const Position kiwipete = fenPosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const std::string out = run(cmdDivide, "divide 3\n", kiwipete);
    // One line per legal move, in generation order, summing to perft 3.
    MoveList list;
    // The test generates the root moves itself, and the command must print them in this same
    // order.
    genMoves(&kiwipete, &list);
    std::istringstream lines(out);
    std::string text;
    uint64_t count, total = 0;
    int i = 0;
    // Reads pairs of move and count; anything else ends the loop early, which the check of i
    // against moveCount then catches.
    while (lines >> text >> count) {
        // An assert, not an expect: it leaves the test before an extra line could index past the
        // generated moves.
        ASSERT_LT(i, list.moveCount);
        EXPECT_EQ(text, coord(kiwipete, list.moves[i++].move));
        total += count;
    }
    EXPECT_EQ(i, list.moveCount);
    EXPECT_EQ(total, 97862u);
    // The total would not show counts swapped between moves, so one is checked by itself:
    // castling, written as the king's move e1g1.
    EXPECT_NE(out.find("e1g1 2059\n"), std::string::npos) << out;
}

// Covers a missing depth, one that is not a number and ones above 128, the deepest the tests above
// use.
TEST(ConsoleBoard, BadDepthsAreRefused) {
    const struct {
        void (*command)(const char*);
        const char* line;
    } cases[] = {{cmdPerft, "perft\n"},      {cmdPerft, "perft x\n"}, {cmdPerft, "perft 129\n"},
                 {cmdPerft, "perft 5000\n"}, {cmdDivide, "divide\n"}, {cmdDivide, "divide 129\n"}};
    for (const auto& c : cases) {
        const std::string out = run(c.command, c.line);
        EXPECT_NE(out.find("Error ("), std::string::npos) << c.line << out;
        // The error has to repeat the whole line, its newline included.
        EXPECT_NE(out.find(c.line), std::string::npos) << c.line << out;
        // The capital P matters: the echoed command holds "perft" in lower case, so only the
        // heading of a real count would match.
        EXPECT_EQ(out.find("Perft"), std::string::npos) << c.line << out;
        EXPECT_EQ(out.find("legal moves"), std::string::npos) << c.line << out;
        EXPECT_EQ(out.find("a2a4"), std::string::npos) << c.line << out;
    }
}

TEST(ConsoleBoard, BoardFenAndKey) {
    EXPECT_EQ(run(cmdFen, "fen\n"), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n");
    EXPECT_EQ(run(cmdHashkey, "hashkey\n"), "hashkey 0000000000000000\n");
    Position p = StartPosition;
    // Zeros at the front and in the middle show that the key is padded to sixteen digits, with its
    // letters in upper case.
    p.HashKey = C64(0x00AB00CD00EF0012);
    EXPECT_EQ(run(cmdHashkey, "hashkey\n", p), "hashkey 00AB00CD00EF0012\n");
    const std::string board = run(cmdD, "d\n");
    // rfind from position 0 can match only at the very start, so just the opening of the board is
    // compared, with rank 8 on top.
    EXPECT_EQ(board.rfind("\t  \t    White to Move\n\t  +---+---+---+---+---+---+---+---+\n\t8 | r | n |", 0), 0u)
        << board;
}

}  // namespace
