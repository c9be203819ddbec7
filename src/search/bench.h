// SPDX-License-Identifier: GPL-3.0-or-later
// search benches: perft and divide, and the two benches.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"

// The benches: the searches alone; the engine core runs them from a quiet
// engine (engine/engine.h).
void runBench();
// Returns the node total it prints.
uint64_t runBench2();

// Perft and divide.
uint64_t perftCount(Position pos, uint32_t move, int depth);
// perftCount that gives up once stop is set (its count is then partial).
uint64_t perftCountUntil(Position pos, uint32_t move, int depth, const std::atomic<bool>& stop);
void perftStart(void* args);  // thread body, args is a SearchArgs
void perftDivide(Position pos, int depth);
// Runs perftStart on a copy of pos in a detached thread; false when no thread
// could be started.
bool startPerftThread(const Position& pos, int depth);
// Number of detached perft threads still running.
int perftThreadsRunning();
