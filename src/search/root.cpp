// The search thread: screening, iterative deepening with one thread per
// iteration, aspiration windows, the bad-score time extension and the move it
// finally plays; the root search of one iteration; the start and stop
// handshake with the protocol.
#include <algorithm>
#include <memory>

#include "egdb/egdb.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "moveordering/moveordering.h"
#include "search/search.h"

Lock* searchLock = nullptr;
std::atomic<bool> searchRunning{false};
std::atomic<bool> stopInProgress{false};

namespace {

// A node deep in the recursion carries a Position and a 256-entry move list:
// 128 plies of search plus the quiescence frames below them need far more
// than a small default stack, and sanitizer builds make every frame larger.
constexpr size_t kIterationStackBytes = size_t(64) << 20;

constexpr int kAspiration = 125;
constexpr int kAspirationLimit = 899;
constexpr int kBadScoreDrop = 50;

// The handshake, guarded by searchLock. `current` is the last search thread
// started and not yet joined; `retired` holds earlier ones that ended by
// themselves (a search thread that starts the ponder search retires itself).
struct SearchThreads {
    bool started = false;
    ThreadHandle current{};
    std::vector<ThreadHandle> retired;
    uint32_t serial = 0;  // of the last search started
};
SearchThreads threads;

U64 keyPath[MAX_PLY];

inline unsigned low32(U64 key) { return unsigned(key & 0xFFFFFFFFu); }

// Clears the running flag unless a newer search owns it by now.
void endSearch(uint32_t serial) {
    LockGuard guard(searchLock);
    if (threads.serial == serial) searchRunning = false;
}

void quitSearch(uint32_t serial, U64 key) {
    endSearch(serial);
    logMessage(2, "Quit search thread - 0x%X\n", low32(key));
}

int legalMoves(const Position& pos, MoveList* list) {
    genMoves(&pos, list);
    return list->moveCount;
}

// Drops the moves not in keep (an empty keep, or one that would leave no
// move, keeps them all).
void keepRootMoves(MoveList* list, const std::vector<uint32_t>& keep) {
    if (keep.empty()) return;
    MoveList kept;
    kept.moveCount = 0;
    for (int i = 0; i < list->moveCount; ++i)
        if (std::find(keep.begin(), keep.end(), list->moves[i].move & MOVE_BITS) != keep.end())
            kept.moves[kept.moveCount++] = list->moves[i];
    if (kept.moveCount > 0) *list = kept;
}

// A mate in at most this many moves for the side to move.
bool mateWithin(int score, int moves) { return moves > 0 && score >= MATE - (2 * moves - 1); }

// The root position stands for the third time in the game.
bool thirdOccurrence(const Position& pos, const std::vector<U64>& history) {
    int seen = 0;
    for (int i = int(history.size()) - 4; i >= 0; i -= 2)
        if (history[size_t(i)] == pos.HashKey && ++seen == 2) return true;
    return false;
}

// The tables choose among the moves that keep the best result the one that
// makes progress, which a search would not see past its horizon. One closing
// thinking line shows their result; the move is played when the game waits
// for it, and a ponder or analysis search simply ends, as there is nothing
// more to find.
bool playSyzygyRootMove(const Position& pos, uint32_t serial) {
    SyzygyRootMove root;
    if (syzygyMaxMen.load(std::memory_order_relaxed) == 0 || !probeSyzygyRoot(&pos, &root)) return false;
    const U64 key = pos.HashKey;
    logMessage(2, "Root move from the Syzygy tables - 0x%X\n", low32(key));
    storeRootHash(key, root.move, -MATE, MATE, root.score, 1, 0);
    if (thinkingEnabled()) printThinkingLine(1, root.score, &pos, true);
    lockGame();
    if (!gameWantsMove(key)) {
        unlockGame();
        quitSearch(serial, key);
        return true;
    }
    endSearch(serial);
    logMessage(2, "Making a move now - 0x%X\n", low32(key));
    playEngineMove(root.move);
    logMessage(2, "Quit search thread - 0x%X\n", low32(key));
    unlockGame();
    return true;
}

}  // namespace

void createSearchLock() { createLock(&searchLock); }

bool runRootSearch(const Position& pos, int depth, int alpha, int beta, const std::vector<U64>& history,
                   const std::vector<uint32_t>& rootMoves) {
    auto* args = new SearchArgs{pos, depth, alpha, beta, history};
    args->limits.rootMoves = rootMoves;
    ThreadHandle handle;
    if (!createThread(&handle, searchRoot, args, kIterationStackBytes)) {
        delete args;
        logMessage(1, "Could not start an iteration thread\n");
        return false;
    }
    joinThread(handle);
    return true;
}

