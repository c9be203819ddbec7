// SPDX-License-Identifier: GPL-3.0-or-later
// Playing levels through the real binary: the UCI options and their ranges,
// the xboard options on the feature list, the -elo switch, the level the log
// records, and a timed game move at a level that neither waits for nothing
// nor overruns its clock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "egdb/egdb.h"
#include "engine_process.h"
#include "temp_dir.h"
#include "uci_session.h"

namespace {

// Every file the engine left in its folder, as plain text (the log writes
// its blanks as &nbsp;).
std::string logsIn(const std::string& folder) {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream f(entry.path(), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        all += s.str();
    }
    std::string plain;
    for (size_t at = 0; at < all.size();) {
        if (all.compare(at, 6, "&nbsp;") == 0) {
            plain += ' ';
            at += 6;
        } else {
            plain += all[at++];
        }
    }
    return plain;
}

bool hasLine(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

TEST(Levels, UciOptionsReadBackClamped) {
    UciSession uci;
    const std::string first = uci.start();
    for (const char* line : {"option name UCI_LimitStrength type check default false",
                             "option name UCI_Elo type spin default 1500 min 1000 max 2000",
                             "option name Skill Level type spin default 20 min 0 max 20"})
        EXPECT_TRUE(hasLine(first, line)) << line;
    struct Case {
        const char* set;
        const char* shown;
    };
    const Case cases[] = {
        {"setoption name UCI_Elo value 200", "option name UCI_Elo type spin default 1000 min 1000 max 2000"},
        {"setoption name UCI_Elo value 99999999999999999999",
         "option name UCI_Elo type spin default 2000 min 1000 max 2000"},
        {"setoption name uci_elo value 1850", "option name UCI_Elo type spin default 1850 min 1000 max 2000"},
        {"setoption name Skill Level value -4", "option name Skill Level type spin default 0 min 0 max 20"},
        {"setoption name Skill Level value 37", "option name Skill Level type spin default 20 min 0 max 20"},
        {"setoption name skill level value 7", "option name Skill Level type spin default 7 min 0 max 20"},
        {"setoption name UCI_LimitStrength value true", "option name UCI_LimitStrength type check default true"},
    };
    for (const Case& c : cases) {
        uci.send(c.set);
        EXPECT_TRUE(hasLine(uci.start(), c.shown)) << c.set;
    }
    expectOnlyUciLines(uci.quit());
}

// The log names the level in force at every search: the limited Elo when
// the strength is limited, else the skill level, else full strength.
TEST(Levels, TheLogRecordsTheLevelInForce) {
    UciSession uci({"-log"});
    uci.start();
    uci.send("position startpos moves e2e4");
    uci.send("go depth 2");
    ASSERT_FALSE(uci.bestmove().empty());
    uci.send("setoption name Skill Level value 4");
    uci.send("go depth 6");
    ASSERT_FALSE(uci.bestmove().empty());
    uci.send("setoption name UCI_LimitStrength value true");
    uci.send("setoption name UCI_Elo value 1234");
    uci.send("go depth 6");
    ASSERT_FALSE(uci.bestmove().empty());
    uci.quit();
    const std::string log = logsIn(uci.folder());
    EXPECT_NE(log.find("Skill Level set to 4"), std::string::npos) << log;
    EXPECT_NE(log.find("Playing level: Skill Level 4, strength 4.00"), std::string::npos) << log;
    EXPECT_NE(log.find("UCI_LimitStrength set to true"), std::string::npos) << log;
    EXPECT_NE(log.find("Playing level: UCI_Elo 1234, strength"), std::string::npos) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("Playing level: UCI_Elo 1234, .*, seed [0-9]+"))) << log;
    // The first search, at the defaults, runs as it always did.
    const size_t firstLevel = log.find("Playing level:");
    const size_t firstSearch = log.find("Started search thread");
    EXPECT_LT(firstSearch, firstLevel);
}

