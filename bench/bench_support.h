// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up for the micro-benchmarks: the start-up tables and locks, a
// transposition table of the start-up size, and positions from FEN.
#pragma once

#include "board/board.h"
#include "hash/hash.h"
#include "engine/engine.h"
#include "xboard/xboard.h"

inline const bool kBenchEngineReady = [] {
    initEngine();
    allocHashTable(uint64_t(64) << 20);
    return true;
}();

inline Position benchPosition(const char* fen) {
    Position p;
    int ply = 0;
    parseFEN(fen, &p, &ply);
    return p;
}
