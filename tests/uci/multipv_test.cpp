// SPDX-License-Identifier: GPL-3.0-or-later
// Several principal variations through the real binary: UCI's MultiPV with
// positions of a known move order, searchmoves, more variations than moves;
// the lines' form; xboard's MultiPV lines and exclude/include in analysis.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "uci_session.h"

namespace {

// Exactly two legal moves: b6a7 takes the queen and wins, b6c7 lets
// ...Qa1 mate at once.
const char* const kTwoMoves = "4k3/qpp5/1P6/8/8/5pp1/7p/7K w - - 0 1";
// Mate in two by c6c7 alone (c6c7 Ka7 Ra1#); every other move mates later.
const char* const kMateInTwo = "k7/8/2K5/8/8/8/8/1R6 w - - 0 1";

struct InfoLine {
    int depth = 0;
    int multipv = 1;
    std::string score;  // "cp 12", "mate 2"
    bool bound = false;
    std::vector<std::string> pv;
};

std::vector<InfoLine> infoLines(const std::string& text) {
    static const std::regex kLine(
        "^info depth ([0-9]+) seldepth [0-9]+( multipv ([0-9]+))? score ((cp|mate) -?[0-9]+)( lowerbound| "
        "upperbound)?( wdl [0-9]+ [0-9]+ [0-9]+)? nodes [0-9]+ nps [0-9]+ hashfull [0-9]+ tbhits [0-9]+ time [0-9]+ "
        "pv (.*)$");
    static const std::regex kMove("^[a-h][1-8][a-h][1-8][qrbn]?$");
    std::vector<InfoLine> lines;
    for (const std::string& line : linesOf(text)) {
        if (!startsWith(line, "info depth") || line.find(" score ") == std::string::npos) continue;
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, kLine)) << line;
        if (m.empty()) continue;
        InfoLine info;
        info.depth = std::stoi(m[1]);
        if (m[3].matched) info.multipv = std::stoi(m[3]);
        info.score = m[4];
        info.bound = m[6].matched;
        std::istringstream moves(line.substr(line.find(" pv ") + 4));
        for (std::string mv; moves >> mv;) {
            EXPECT_TRUE(std::regex_match(mv, kMove)) << line;
            info.pv.push_back(mv);
        }
        lines.push_back(info);
    }
    return lines;
}

// A score as one number to order by: mates beyond every centipawn score,
// the sooner the better.
int rank(const std::string& score) {
    const int n = std::stoi(score.substr(score.find(' ') + 1));
    if (score.starts_with("mate")) return n > 0 ? 100000 - n : -100000 - n;
    return n;
}

// The exact lines of the last complete set: for each variation its last
// exact line at the deepest depth reached by all.
std::map<int, InfoLine> lastSet(const std::vector<InfoLine>& lines) {
    std::map<int, InfoLine> last;
    for (const InfoLine& l : lines)
        if (!l.bound) last[l.multipv] = l;
    return last;
}

struct Analysis {
    std::string bestmove;
    std::vector<InfoLine> lines;
};

Analysis analyse(const std::string& fen, int multipv, const std::string& go) {
    UciSession uci;
    uci.start();
    uci.send("setoption name MultiPV value " + std::to_string(multipv));
    uci.send("position fen " + fen);
    std::string text;
    Analysis run;
    run.bestmove = uci.bestmoveOnly(go, &text);
    run.lines = infoLines(text);
    expectOnlyUciLines(uci.quit());
    return run;
}

