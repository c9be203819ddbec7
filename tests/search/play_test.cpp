// SPDX-License-Identifier: GPL-3.0-or-later
// The engine playing through its protocol: self-play with every move checked,
// pondering hits and misses, analysis, stops at awkward moments, and the
// search console commands.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "engine_process.h"
#include "temp_dir.h"
#include "search_fixture.h"

namespace {

// The text after "move " up to the end of its line, or "" on a timeout.
std::string nextMove(EngineProcess& e, int timeoutMs = 60000) {
    if (!e.waitFor("move ", timeoutMs)) return "";
    if (!e.waitFor("\n", timeoutMs)) return "";
    const std::string& out = e.output();
    const size_t end = out.rfind('\n');
    const size_t start = out.rfind("move ", end) + 5;
    return out.substr(start, end - start);
}

// Waits for the engine to have handled everything sent so far.
bool sync(EngineProcess& e, int n) {
    e.send("ping " + std::to_string(n) + "\n");
    return e.waitFor("pong " + std::to_string(n) + "\n", 60000);
}

int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Two engines play each other at a fixed depth; the test keeps its own board
// and accepts only legal moves.
TEST(Play, SelfPlayAtFixedDepthPlaysLegalMoves) {
    initSearchEnvironment();
    EngineProcess white, black;
    for (EngineProcess* e : {&white, &black}) {
        e->send("xboard\nprotover 2\nnew\nsd 4\n");
        ASSERT_TRUE(sync(*e, 1));
    }
    white.send("white\ngo\n");
    Position board = StartPosition;
    int plies = 0;
    for (; plies < 40; ++plies) {
        EngineProcess& mover = plies % 2 == 0 ? white : black;
        EngineProcess& other = plies % 2 == 0 ? black : white;
        const std::string text = nextMove(mover);
        ASSERT_FALSE(text.empty()) << "no move at ply " << plies << ":\n" << mover.output();
        const uint32_t m = parseMove(&board, text.c_str());
        char check[16] = "";
        if (m) moveToCoord(&board, m, check);
        ASSERT_EQ(text, check) << "illegal move at ply " << plies;
        makemove(&board, m);
        MoveList replies;
        genMoves(&board, &replies);
        if (replies.moveCount == 0) break;
        other.send("usermove " + text + "\n");
    }
    for (EngineProcess* e : {&white, &black}) {
        e->send("quit\n");
        EXPECT_TRUE(e->waitExit());
        EXPECT_EQ(e->exitStatus(), 0);
        EXPECT_EQ(e->output().find("Illegal"), std::string::npos) << e->output();
        EXPECT_EQ(e->output().find("Error"), std::string::npos) << e->output();
    }
}

// The ponder search thinks on the expected reply. A hit lets it play soon
// after; a miss stops it without a move, and the real search moves once.
TEST(Play, PonderHitAndMiss) {
    initSearchEnvironment();
    for (bool hit : {true, false}) {
        SCOPED_TRACE(hit ? "hit" : "miss");
        EngineProcess e;
        e.send("xboard\nprotover 2\nnew\nhard\npost\nst 1\ne2e4\n");
        const std::string first = nextMove(e);
        ASSERT_FALSE(first.empty()) << e.output();
        Position board = StartPosition;
        makemove(&board, parseMove(&board, "e2e4"));
        makemove(&board, parseMove(&board, first.c_str()));
        // A thinking line of the ponder search names the expected reply.
        const size_t mark = e.output().size();
        std::smatch found;
        const std::regex ponderLine("\n\\d+ -?\\d+ \\d+ \\d+ \\(([^)+]+)\\+?\\) ");
        std::string expected;
        for (int i = 0; i < 100 && expected.empty(); ++i) {
            e.waitFor("\n", 200);
            const std::string tail = e.output().substr(mark - 1);
            if (std::regex_search(tail, found, ponderLine)) expected = found[1];
        }
        ASSERT_FALSE(expected.empty()) << e.output();
        const uint32_t reply = parseMove(&board, expected.c_str());
        ASSERT_NE(reply, 0u) << expected;
        uint32_t sent = reply;
        if (!hit) {
            MoveList legal;
            genMoves(&board, &legal);
            sent = legal.moves[0].move == reply ? legal.moves[1].move : legal.moves[0].move;
        }
        char text[16];
        moveToCoord(&board, sent, text);
        const size_t before = e.output().size();
        e.send(std::string(text) + "\n");
        const std::string answer = nextMove(e);
        ASSERT_FALSE(answer.empty()) << e.output();
        makemove(&board, sent);
        EXPECT_NE(parseMove(&board, answer.c_str()), 0u) << answer;
        ASSERT_TRUE(sync(e, 2));
        EXPECT_EQ(countOf(e.output().substr(before), "move "), 1) << e.output().substr(before);
        e.send("quit\n");
        EXPECT_TRUE(e.waitExit());
        EXPECT_EQ(e.exitStatus(), 0);
    }
}

// easy stops a ponder search and ? makes the thinking engine move at once;
// neither plays a second move.
TEST(Play, EasyAndMoveNow) {
    initSearchEnvironment();
    EngineProcess e;
    e.send("xboard\nprotover 2\nnew\nhard\nst 1\ne2e4\n");
    ASSERT_FALSE(nextMove(e).empty()) << e.output();
    e.send("easy\n");
    ASSERT_TRUE(sync(e, 1));
    const size_t afterEasy = e.output().size();
    // Long thinking, cut short by ?.
    e.send("st 1000\nd2d4\n");
    usleep(300000);
    e.send("?\n");
    EXPECT_FALSE(nextMove(e, 20000).empty()) << e.output();
    ASSERT_TRUE(sync(e, 2));
    EXPECT_EQ(countOf(e.output().substr(afterEasy), "move "), 1);
    e.send("quit\n");
    EXPECT_TRUE(e.waitExit());
    EXPECT_EQ(e.exitStatus(), 0);
}

// Analysis restarts on every move and ends with exit.
TEST(Play, AnalysisRestartsOnEveryMoveAndExitStopsIt) {
    initSearchEnvironment();
    EngineProcess e;
    e.send("xboard\nprotover 2\nnew\npost\nanalyze\n");
    ASSERT_TRUE(e.waitFor("\n5 ", 60000)) << e.output();
    e.send("e2e4\n");
    ASSERT_TRUE(e.waitFor("\n1 ", 60000)) << e.output();
    ASSERT_TRUE(e.waitFor("\n5 ", 60000)) << e.output();
    const size_t beforeExit = e.output().size();
    e.send("exit\n");
    ASSERT_TRUE(sync(e, 1));
    e.waitFor("never printed", 500);
    const std::string after = e.output().substr(beforeExit);
    const size_t pong = after.find("pong 1\n");
    EXPECT_EQ(after.substr(pong + 7), "") << "thinking went on after exit";
    EXPECT_EQ(countOf(e.output(), "move "), 0);
    e.send("quit\n");
    EXPECT_TRUE(e.waitExit());
    EXPECT_EQ(e.exitStatus(), 0);
}

// Stops, restarts and game changes in a burst, while searches start and end:
// the engine survives, answers, and ends cleanly (sanitizer builds check the
// rest).
TEST(Play, StopHeavySession) {
    initSearchEnvironment();
    EngineProcess e;
    std::string burst = "xboard\nprotover 2\nnew\nhard\npost\nst 1\n";
    for (int i = 0; i < 30; ++i) {
        burst += "go\n?\nforce\ne2e4\nundo\nnew\ngo\nanalyze\ne2e4\nexit\n?\nresult 1-0\nnew\nwhite\ngo\neasy\nhard\n";
        burst += i % 2 ? "remove\n" : "black\ngo\n?\n";
        burst += "force\nsetboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\ngo\nnew\n";
    }
    e.send(burst);
    ASSERT_TRUE(sync(e, 7)) << e.output();
    e.send("new\nsd 3\ngo\n");
    EXPECT_FALSE(nextMove(e).empty());
    e.send("quit\n");
    EXPECT_TRUE(e.waitExit(60000));
    EXPECT_EQ(e.exitStatus(), 0);
    EXPECT_EQ(e.output().find("Bug"), std::string::npos);
}

// quit or the end of input during a search, a ponder search or an analysis
// stops it before the engine tears down.
TEST(Play, QuitWhileSearching) {
    initSearchEnvironment();
    const char* const sessions[] = {
        "xboard\nnew\nst 100\ngo\n",
        "xboard\nnew\nhard\nst 1\ne2e4\n",
        "xboard\nnew\npost\nanalyze\n",
    };
    for (const char* s : sessions) {
        SCOPED_TRACE(s);
        for (const char* end : {"quit\n", ""}) {
            EngineProcess e;
            e.send(s);
            usleep(200000);
            e.send(end);
            e.closeInput();
            EXPECT_TRUE(e.waitExit(60000));
            EXPECT_EQ(e.exitStatus(), 0);
        }
    }
}

// quit, or the end of input, during a search: the search stops and the
// engine ends without a word more; above all no move after the quit.
TEST(Play, QuitDuringASearchPrintsNothingMore) {
    initSearchEnvironment();
    const char* const sessions[] = {
        "xboard\nnew\nst 100\ngo\n",        // the engine to move
        "xboard\nnew\nst 100\ne2e4\n",      // the reply to a user move
        "xboard\nnew\nhard\nst 100\ngo\n",  // with pondering on
    };
    for (const char* s : sessions) {
        for (const char* end : {"quit\n", ""}) {
            SCOPED_TRACE(std::string(s) + "then " + (*end ? "quit" : "end of input"));
            EngineProcess e;
            e.send(s);
            ASSERT_TRUE(sync(e, 1));
            usleep(100000);  // the search is well under way
            const size_t before = e.output().size();
            e.send(end);
            e.closeInput();
            EXPECT_TRUE(e.waitExit(60000));
            EXPECT_EQ(e.exitStatus(), 0);
            const std::string after = e.readAll(2000).substr(before);
            EXPECT_EQ(after.find("move"), std::string::npos) << after;
            EXPECT_EQ(after.find("Error"), std::string::npos) << after;
        }
    }
}

// Clearing the tables or a divide beside a running search leaves it
// running: the engine answers the ping before it moves, and moves on `?`.
TEST(Play, ResetHashAndDivideDoNotStopTheSearch) {
    initSearchEnvironment();
    const char* const commands[] = {"option ResetHash\n", "divide 3\n"};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        EngineProcess e;
        e.send("xboard\nprotover 2\nnew\npost\nst 100\ngo\n");
        ASSERT_TRUE(e.waitFor("\n3 ", 60000)) << e.output();  // thinking at depth 3
        e.send(command);
        ASSERT_TRUE(sync(e, 2));
        const std::string beforePong = e.output();
        EXPECT_EQ(beforePong.find("move "), std::string::npos) << beforePong;
        if (std::string(command).rfind("divide", 0) == 0) {
            EXPECT_NE(beforePong.find("\ne2e4 600\n"), std::string::npos) << beforePong;
        }
        // A fresh thinking line: the search has stored a move since.
        e.waitFor("\n", 10000);
        e.waitFor(" ", 10000);
        e.send("?\n");
        EXPECT_FALSE(nextMove(e).empty()) << e.output();
        e.send("quit\n");
        EXPECT_TRUE(e.waitExit(60000));
    }
}

