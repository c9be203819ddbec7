// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up for the search tests: the lock the protocol takes, a
// transposition table of the start-up size (bench2's count depends on it),
// and a few helpers to build positions and moves.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "moveordering/moveordering.h"
#include "search/bench.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "test_support.h"
#include "engine/engine.h"
#include "xboard/xboard.h"

inline void initSearchEnvironment() {
    static std::once_flag once;
    std::call_once(once, [] {
        initEngineTables();
        // The searches answer through the xboard protocol, whose move and
        // thinking lines the tests read.
        useXboardProtocol();
        createLock(&engine.engineLock);
        allocHashTable(uint64_t(64) << 20);
    });
}

// Search threads for the thread suites: 1, or QUELM_TEST_THREADS (the CI
// runs them with 4 under ThreadSanitizer).
inline int testSearchThreads() {
    const char* n = std::getenv("QUELM_TEST_THREADS");
    return n && *n ? std::atoi(n) : 1;
}

// A fresh search: empty table and learning tables, thinking output off, the
// engine playing no colour (so no search thread plays a move), no deadline.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        initSearchEnvironment();
        stopRequest();
        setSearchThreads(testSearchThreads());
        clearSearchMemory();
        xboardState.postThinking = false;
        engine.ponderEnabled = false;
        engine.engineColour = 2;
        timeRecord.depthLimit = 0;
        setInfiniteTime();
        clearSearchNodes();
    }
    void TearDown() override {
        stopRequest();
        xboardState.postThinking = true;
        engine.engineColour = 1;
    }
};

// The legal move of pos with this coordinate (or algebraic) text.
inline uint32_t moveOf(const Position& pos, const std::string& text) {
    uint32_t m = parseMove(&pos, text.c_str());
    EXPECT_NE(m, 0u) << text;
    return m;
}

inline std::string coord(const Position& pos, uint32_t move) {
    char buf[16];
    moveToCoord(&pos, move & MOVE_BITS, buf);
    return buf;
}

// Plays the moves from pos; the keys of every position before the last are
// appended to history (the game record as the search sees it).
inline Position playMoves(Position pos, const std::vector<std::string>& moves, std::vector<U64>* history) {
    for (const std::string& text : moves) {
        if (history) history->push_back(pos.HashKey);
        makemove(&pos, moveOf(pos, text));
    }
    return pos;
}

// Makes fen the game's only position, with the engine playing `colour`.
inline Position startEngineGame(const char* fen, int colour) {
    const Position pos = fenPosition(fen);
    LockGuard guard(engine.engineLock);
    game.GameRecord[0] = pos;
    setMoveNumber(0);
    engine.searchStartIndex = 0;
    engine.engineColour = colour;
    return pos;
}

struct RootResult {
    std::string move;
    int score;
    int depth;
};

// One root search of pos to depth with the full window, in an iteration
// thread; returns what the root entry holds afterwards.
inline RootResult searchTo(const Position& pos, int depth, const std::vector<U64>& history = {}) {
    if (!claimSearchFlag()) ADD_FAILURE() << "a search is still running";
    EXPECT_TRUE(runRootSearch(pos, depth, -MATE, MATE, history));
    releaseSearchFlag();
    HashEntry e;
    EXPECT_TRUE(probeHash(pos.HashKey, &e));
    return {coord(pos, entryMove(e)), e.score, e.depth};
}

// Address space in use now, in bytes.
inline size_t addressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string key;
    size_t kb = 0;
    while (status >> key)
        if (key == "VmSize:") status >> kb;
    return kb << 10;
}
