// SPDX-License-Identifier: GPL-3.0-or-later
// Scripted UCI sessions through the real binary: the handshake and options,
// positions, every kind of `go`, stop and ponderhit, and bad input.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "uci_session.h"
#include "egdb/egdb.h"
#include "engine/engine.h"
#include "xboard/xboard.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down, on a clock that setting the system time does not move.
long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The last info line with a score in the text, or "".
std::string lastScoreLine(const std::string& text) {
    // Each match replaces the one before, so the deepest and latest report is left at the end of a
    // search.
    std::string found;
    for (const std::string& line : linesOf(text))
        if (startsWith(line, "info depth") && line.find(" score ") != std::string::npos) found = line;
    return found;
}

// The most search threads: twice the processors, at most 256.
const std::string kMostThreads = std::to_string(std::min(2 * int(std::thread::hardware_concurrency()), 256));

// The handshake is compared as a whole, so a missing, extra, reordered or reworded option fails. A
// new option has to be added here at its place in the list.
TEST(UciSession, HandshakeListsEveryOptionAndOnlyUciLines) {
    UciSession uci;
    const std::string answer = uci.start();
    ASSERT_FALSE(answer.empty());
    const std::vector<std::string> expected = {
        std::string("id name ") + kVersion,
        "id author the Quelm developers",
        "option name Hash type spin default 64 min 1 max 65536",
        "option name Threads type spin default 1 min 1 max " + kMostThreads,
        "option name Clear Hash type button",
        "option name Ponder type check default false",
        "option name OwnBook type check default true",
        "option name BookFile type string default default.book",
        "option name Move Overhead type spin default 10 min 0 max 5000",
        "option name BitbasePath type string default <empty>",
        "option name BitbaseCache type spin default 32 min 1 max 2047",
        "option name GaviotaTbPath type string default <empty>",
        "option name GaviotaTbCache type spin default 16 min 1 max 4095",
        "option name SyzygyPath type string default <empty>",
        "option name MultiPV type spin default 1 min 1 max 256",
        "option name UCI_ShowWDL type check default false",
        "option name UCI_AnalyseMode type check default false",
        "option name UCI_Chess960 type check default false",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 1500 min 1000 max 2000",
        "option name Skill Level type spin default 20 min 0 max 20",
        "uciok",
    };
    // Not even an empty line before `id name`.
    EXPECT_EQ(linesOf(answer), expected);
    uci.send("isready");
    EXPECT_FALSE(uci.until("readyok").empty());
    expectOnlyUciLines(uci.quit());
}

// The engine has no separate command to show its settings in UCI, so the defaults in the handshake
// are where the command line's values can be seen.
TEST(UciSession, CommandLineSettingsShowAsTheDefaults) {
    UciSession uci({"-hash", "16", "-book", "other.book", "-threads", "3"});
    const std::string answer = uci.start();
    EXPECT_NE(answer.find("option name Threads type spin default 3 min 1 max " + kMostThreads + "\n"),
              std::string::npos);
    EXPECT_NE(answer.find("option name Hash type spin default 16 min 1 max 65536\n"), std::string::npos);
    EXPECT_NE(answer.find("option name BookFile type string default other.book\n"), std::string::npos);
    uci.quit();
}

