// SPDX-License-Identifier: GPL-3.0-or-later
// The UCI layer's own state, shared by its command loop, its options and the
// reports the search thread makes through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board/board.h"
#include "util/util.h"

// The `go` being answered. The command loop writes root before it starts the
// search and reads the flags; the search thread delivers the bestmove.
struct UciGo {
    // A `go` waits for its bestmove.
    std::atomic<bool> active{false};
    // `go infinite` or `go ponder`: the bestmove waits for `stop` (or
    // `ponderhit`) even when the search ends first.
    std::atomic<bool> holdMove{false};
    // A `go ponder` not yet hit: it searches the position the interface
    // expects, and the budget counts as a pondering one.
    std::atomic<bool> pondering{false};
    // A held go in a position without moves: no search runs, and stop (or
    // ponderhit) answers it.
    std::atomic<bool> finishedHeld{false};
    std::atomic<U64> rootKey{0};
    // The game ply of the root (0: white's first move), for the WDL model.
    std::atomic<int> rootPly{0};
    Position root{};
    // The go's searchmoves (empty: all moves); the bestmove is one of them.
    std::vector<uint32_t> searchMoves;
};

// A `go perft` counts on a thread of its own, so the loop still answers
// isready, and stop ends it.
struct UciPerft {
    std::thread worker;
    std::atomic<bool> stop{false};
    // Cleared under doneLock together with the last line, so a command read
    // after that line finds the count over.
    std::mutex doneLock;
    bool running = false;
};

// Settings the options change and the session reads.
struct UciSettings {
    std::atomic<bool> ponder{false};
    std::atomic<bool> ownBook{true};
    std::atomic<bool> debug{false};
    std::atomic<int> moveOverheadMs{10};
    // UCI_ShowWDL: win/draw/loss estimates beside each score.
    std::atomic<bool> showWdl{false};
    // UCI_AnalyseMode: the interface analyses, so the book stays shut.
    std::atomic<bool> analyseMode{false};
    // UCI_Chess960: positions are Chess960 ones, castling the king taking
    // its rook.
    std::atomic<bool> chess960{false};
};

// What only the UCI protocol keeps.
struct UciState {
    UciGo go;
    UciPerft perft;
    UciSettings settings;
    // Held by the search thread while it delivers its move (the lockGame of
    // a UCI session); the command loop never waits for it.
    Lock* moveLock = nullptr;
    // The command loop's thread: a move it delivers itself (no search thread
    // could be started) cannot wait for a stop that only it would read.
    pthread_t loopThread{};
};
extern UciState uci;

// Makes the UCI answers the engine's (info lines, bestmove).
void useUciProtocol();
// A new search is about to be reported: no line of the last one repeats.
void uciSearchStarting();
// The model's estimate, per mille, for score at game ply `ply`.
struct WinDrawLoss {
    int win, draw, loss;
};
WinDrawLoss winDrawLoss(int score, int ply);
// " wdl W D L" for score in root (per mille, from the side to move's view),
// or nothing when UCI_ShowWDL is off.
std::string wdlText(int score, const Position& root);
// "info string TEXT" as one line.
void uciInfo(const std::string& text);
// The move in UCI notation: e2e4, e1g1, e7e8q.
std::string uciMoveText(const Position& pos, uint32_t move);
// The legal move of pos written exactly as text, or 0.
uint32_t uciParseMove(const Position& pos, std::string_view text);

// Options: the `option` lines of the `uci` answer, and `setoption`.
void printUciOptions();
// The text after "setoption"; `searching` tells whether a search runs, as
// some options need it stopped.
void setUciOption(std::string_view args, bool searching);
