// search: alpha-beta and quiescence, root search and the search thread, time
// manager, perft and the benches.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "board/board.h"
#include "util/util.h"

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
};

extern Lock* searchLock;
void createSearchLock();

// 1 while a search thread works.
extern std::atomic<bool> searchRunning;
// Stops the running search, if any, and waits for its thread. The caller must
// not hold engineLock.
void stopRequest();

// Perft and divide.
uint64_t perftCount(Position pos, uint32_t move, int depth);
void perftStart(void* args);  // thread body, args is a SearchArgs
void perftDivide(Position pos, int depth);
// Runs perftStart on a copy of pos in a detached thread; false when no thread
// could be started.
bool startPerftThread(const Position& pos, int depth);
// Number of detached perft threads still running.
int perftThreadsRunning();

// ---------------------------------------------------------------------------
// Time manager and clocks. All times are u32 milliseconds of the wall clock.
struct TimeRecord {
    std::atomic<bool> infiniteTime{false};
    std::atomic<int> secondsPerMove{0};
    std::atomic<int> movesPerSession{0};
    std::atomic<int> incrementSeconds{0};
    std::atomic<uint32_t> timerStart{0};
    std::atomic<uint32_t> endTime{0};
    std::atomic<uint32_t> searchStartTime{0};
};
extern TimeRecord timeRecord;
// Inputs the protocol writes: the engine's clock in ms and the sd limit.
extern std::atomic<uint32_t> myTime;
extern std::atomic<int> depthLimit;

uint32_t getTimeMs();
// Whether the clock has reached a deadline. Times wrap every 49.7 days, so
// compare by signed difference: budgets stay far below 2^31 ms.
constexpr bool clockReached(uint32_t now, uint32_t deadline) { return int32_t(now - deadline) >= 0; }
// The budget counts from here: a clock reading (the `time` command) or the
// bad-score extension's fresh start.
void setTimerStart();
// Drops a pending clock reading, so the next budget counts from the start of
// its own search (a new game without clock commands).
void forgetTimerStart();
void setSearchStartTime();
uint32_t elapsedMs();
int timeIsUp();
void timeManager();
void setInfiniteTime();
void setFiniteTime();

// ---------------------------------------------------------------------------
// Narrow calls the protocol layer provides to the search (implemented in
// the xboard module).
// Moves the engine has made in the game so far (for the moves-per-session
// budget).
int engineMovesMade();
// A ponder position is pending (ponderKey holds a real key).
bool ponderPositionPending();
// Pondering is switched on (the protocol's `hard`).
bool ponderingEnabled();

// Starts a search thread on args (which it frees) and records it as the
// current search thread. Returns false when no thread could be started.
bool startSearchThread(SearchArgs* args);