// Values are sent first and read back through a second handshake, which lists the current settings
// as defaults. Numbers outside the range move to the nearest end: Hash 0 becomes 1, an overhead of
// 999999 becomes 5000, a cache of -5 becomes 1.
TEST(UciSession, OptionsAreClampedAndUnknownOnesNamed) {
    UciSession uci;
    uci.start();
    uci.send("setoption name Hash value 0");
    // Names are matched without regard to case, here and in "move overhead".
    uci.send("setoption name threads value 999999");
    uci.send("setoption name move overhead value 999999");
    uci.send("setoption name GaviotaTbCache value -5");
    uci.send("setoption name Ponder value true");
    // The value runs to the end of the line, so a file name with a space must come back whole.
    uci.send("setoption name BookFile value my book.bin");
    uci.send("setoption name NoSuchThing value 3");
    // A check option given neither true nor false is reported and keeps its value, so OwnBook is
    // still expected to be true below.
    uci.send("setoption name OwnBook value maybe");
    // The text returned here also holds the two complaints, which were written before the second
    // handshake and not yet read.
    const std::string answer = uci.start();
    EXPECT_NE(answer.find("info string unknown option: NoSuchThing\n"), std::string::npos);
    EXPECT_NE(answer.find("info string option OwnBook takes true or false\n"), std::string::npos);
    // The value was cut to the maximum, so the same number stands as default and as max.
    const std::string threads = "option name Threads type spin default " + kMostThreads + " min 1 max " + kMostThreads;
    EXPECT_NE(answer.find(threads + "\n"), std::string::npos) << threads;
    for (const char* line :
         {"option name Hash type spin default 1 min 1 max 65536\n",
          "option name Move Overhead type spin default 5000 min 0 max 5000\n",
          "option name GaviotaTbCache type spin default 1 min 1 max 4095\n",
          "option name Ponder type check default true\n", "option name OwnBook type check default true\n",
          "option name BookFile type string default my book.bin\n"})
        EXPECT_NE(answer.find(line), std::string::npos) << line;
    // A button has no value, so the command must be accepted without one.
    uci.send("setoption name Clear Hash");
    // UCI writes an empty string as <empty>. It has to be understood as a value and printed the
    // same way.
    uci.send("setoption name BookFile value <empty>");
    EXPECT_NE(uci.start().find("option name BookFile type string default <empty>\n"), std::string::npos);
    expectOnlyUciLines(uci.quit());
}

TEST(UciSession, SyzygyPathSetsTheTablesUp) {
    if (!syzygySupported()) GTEST_SKIP() << "built without Syzygy support";
    const std::string dir = std::string(QUELM_SOURCE_DIR) + "/tests/egdb/syzygy";
    UciSession uci;
    uci.start();
    uci.send("setoption name SyzygyPath value " + dir);
    // Waiting for the report keeps the searches below from starting before the tables are set up.
    EXPECT_FALSE(uci.until("info string Syzygy tablebases: 4 men").empty());
    EXPECT_NE(uci.start().find("option name SyzygyPath type string default " + dir + "\n"), std::string::npos);
    uci.send("position fen 8/8/8/4k3/8/8/3QK3/8 w - - 0 1");
    EXPECT_FALSE(uci.bestmoveOnly("go depth 4").empty());
    // Five men: the tables answer below the root, after the captures.
    uci.send("position fen 8/8/8/4k3/8/2r5/3QK3/R7 w - - 0 1");
    std::string lines;
    uci.bestmoveOnly("go depth 4", &lines);
    // The last count in the output is the one wanted, since early depths may not have reached a
    // table yet.
    const size_t hits = lines.rfind(" tbhits ");
    ASSERT_NE(hits, std::string::npos) << lines;
    // 8 is the length of " tbhits " with both spaces; the conversion stops by itself at the space
    // after the number.
    EXPECT_GT(std::stoull(lines.substr(hits + 8)), 0u) << lines;
    // Setting the path to <empty> must drop it again, so that the next handshake shows no trace of
    // the directory.
    uci.send("setoption name SyzygyPath value <empty>");
    EXPECT_NE(uci.start().find("option name SyzygyPath type string default <empty>\n"), std::string::npos);
    expectOnlyUciLines(uci.quit());
}

// Each position is set, then a probe move that is legal only if the position
// came out right is the one root move searched.
TEST(UciSession, PositionsWithCastlingEnPassantAndPromotion) {
    // The probe is chosen for what only the right position allows. After the en passant capture,
    // for example, c7d6 needs the white pawn on d6; after promotion to a knight, a8b6 is a move no
    // queen could make.
    struct Case {
        const char* name;
        std::string position;
        std::string probe;  // legal only in the right position
    };
    const Case cases[] = {
        {"start position", "startpos", "g1f3"},
        {"white castles king side", "startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5", "f1e1"},
        {"black castles queen side", "startpos moves d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 a2a3 e8c8", "a1b1"},
        {"rook on d8 after black castles", "startpos moves d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e2e3 e8c8 a2a3",
         "d7e6"},
        {"en passant allowed", "startpos moves e2e4 a7a6 e4e5 d7d5", "e5d6"},
        {"en passant taken", "startpos moves e2e4 a7a6 e4e5 d7d5 e5d6", "c7d6"},
        {"queen promotion", "fen 8/P7/8/8/8/8/k7/7K w - - 0 1 moves a7a8q a2b2", "a8f3"},
        {"knight promotion", "fen 8/P7/8/8/8/8/k7/7K w - - 0 1 moves a7a8n a2b2", "a8b6"},
        {"black promotes", "fen 7k/8/8/8/8/8/p7/2K5 b - - 0 1 moves a2a1r c1d2", "a1a8"},
        {"fen with counters", "fen rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", "d1h5"},
    };
    // One session serves all cases, so each position command must also replace whatever the one
    // before it left behind.
    UciSession uci;
    uci.start();
    for (const Case& c : cases) {
        uci.send("position " + c.position);
        // A probe that is illegal would be dropped and every root move allowed, so in a wrong
        // position nothing holds the engine to the expected answer.
        EXPECT_EQ(uci.bestmoveOnly("go depth 1 searchmoves " + c.probe), c.probe) << c.name;
    }
    expectOnlyUciLines(uci.quit());
}

