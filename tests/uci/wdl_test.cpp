// SPDX-License-Identifier: GPL-3.0-or-later
// The win/draw/loss model behind UCI_ShowWDL, and its place in the info
// lines.
#include <gtest/gtest.h>

#include <regex>

#include "search/search.h"
#include "uci/session.h"
#include "uci_session.h"

namespace {

// The sweep climbs from a lost score to a won one in steps of 50, so from one step to the next the
// win share may not fall and the loss share may not rise; equal neighbours pass.
TEST(Wdl, EstimatesSumToAThousandAndFollowTheScore) {
    for (int ply : {0, 40, 120, 300}) {
        // Both start just outside 0 to 1000, so the first score, -1200, has nothing real to be
        // compared with.
        int lastWin = -1, lastLoss = 1001;
        for (int score = -1200; score <= 1200; score += 50) {
            const WinDrawLoss e = winDrawLoss(score, ply);
            EXPECT_EQ(e.win + e.draw + e.loss, 1000) << score << " " << ply;
            EXPECT_GE(e.win, lastWin) << score << " " << ply;
            EXPECT_LE(e.loss, lastLoss) << score << " " << ply;
            lastWin = e.win;
            lastLoss = e.loss;
        }
        // A level score is as likely won as lost; the sides mirror.
        const WinDrawLoss level = winDrawLoss(0, ply);
        EXPECT_EQ(level.win, level.loss);
        const WinDrawLoss up = winDrawLoss(180, ply), down = winDrawLoss(-180, ply);
        EXPECT_EQ(up.win, down.loss);
        EXPECT_EQ(up.loss, down.win);
    }
    // Mates and tablebase wins are decided.
    EXPECT_EQ(winDrawLoss(MATE - 3, 50).win, 1000);
    EXPECT_EQ(winDrawLoss(-(MATE - 4), 50).loss, 1000);
}

// Each setting gets a fresh engine, and the false round sends no option at all, so it checks the
// default.
TEST(Wdl, ShownOnEveryScoreOnlyWhenAskedFor) {
    for (bool show : {false, true}) {
        UciSession uci;
        uci.start();
        if (show) uci.send("setoption name UCI_ShowWDL value true");
        uci.send("position startpos moves e2e4");
        std::string lines;
        uci.bestmoveOnly("go depth 5", &lines);
        int scores = 0;
        for (const std::string& line : linesOf(lines)) {
            // The captured text also holds the bestmove line and may hold info lines without a
            // score; neither counts.
            if (line.find(" score ") == std::string::npos) continue;
            ++scores;
            const bool hasWdl =
                std::regex_search(line, std::regex(" score (cp|mate) -?[0-9]+( lowerbound| upperbound)? "
                                                   "wdl [0-9]+ [0-9]+ [0-9]+ nodes "));
            EXPECT_EQ(hasWdl, show) << line;
        }
        // Without this, a search that printed no score would pass, as the loop would have checked
        // nothing.
        EXPECT_GT(scores, 0);
        expectOnlyUciLines(uci.quit());
    }
}

}  // namespace