void searchRoot(void* raw) {
    // Step 1. Take what the block holds.
    std::unique_ptr<SearchArgs> args(static_cast<SearchArgs*>(raw));
    const Position pos = args->pos;
    const int depth = args->depth;
    int alpha = args->alpha;
    int beta = args->beta;
    setSearchHistory(args->history);
    const std::vector<uint32_t> rootMoves = std::move(args->limits.rootMoves);
    args.reset();
    QASSERT(alpha < beta, "alpha<beta");
    rootDepth = depth;

    // Step 2. The root moves, table move first, then sorted once.
    MoveList ml;
    genMoves(&pos, &ml);
    keepRootMoves(&ml, rootMoves);
    HashEntry entry;
    const uint32_t hashMove = probeHash(pos.HashKey, &entry) ? entryMove(entry) : 0;
    orderMoves(&pos, &ml, 0, hashMove);
    sortMoves(&ml);
    keyPath[0] = pos.HashKey;
    QASSERT(ml.moveCount > 0, "ml.moveCount>0");

    // Step 3. Every improvement is stored at once, so an iteration cut short
    // by the clock leaves its best move in the root entry.
    int best = -MATE;
    uint32_t bestMove = 0;
    for (int i = 0; i < ml.moveCount; ++i) {
        const uint32_t m = ml.moves[i].move;
        const int a = std::max(alpha, best);
        int v;
        if (i == 0 || beta == a + 1) {
            v = -search(pos, m, -beta, -a, depth - 1, 1, keyPath);
            if (i == 0 && alpha > -MATE && (v <= alpha || v >= beta)) {
                logMessage(2, "Root window too small,researching with full window\n");
                alpha = -MATE;
                beta = MATE;
                v = -search(pos, m, -MATE, MATE, depth - 1, 1, keyPath);
            }
        } else {
            v = -search(pos, m, -a - 1, -a, depth - 1, 1, keyPath);
            if (a < v && v < beta) v = -search(pos, m, -beta, -(v - 1), depth - 1, 1, keyPath);
        }
        if (v > best) {
            best = v;
            bestMove = m;
            storeRootHash(pos.HashKey, m, -MATE, -MATE + 1, v, depth, 0);
            if (thinkingEnabled()) printThinkingLine(depth, v, &pos, false);
            if (v >= beta) {
                storeRootHash(pos.HashKey, m, alpha, beta, v, depth, 0);
                break;
            }
        }
    }

    // Step 4. The iteration's result and its closing line.
    storeRootHash(pos.HashKey, bestMove, alpha, beta, best, depth, 0);
    if (thinkingEnabled()) printThinkingLine(depth, best, &pos, true);
}

void searchStart(void* raw) {
    // Step 1. Take what the block holds.
    QASSERT(raw != nullptr, "argbwd!=((void *)0)");
    std::unique_ptr<SearchArgs> args(static_cast<SearchArgs*>(raw));
    const Position pos = args->pos;
    const int limit = args->depth;
    const uint32_t serial = args->serial;
    const std::vector<U64> history = std::move(args->history);
    const SearchLimits limits = std::move(args->limits);
    args.reset();
    QASSERT(limit <= MAX_PLY, "d<=128");
    const U64 key = pos.HashKey;

    // Step 2. startSearchThread already marked the search running (or not,
    // when a stop request was in progress).
    logMessage(2, "Started search thread - 0x%X\n", low32(key));

    // Step 3. Screening: positions that need no move.
    if (pos.AllPieces == 0) {
        endSearch(serial);
        return;
    }
    MoveList ml;
    if (legalMoves(pos, &ml) == 0 ||
        (!limits.everyPosition && (pos.Fifty == 100 || thirdOccurrence(pos, history) || isMaterialDraw(&pos)))) {
        quitSearch(serial, key);
        return;
    }
    keepRootMoves(&ml, limits.rootMoves);

    // Step 4. A single legal move is played without searching.
    if (ml.moveCount == 1) {
        lockGame();
        if (gameWantsMove(key)) {
            endSearch(serial);
            logMessage(2, "Making singular move from search thread %0xX\n", low32(key));
            playEngineMove(ml.moves[0].move);
            logMessage(2, "Quit search thread - 0x%X\n", low32(key));
            unlockGame();
            return;
        }
        unlockGame();
    }

    // Step 5. A fresh search.
    setSearchStartTime();
    advanceHashAge();
    clearKillers();
    clearHistory();
    nodes = 0;
    nodeLimit = limits.nodes;
    syzygyHits = 0;
    rootDepth = 1;
    int prevScore = -MATE;

    // Step 5a. Syzygy tables at the root: their move, no search.
    if (playSyzygyRootMove(pos, serial)) return;

    // Step 6. Iterative deepening, one iteration thread per depth.
    if (limit >= 2 && searchRunning) {
        for (int depth = 1;;) {
            if (timeIsUp() || nodeLimitReached()) break;
            int alpha = -MATE, beta = MATE;
            if (depth > 3 && prevScore >= -kAspirationLimit && prevScore <= kAspirationLimit) {
                alpha = prevScore - kAspiration;
                beta = prevScore + kAspiration;
            }
            if (!runRootSearch(pos, depth, alpha, beta, history, limits.rootMoves)) break;
            HashEntry entry;
            if (probeHash(key, &entry)) {
                const int s = entry.score;
                if (s + kBadScoreDrop < prevScore && searchRunning) {
                    // The score fell: think again at this depth on a fresh budget.
                    setTimerStart();
                    timeManager();
                    logMessage(2, "extending time - bad score at root\n");
                    runRootSearch(pos, depth, -MATE, MATE, history, limits.rootMoves);
                    prevScore = probeHash(key, &entry) ? entry.score : s;
                } else {
                    prevScore = s;
                }
            }
            ++depth;
            rootDepth = depth;
            if (depth >= limit || !searchRunning || mateWithin(prevScore, limits.mateMoves)) break;
        }
    }

    if (syzygyMaxMen.load(std::memory_order_relaxed))
        logMessage(2, "Syzygy tablebase hits: %llu\n", (unsigned long long)syzygyHits.load());

    // Step 7. The game may have moved on: the user moved, took back, or this
    // was a ponder search that missed.
    lockGame();
    if (!gameWantsMove(key)) {
        unlockGame();
        quitSearch(serial, key);
        return;
    }

    // Step 8. Play the root entry's move.
    HashEntry entry;
    const bool found = probeHash(key, &entry);
    endSearch(serial);
    logMessage(2, "Making a move now - 0x%X\n", low32(key));
    if (found) {
        playEngineMove(entryMove(entry));
    } else {
        protocolHooks.noTableMove();
        playEngineMove(ml.moves[0].move);
    }
    logMessage(2, "Quit search thread - 0x%X\n", low32(key));
    unlockGame();
}