// A long game's move list makes a line of many thousand characters.
TEST(UciSession, PositionWithAThousandMoves) {
    std::string moves;
    // Each round is four moves that put the knights back, so after 1000 of them White is to move
    // in the start position. At five characters a move the line passes 5000 characters, and the
    // many repetitions must not make the engine refuse the list.
    for (int i = 0; i < 250; ++i) moves += " g1f3 g8f6 f3g1 f6g8";
    UciSession uci;
    uci.start();
    uci.send("position startpos moves" + moves + " e2e4");
    // e7e5 is legal only if the list was read to its very end, where e2e4 hands the move to Black.
    EXPECT_EQ(uci.bestmoveOnly("go depth 1 searchmoves e7e5"), "e7e5");
    expectOnlyUciLines(uci.quit());
}

// Each depth has to report at least once, and depth 5 not at all.
TEST(UciSession, GoDepthSearchesEveryDepthUpToTheLimit) {
    UciSession uci;
    uci.start();
    uci.send("position startpos moves e2e4");
    std::string lines;
    const std::string move = uci.bestmoveOnly("go depth 4", &lines);
    EXPECT_FALSE(move.empty());
    for (int d = 1; d <= 4; ++d)
        EXPECT_NE(lines.find("info depth " + std::to_string(d) + " seldepth "), std::string::npos) << d;
    EXPECT_EQ(lines.find("info depth 5 "), std::string::npos);
    // With one variation and no win, draw and loss numbers asked for, the final line must have the
    // plain form: an exact score, without lowerbound or upperbound, straight before the node
    // count.
    const std::string last = lastScoreLine(lines);
    EXPECT_TRUE(
        std::regex_search(last, std::regex("^info depth 4 seldepth [0-9]+ score cp -?[0-9]+ nodes [0-9]+ nps [0-9]+ "
                                           "hashfull [0-9]+ tbhits 0 time [0-9]+ pv [a-h][1-8][a-h][1-8]")))
        << last;
    expectOnlyUciLines(uci.quit());
}

TEST(UciSession, MovetimeAndNodesEndTheSearch) {
    UciSession uci;
    uci.start();
    uci.send("position startpos");
    const auto start = Clock::now();
    EXPECT_FALSE(uci.bestmoveOnly("go movetime 400").empty());
    const long long ms = msSince(start);
    // The default overhead of 10 ms comes off the 400, so the search may end a little early. The
    // lower limit leaves room for that and the upper one for a busy machine.
    EXPECT_GE(ms, 300);
    EXPECT_LT(ms, 3000);

    std::string lines;
    EXPECT_FALSE(uci.bestmoveOnly("go nodes 20000", &lines).empty());
    const std::string last = lastScoreLine(lines);
    std::smatch m;
    // The match refers into the string it searched, so the line is kept in a variable until the
    // number has been read.
    ASSERT_TRUE(std::regex_search(last, m, std::regex(" nodes ([0-9]+) "))) << last;
    // The limit is tested with the clock, every 1024 nodes.
    EXPECT_LE(std::stoull(m[1]), 20000u + 1024u);
    expectOnlyUciLines(uci.quit());
}

