// SPDX-License-Identifier: GPL-3.0-or-later
// Gaviota tablebases from Debian's packages: the set-up, the search scores
// probeTablebase makes of them, and our bitbase library checked against them
// on every three-men position.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "egdb_support.h"
#include "engine_process.h"

namespace {

namespace fs = std::filesystem;

// Where Debian's gaviotatb package installs its three-men tables.
constexpr char kDebianTables[] = "/usr/share/gaviotatb/gtb4";

// GoogleTest skips the test body when SetUp skips or fails fatally but still calls TearDown, so
// the reset there must also be harmless when nothing was set up.
class GaviotaTables : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gaviotaSupported()) GTEST_SKIP() << "built without Gaviota support (libgaviotatb-dev not installed)";
        // The king and queen table stands for the whole set: the other four three-men tables are
        // not looked for here, so a partial installation fails later, in the tests themselves.
        if (!fs::exists(std::string(kDebianTables) + "/kqk.gtb.cp4"))
            GTEST_SKIP() << "Debian's gaviotatb tables are not installed in " << kDebianTables;
        // The cache is 16 << 20 bytes, 16 MB; a return of 1 means that tables were found.
        ASSERT_EQ(initGaviota(kDebianTables, 16 << 20), 1);
    }
    // The tables belong to the process-wide egdb, so without this reset the next test in the same
    // program would start with three men still served.
    void TearDown() override { initGaviota("", 0); }
};

// The list starts with a missing directory and ends with a separator, and neither may stop the
// real directory between them from being used. The last call finds nothing and has to drop the
// tables of the earlier calls: the men served go from 3 back to 0, not just the return value.
TEST_F(GaviotaTables, ServeThreeMen) {
    EXPECT_EQ(egdb.gaviotaMaxMen, 3);
    const std::string list = std::string("no-such-gaviota-dir;") + kDebianTables + ":";
    EXPECT_EQ(initGaviota(list.c_str(), 1 << 20), 1);
    EXPECT_EQ(egdb.gaviotaMaxMen, 3);
    EXPECT_EQ(initGaviota("no-such-gaviota-dir", 1 << 20), 0);
    EXPECT_EQ(egdb.gaviotaMaxMen, 0);
}

