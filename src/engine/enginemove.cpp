// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's move: checked against the game, announced through the
// protocol, played, and followed by the ponder search on the reply the table
// expects. And the benches, run from a quiet engine.
#include <string>

#include "book/book.h"
#include "engine/engine.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "search/skill.h"
#include "search/bench.h"
#include "search/threads.h"
#include "search/timeman.h"

namespace {

// The move to play instead of one the game refuses: the first legal move.
uint32_t fallbackMove(const Position& pos, uint32_t refused) {
    if (pos.AllPieces == 0) return 0;
    MoveList list;
    genMoves(&pos, &list);
    if (list.moveCount == 0) return 0;
    logMessage(1, "Engine move %u refused by the game, playing the first legal move\n", unsigned(refused));
    return list.moves[0].move;
}

// Thinks on the opponent's time about the reply the table expects.
void startPondering() {
    const Position& current = currentPosition();
    if (game.moveNumber + 1 >= GAME_RECORD_SIZE) return;  // no room for the guessed position
    HashEntry entry;
    if (!probeHash(current.HashKey, &entry) || entryMove(entry) == 0) return;
    const uint32_t expected = entryMove(entry);
    engine.ponderMove = expected;
    Position copy = current;
    if (is_not_ok_move(&copy, expected)) return;
    makemove(&copy, expected);
    if (engine.bookMisses < BOOK_MISS_LIMIT && bookServesGame() && levelAllowsBook(game.moveNumber + 1)) {
        if (bookMove(&copy, nullptr)) {
            engine.bookMisses = 0;  // the reply comes from the book
            return;
        }
        engine.bookMisses += 1;
    }
    engine.ponderKey = copy.HashKey;
    game.GameRecord[game.moveNumber + 1] = copy;
    engine.searchStartIndex = game.moveNumber + 1;
    const int limit = timeRecord.depthLimit ? int(timeRecord.depthLimit) : MAX_PLY;
    SearchArgs* args = newSearchArgs(copy, limit);
    armClock(ClockMode::Held);
    startSearchThread(args);
}

// The benches search with thinking off and the engine playing no colour.
void enterBenchMode() {
    stopRequest();
    timeRecord.depthLimit = 0;
    LockGuard guard(engine.engineLock);
    engine.protocol.benchMode(true);
    engine.engineColour = NO_ENGINE_COLOUR;
}

// They leave a new game behind: the start position, the engine playing
// black, thinking on, no opponent information.
void restoreNewGame() {
    LockGuard guard(engine.engineLock);
    engine.protocol.benchMode(false);
    startNewGame();
    engine.engineColour = BLACK;
}

}  // namespace

void makeEngineMove(uint32_t move, int isBook) {
    LockGuard guard(engine.engineLock);
    engine.ponderKey = NO_PONDER_KEY;
    std::string moveText;
    std::string resultText;
    bool gameOver = false;

    if (currentPosition().side == engine.engineColour) {
        Position& current = currentPosition();
        move &= MOVE_BITS;
        if (is_not_ok_move(&current, move)) move = fallbackMove(current, move);
        if (move) {
            char text[16];
            if (engine.interactive)
                moveToSAN(&current, move, text);
            else
                moveToXboard(&current, move, text);  // the coordinates, Chess960 castling as O-O
            engine.protocol.engineMoveChosen(current, text, isBook != 0);
            if (makeGameMove(move) == 0) {
                moveText = text;
                char result[RESULT_TEXT_SIZE];
                if (gameResult(result)) {
                    resultText = result;
                    gameOver = true;
                }
            } else {
                logMessage(1, "Engine move %s refused by the game\n", text);
            }
        }
    }

    if (!gameOver && engine.ponderEnabled && engine.engineColour == currentPosition().xside) startPondering();
    engine.protocol.engineMoveMade(moveText, resultText);
}

void benchEngine() {
    enterBenchMode();
    runBench();
    restoreNewGame();
}

uint64_t bench2Engine() {
    enterBenchMode();
    const uint64_t nodes = runBench2();
    restoreNewGame();
    return nodes;
}
