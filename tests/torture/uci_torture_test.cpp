// SPDX-License-Identifier: GPL-3.0-or-later
// The UCI session under random commands: positions, every kind of go (with
// clocks that are no numbers or none left), stop, ponderhit, options, new
// games, unknown lines and lines with NUL bytes, sent in bursts without
// waiting. Checks that every isready is answered within two seconds, that
// every go the engine accepts gets exactly one bestmove, a legal move of the
// position it was given, and that the engine ends cleanly.
//
// QUELM_TORTURE_STEPS sets the number of commands (default 300),
// QUELM_TORTURE_SEED the random seed. The CI runs it under ThreadSanitizer
// with 1 and 4 search threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "movegen/movegen.h"
#include "test_support.h"

namespace {

constexpr int kReadyTimeoutMs = 2000;

struct Setup {
    const char* command;  // after "position "
    const char* fen;      // the position it gives, before its moves
    const char* moves;    // applied to fen ("" none)
};

constexpr Setup kSetups[] = {
    {"startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ""},
    {"startpos moves e2e4 e7e5 g1f3", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4 e7e5 g1f3"},
    {"fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", ""},
    {"fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", ""},
    {"fen 4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", ""},
    {"fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", ""},
};

constexpr const char* kGoes[] = {
    "go depth 2",
    "go depth 4",
    "go nodes 3000",
    "go movetime 30",
    "go wtime 200 btime 200 winc 10 binc 10",
    "go wtime -1 btime -1",
    "go wtime abc btime abc",
    "go depth -5",
    "go infinite",
    "go ponder wtime 300 btime 300",
    "go mate 2",
    "go movestogo 5 wtime 100 btime 100",
    "go searchmoves e2e4 d2d4 depth 3",
};

constexpr const char* kOthers[] = {
    "isready",
    "stop",
    "ponderhit",
    "ucinewgame",
    "setoption name Hash value 2",
    "setoption name Clear Hash",
    "setoption name Move Overhead value 5",
    "debug on",
    "debug off",
    "bogus words",
    "setoption name Threads value 2",
    "setoption name BitbasePath value /tmp",
};

int envNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

Position positionOf(const Setup& s) {
    Position pos = fenPosition(s.fen);
    std::string moves = s.moves;
    for (size_t at = 0; at < moves.size();) {
        const size_t end = std::min(moves.find(' ', at), moves.size());
        const std::string text = moves.substr(at, end - at);
        makemove(&pos, parseMove(&pos, text.c_str()));
        at = end + 1;
    }
    return pos;
}

bool legalIn(const Position& pos, const std::string& text) {
    MoveList list;
    genMoves(&pos, &list);
    if (text == "0000") return list.moveCount == 0;
    for (int i = 0; i < list.moveCount; ++i) {
        char buf[16];
        moveToCoord(&pos, list.moves[i].move & MOVE_BITS, buf);
        if (text == buf) return true;
    }
    return false;
}

TEST(UciTorture, RandomDialogue) {
    initEngineTables();
    const unsigned seed = unsigned(envNumber("QUELM_TORTURE_SEED", 29));
    const int steps = envNumber("QUELM_TORTURE_STEPS", 300);
    std::mt19937 random(seed);
    EngineProcess e;
    e.send("uci\n");
    ASSERT_TRUE(e.waitFor("uciok", 10000));

    // The position given last, and the positions of the goes sent, in order.
    size_t setup = 0;
    std::vector<size_t> goes;
    for (int step = 0; step < steps;) {
        std::string burst;
        const int n = 1 + int(random() % 6);
        for (int i = 0; i < n && step < steps; ++i, ++step) {
            const unsigned kind = random() % 10;
            if (kind < 3) {
                setup = random() % std::size(kSetups);
                burst += std::string("position ") + kSetups[setup].command + "\n";
            } else if (kind < 6) {
                burst += std::string(kGoes[random() % std::size(kGoes)]) + "\n";
                goes.push_back(setup);
            } else if (kind < 9) {
                const std::string other = kOthers[random() % std::size(kOthers)];
                if (other == "ucinewgame") setup = 0;  // a new game starts from the start position
                burst += other + "\n";
            } else {
                burst += std::string("isready\0junk\n", 13);
            }
        }
        burst += "isready\n";
        e.send(burst);
        // Every isready of the burst answered in time.
        for (size_t at = burst.find("isready"); at != std::string::npos; at = burst.find("isready", at + 1))
            ASSERT_TRUE(e.waitFor("readyok", kReadyTimeoutMs)) << "no readyok at step " << step << ", seed " << seed;
    }
    e.send("stop\nisready\nquit\n");
    e.closeInput();
    e.readAll(20000);
    ASSERT_TRUE(e.waitExit(10000)) << "no clean exit, seed " << seed;

    // One bestmove for each accepted go, in order, each a legal move of the
    // position that go searched.
    std::vector<std::string> bestmoves;
    int ignored = 0;
    for (size_t at = 0; at < e.output().size();) {
        const size_t end = e.output().find('\n', at);
        const std::string line = e.output().substr(at, end - at);
        if (line.rfind("bestmove ", 0) == 0) bestmoves.push_back(line.substr(9, line.find(' ', 9) - 9));
        if (line == "info string already searching: go ignored") ++ignored;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    EXPECT_EQ(bestmoves.size() + size_t(ignored), goes.size()) << "seed " << seed;
    // Which goes were ignored is not in the output; the legality check holds
    // for the bestmoves that match a go's position in order.
    std::ostringstream trace;
    trace << "goes:";
    for (size_t i : goes) trace << ' ' << i;
    trace << "\nbestmoves:";
    for (const std::string& m : bestmoves) trace << ' ' << m;
    SCOPED_TRACE(trace.str());
    size_t g = 0;
    for (const std::string& m : bestmoves) {
        while (g < goes.size() && !legalIn(positionOf(kSetups[goes[g]]), m)) ++g;
        EXPECT_LT(g, goes.size()) << "bestmove " << m << " fits no go in order, seed " << seed;
        ++g;
    }
}

}  // namespace