TEST_F(GaviotaTables, AnswerOnTheSearchsMateScale) {
    // Scores are from the side to move: 32000 less the ply and the plies to mate for a win, the
    // negative of that for a loss. Mate in six is 11 plies, so at ply 2 the score is 32000 - 2 -
    // 11 = 31987; mated in five moves is 10 plies, so at ply 3 it is 3 + 10 - 32000 = 3 - 31990.
    // Draws do not depend on the ply.
    struct Case {
        const char* fen;
        int ply;
        int answered, score;
        const char* why;
    };
    const Case cases[] = {
        {"k7/8/1K6/8/8/8/7Q/8 w - - 0 1", 0, 1, 31999, "mate in one at the root"},
        {"k7/8/1K6/8/8/8/7Q/8 w - - 0 1", 3, 1, 31996, "the same three plies deeper"},
        {"K7/8/1k6/8/8/8/7q/8 b - - 0 1", 1, 1, 31998, "black mates in one"},
        {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", 5, 1, 5 - 32000, "mated on the board"},
        {"8/k1P5/8/K7/8/8/8/8 w - - 0 1", 2, 1, 31987, "mate in six through c8=R"},
        {"2R5/k7/8/K7/8/8/8/8 b - - 0 1", 3, 1, 3 - 31990, "mated in five moves"},
        {"k7/8/1K6/8/8/8/7Q/8 b - - 0 1", 7, 1, 0, "stalemate: 0 whatever the ply"},
        {"8/8/8/8/3k4/8/8/KB6 w - - 0 1", 9, 1, 0, "a bishop cannot win"},
        {"k7/8/1K6/8/8/8/7Q/r7 w - - 0 1", 0, 0, 0, "four men: more than the tables hold"},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", 0, 0, 0, "the tables know no castling"},
    };
    for (const Case& c : cases) {
        const Position p = fenPosition(c.fen);
        // Start values that no case expects, and with lower above upper, so that a bound written
        // without an answer shows up below.
        int lower = 12345, upper = -12345;
        EXPECT_EQ(probeTablebase(&p, &lower, &upper, c.ply), c.answered) << c.fen << ": " << c.why;
        if (c.answered) {
            // The tables give an exact result, so both bounds must be the same score, not a window
            // around it.
            EXPECT_EQ(lower, c.score) << c.fen << ": " << c.why;
            EXPECT_EQ(upper, c.score) << c.fen << ": " << c.why;
        } else {
            EXPECT_EQ(lower, 12345) << c.why;
            EXPECT_EQ(upper, -12345) << c.why;
        }
    }
}

// Every position of KPK, KNK, KBK, KRK and KQK, the piece of either colour,
// either side to move: our library through the bridge and the tables through
// probeTablebase give the same plies to mate (5000 and 32000 apart), and our
// library refuses exactly the illegal placements.
TEST_F(GaviotaTables, AgreeWithOurBitbaseOnEveryThreeMenPosition) {
    int opened = 0;
    // What opening the library prints is captured and dropped, to keep it out of the test's own
    // output.
    testing::internal::CaptureStdout();
    opened = openEgbbLibrary(egbbDir().c_str(), 32);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(opened, 1) << "egbbso.so not built in " << egbbDir();
    // The loops make 5 types x 2 colours x 64 x 64 x 64 squares x 2 sides = 5242880 placements;
    // compared counts the ones that both sources answered, whether or not they agreed.
    long compared = 0, mismatches = 0;
    for (int type = PAWN; type <= QUEEN; ++type)
        for (int colour : {WHITE, BLACK})
            for (int wk = 0; wk < 64; ++wk)
                for (int bk = 0; bk < 64; ++bk)
                    for (int sq = 0; sq < 64; ++sq)
                        for (int side : {WHITE, BLACK}) {
                            // Men may share a square here. Such a board is passed to the library
                            // on purpose, because refusing it is part of what is checked.
                            const Position p = threeMen(wk, bk, type, colour, sq, side);
                            const int ours = probeBitbase(&p);
                            const bool legal = isLegalThreeMen(wk, bk, type, sq, p);
                            if (!legal || ours == kNoAnswer) {
                                // The order of the two conditions matters: mismatches goes up only
                                // when the two verdicts differ, and the limit of five holds back
                                // messages, not the count. Without the limit, a systematic error
                                // could print millions of lines.
                                if (legal != (ours != kNoAnswer) && ++mismatches <= 5)
                                    ADD_FAILURE()
                                        << "legality differs: type " << type << " colour " << colour << " kings " << wk
                                        << " " << bk << " man " << sq << " side " << side << ": " << ours;
                                continue;
                            }
                            int lower = 0, upper = 0;
                            // Ply 0 keeps the distance from the root out of the score, which
                            // leaves the plies to mate alone.
                            if (probeTablebase(&p, &lower, &upper, 0) != 1) {
                                if (++mismatches <= 5) ADD_FAILURE() << "no tablebase answer";
                                continue;
                            }
                            // Moves the library's scale to the search's by the difference 32000 -
                            // 5000 = 27000. Mate in one is 4999 + 27000 = 31999; mated in ten
                            // plies is -4990 - 27000 = -31990. A draw is 0 on both scales and must
                            // not be shifted.
                            const int expected = ours == 0 ? 0 : ours > 0 ? ours + 27000 : ours - 27000;
                            if (lower != expected && ++mismatches <= 5)
                                ADD_FAILURE() << "type " << type << " colour " << colour << " kings " << wk << " " << bk
                                              << " man " << sq << " side " << side << ": bitbase " << ours
                                              << ", tablebase " << lower;
                            ++compared;
                        }
    EXPECT_EQ(mismatches, 0);
    // Guards against an empty success: if both sides refused nearly everything, there would be no
    // mismatches either.
    EXPECT_GT(compared, 3800000) << "about a quarter of the placements are illegal";
}

// A file that cannot be opened gives an empty string, so the failure shows in the caller's search
// of the text.
std::string readWholeFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The options through the real binary: the log reports the tables found.
TEST_F(GaviotaTables, EngineOptionSetsThemUp) {
    // mkdtemp writes the final name over the X characters, so it needs a string it may change.
    std::string tmpl = (fs::temp_directory_path() / "quelm_gtb_XXXXXX").string();
    const std::string dir = mkdtemp(tmpl.data());
    // A lone newline as output means that neither option was complained about; what was found is
    // read from the log.
    EXPECT_EQ(runEngine({"-l", "-gtbpath", kDebianTables, "-gtbcache", "8"}, "quit\n", dir), "\n");
    std::string log;
    // The log's name is not assumed: the directory is fresh, so the text of whatever files the run
    // left there is joined and searched.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) log += readWholeFile(entry.path());
    EXPECT_NE(log.find("Detected&nbsp;3-man&nbsp;Gaviota&nbsp;EGTBs"), std::string::npos) << log;
    // No Nalimov path was given, so the Gaviota options must not make the engine report tables of
    // the other kind.
    EXPECT_NE(log.find("Detected&nbsp;no&nbsp;Nalimov&nbsp;EGTBs"), std::string::npos);
    fs::remove_all(dir);
}

TEST(GaviotaOptions, CacheSizeMustBeOneTo4095Megabytes) {
    struct Case {
        std::vector<std::string> args;
        std::string expect;
    };
    // A refused value is not consumed: the engine then reads it as an argument of its own, hence
    // the second error line. 0 and 4096 count as misplaced, while -5 starts with a dash and is
    // taken for a switch. The last case is the largest size allowed, together with a missing
    // directory, and neither draws a message.
    const Case cases[] = {
        {{"-gtbcache", "0"}, "Error (bad argument): -gtbcache\nError (misplaced command-line option): 0\n"},
        {{"-gtbcache", "4096"}, "Error (bad argument): -gtbcache\nError (misplaced command-line option): 4096\n"},
        {{"-gtbcache", "-5"}, "Error (bad argument): -gtbcache\nError (unknown switch): -5\n"},
        {{"-gtbpath"}, "Error (missing argument): -gtbpath\n"},
        {{"-gtbcache", "4095", "-gtbpath", "no-such-gaviota-dir"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(runEngine(c.args, "quit\n"), c.expect + "\n") << c.args[0];
}

}  // namespace