// The clock fields reach the time manager, whose budget `debug on` reports.
TEST(UciSession, ClocksIncrementsAndMovesToGoGiveTheBudget) {
    // The budgets are written as sums to show where each number comes from, and whole-number
    // division applies as in the engine's result.
    struct Case {
        const char* name;
        std::string setup;
        std::string go;
        int budget;
    };
    // The default overhead of 10 ms comes off the clock first. White with increment: 1990 / 50 is
    // 39, plus 500 less 100 gives 439 ms. Moves to go: 29990 / 12 is 2499. With Ponder on the
    // divisor is 25 instead of 50, so 60000 gives 2400. Nearly flagged: half of the 30 ms left is
    // 15.
    const Case cases[] = {
        {"white with increment", "position startpos", "go wtime 2000 btime 9000 winc 500 binc 0",
         (2000 - 10) / 50 + 500 - 100},
        {"black reads its own clock", "position startpos moves e2e4", "go wtime 1000 btime 60000 winc 900",
         (60000 - 10) / 50},
        {"moves to go", "position startpos", "go wtime 30000 btime 1000 movestogo 10", (30000 - 10) / 12},
        {"move overhead", "setoption name Move Overhead value 1000\nposition startpos", "go wtime 61000 btime 1",
         (61000 - 1000) / 50},
        {"ponder on", "setoption name Ponder value true\nposition startpos", "go wtime 60010 btime 1", 60000 / 25},
        // An empty budget would be a whole second: never past half the clock.
        {"nearly flagged", "position startpos", "go wtime 40 btime 40", 15},
        {"movetime", "position startpos", "go movetime 200 wtime 100000", 190},
        // movetime is the time to search: an increment adds nothing to it.
        {"movetime and increments", "position startpos", "go movetime 50 winc 100 binc 100", 40},
        {"movetime with a clock and increment", "position startpos", "go movetime 300 wtime 100000 winc 1000", 290},
        // ...and never past half of what the clock holds.
        {"movetime beyond the clock", "position startpos", "go movetime 5000 wtime 1010 btime 1010", 500},
    };
    // A new process for each case keeps an overhead or Ponder setting from changing the budgets of
    // the cases after it.
    for (const Case& c : cases) {
        UciSession uci;
        uci.start();
        uci.send("debug on");
        // Some setups hold two commands with a newline between them; the option comes first, so it
        // is in force before the go.
        uci.send(c.setup);
        std::string lines;
        // depth 1 ends the search at once; the budget is set all the same.
        uci.send(c.go + " depth 1");
        EXPECT_FALSE(uci.bestmove(&lines).empty()) << c.name;
        // The newline after "ms" and the text before the number make the match exact: 190 is not
        // found in 1900.
        EXPECT_NE(lines.find("info string time budget " + std::to_string(c.budget) + " ms\n"), std::string::npos)
            << c.name << "\n"
            << lines.substr(0, 200);
        uci.quit();
    }
}

