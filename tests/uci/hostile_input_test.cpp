// SPDX-License-Identifier: GPL-3.0-or-later
// What a hostile interface or a long gauntlet sends: thousands of searches in
// one process, options naming any folder, clocks that are no numbers, NUL
// bytes inside lines, a go that follows a bestmove at once, too little memory.
#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"
#include "temp_dir.h"
#include "uci_session.h"

namespace {

// Threads of a process, from its task folder.
int threadsOf(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    int n = 0;
    while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Memory maps of a process: every thread stack that is never joined keeps
// one (or two, with its guard page).
int mapsOf(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);) ++n;
    return n;
}

// A search that ends by itself leaves no thread behind: a gauntlet of
// thousands of moves in one process must not run out of maps.
TEST(UciHostileInput, SearchesThatEndByThemselvesLeaveNoThreads) {
    UciSession uci;
    uci.start();
    uci.send("setoption name OwnBook value false");
    auto searches = [&](int n) {
        for (int i = 0; i < n; ++i) {
            uci.send(i % 2 ? "position startpos moves e2e4" : "position startpos");
            ASSERT_FALSE(uci.bestmoveOnly("go depth 2").empty()) << "search " << i;
        }
    };
    searches(20);
    const int before = mapsOf(uci.pid());
    searches(300);
    EXPECT_LE(mapsOf(uci.pid()), before + 8) << "maps after 20 searches: " << before;
    EXPECT_LE(threadsOf(uci.pid()), 3);
    uci.quit();
}

// Only infinite and ponder wait for stop: a clock or a limit that is no
// number, or none left, still ends the search by itself with a legal move.
TEST(UciHostileInput, BadClocksAndLimitsStillEndTheSearch) {
    const char* const kGoes[] = {
        "go wtime -1 btime -1",
        "go wtime abc btime abc",
        "go depth -5",
        "go depth x",
        "go movetime -20",
        "go nodes -3",
        "go wtime 0 btime 0",
        "go btime -1 wtime -7 winc -5",
        "go movetime abc depth 3",
    };
    UciSession uci;
    uci.start();
    uci.send("setoption name OwnBook value false");
    for (const char* go : kGoes) {
        uci.send("position startpos moves e2e4");
        std::string lines;
        uci.send(go);
        const std::string move = uci.bestmove(&lines, 5000);
        EXPECT_FALSE(move.empty()) << go << ": no bestmove without stop";
        EXPECT_EQ(move.find("0000"), std::string::npos) << go;
        if (move.empty()) {
            uci.send("stop");
            uci.bestmove();
        }
    }
    uci.quit();
}

// A NUL byte ends its line's text; the next line is always a line of its own.
TEST(UciHostileInput, NulBytesNeverMergeTwoLines) {
    UciSession uci;
    uci.start();
    uci.send(std::string("isready\0junk", 12));
    uci.send("isready");
    uci.send("debug on");
    const std::string out = uci.quit();
    EXPECT_EQ(countOf(out, "readyok"), 2) << out;
    EXPECT_EQ(out.find("unknown command"), std::string::npos) << out;

    EngineProcess xboard;
    xboard.send(std::string("xboard\nping 1\0junk\nping 2\n", 27));
    xboard.closeInput();
    const std::string xout = xboard.readAll(10000);
    EXPECT_NE(xout.find("pong 1\n"), std::string::npos) << xout;
    EXPECT_NE(xout.find("pong 2\n"), std::string::npos) << xout;
    EXPECT_EQ(xout.find("unknown command"), std::string::npos) << xout;
}

