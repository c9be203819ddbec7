// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's answers to the search and the protocol in force. The search
// asks through the calls of search/threads.h; they are answered here from
// the hooks the protocol installed, without engineLock where the time
// manager asks (it runs in the search thread too, for the bad-score
// extension).
#include <mutex>
#include <set>
#include <string>

#include "engine/engine.h"
#include "search/threads.h"

namespace {

int gameEngineMovesMade() {
    // Half the plies played, plus white's move of an unfinished pair.
    const int n = game.sharedMoveNumber;
    return n / 2 + (engine.engineColour == WHITE ? (n & 1) : 0);
}

bool gamePonderPositionPending() { return engine.ponderKey != NO_PONDER_KEY; }
bool gamePonderingEnabled() { return engine.ponderEnabled; }
void gameLock() { lock(engine.engineLock); }
void gameUnlock() { unlock(engine.engineLock); }

bool gameWantsEngineMove(U64 key) {
    const Position& current = currentPosition();
    return current.HashKey == key && current.side == engine.engineColour;
}

void gamePlayEngineMove(uint32_t move) { makeEngineMove(move, 0); }
void quietNoTableMove() { logMessage(1, "No move in the table: playing the first legal move\n"); }
bool quietThinking() { return false; }
void noThinkingLine(int, int, const Position*, bool) {}
void noRootLines(const Position*, const RootLine*, int, LinesKind) {}
void noRootMove(int, uint32_t, int) {}
void noTick() {}
void noKibitz(const Position&, const char*, bool) {}
void noAnnouncement(const std::string&, const std::string&) {}
void noBenchMode(bool) {}
void noTrouble(const char*) {}

}  // namespace

ProtocolHooks engineHooks() {
    return ProtocolHooks{
        gameEngineMovesMade,
        gamePonderPositionPending,
        gamePonderingEnabled,
        gameLock,
        gameUnlock,
        gameWantsEngineMove,
        gamePlayEngineMove,
        quietNoTableMove,
        quietThinking,
        noThinkingLine,
        noRootLines,
        noRootMove,
        noTick,
        noKibitz,
        noAnnouncement,
        noTrouble,
        noBenchMode,
    };
}

void useProtocol(const ProtocolHooks& hooks) { engine.protocol = hooks; }

// The search's calls.
int engineMovesMade() { return engine.protocol.engineMovesMade(); }
bool ponderPositionPending() { return engine.protocol.ponderPositionPending(); }
bool ponderingEnabled() { return engine.protocol.ponderingEnabled(); }
void lockGame() { engine.protocol.lockGame(); }
void unlockGame() { engine.protocol.unlockGame(); }
bool gameWantsMove(U64 key) { return engine.protocol.gameWantsMove(key); }
void playEngineMove(uint32_t move) { engine.protocol.playEngineMove(move); }
void reportNoTableMove() { engine.protocol.noTableMove(); }
bool thinkingEnabled() { return engine.protocol.thinkingEnabled(); }

void reportSearchTrouble(const char* text) {
    // Said once: a session short of memory would repeat it at every move.
    static std::mutex seenLock;
    static std::set<std::string> seen;
    {
        std::lock_guard<std::mutex> guard(seenLock);
        if (!seen.insert(text).second) return;
    }
    logMessage(1, "%s\n", text);
    engine.protocol.searchTrouble(text);
}
void printThinkingLine(int depth, int score, const Position* root, bool iterationEnd) {
    engine.protocol.printThinkingLine(depth, score, root, iterationEnd);
}
void printRootLines(const Position* root, const RootLine* lines, int count, LinesKind kind) {
    engine.protocol.printRootLines(root, lines, count, kind);
}
void rootMoveStarted(int depth, uint32_t move, int number) { engine.protocol.rootMoveStarted(depth, move, number); }
void searchTick() { engine.protocol.searchTick(); }
