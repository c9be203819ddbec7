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
// Number of detached perft threads still running.
int perftThreadsRunning();