// A go that arrives while the last search delivers its move is answered
// after that move, never before: here the second go has no legal move and
// answers at once. It comes at random moments around the first one's end.
TEST(UciHostileInput, BestmovesComeInTheOrderOfTheirGoes) {
    UciSession uci;
    uci.start();
    uci.send("setoption name OwnBook value false");
    std::mt19937 random(29);
    for (int i = 0; i < 300; ++i) {
        uci.send("position startpos");
        uci.send("go depth 1");
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        uci.send("position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
        uci.send("go");
        uci.send("isready");
        ASSERT_FALSE(uci.until("readyok").empty());
        uci.send("stop");  // a go ignored as too early leaves the first searching at worst
    }
    uci.send("isready");
    ASSERT_FALSE(uci.until("readyok").empty());
    uci.quit();
    std::vector<std::string> moves;
    for (const std::string& line : linesOf(uci.output()))
        if (startsWith(line, "bestmove ")) moves.push_back(line);
    // The first bestmove of every pair is the start position's.
    bool startAnswered = false;
    for (const std::string& m : moves) {
        if (m == "bestmove 0000") {
            EXPECT_TRUE(startAnswered) << "a bestmove 0000 came before the bestmove of the go before it";
            startAnswered = false;
        } else {
            startAnswered = true;
        }
    }
}

// An option may load code only from a folder the user chose on the command
// line or from the engine's own library folder.
TEST(UciHostileInput, BitbasePathLoadsNoLibraryFromAFolderTheUserDidNotName) {
    const std::string fixture = std::string(QUELM_BINARY_DIR) + "/egbb_fixtures/recording";
    if (access((fixture + "/egbbso.so").c_str(), R_OK) != 0) GTEST_SKIP() << "the bitbase fixture is not built";
    {
        UciSession uci;
        uci.start();
        uci.send("setoption name BitbasePath value " + fixture);
        uci.send("isready");
        const std::string out = uci.until("readyok");
        EXPECT_NE(out.find("info string BitbasePath refused"), std::string::npos) << out;
        EXPECT_EQ(out.find("bitbases loaded"), std::string::npos) << out;
        EXPECT_NE(uci.start().find("BitbasePath type string default <empty>"), std::string::npos);
        uci.quit();
    }
    {
        // Named with -qegbb, the same folder may be chosen again.
        UciSession uci({"-qegbb", fixture});
        uci.start();
        uci.send("setoption name BitbasePath value " + fixture + "/");
        uci.send("isready");
        const std::string out = uci.until("readyok");
        EXPECT_EQ(out.find("refused"), std::string::npos) << out;
        EXPECT_NE(out.find("info string bitbases loaded from"), std::string::npos) << out;
        uci.quit();
    }
}

// Short of address space, the engine still searches (on a smaller stack) and
// says so once; with less still it says why it plays without a search.
TEST(UciHostileInput, LittleMemoryStillGivesSearchedMoves) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    bool smallerStackSeen = false;
    for (size_t mb = 40; mb <= 130; mb += 10) {
        UciSession uci({"-hash", "1"}, mb << 20);
        if (uci.start().empty()) continue;  // too little to start at all
        uci.send("setoption name OwnBook value false");
        uci.send("position startpos");
        std::string session;
        for (int i = 0; i < 2; ++i) {
            std::string lines;
            uci.send("go depth 4");
            ASSERT_FALSE(uci.bestmove(&lines).empty()) << mb << " MB";
            session += lines;
            const bool searched = lines.find("info depth 4") != std::string::npos;
            // A move without a search comes only with its reason (said once
            // a session, so the second search may not repeat it).
            if (!searched) {
                EXPECT_NE(session.find("info string no search thread could be started"), std::string::npos)
                    << mb << " MB:\n"
                    << session;
            }
            if (lines.find("info string the search runs on a smaller stack") != std::string::npos) {
                EXPECT_TRUE(searched) << lines;
                smallerStackSeen = true;
            }
        }
        EXPECT_LE(countOf(session, "info string the search runs on a smaller stack"), 1) << "said twice";
        uci.quit();
    }
    EXPECT_TRUE(smallerStackSeen);
}

}  // namespace

namespace {

// A table start-up cannot have in full is told when the session begins, as
// the `hash` command tells it.
TEST(UciHostileInput, AHashTableStartUpCannotHaveIsTold) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    UciSession uci({"-hash", "2000"}, size_t(400) << 20);
    const std::string out = uci.start();
    uci.send("isready");
    const std::string after = uci.until("readyok");
    EXPECT_NE(after.find("info string could not allocate 2000 MB for the hash table, using "), std::string::npos)
        << out << after;
    uci.quit();

    EngineProcess xboard({"-hash", "2000"}, "", QUELM_BINARY, size_t(400) << 20);
    xboard.send("xboard\nping 1\n");
    xboard.closeInput();
    const std::string xout = xboard.readAll(10000);
    EXPECT_NE(xout.find("Error (start-up): could not allocate 2000 MB for the hash table, using "), std::string::npos)
        << xout;
}

}  // namespace