// The console commands that read the game, fired while the search thread
// records the engine's moves; then a perft that ends before the quit. The
// sanitizer build turns any race between them into a failed exit status.
TEST(Play, ConsoleCommandsBesideEngineMoves) {
    initSearchEnvironment();
    EngineProcess e;
    e.send("xboard\nprotover 2\nnopost\nnew\nsd 3\n");
    ASSERT_TRUE(sync(e, 1));
    const std::string readers = "d\nfen\nhashkey\nlegalmoves\nqmoves\nsee e2e4\neval\nperft 1\ndivide 1\nhashinfo\n";
    for (int round = 0; round < 12; ++round) {
        std::string burst = round % 6 == 0 ? "new\nforce\nsd 3\n" : "force\n";
        burst += "go\n";
        for (int i = 0; i < 3; ++i) burst += readers;
        e.send(burst);
        ASSERT_FALSE(nextMove(e).empty()) << e.output();
        ASSERT_TRUE(sync(e, 100 + round));
    }
    e.send("new\nforce\nperft 3\n");
    ASSERT_TRUE(e.waitFor("Leaf Nodes: 8902\n", 60000)) << e.unread();
    e.send("quit\n");
    EXPECT_TRUE(e.waitExit(60000));
    EXPECT_EQ(e.exitStatus(), 0);
}

