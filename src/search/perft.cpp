// SPDX-License-Identifier: GPL-3.0-or-later
// Perft and divide: leaf counts of the legal-move tree, the last ply counted
// by the size of the legal list (bulk counting), which countMoves gives
// without writing the list.
#include "board/board.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "search/bench.h"
#include "search/threads.h"
#include "search/timeman.h"

namespace {

std::atomic<int> perftThreads{0};

// Leaves below the root move m, depth counted from the root.
uint64_t rootMoveCount(const Position& root, uint32_t m, int depth) {
    if (depth <= 1) return 1;
    Position child = root;
    makemove(&child, m);
    if (depth - 1 == 1) return uint64_t(countMoves(&child));
    MoveList replies;
    genMoves(&child, &replies);
    uint64_t total = 0;
    for (int i = 0; i < replies.moveCount; ++i) total += perftCount(child, replies.moves[i].move, depth - 2);
    return total;
}

void perftThreadBody(void* args) {
    perftStart(args);
    // Release: the teardown that sees the count drop (acquire) comes after
    // this thread's last use of the output lock.
    perftThreads.fetch_sub(1, std::memory_order_release);
}

}  // namespace

uint64_t perftCount(Position pos, uint32_t move, int depth) {
    makemove(&pos, move);
    if (depth <= 1) return uint64_t(countMoves(&pos));
    MoveList list;
    genMoves(&pos, &list);
    uint64_t total = 0;
    for (int i = 0; i < list.moveCount; ++i) total += perftCount(pos, list.moves[i].move, depth - 1);
    return total;
}

uint64_t perftCountUntil(Position pos, uint32_t move, int depth, const std::atomic<bool>& stop) {
    // The last plies count at full speed: a subtree of depth 3 or less is
    // over long before anyone notices the stop.
    if (depth <= 3) return perftCount(pos, move, depth);
    makemove(&pos, move);
    MoveList list;
    genMoves(&pos, &list);
    uint64_t total = 0;
    for (int i = 0; i < list.moveCount && !stop.load(std::memory_order_relaxed); ++i)
        total += perftCountUntil(pos, list.moves[i].move, depth - 1, stop);
    return total;
}

void perftStart(void* raw) {
    QASSERT(raw != nullptr, "args!=((void *)0)");
    resetHashTable();
    auto* args = static_cast<SearchArgs*>(raw);
    const Position pos = args->pos;
    const int depth = args->depth;
    delete args;
    const uint32_t t0 = getTimeMs();

    MoveList list;
    genMoves(&pos, &list);
    uint64_t total = 0;
    for (int i = 0; i < list.moveCount; ++i) total += rootMoveCount(pos, list.moves[i].move, depth);

    // One report, not interleaved with what the command loop prints meanwhile.
    if (locks.outputLock) lock(locks.outputLock);
    consolePrint("\nPerft %d\n", depth);
    consolePrint("Time: %d ms\n", int(getTimeMs() - t0));
    consolePrint("Leaf Nodes: ");
    printU64(total);
    consolePrint("\n");
    if (locks.outputLock) unlock(locks.outputLock);
}

void perftDivide(Position pos, int depth) {
    MoveList list;
    genMoves(&pos, &list);
    for (int i = 0; i < list.moveCount; ++i) {
        const uint32_t m = list.moves[i].move;
        char text[16];
        moveToCoord(&pos, m, text);
        // One print per line: a running search's thinking lines may come
        // between two of them, never inside one.
        consolePrint("%s %llu\n", text, static_cast<unsigned long long>(rootMoveCount(pos, m, depth)));
    }
}

bool startPerftThread(const Position& pos, int depth) {
    auto* args = new SearchArgs{pos, depth, 0, 0, {}};
    perftThreads.fetch_add(1, std::memory_order_relaxed);
    if (createDetachedThread(perftThreadBody, args)) return true;
    perftThreads.fetch_sub(1, std::memory_order_relaxed);
    delete args;
    return false;
}

int perftThreadsRunning() { return perftThreads.load(std::memory_order_acquire); }