// A level on a clock: it thinks for a part of its budget even when its node
// limit ends the search at once, and it answers well within the clock.
TEST(Levels, TimedMovesTakeSomeTimeAndKeepTheClock) {
    UciSession uci;
    uci.start();
    uci.send("setoption name OwnBook value false");
    uci.send("setoption name Skill Level value 0");
    uci.send("position startpos moves e2e4 e7e5");
    const auto start = std::chrono::steady_clock::now();
    uci.send("go wtime 20000 btime 20000");
    const std::string move = uci.bestmove();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_FALSE(move.empty());
    // The budget is a fiftieth of the clock, 400 ms; a level thinks at least
    // 30% of it.
    EXPECT_GE(ms, 110) << move;
    EXPECT_LE(ms, 2000) << move;
    uci.quit();
}

TEST(Levels, XboardOptionsOnTheFeatureList) {
    struct Case {
        std::string input;
        std::string line;
    };
    const Case cases[] = {
        {"",
         "feature option=\"UCI_LimitStrength -check 0\" option=\"UCI_Elo -spin 1500 1000 2000\" "
         "option=\"Skill Level -spin 20 0 20\""},
        {"option Skill Level=5\noption UCI_Elo=1700\noption UCI_LimitStrength=1\n",
         "feature option=\"UCI_LimitStrength -check 1\" option=\"UCI_Elo -spin 1700 1000 2000\" "
         "option=\"Skill Level -spin 5 0 20\""},
        // Out of range: clamped; not a number: unchanged.
        {"option Skill Level=99\noption UCI_Elo=12\noption Skill Level=abc\n",
         "feature option=\"UCI_LimitStrength -check 0\" option=\"UCI_Elo -spin 1000 1000 2000\" "
         "option=\"Skill Level -spin 20 0 20\""},
    };
    for (const Case& c : cases) {
        TempDir folder("quelm_levels");
        const std::string out = runEngine({}, "xboard\n" + c.input + "protover 2\n", folder.path());
        // The level line comes last, just before done=1.
        EXPECT_NE(out.find(c.line + "\nfeature done=1\n"), std::string::npos) << c.input << out;
    }
}

// The tables' move at the root stays at every level.
TEST(Levels, TablebaseMovesStay) {
    if (!syzygySupported()) GTEST_SKIP() << "built without Syzygy support";
    const std::string tables = std::string(QUELM_SOURCE_DIR) + "/tests/egdb/syzygy";
    TempDir folder("quelm_levels");
    for (const char* level : {"1000", "1600"}) {
        EngineProcess e({"-elo", level, "-syzygypath", tables}, folder.path());
        e.send("xboard\nprotover 2\nnew\nforce\nsetboard 8/8/8/8/8/2k5/8/KQ6 w - - 0 1\ngo\n");
        EXPECT_TRUE(e.waitFor("move ", 20000)) << level;
        EXPECT_TRUE(e.waitFor("\n", 20000));
        e.send("quit\n");
        e.closeInput();
        const std::string out = e.readAll(10000);
        EXPECT_NE(out.find("move b1e4\n"), std::string::npos) << level << out;
    }
}

TEST(Levels, EloOnTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        std::string limit, elo;
    };
    const Case cases[] = {
        {{"-elo", "1600"}, "true", "1600"},
        {{"-elo", "300"}, "true", "1000"},
        {{"-elo", "5000"}, "true", "2000"},
        {{"-hash", "16"}, "false", "1500"},
    };
    for (const Case& c : cases) {
        UciSession uci(c.args);
        const std::string answer = uci.start();
        EXPECT_TRUE(hasLine(answer, "option name UCI_LimitStrength type check default " + c.limit)) << c.args[1];
        EXPECT_TRUE(hasLine(answer, "option name UCI_Elo type spin default " + c.elo + " min 1000 max 2000"))
            << c.args[1];
        uci.quit();
    }
    TempDir folder("quelm_levels");
    EXPECT_EQ(runEngine({"-elo", "strong"}, "quit\n", folder.path()),
              "Error (bad argument): -elo\nError (misplaced command-line option): strong\n\n");
}

}  // namespace
