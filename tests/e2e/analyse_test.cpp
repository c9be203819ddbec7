// SPDX-License-Identifier: GPL-3.0-or-later
// `quelm analyse`: a file of EPD records analysed and written back with the
// search's result, the records' own opcodes kept.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "temp_dir.h"

namespace {

std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string analyse(const TempDir& dir, const std::vector<std::string>& args) {
    EngineProcess e(args, dir.path());
    const std::string out = e.readAll(60000);
    EXPECT_TRUE(e.waitExit());
    return out;
}

TEST(Analyse, EveryRecordGetsBestMoveScoreDepthAndItsVariations) {
    TempDir dir;
    {
        std::ofstream in(dir / "in.epd");
        // Two legal moves (bxa7 wins, bxc7 is mated); a mate in two by Kc7
        // alone; a record that is no position; the start position.
        in << "4k3/qpp5/1P6/8/8/5pp1/7p/7K w - - bm bxc7; id \"two moves\";\n"
              "k7/8/2K5/8/8/8/8/1R6 w - - id \"mate in two\"; c0 \"kept\";\n"
              "not a position\n"
              "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n";
    }
    const std::string out = analyse(dir, {"analyse", dir / "in.epd", dir / "out.epd", "depth", "6", "multipv", "2"});
    EXPECT_EQ(out, "analysed 3 positions\n");
    const std::vector<std::string> lines = fileLines(dir / "out.epd");
    ASSERT_EQ(lines.size(), 4u);
    // The old bm gives way to the search's; id stays.
    EXPECT_EQ(lines[0].rfind("4k3/qpp5/1P6/8/8/5pp1/7p/7K w - - id \"two moves\"; bm bxa7; ce ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("; acd 6; pv bxa7 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("; ce2 -32765; pv2 bxc7 Q"), std::string::npos) << lines[0];
    EXPECT_EQ(
        lines[1].rfind("k7/8/2K5/8/8/8/8/1R6 w - - id \"mate in two\"; c0 \"kept\"; bm Kc7; ce 32764; dm 2; acd 6; "
                       "pv Kc7",
                       0),
        0u)
        << lines[1];
    EXPECT_NE(lines[1].find("; ce2 "), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "not a position");
    EXPECT_NE(lines[3].find(" bm "), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find(" pv2 "), std::string::npos) << lines[3];
}

TEST(Analyse, BadArgumentsAndFilesAreReported) {
    TempDir dir;
    std::ofstream(dir / "in.epd") << "8/8/8/8/8/8/8/K1k5 w - -\n";
    EXPECT_EQ(analyse(dir, {"analyse", dir / "in.epd", dir / "out.epd"}).rfind("usage: quelm analyse", 0), 0u);
    EXPECT_EQ(analyse(dir, {"analyse", dir / "in.epd", dir / "out.epd", "depth", "0"}).rfind("usage:", 0), 0u);
    EXPECT_EQ(analyse(dir, {"analyse", dir / "none.epd", dir / "out.epd", "depth", "2"}),
              "analyse: cannot read " + (dir / "none.epd") + "\n");
    EXPECT_EQ(analyse(dir, {"analyse", dir / "in.epd", dir / "no/out.epd", "movetime", "50"}),
              "analyse: cannot write " + (dir / "no/out.epd") + "\n");
}

}  // namespace