TEST(MultiPv, VariationsComeBestFirstWithDistinctMovesAndTheFirstIsTheSingleSearchs) {
    struct Case {
        const char* fen;
        int multipv;
        size_t expectedLines;
        std::vector<std::string> order;  // first moves known to come first
    };
    const Case cases[] = {
        {kTwoMoves, 2, 2, {"b6a7", "b6c7"}},
        {kTwoMoves, 5, 2, {"b6a7", "b6c7"}},  // more variations than moves
        {kMateInTwo, 3, 3, {"c6c7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const Analysis single = analyse(c.fen, 1, "go depth 6");
        const Analysis several = analyse(c.fen, c.multipv, "go depth 6");
        ASSERT_FALSE(several.lines.empty());
        const std::map<int, InfoLine> last = lastSet(several.lines);
        ASSERT_EQ(last.size(), c.expectedLines);
        std::set<std::string> firstMoves;
        int previous = 1 << 30;
        for (const auto& [index, line] : last) {
            EXPECT_EQ(line.depth, 6) << index;
            EXPECT_TRUE(firstMoves.insert(line.pv[0]).second) << line.pv[0];
            EXPECT_LE(rank(line.score), previous) << index;
            previous = rank(line.score);
        }
        for (size_t i = 0; i < c.order.size(); ++i) EXPECT_EQ(last.at(int(i) + 1).pv[0], c.order[i]);
        // The first variation is what one variation finds; that is the move.
        const InfoLine one = lastSet(single.lines).at(1);
        EXPECT_EQ(last.at(1).pv[0], one.pv[0]);
        EXPECT_EQ(last.at(1).score, one.score);
        EXPECT_EQ(several.bestmove, last.at(1).pv[0]);
        EXPECT_EQ(single.bestmove, several.bestmove);
        if (std::string(c.fen) == kMateInTwo) {
            EXPECT_EQ(last.at(1).score, "mate 2");
            for (int i = 2; i <= 3; ++i) EXPECT_NE(last.at(i).score, "mate 2") << last.at(i).pv[0];
        }
        // A single variation's lines carry no multipv field.
        for (const InfoLine& l : single.lines) EXPECT_EQ(l.multipv, 1);
    }
}

// Only the variations' scores say which moves belong: in kMateInTwo seven
// rook moves mate in three (Stockfish agrees), the rest later. However the
// root moves are ordered, every variation after the first must be one of
// them until they run out, and the next line mates later.
TEST(MultiPv, TheNextVariationsAreTheBestOfTheRest) {
    const std::set<std::string> mateInThree = {"b1a1", "b1b6", "b1d1", "b1e1", "b1f1", "b1g1", "b1h1"};
    for (const int multipv : {3, 5, 9}) {
        SCOPED_TRACE(multipv);
        const std::map<int, InfoLine> last = lastSet(analyse(kMateInTwo, multipv, "go depth 6").lines);
        ASSERT_EQ(last.size(), size_t(multipv));
        EXPECT_EQ(last.at(1).pv[0], "c6c7");
        std::set<std::string> found;
        for (int i = 2; i <= std::min(multipv, 8); ++i) {
            EXPECT_EQ(last.at(i).score, "mate 3") << last.at(i).pv[0];
            EXPECT_TRUE(mateInThree.count(last.at(i).pv[0])) << last.at(i).pv[0];
            found.insert(last.at(i).pv[0]);
        }
        EXPECT_EQ(found.size(), size_t(std::min(multipv, 8) - 1));
        if (multipv == 9) EXPECT_EQ(last.at(9).score, "mate 4") << last.at(9).pv[0];
    }
}

// With helpers beside it the main search still decides: K distinct lines,
// best first, and the move played is the first line's.
TEST(MultiPv, SeveralThreadsKeepTheVariations) {
    UciSession uci;
    uci.start();
    uci.send("setoption name Threads value 4");
    uci.send("setoption name MultiPV value 3");
    uci.send("position startpos moves e2e4 e7e5");
    std::string text;
    const std::string move = uci.bestmoveOnly("go depth 9", &text);
    const std::map<int, InfoLine> last = lastSet(infoLines(text));
    ASSERT_EQ(last.size(), 3u);
    std::set<std::string> firstMoves;
    for (const auto& [index, line] : last) firstMoves.insert(line.pv[0]);
    EXPECT_EQ(firstMoves.size(), 3u);
    EXPECT_GE(rank(last.at(1).score), rank(last.at(2).score));
    EXPECT_GE(rank(last.at(2).score), rank(last.at(3).score));
    EXPECT_EQ(move, last.at(1).pv[0]);
    expectOnlyUciLines(uci.quit());
}

TEST(MultiPv, SearchmovesRestrictEveryVariation) {
    const std::set<std::string> allowed = {"d2d4", "g1f3", "b1c3"};
    const Analysis run =
        analyse("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, "go depth 5 searchmoves d2d4 g1f3 b1c3");
    const std::map<int, InfoLine> last = lastSet(run.lines);
    ASSERT_EQ(last.size(), 3u);
    std::set<std::string> seen;
    for (const InfoLine& l : run.lines) EXPECT_TRUE(allowed.count(l.pv[0])) << l.pv[0];
    for (const auto& [index, line] : last) seen.insert(line.pv[0]);
    EXPECT_EQ(seen, allowed);
    EXPECT_TRUE(allowed.count(run.bestmove)) << run.bestmove;
}

TEST(MultiPv, NoLineRepeatsAndEveryLineIsPlayable) {
    // Two kings shuffling: lines stop at the third occurrence.
    UciSession uci;
    uci.start();
    uci.send("position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1");
    std::string text;
    uci.bestmoveOnly("go depth 8", &text);
    std::set<std::string> seen;
    for (const std::string& line : linesOf(text)) {
        if (!startsWith(line, "info depth") || line.find(" pv ") == std::string::npos) continue;
        // depth, score and line without the counters
        std::string key = line.substr(0, line.find(" nodes ")) + line.substr(line.find(" pv "));
        EXPECT_TRUE(seen.insert(key).second) << line;
        // After f6g8 the start position stood twice; once more ends the game.
        EXPECT_EQ(line.find(" f6g8 g1f3"), std::string::npos) << line;
    }
    expectOnlyUciLines(uci.quit());
}

// xboard: K thinking lines per depth, best first; exclude leaves a move out
// of the analysis and include all brings it back.
TEST(MultiPv, XboardLinesAndExcludedMovesInAnalysis) {
    TempDir dir;
    EngineProcess engine({}, dir.path());
    engine.send("xboard\nprotover 2\n");
    ASSERT_TRUE(engine.waitFor("feature done=1\n"));
    engine.send("post\noption MultiPV=2\nsetboard 4k3/qpp5/1P6/8/8/5pp1/7p/7K w - - 0 1\nanalyze\n");
    // Depth 5 is complete once both of its lines are out.
    ASSERT_TRUE(engine.waitFor("\n5 "));
    ASSERT_TRUE(engine.waitFor("\n5 "));
    engine.waitFor("\n", 2000);
    engine.send("exclude b6a7\nping 1\n");
    ASSERT_TRUE(engine.waitFor("pong 1\n"));
    // Everything after the pong follows the exclusion.
    const size_t excludedFrom = engine.output().find("pong 1\n");
    ASSERT_TRUE(engine.waitFor("\n6 "));
    engine.send("include all\nping 2\n");
    ASSERT_TRUE(engine.waitFor("pong 2\n"));
    const size_t includedFrom = engine.output().find("pong 2\n");
    ASSERT_TRUE(engine.waitFor("\n7 "));
    engine.waitFor("\n", 2000);
    engine.send("exit\nquit\n");
    engine.closeInput();
    const std::string out = engine.readAll();

    // Thinking lines: depth score time nodes moves.
    static const std::regex kThinking("^([0-9]+) (-?[0-9]+) [0-9]+ [0-9]+ ([^ ]+)");
    auto linesIn = [&](size_t from, size_t to) {
        std::vector<std::pair<int, std::string>> found;
        for (const std::string& line : linesOf(out.substr(from, to - from))) {
            std::smatch m;
            if (std::regex_search(line, m, kThinking)) found.emplace_back(std::stoi(m[1]), m[3]);
        }
        return found;
    };
    const auto before = linesIn(0, excludedFrom);
    std::map<int, std::vector<std::string>> perDepth;
    for (const auto& [depth, move] : before) perDepth[depth].push_back(move);
    ASSERT_TRUE(perDepth.count(5));
    EXPECT_EQ(perDepth[5], (std::vector<std::string>{"bxa7", "bxc7"}));
    // Excluded, bxa7 appears in no line until it comes back.
    const auto excluded = linesIn(excludedFrom, includedFrom);
    ASSERT_FALSE(excluded.empty());
    for (const auto& [depth, move] : excluded) EXPECT_EQ(move, "bxc7") << depth;
    const auto included = linesIn(includedFrom, out.size());
    bool back = false;
    for (const auto& [depth, move] : included) back = back || move == "bxa7";
    EXPECT_TRUE(back);
}

}  // namespace
