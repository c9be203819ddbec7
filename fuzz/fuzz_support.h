// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up for the fuzz targets: the tables the start-up fills.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "hash/hash.h"
#include "search/bench.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "util/util.h"
#include "engine/engine.h"
#include "xboard/xboard.h"

inline void fuzzInitOnce() {
    static bool done = [] {
        initEngine();
        // The engine never runs without a table; a small one keeps each
        // input cheap.
        allocHashTable(1 << 16);
        // The targets print a lot through the console channel.
        std::freopen("/dev/null", "w", stdout);
        return true;
    }();
    (void)done;
}

// Whatever a session did, the game record stays in bounds and every
// position in it consistent.
inline void abortOnBrokenGameRecord() {
    if (game.moveNumber < 0 || game.moveNumber >= GAME_RECORD_SIZE) std::abort();
    for (int i = 0; i <= game.moveNumber; ++i)
        if (game.GameRecord[i].AllPieces != 0 && !boardIsOk(&game.GameRecord[i])) std::abort();
}

// Standard input reads the given bytes while this lives (the command loop
// and the board editor read their lines from stdin).
class StdinFrom {
public:
    StdinFrom(const void* data, size_t size)
        : in_(size ? fmemopen(const_cast<void*>(data), size, "r") : std::fopen("/dev/null", "r")), saved_(stdin) {
        if (in_) stdin = in_;
    }
    ~StdinFrom() {
        stdin = saved_;
        if (in_) std::fclose(in_);
    }
    explicit operator bool() const { return in_ != nullptr; }
    StdinFrom(const StdinFrom&) = delete;
    StdinFrom& operator=(const StdinFrom&) = delete;

private:
    FILE* in_;
    FILE* saved_;
};
