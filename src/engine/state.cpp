// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's state and the game record.
#include "engine/engine.h"
#include "search/threads.h"

GameState game;
EngineState engine;

GameSnapshot currentGame() {
    // Without a session (tools, tests) there is no lock and no search
    // thread either.
    if (!engine.engineLock) return {currentPosition(), game.plyCounter};
    LockGuard guard(engine.engineLock);
    return {currentPosition(), game.plyCounter};
}

void setMoveNumber(int n) {
    game.moveNumber = n;
    game.sharedMoveNumber = n;
}

void startNewGame() {
    game.GameRecord[0] = StartPosition;
    setMoveNumber(0);
    game.plyCounter = 2;
}

SearchArgs* newSearchArgs(const Position& pos, int depth) {
    auto* args = new SearchArgs{pos, depth, 0, 0, {}};
    args->limits.multiPv = engine.multiPv;
    int n = engine.searchStartIndex;
    if (n < 0) n = 0;
    if (n > GAME_RECORD_SIZE) n = GAME_RECORD_SIZE;
    args->history.reserve(size_t(n));
    for (int i = 0; i < n; ++i) args->history.push_back(game.GameRecord[i].HashKey);
    return args;
}