std::string tempFile(const std::string& text) {
    std::string name = (std::filesystem::temp_directory_path() / "quelm_epd_XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd >= 0) {
        if (write(fd, text.data(), text.size()) != ssize_t(text.size())) ADD_FAILURE() << "short write";
        close(fd);
    }
    return name;
}

// The test-suite runner searches each position to depths 1 to 12 and sums the
// nodes per depth; positions without legal moves are skipped.
TEST(Play, EpdRunner) {
    initSearchEnvironment();
    const std::string file = tempFile(
        "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#;\n"
        "k7/8/1QK5/8/8/8/8/8 b - - id \"stalemate\";\n"
        "R5k1/5ppp/8/8/8/8/8/6K1 b - - id \"mated\";\n"
        "8/8/8/4k3/8/8/3RK3/8 w - - id \"rook ending\";\n");
    const std::string out = runEngine({}, "xboard\npost\nepd " + file + "\nepd /nonexistent/suite.epd\nquit\n");
    std::remove(file.c_str());
    EXPECT_NE(out.find("Position 1, Depth 1\n"), std::string::npos);
    EXPECT_NE(out.find("Position 2, Depth 12\n"), std::string::npos);
    EXPECT_EQ(out.find("Position 3,"), std::string::npos);
    for (int d = 1; d <= 12; ++d) {
        std::string pattern = "\n";
        pattern += std::to_string(d);
        pattern += " [1-9][0-9]*\n";
        EXPECT_TRUE(std::regex_search(out, std::regex(pattern))) << d;
    }
    EXPECT_NE(out.find("Bad File /nonexistent/suite.epd\n-\n"), std::string::npos);
}

