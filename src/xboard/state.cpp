// SPDX-License-Identifier: GPL-3.0-or-later
// The protocol's engine state and the game record.
#include "search/search.h"
#include "xboard/xboard.h"

Position GameRecord[GAME_RECORD_SIZE];
int moveNumber = 0;
int plyCounter = 2;
// Copy of moveNumber for readers that do not hold engineLock, such as the count of engine moves
// made.
std::atomic<int> sharedMoveNumber{0};

GameSnapshot currentGame() {
    // Without the command loop (tools, tests) there is no lock and no
    // search thread either.
    if (!engineLock) return {currentPosition(), plyCounter};
    // One lock covers both reads, so the position and ply counter belong to the same moment of the
    // game.
    LockGuard guard(engineLock);
    return {currentPosition(), plyCounter};
}

void setMoveNumber(int n) {
    moveNumber = n;
    sharedMoveNumber = n;
}

Lock* engineLock = nullptr;
std::atomic<int> engineColour{1};
std::atomic<bool> analyzeMode{false};
std::atomic<bool> postThinking{true};
std::atomic<bool> ponderEnabled{false};
// Compared with the current position's key after a move to detect a ponder hit.
std::atomic<U64> ponderKey{NO_PONDER_KEY};
std::atomic<uint32_t> ponderMove{0};
int bookMisses = 0;
std::atomic<bool> opponentIsComputer{false};
int ownRating = 0;
int opponentRating = 0;
std::string opponentName;
std::string icsHost = "-";
int searchStartIndex = 0;
// Milliseconds, so this starts at five minutes.
std::atomic<uint32_t> opponentTime{300000};

void clearOpponent() {
    ownRating = opponentRating = 0;
    opponentIsComputer = false;
    opponentName.clear();
}

// Set searchStartIndex first: the history takes the keys before that index, so 3 gives records 0,
// 1 and 2.
SearchArgs* newSearchArgs(const Position& pos, int depth) {
    auto* args = new SearchArgs{pos, depth, 0, 0, {}};
    int n = searchStartIndex;
    if (n < 0) n = 0;
    if (n > GAME_RECORD_SIZE) n = GAME_RECORD_SIZE;
    args->history.reserve(size_t(n));
    for (int i = 0; i < n; ++i) args->history.push_back(GameRecord[i].HashKey);
    return args;
}
