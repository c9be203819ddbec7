// SPDX-License-Identifier: GPL-3.0-or-later
// What the engine says when it moves and while it thinks: the move line, the
// analysis line for a chess server, the start of pondering, the thinking line
// and the principal variation; and the narrow calls through which the search
// asks the game about its move.
#include <cstdio>
#include <cstring>
#include <string>

#include "book/book.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "xboard/xboard.h"

namespace {

constexpr int kMaxPvMoves = 128;
constexpr int kMaxPvChars = 256;

// The ICS prefix that makes the interface whisper or kibitz the rest of the
// line, or nullptr when the engine does not talk.
const char* icsPrefix() {
    if (icsHost.empty() || icsHost[0] == '-') return nullptr;
    switch (icsTalk.load()) {
        case 1:
            return opponentIsComputer ? "tellall " : "tellothers ";
        case 2:
            return "tellothers ";
        case 3:
            return "tellall ";
        default:
            return nullptr;
    }
}

bool givesCheck(Position pos, uint32_t move) {
    makemove(&pos, move);
    return inCheck(&pos);
}

// The searched move's summary for the chess server.
void icsSearchLine(const char* prefix, const Position& pos) {
    HashEntry entry;
    if (!probeHash(pos.HashKey, &entry) || entry.depth < 0) return;
    const uint32_t ms = elapsedMs();
    const uint64_t n = searchNodes();
    LockGuard wholeLine(outputLock);
    consolePrint("%s", prefix);
    consolePrint("Depth=%d Score=%d Time(s)=%.0f Nodes=", entry.depth, entry.score, ms * 0.001);
    printU64(n);
    consolePrint(" KNPS=%.0f PV=", double(n) / ms);
    pvText(pos);
    consolePrint("\n");
}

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
    if (moveNumber + 1 >= GAME_RECORD_SIZE) return;  // no room for the guessed position
    HashEntry entry;
    if (!probeHash(current.HashKey, &entry) || entryMove(entry) == 0) return;
    const uint32_t expected = entryMove(entry);
    ponderMove = expected;
    Position copy = current;
    if (is_not_ok_move(&copy, expected)) return;
    makemove(&copy, expected);
    if (bookMisses < BOOK_MISS_LIMIT) {
        if (bookMove(&copy, nullptr)) {
            bookMisses = 0;  // the reply comes from the book
            return;
        }
        bookMisses += 1;
    }
    ponderKey = copy.HashKey;
    GameRecord[moveNumber + 1] = copy;
    searchStartIndex = moveNumber + 1;
    const int limit = depthLimit ? int(depthLimit) : MAX_PLY;
    SearchArgs* args = newSearchArgs(copy, limit);
    setInfiniteTime();
    timeManager();
    startSearchThread(args);
}

}  // namespace

void makeEngineMove(uint32_t move, int isBook) {
    LockGuard guard(engineLock);
    ponderKey = NO_PONDER_KEY;
    std::string moveText;
    std::string resultText;
    bool gameOver = false;

    if (currentPosition().side == engineColour) {
        Position& current = currentPosition();
        move &= MOVE_BITS;
        if (is_not_ok_move(&current, move)) move = fallbackMove(current, move);
        if (move) {
            char text[16];
            if (interactive)
                moveToSAN(&current, move, text);
            else
                moveToCoord(&current, move, text);
            if (const char* prefix = icsPrefix()) {
                if (isBook) {
                    LockGuard wholeLine(outputLock);
                    consolePrint("%s", prefix);
                    consolePrint("Bookmove %s \n", text);
                } else {
                    icsSearchLine(prefix, current);
                }
            }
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

    if (!gameOver && ponderEnabled && engineColour == currentPosition().xside) startPondering();

    if (!moveText.empty()) consolePrint("move %s\n", moveText.c_str());
    if (!resultText.empty()) plainWriteText(resultText.data(), resultText.size());
}

void pvText(Position pos) {
    // One move more than is printed: its presence shows as a trailing blank.
    const std::vector<uint32_t> line = tablePv(pos, kMaxPvMoves + 1);
    int chars = 0;
    for (size_t k = 0; k < line.size(); ++k) {
        const uint32_t move = line[k];
        if (k > 0) {
            if (++chars >= kMaxPvChars) return;
            consolePrint(" ");
            if (k >= size_t(kMaxPvMoves)) return;
        }
        char text[16];
        moveToSAN(&pos, move, text);
        chars += int(std::strlen(text));
        if (chars > kMaxPvChars - 1) return;
        consolePrint("%s", text);

        makemove(&pos, move);
        MoveList legal;
        genMoves(&pos, &legal);
        const bool check = inCheck(&pos);
        if (legal.moveCount == 0) {
            if (check && chars != kMaxPvChars - 1) consolePrint("#");
            return;
        }
        if (check) {
            if (++chars >= kMaxPvChars) return;
            consolePrint("+");
        }
    }
}

// ---------------------------------------------------------------------------
// Narrow calls for the search.

void xboardLockGame() { lock(engineLock); }
void xboardUnlockGame() { unlock(engineLock); }

bool xboardGameWantsMove(U64 key) {
    const Position& current = currentPosition();
    return current.HashKey == key && current.side == engineColour;
}

void xboardPlayEngineMove(uint32_t move) { makeEngineMove(move, 0); }

void xboardNoTableMove() { consolePrint("Error (no move in hash table): search %d\n", 374); }

bool xboardThinkingEnabled() { return postThinking; }

void xboardPrintThinkingLine(int depth, int score, const Position* root, bool iterationEnd) {
    // The expected reply, shown while the engine thinks on the opponent's time.
    char ponderText[24] = "";
    if (ponderEnabled) {
        LockGuard guard(engineLock);
        const Position& current = currentPosition();
        const uint32_t expected = ponderMove;
        if (current.side != engineColour && !is_not_ok_move(&current, expected)) {
            char san[16];
            moveToSAN(&current, expected, san);
            std::snprintf(ponderText, sizeof ponderText, givesCheck(current, expected) ? "(%s+) " : "(%s) ", san);
        }
    }
    // One whole line: a pong or a move that another thread prints meanwhile
    // must not land inside it, as the interface reads lines.
    LockGuard wholeLine(outputLock);
    if (iterationEnd) colorBold();
    consolePrint("%d ", depth);
    if (score < 0)
        iterationEnd ? colorBoldRed() : colorRed();
    else if (score == 0)
        iterationEnd ? colorBoldBlue() : colorBlue();
    else
        iterationEnd ? colorBoldGreen() : colorGreen();
    consolePrint("%d ", score);
    if (iterationEnd)
        colorBold();
    else
        colorNormal();
    consolePrint("%u ", elapsedMs() / 10);
    printU64(searchNodes());
    consolePrint(" ");
    if (ponderText[0]) consolePrint("%s", ponderText);
    pvText(*root);
    consolePrint("\n");
    if (iterationEnd) colorNormal();
}

void enterBenchMode() {
    LockGuard guard(engineLock);
    postThinking = false;
    engineColour = 2;
}

void restoreNewGame() {
    LockGuard guard(engineLock);
    postThinking = true;
    GameRecord[0] = StartPosition;
    plyCounter = 2;
    engineColour = 1;
    setMoveNumber(0);
    clearOpponent();
}