// The fast controls through the whole chain, Move Overhead included: the
// budget each gets, and never more than the clock (or movetime) less the
// overhead.
TEST(UciSession, FastControlsStayInsideTheClockLessTheOverhead) {
    // A 0 in movesToGo or movetimeMs means that the field is left out of the go. With a movetime
    // the clock fields are not sent at all.
    struct Case {
        const char* name;
        int clockMs, incrementMs, movesToGo, overheadMs, movetimeMs;
        bool ponder;
        int budget;
    };
    // Division rounds down at each step, from left to right. 1+0.01: 990 / 50 is 19, plus 10 less
    // 5 makes 24 ms. 10+0.1 run low: 20 + 50 is 70, times 1000 / 2500 gives 28, and once more
    // gives 11. Nearly all overhead: 5 ms are left, 5 / 50 would be 0, and the budget is 1.
    const Case cases[] = {
        {"1+0.01", 1000, 10, 0, 10, 0, false, 990 / 50 + 10 - 5},
        {"1+0.01 run low", 135, 10, 0, 10, 0, false, 1},
        {"1+0.01 pondering", 1000, 10, 0, 10, 0, true, 990 / 25 + 10 - 5},
        {"1+0.01 large overhead", 1000, 10, 0, 100, 0, false, 900 / 50 + 10 - 5},
        {"2+0.02", 2000, 20, 0, 10, 0, false, 1990 / 50 + 20 - 10},
        {"10+0.1", 10000, 100, 0, 10, 0, false, 9990 / 50 + 100 - 50},
        {"10+0.1 run low", 1010, 100, 0, 10, 0, false, (1000 / 50 + 50) * 1000 / 2500 * 1000 / 2500},
        {"60 s sudden death", 60000, 0, 0, 10, 0, false, 59990 / 50},
        {"sudden death, overhead nearly all", 15, 0, 0, 10, 0, false, 1},
        {"40 moves in 10 s", 10000, 0, 40, 10, 0, false, 9990 / 42},
        {"last move to go", 300, 0, 1, 10, 0, false, 290 / 3},
        {"movetime 50", 0, 0, 0, 10, 50, false, 40},
    };
    for (const Case& c : cases) {
        UciSession uci;
        uci.start();
        uci.send("debug on");
        uci.send("setoption name Move Overhead value " + std::to_string(c.overheadMs));
        if (c.ponder) uci.send("setoption name Ponder value true");
        uci.send("position startpos");
        // Both sides get the same clock and increment, so the case does not depend on whose fields
        // are read.
        std::string go = c.movetimeMs > 0
                             ? "go movetime " + std::to_string(c.movetimeMs)
                             : "go wtime " + std::to_string(c.clockMs) + " btime " + std::to_string(c.clockMs) +
                                   " winc " + std::to_string(c.incrementMs) + " binc " + std::to_string(c.incrementMs);
        // Sent only when set, since 0 stands for a game without a move count.
        if (c.movesToGo > 0) go += " movestogo " + std::to_string(c.movesToGo);
        std::string lines;
        uci.send(go + " depth 1");
        EXPECT_FALSE(uci.bestmove(&lines).empty()) << c.name;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(lines, m, std::regex("info string time budget ([0-9]+) ms\n"))) << c.name;
        const int budget = std::stoi(m[1]);
        EXPECT_EQ(budget, c.budget) << c.name;
        // What may be spent at most: the movetime if there is one, otherwise the clock, each less
        // the overhead. For a clock of 15 ms and an overhead of 10 that is 5 ms.
        const int allowed = (c.movetimeMs > 0 ? c.movetimeMs : c.clockMs) - c.overheadMs;
        // The limit is checked apart from the exact budget, so changed numbers in the table still
        // cannot go past the clock. At least 1 ms is granted, even where the overhead would leave
        // nothing.
        EXPECT_LE(budget, std::max(allowed, 1)) << c.name;
        EXPECT_GE(budget, 1) << c.name;
        uci.quit();
    }
}

// The commands are sent while the search runs, so this also tests that the engine reads its input
// beside the search.
TEST(UciSession, InfiniteWaitsForStopAndAnswersIsready) {
    UciSession uci;
    uci.start();
    uci.send("position startpos moves d2d4");
    uci.send("go infinite");
    uci.send("isready");
    EXPECT_FALSE(uci.until("readyok").empty());
    // After readyok the go has been read, so a bestmove within these 600 ms would be one nobody
    // asked for.
    EXPECT_TRUE(uci.silentFor("bestmove", 600));
    // A second go must be refused and not queued. If it were kept for later, its answer would show
    // as a second bestmove after the stop.
    uci.send("go depth 1");
    EXPECT_FALSE(uci.until("info string already searching: go ignored").empty());
    uci.send("stop");
    const std::string move = uci.bestmove();
    EXPECT_FALSE(move.empty());
    // One go, one bestmove.
    EXPECT_TRUE(uci.silentFor("bestmove", 300));
    uci.send("stop");  // nothing to stop
    uci.send("isready");
    EXPECT_FALSE(uci.until("readyok").empty());
    const std::string output = uci.quit();
    // The count is taken over the whole session's output, including what was read before, so it
    // catches an extra answer that came between two waits, or one set off by the second stop.
    size_t count = 0;
    for (const std::string& line : linesOf(output)) count += startsWith(line, "bestmove ");
    EXPECT_EQ(count, 1u);
    expectOnlyUciLines(output);
}

// A search can run out of things to do before the stop. The result must then be kept and given
// only when it is asked for.
TEST(UciSession, InfiniteHoldsTheMoveEvenWhenTheSearchEnds) {
    UciSession uci;
    uci.start();
    // One legal move: the search has nothing to think about.
    uci.send("position fen 7k/8/8/8/8/8/r7/K7 w - - 0 1");
    uci.send("go infinite");
    EXPECT_TRUE(uci.silentFor("bestmove", 500));
    uci.send("stop");
    // a1a2 takes the undefended rook and leaves two bare kings, so it is the move to expect
    // however long the search ran.
    EXPECT_EQ(uci.bestmove(), "a1a2");
    uci.quit();
}

