// SPDX-License-Identifier: GPL-3.0-or-later
// Console commands on the current position: board, FEN, key, perft, divide.
#include <cstdio>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "search/bench.h"
#include "search/threads.h"
#include "xboard/console.h"
#include "xboard/xboard.h"

namespace {

// Deeper trees never finish, and the recursion would exhaust the stack.
constexpr int kMaxPerftDepth = 128;

// Reads the depth argument of "<word> <depth>"; false (with an error line)
// when it is missing or too deep.
bool readDepth(const char* line, const char* format, int* depth) {
    if (std::sscanf(line, format, depth) != 1) {
        reportError("Not enough parameters", line);
        return false;
    }
    if (*depth > kMaxPerftDepth) {
        reportError("depth above 128", line);
        return false;
    }
    return true;
}

}  // namespace

void cmdD(const char*) {
    const Position pos = currentPositionCopy();
    displayBoard(&pos);
}

void cmdFen(const char*) {
    const GameSnapshot snapshot = currentGame();
    char buf[128];
    writeFEN(&snapshot.pos, snapshot.plyCounter, buf);
    consolePrint("%s", buf);
}

void cmdHashkey(const char*) {
    const U64 key = currentPositionCopy().HashKey;
    consolePrint("hashkey ");
    printHex64(key);
    consolePrint("\n");
}

void cmdPerft(const char* line) {
    int depth;
    if (!readDepth(line, "perft %d", &depth)) return;
    if (depth < 2) {
        const Position pos = currentPositionCopy();
        MoveList list;
        genMoves(&pos, &list);
        consolePrint("%u legal moves\n", unsigned(list.moveCount));
        return;
    }
    // A search shares the transposition table that perft clears; its move,
    // if it plays one, lands before the copy is taken.
    stopRequest();
    if (!startPerftThread(currentPositionCopy(), depth)) reportError("could not start a thread", line);
}

void cmdDivide(const char* line) {
    int depth;
    if (!readDepth(line, "divide %d", &depth)) return;
    // Divide leaves the table alone: a running search goes on meanwhile.
    const Position pos = currentPositionCopy();
    if (depth < 2) {
        MoveList list;
        genMoves(&pos, &list);
        char text[16];
        for (int i = 0; i < list.moveCount; ++i) {
            moveToCoord(&pos, list.moves[i].move, text);
            consolePrint("%s\n", text);
        }
        return;
    }
    perftDivide(pos, depth);
}
