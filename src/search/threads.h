// SPDX-License-Identifier: GPL-3.0-or-later
// search threads: the block a search thread receives, the start and stop
// handshake, and what the search asks of the engine that runs it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/search.h"

// The heap block a search, iteration or perft thread receives and frees.
struct SearchArgs {
    Position pos;
    int depth;
    int alpha;
    int beta;
    // Keys of the game positions before the searched one (game record entries
    // 0 .. searchStartIndex - 1), copied when the search starts so the search
    // never reads the record while the protocol rewrites it.
    std::vector<U64> history;
    // What the protocol adds to the clock and the depth limit.
    SearchLimits limits = {};
    // Which start of the search thread this block belongs to (set by
    // startSearchThread), so that a thread ending late never clears the
    // running flag of a newer search.
    uint32_t serial = 0;
};

// The stack of every thread that searches (iterations and helpers): a node
// deep in the recursion carries a Position and a 256-entry move list, so
// 128 plies of search plus the quiescence frames below them need far more
// than a small default stack, and sanitizer builds make every frame larger.
constexpr size_t kSearchStackBytes = size_t(64) << 20;
// The least an iteration thread falls back to when memory is short: enough
// for the deepest line of an optimised build.
constexpr size_t kLeastSearchStackBytes = size_t(4) << 20;

// What the threads of a search share with the protocol thread.
struct SearchState {
    Lock* searchLock = nullptr;
    // 1 while a search thread works; the nodes end their iteration when it clears.
    std::atomic<bool> searchRunning{false};
    // 1 while stopRequest runs: a search started meanwhile does not think.
    std::atomic<bool> stopInProgress{false};
    // The node limit of the running search (0: none), set by the search
    // thread; the nodes of every thread count.
    std::atomic<uint64_t> nodeLimit{0};
};
extern SearchState searchState;
void createSearchLock();
bool nodeLimitReached();

// Stops the running search, if any, and waits for every search thread started
// so far, also those that ended by themselves. Callable at any time from the
// protocol thread; the caller must not hold engineLock.
void stopRequest();
// Waits for the current search thread to end by itself (the benches).
void joinSearchThread();
// The console commands that search in the protocol thread (quies, epd) mark
// the search running themselves. claimSearchFlag fails when a search runs.
bool claimSearchFlag();
void releaseSearchFlag();

// Thread bodies; each frees the SearchArgs it receives.
void searchStart(void* args);
void searchRoot(void* args);
// Runs one root search of pos in an iteration thread and waits for it.
// Returns false when the thread could not be started.
// rootMoves, when not empty, are the only root moves searched.
bool runRootSearch(const Position& pos, int depth, int alpha, int beta, const std::vector<U64>& history,
                   const std::vector<uint32_t>& rootMoves = {});

// Starts a search thread on args (which it frees) and records it as the
// current search thread. Returns false when no thread could be started.
bool startSearchThread(SearchArgs* args);

// ---------------------------------------------------------------------------
// What the search asks of the engine that runs it, answered by the engine
// core for the protocol in force: the search never knows which one it is.
// Moves the engine has made in the game so far (the moves-per-session budget).
int engineMovesMade();
// A ponder position is pending.
bool ponderPositionPending();
// Pondering is switched on.
bool ponderingEnabled();
// Held around a decision about the game and the move that follows it.
void lockGame();
void unlockGame();
// Under lockGame: the game still waits for the engine's move in the position
// with this key.
bool gameWantsMove(U64 key);
// Plays and announces the engine's searched move.
void playEngineMove(uint32_t move);
// The search ends without a table move and plays the first legal one.
void reportNoTableMove();
// Thinking output is on.
bool thinkingEnabled();
// Something keeps the search from running as it should (no thread, a smaller
// stack): said once a session, as the protocol says such things.
void reportSearchTrouble(const char* text);
// One thinking line for the root position: the line printed when the best
// move changes, or the one that closes an iteration.
void printThinkingLine(int depth, int score, const Position* root, bool iterationEnd);
// Which root lines the search reports besides the thinking lines: a first
// move's result outside its aspiration window (before the search again with
// the full window), the variations that end a MultiPV iteration, the line
// of a helper whose result the threads chose over the main search's (its
// move is played), and the complete last result when the search ends.
enum class LinesKind { Bound, IterationEnd, Chosen, Final };
void printRootLines(const Position* root, const RootLine* lines, int count, LinesKind kind);
// The main search starts on its root move number `number` (from 1).
void rootMoveStarted(int depth, uint32_t move, int number);
// The main search is still searching (every 1024 of its nodes).
void searchTick();