namespace {

// Without a search thread the game must still get its move, if it waits for
// one: the table's move for the position, else the first legal move.
void moveWithoutSearch(const Position& pos) {
    lockGame();
    if (gameWantsMove(pos.HashKey)) {
        HashEntry entry;
        MoveList ml;
        uint32_t move = 0;
        if (probeHash(pos.HashKey, &entry))
            move = entryMove(entry);
        else if (legalMoves(pos, &ml) > 0)
            move = ml.moves[0].move;
        logMessage(1, "Playing without a search - 0x%X\n", low32(pos.HashKey));
        if (move) playEngineMove(move);
    }
    unlockGame();
}

}  // namespace

bool startSearchThread(SearchArgs* args) {
    std::unique_ptr<SearchArgs> refused;
    {
        LockGuard guard(searchLock);
        if (searchRunning) {
            logMessage(1, "Bug,stopping search in SearchStart() 0x%X\n", low32(args->pos.HashKey));
            delete args;
            return false;
        }
        // The previous search thread has ended its search; it is joined later.
        if (threads.started) {
            threads.retired.push_back(threads.current);
            threads.started = false;
        }
        // Marked before the thread exists, so a stop arriving at any moment
        // from now on reaches it.
        args->serial = ++threads.serial;
        searchRunning = !stopInProgress;
        ThreadHandle handle;
        if (createThread(&handle, searchStart, args)) {
            threads.current = handle;
            threads.started = true;
            return true;
        }
        searchRunning = false;
        logMessage(1, "Could not start a search thread - 0x%X\n", low32(args->pos.HashKey));
        refused.reset(args);
    }
    // searchLock is released: the move takes engineLock, which comes first.
    moveWithoutSearch(refused->pos);
    return false;
}

void stopRequest() {
    stopInProgress = true;
    {
        LockGuard guard(searchLock);
        logMessage(2, "Requesting search to stop\n");
    }
    // A thread we join may start the ponder search on its way out; that one
    // does not think while the stop is in progress, and is joined next round.
    const ThreadHandle self = pthread_self();
    bool selfFound = false;
    for (;;) {
        std::vector<ThreadHandle> toJoin;
        {
            LockGuard guard(searchLock);
            searchRunning = false;
            toJoin.swap(threads.retired);
            if (threads.started) toJoin.push_back(threads.current);
            threads.started = false;
        }
        bool joined = false;
        for (ThreadHandle h : toJoin) {
            if (pthread_equal(h, self)) {
                selfFound = true;  // a thread cannot wait for itself
                continue;
            }
            joinThread(h);
            joined = true;
        }
        if (!joined) break;
    }
    if (selfFound) {
        LockGuard guard(searchLock);
        threads.retired.push_back(self);
    }
    stopInProgress = false;
}

void joinSearchThread() {
    ThreadHandle handle;
    {
        LockGuard guard(searchLock);
        if (!threads.started || pthread_equal(threads.current, pthread_self())) return;
        handle = threads.current;
        threads.started = false;
    }
    joinThread(handle);
}

bool claimSearchFlag() {
    LockGuard guard(searchLock);
    if (searchRunning) return false;
    ++threads.serial;
    searchRunning = true;
    return true;
}

void releaseSearchFlag() {
    LockGuard guard(searchLock);
    searchRunning = false;
}
