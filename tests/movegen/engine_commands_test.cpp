// SPDX-License-Identifier: GPL-3.0-or-later
// The board commands through the real binary's command loop.
#include "engine_process.h"
#include "test_support.h"

namespace {

TEST(EngineCommands, PerftDivideAndBoardWords) {
    EngineProcess e;
    e.send("perft 4\n");
    EXPECT_TRUE(e.waitFor("\nPerft 4\nTime: "));
    EXPECT_TRUE(e.waitFor(" ms\nLeaf Nodes: 197281\n"));
    e.send("force\nusermove e2e4\ndivide 1\n");
    EXPECT_TRUE(e.waitFor("a7a6\nb7b6\n"));
    e.send("fen\nhashkey\n");
    EXPECT_TRUE(e.waitFor("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\nhashkey "));
    // After a rejected setboard the board is empty: no moves, no abort.
    e.send("setboard 8/8/8/8/8/8/8/8 w - - 0 1\nperft 1\ndivide 3\nd\nperft 3\n");
    EXPECT_TRUE(e.waitFor("0 legal moves\n"));
    EXPECT_TRUE(e.waitFor("Illegal Position!\n"));
    EXPECT_TRUE(e.waitFor("Leaf Nodes: 0\n"));
    e.send("perft 5000\nquit\n");
    EXPECT_TRUE(e.waitFor("Error ("));
    EXPECT_TRUE(e.waitExit());
    EXPECT_EQ(e.exitStatus(), 0);
}

}  // namespace