// Whatever the name is, a file that is not a readable regular file gets the
// one message, with nothing said about what is there, and the engine goes
// on answering; a FIFO is never waited on.
TEST(Play, EpdRunnerRefusesWhatIsNoFile) {
    TempDir dir("quelm_epd");
    ASSERT_FALSE(dir.path().empty());
    ASSERT_EQ(mkfifo((dir / "suite.fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "suite.dir");
    const std::string names[] = {dir / "suite.fifo", dir / "suite.dir", dir / "missing.epd", "/dev/null/suite.epd"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EngineProcess e;
        e.send("xboard\nprotover 2\nepd " + name + "\nping 7\n");
        EXPECT_TRUE(e.waitFor("pong 7\n", 10000)) << "the engine stopped answering";
        e.send("quit\n");
        const std::string out = e.readAll();
        EXPECT_NE(out.find("Bad File " + name + "\n-\npong 7\n"), std::string::npos) << out;
    }
}

TEST(Play, Quiescence) {
    initSearchEnvironment();
    const std::string out =
        runEngine({}, "xboard\nsetboard 4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1\nquies\nnew\nanalyze\nqsearch\nexit\nquit\n");
    EXPECT_TRUE(std::regex_search(out, std::regex("\nqsearch = [1-9][0-9]*\n"))) << out;
    EXPECT_NE(out.find("Quies cannot be done when a search is already running\n"), std::string::npos) << out;
}

}  // namespace

namespace {

// The benches leave a new game with the engine playing black, whatever came
// before; bench ends even after an sd limit, which would otherwise make its
// time infinite.
TEST(Play, BenchesLeaveANewGame) {
    initSearchEnvironment();
    EngineProcess e;
    e.send("xboard\nsetboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\nwhite\nsd 3\nbench\n");
    ASSERT_TRUE(e.waitFor("\nNodes/Sec: ", 120000)) << e.output();
    e.send("st 1\nfen\n");
    EXPECT_TRUE(e.waitFor("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n"));
    e.send("e2e4\n");
    EXPECT_FALSE(nextMove(e).empty()) << e.output();
    e.send("bench2\nfen\n");
    EXPECT_TRUE(e.waitFor("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n", 60000));
    e.send("quit\n");
    EXPECT_TRUE(e.waitExit());
    EXPECT_EQ(e.exitStatus(), 0);
}

}  // namespace