TEST(UciSession, PonderThenPonderhitThenStop) {
    UciSession uci;
    uci.start();
    uci.send("setoption name Ponder value true");
    uci.send("position startpos moves e2e4 e7e5");
    // A long clock: after ponderhit the search goes on until stop.
    uci.send("go ponder wtime 600000 btime 600000");
    EXPECT_TRUE(uci.silentFor("bestmove", 500));
    uci.send("ponderhit");
    EXPECT_TRUE(uci.silentFor("bestmove", 500));
    uci.send("stop");
    EXPECT_FALSE(uci.bestmove().empty());

    // A short clock: the budget counts from the go, so ponderhit soon ends it.
    uci.send("go ponder wtime 2000 btime 2000");
    EXPECT_TRUE(uci.silentFor("bestmove", 300));
    const auto start = Clock::now();
    uci.send("ponderhit");
    EXPECT_FALSE(uci.bestmove().empty());
    EXPECT_LT(msSince(start), 2000);

    // stop while pondering still answers with a move.
    uci.send("go ponder wtime 600000 btime 600000");
    EXPECT_TRUE(uci.silentFor("bestmove", 200));
    uci.send("stop");
    EXPECT_FALSE(uci.bestmove().empty());
    expectOnlyUciLines(uci.quit());
}

