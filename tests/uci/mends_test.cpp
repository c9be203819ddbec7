// SPDX-License-Identifier: GPL-3.0-or-later
// What strict UCI clients expect of a session: held searches in positions
// without moves, go perft, the book only in games and with a score line,
// tablebase scores GUIs read as decided.
#include <gtest/gtest.h>

#include <regex>

#include "egdb/egdb.h"
#include "uci_session.h"

namespace {

// Both positions leave the black king on h8 without a move and differ only in the queen's square.
// On g7 she gives check, guarded by her king, so the score must be mate 0; on f7 she covers g7, g8
// and h7 without check, so it must be cp 0.
const char* const kMated = "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";      // black is mated
const char* const kStalemate = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";  // black has no move

// Each case runs in its own process, so a held answer left over from one cannot be mistaken for
// the next one's.
TEST(UciMends, HeldGoInAFinishedPositionAnswersOnlyWhenReleased) {
    struct Case {
        const char* fen;
        const char* go;
        const char* release;
        const char* score;
    };
    const Case cases[] = {
        {kMated, "go infinite", "stop", "mate 0"},
        {kStalemate, "go infinite", "stop", "cp 0"},
        {kMated, "go ponder wtime 1000 btime 1000", "ponderhit", "mate 0"},
        {kMated, "go ponder wtime 1000 btime 1000", "stop", "mate 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.go) + " / " + c.release);
        UciSession uci;
        uci.start();
        uci.send(std::string("position fen ") + c.fen);
        uci.send(c.go);
        // The score line must come while the move is still held. Waiting for it here also shows
        // that the go was taken up before the silence is measured.
        EXPECT_FALSE(uci.until(std::string("info depth 0 score ") + c.score).empty());
        uci.send("isready");
        EXPECT_FALSE(uci.until("readyok").empty());
        // The silence counts only after readyok: by then the engine has read past the go, so a
        // bestmove sent too early would fall into these 300 ms.
        EXPECT_TRUE(uci.silentFor("bestmove", 300));
        uci.send(c.release);
        // With no legal move the answer is UCI's null move, 0000, whichever command released it.
        EXPECT_EQ(uci.bestmove(), "0000");
        // Released once: nothing more to answer.
        uci.send("stop");
        uci.send("isready");
        // The comparison is exact, not a search for a substring, so a second bestmove or a stray
        // info line between the first answer and readyok fails it.
        EXPECT_EQ(uci.until("readyok"), "readyok\n");
        expectOnlyUciLines(uci.quit());
    }
    // Unheld, the answer comes at once.
    UciSession uci;
    uci.start();
    uci.send(std::string("position fen ") + kMated);
    // A depth limit holds nothing back, so no stop is sent here and waiting for one would time the
    // test out.
    EXPECT_EQ(uci.bestmoveOnly("go depth 3"), "0000");
    expectOnlyUciLines(uci.quit());
}

// The output is read up to the total, so the checks on it cover the whole count: one root move's
// line, the blank line before the total, and the lack of search output.
TEST(UciMends, GoPerftCountsEachRootMoveAndTheTotal) {
    struct Case {
        const char* position;
        int depth;
        const char* someMove;  // one root move's line
        unsigned long long total;
    };
    // Published perft counts.
    const Case cases[] = {
        {"startpos", 1, "e2e4: 1\n", 20},
        {"startpos", 3, "a2a3: 380\n", 8902},
        {"fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, "e1g1: 43\n", 2039},
    };
    for (const Case& c : cases) {
        UciSession uci;
        uci.start();
        uci.send(std::string("position ") + c.position);
        uci.send("go perft " + std::to_string(c.depth));
        const std::string out = uci.until("Nodes searched: ");
        EXPECT_NE(out.find(c.someMove), std::string::npos) << out;
        // The newline after the number keeps a total of 20 from matching 200, and the two before
        // it ask for an empty line between the moves and the total.
        EXPECT_NE(out.find("\n\nNodes searched: " + std::to_string(c.total) + "\n"), std::string::npos) << out;
        // No search: no info line, no bestmove.
        EXPECT_EQ(out.find("info"), std::string::npos) << out;
        uci.send("isready");
        EXPECT_EQ(uci.until("readyok"), "readyok\n");
        // A perft that also started a search would answer late, after readyok, which the check of
        // the text above could not see.
        EXPECT_TRUE(uci.silentFor("bestmove", 200));
        uci.quit();
    }
}

// A deep perft counts beside the loop: isready is answered at once, a go
// meanwhile is refused, and stop ends the count without a total.
TEST(UciMends, GoPerftIsStoppedByStop) {
    UciSession uci;
    uci.start();
    uci.send("position startpos");
    // Nine plies from the start position are over two million million nodes, far more than can be
    // counted before the stop arrives.
    uci.send("go perft 9");
    uci.send("isready");
    EXPECT_NE(uci.until("readyok", 2000), "") << "isready waited for the perft";
    uci.send("go depth 2");
    EXPECT_NE(uci.until("info string already searching: go ignored", 2000), "");
    uci.send("stop");
    // The stop takes effect some time after it is read, so this waits up to five seconds for the
    // closing line. Only then can the lack of a total be judged.
    const std::string stopped = uci.until("info string perft stopped: ", 5000);
    EXPECT_NE(stopped, "") << uci.output();
    EXPECT_EQ(uci.output().find("Nodes searched"), std::string::npos);
    // The session goes on as before.
    uci.send("go perft 2");
    // 20 white moves with 20 replies each give 400. A right total here shows that the stop did not
    // carry over into the next count.
    EXPECT_NE(uci.until("Nodes searched: 400"), "") << uci.output();
    EXPECT_NE(uci.bestmoveOnly("go depth 2"), "");
    uci.quit();
}

// The book may answer only when the go gives time to play by. Limits of depth or nodes, analysis
// mode and OwnBook switched off must each lead to a real search from the same start position.
TEST(UciMends, TheBookAnswersGamesOnlyAndWithAScore) {
    struct Case {
        std::vector<std::string> setup;
        const char* go;
        bool fromBook;
    };
    const Case cases[] = {
        {{}, "go wtime 60000 btime 60000", true},
        {{}, "go movetime 200", true},
        {{}, "go depth 3", false},
        {{}, "go nodes 3000", false},
        {{"setoption name UCI_AnalyseMode value true"}, "go wtime 60000 btime 60000", false},
        {{"setoption name OwnBook value false"}, "go movetime 200", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        // The full path from the source tree finds the book whatever directory the engine runs in.
        UciSession uci({"-book", std::string(QUELM_SOURCE_DIR) + "/data/default.book"});
        uci.start();
        for (const std::string& line : c.setup) uci.send(line);
        uci.send("position startpos");
        std::string lines;
        const std::string move = uci.bestmoveOnly(c.go, &lines);
        ASSERT_FALSE(move.empty());
        const bool announced = lines.find("info string book move " + move + " from ") != std::string::npos;
        // Equality tests both directions: a missing announcement fails a book case and an unwanted
        // one fails a search case. As the text contains the move itself, announcing another move
        // than the one played fails too.
        EXPECT_EQ(announced, c.fromBook) << lines;
        // Every answer has a score line with the move played first.
        std::smatch m;
        // A dot does not match a newline in this regex, so depth, score and move must all stand on
        // one line.
        EXPECT_TRUE(std::regex_search(lines, m, std::regex("info depth [0-9]+ .*score cp -?[0-9]+ .*pv " + move)))
            << lines;
        if (c.fromBook) {
            EXPECT_NE(lines.find("info depth 0 score cp 0 nodes 0 time 0 pv " + move + "\n"), std::string::npos);
        }
        expectOnlyUciLines(uci.quit());
    }
}

// King and queen against king is won for White whoever moves, so the two FENs differ only in the
// side to move and the score must change its sign with it.
TEST(UciMends, TablebaseWinsShowAsDecidedCentipawns) {
    if (!syzygySupported()) GTEST_SKIP() << "built without Syzygy support";
    UciSession uci;
    uci.start();
    uci.send("setoption name SyzygyPath value " + std::string(QUELM_SOURCE_DIR) + "/tests/egdb/syzygy");
    // The go must wait for this line, which shows that the tables were found before the search
    // needs them.
    EXPECT_FALSE(uci.until("info string Syzygy tablebases: 4 men").empty());
    for (const char* fen : {"8/8/8/4k3/8/8/3QK3/8 w - - 0 1", "8/8/8/4k3/8/8/3QK3/8 b - - 0 1"}) {
        uci.send(std::string("position fen ") + fen);
        std::string lines;
        uci.bestmoveOnly("go depth 4", &lines);
        std::smatch m;
        // This takes the first centipawn score printed, so already the earliest one must be in the
        // decided range. A mate score does not match.
        ASSERT_TRUE(std::regex_search(lines, m, std::regex("score cp (-?[0-9]+)"))) << lines;
        const int cp = std::stoi(m[1]);
        // Within 100 pawns of +-200, never beyond.
        EXPECT_GE(std::abs(cp), 10000) << lines;
        EXPECT_LE(std::abs(cp), 20000) << lines;
        // The character after the FEN's first space is the side to move. UCI scores are from that
        // side's view: positive with w, negative with b.
        EXPECT_EQ(cp > 0, fen[std::string(fen).find(' ') + 1] == 'w') << lines;
    }
    expectOnlyUciLines(uci.quit());
}

}  // namespace