TEST(UciSession, MatesAndStalemate) {
    UciSession uci;
    uci.start();
    std::string lines;
    // A back-rank mate: Black's own pawns shut the king in, and the rook mates on a8.
    uci.send("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    EXPECT_EQ(uci.bestmoveOnly("go depth 3", &lines), "a1a8");
    // The space after the number keeps "mate 1" from matching a mate in ten or more. The same
    // holds for "mate -1" below.
    EXPECT_NE(lastScoreLine(lines).find(" score mate 1 "), std::string::npos) << lines;
    EXPECT_EQ(uci.bestmoveOnly("go mate 1", &lines), "a1a8");
    // The side to move is mated next move whatever it plays.
    uci.send("position fen 7k/1p6/6K1/8/8/8/8/R7 b - - 0 1");
    EXPECT_FALSE(uci.bestmoveOnly("go depth 3", &lines).empty());
    EXPECT_NE(lastScoreLine(lines).find(" score mate -1 "), std::string::npos) << lines;
    // Stalemate and checkmate: no move at once.
    for (const char* fen : {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1"}) {
        uci.send(std::string("position fen ") + fen);
        // A clock is given, but the answer must not wait for it to be used; 0000 says that there
        // is no move.
        EXPECT_EQ(uci.bestmoveOnly("go wtime 10000 btime 10000"), "0000") << fen;
    }
    expectOnlyUciLines(uci.quit());
}

// After each bad command a probe or isready shows that the session still works. The probe e7e5 is
// legal only with Black to move after e2e4, so it fails if a rejected command changed the board.
TEST(UciSession, BadMovesAndFensAreNamedAndTheSessionGoesOn) {
    UciSession uci;
    uci.start();
    // go before any position: the start position.
    EXPECT_EQ(uci.bestmoveOnly("go depth 1 searchmoves b1c3"), "b1c3");
    // The legal start of the list is kept and everything from the bad move on is dropped, even
    // d2d4, which comes after it.
    uci.send("position startpos moves e2e4 e7e9 d2d4");
    EXPECT_FALSE(uci.until("info string illegal move e7e9: the move list ends before it").empty());
    // The list ended after e2e4: black is to move.
    EXPECT_EQ(uci.bestmoveOnly("go depth 1 searchmoves e7e5"), "e7e5");
    for (const char* bad : {"position fen", "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
                            "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR moves e2e4",
                            "position fen kk6/8/8/8/8/8/8/KK6 w - - 0 1 moves a1a2"}) {
        // In turn: no FEN at all, a board without kings, a FEN that lacks its side to move, and
        // two kings on each side.
        uci.send(bad);
        EXPECT_FALSE(uci.until("info string bad FEN, position unchanged: ").empty()) << bad;
    }
    EXPECT_EQ(uci.bestmoveOnly("go depth 1 searchmoves e7e5"), "e7e5");
    // Malformed FENs keep the position too (black to move after e2e4).
    for (const char* bad :
         {"4k3/8/8/8/8/8/4K3 w - - 0 1", "5k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 x - - 0 1",
          "4k3/8/8/8/8/8/8/4K2 w - - 0 1", "4k3/8/3N4/1B6/8/8/8/4R1K1 b - - 0 1"}) {
        // In turn: seven ranks, a rank of nine files, an unknown side to move, a rank of seven
        // files, and a king on e8 in check from knight, bishop and rook at once, which no legal
        // move can bring about.
        uci.send(std::string("position fen ") + bad);
        EXPECT_FALSE(uci.until("info string bad FEN, position unchanged: ").empty()) << bad;
        // Probed after each FEN and not just once at the end, so a failure names the one that
        // changed the position.
        EXPECT_EQ(uci.bestmoveOnly("go depth 1 searchmoves e7e5"), "e7e5") << bad;
    }
    for (const char* bad : {"position", "position somewhere", "frobnicate",
                            "position startpos moves e2e4 e7e5 e1e2 e8e7 e2e1 e7e8 e1e2 e8e7 e2e1 e7e8 e1e2 e8e7",
                            "position startpos moves e2e4 0000 e7e5", "position startpos moves e7e8q", "setoption",
                            "setoption value 3", "debug maybe"}) {
        // Only survival is tested here: whatever the engine says to such a line, it must still
        // answer isready.
        uci.send(bad);
        uci.send("isready");
        const std::string answer = uci.until("readyok");
        EXPECT_FALSE(answer.empty()) << bad;
    }
    // Words of go that make no sense are named; an unknown one ends the
    // command there, with no search and no bestmove.
    uci.send("position startpos");
    // The first go has a sound depth before the unknown word, and even that must not start a
    // search. In the second the depth has no number, which is reported as well, before the unknown
    // word.
    for (const char* go : {"go depth 2 sometime 5", "go depth x sometime"}) {
        uci.send(go);
        uci.send("isready");
        const std::string lines = uci.until("readyok");
        if (std::string_view(go).find(" x ") != std::string_view::npos) {
            EXPECT_NE(lines.find("info string go: depth needs a number\n"), std::string::npos) << lines;
        }
        EXPECT_NE(lines.find("info string go: unknown word "), std::string::npos) << lines;
        EXPECT_EQ(lines.find("info depth"), std::string::npos) << lines;
        // No info depth before readyok shows only that no search had reported by then; the silence
        // shows that none follows.
        EXPECT_TRUE(uci.silentFor("bestmove", 300)) << go;
    }
    // A threefold repetition on the board still gets a move.
    uci.send("position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8");
    EXPECT_FALSE(uci.bestmoveOnly("go depth 2").empty());
    // searchmoves that are all illegal leave every move.
    uci.send("position startpos");
    // With nothing legal left in the list, a strict reading would leave no move to play. The
    // engine has to search all of them instead and still answer.
    EXPECT_FALSE(uci.bestmoveOnly("go depth 1 searchmoves e2e5").empty());
    uci.send("ucinewgame");
    // A new game may take a while to set up; isready is UCI's way of waiting until it is done.
    uci.send("isready");
    EXPECT_FALSE(uci.until("readyok").empty());
    expectOnlyUciLines(uci.quit());
}

// The first command settles the protocol for the whole run. After xboard, uci is just a word that
// xboard mode does not know, and it must not switch over.
TEST(UciSession, UciAfterAnotherFirstCommandIsXboardsUnknownCommand) {
    const std::string out = runEngine({}, "xboard\nuci\nquit\n");
    EXPECT_NE(out.find("Error (unknown command): uci\n"), std::string::npos) << out;
}

TEST(UciSession, EndOfInputEndsAHeldSearch) {
    EngineProcess engine;
    engine.send("uci\nposition startpos\ngo infinite\n");
    // Waiting for depth 2 makes sure that the search is under way when the input closes; otherwise
    // the end of input could come before the go had started anything.
    EXPECT_TRUE(engine.waitFor("info depth 2"));
    engine.closeInput();
    // The end of input must act like a stop on the held search, so the move is still written
    // before the engine ends.
    EXPECT_NE(engine.readAll(10000).find("bestmove "), std::string::npos);
    // The engine has to leave by itself, as no quit was sent. A search thread still running would
    // keep the process alive past the ten seconds.
    EXPECT_TRUE(engine.waitExit(10000));
}

}  // namespace
