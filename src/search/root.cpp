// SPDX-License-Identifier: GPL-3.0-or-later
// The search thread: screening, iterative deepening with one thread per
// iteration, aspiration windows, the bad-score time extension and the move it
// finally plays; the helper threads that search beside it; the root search of
// one iteration; the start and stop handshake with the protocol.
#include <algorithm>
#include <memory>
#include <new>
#include <unistd.h>

#include "egdb/egdb.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "moveordering/moveordering.h"
#include "search/search.h"
#include "search/searching.h"
#include "search/skill.h"
#include "search/threads.h"
#include "search/timeman.h"

SearchState searchState;
std::atomic<U64> searchingKeys[kSearchingSlots];

namespace {

constexpr int kAspiration = 125;
constexpr int kAspirationLimit = 899;
constexpr int kBadScoreDrop = 50;

// The handshake, guarded by searchLock. `current` is the last search thread
// started and not yet joined; `retired` holds earlier ones that ended by
// themselves (a search thread that starts the ponder search retires itself).
struct Handshake {
    bool started = false;
    ThreadHandle current{};
    std::vector<ThreadHandle> retired;
    uint32_t serial = 0;  // of the last search started
};
Handshake threads;

inline unsigned low32(U64 key) { return unsigned(key & 0xFFFFFFFFu); }

// ---------------------------------------------------------------------------
// The thread records. The main record lives for the whole process; a
// helper's is made the first time a search needs it and kept, so a reader
// summing the node counts never meets a record that goes away.
SearchThread mainRecord;
std::atomic<SearchThread*> helperRecords[MAX_SEARCH_THREADS];
// Records of the current (or last) search: the main one and its helpers.
std::atomic<int> threadsInSearch{1};
std::atomic<int> requestedThreads{1};

// The calling thread evaluates with the record's pawn cache, made on the
// record's first search (each iteration thread is new, and a cache of its
// own would start empty and be zeroed page by page every iteration).
void evaluateFor(SearchThread& t) {
    if (!t.pawnCache) t.pawnCache = newPawnCache();
    usePawnCache(t.pawnCache);
}

SearchThread& recordAt(int i) { return i == 0 ? mainRecord : *helperRecords[i].load(std::memory_order_acquire); }

// The record of helper i, made on first use; nullptr when memory ran out.
SearchThread* helperRecord(int i) {
    SearchThread* t = helperRecords[i].load(std::memory_order_acquire);
    if (!t) {
        t = new (std::nothrow) SearchThread;
        if (!t) return nullptr;
        t->index = i;
        helperRecords[i].store(t, std::memory_order_release);
    }
    return t;
}

void clearTables(SearchThread& t) {
    clearKillers(t.tables);
    clearHistory(t.tables);
}

// Every improvement at the root goes into the table; the main search's also
// into the root entry, the one channel from its iterations to the move.
void storeRootResult(const SearchThread& t, U64 key, uint32_t m, int alpha, int beta, int score, int depth) {
    if (t.index == 0)
        storeRootHash(key, m, alpha, beta, score, depth, 0);
    else
        storeHash(key, m, alpha, beta, score, depth, 0);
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

// The root move m scored v: the line it leads, from what the search below
// it collected.
void takeRootLine(SearchThread& t, RootLine& line, uint32_t m, int v, int depth, ScoreBound bound) {
    line.move = m & MOVE_BITS;
    line.score = v;
    line.depth = depth;
    line.selDepth = std::max(t.selDepth, 1);
    line.bound = bound;
    line.pv[0] = line.move;
    const int below = std::min(t.pvLength[1], MAX_PLY - 1);
    std::copy_n(t.pv[1], below, line.pv + 1);
    line.length = below + 1;
}

}  // namespace

int rootIteration(SearchThread& t, const Position& pos, int depth, int alpha, int beta,
                  const std::vector<uint32_t>& rootMoves, RootLine* bestLine) {
    // Step 2. The root moves, table move first, then sorted once.
    MoveList ml;
    genMoves(&pos, &ml);
    keepRootMoves(&ml, rootMoves);
    HashEntry entry;
    uint32_t hashMove = probeHash(pos.HashKey, &entry) ? entryMove(entry) : 0;
    orderMoves(&pos, &ml, 0, hashMove, t.tables);
    sortMoves(&ml);
    // A helper keeps the table move first but starts the rest at a place of
    // its own, so the helpers fill the table for different later moves.
    if (t.index > 0 && ml.moveCount > 2) {
        const int shift = 1 + t.index % (ml.moveCount - 1);
        std::rotate(ml.moves + 1, ml.moves + shift, ml.moves + ml.moveCount);
    }
    t.keyPath[0] = pos.HashKey;
    t.selDepth = 0;
    QASSERT(ml.moveCount > 0, "ml.moveCount>0");
    const bool mainSearch = t.index == 0;
    const bool printing = mainSearch && t.multiPv == 1 && thinkingEnabled();
    RootLine& line = bestLine ? *bestLine : t.line;

    // Step 3. Every improvement is stored at once, so an iteration cut short
    // by the clock leaves its best move in the root entry (MultiPV's later
    // variations are searched without this pass and leave it alone).
    // A move into a node another thread is searching comes after the others.
    int best = -MATE;
    uint32_t bestMove = 0;
    uint32_t putOff[sizeof(MoveList::moves) / sizeof(MoveEntry)];
    int putOffCount = 0;
    for (int i = 0; i < ml.moveCount + putOffCount; ++i) {
        const bool retry = i >= ml.moveCount;
        const uint32_t m = retry ? putOff[i - ml.moveCount] : ml.moves[i].move;
        if (mainSearch) rootMoveStarted(depth, m, i + 1);
        const int a = std::max(alpha, best);
        int v;
        if (i == 0 || beta == a + 1) {
            v = -search(t, pos, m, -beta, -a, depth - 1, 1);
            if (i == 0 && alpha > -MATE && (v <= alpha || v >= beta)) {
                if (mainSearch) logMessage(2, "Root window too small,researching with full window\n");
                if (printing) {
                    RootLine failed;
                    takeRootLine(t, failed, m, v, depth, v >= beta ? ScoreBound::Lower : ScoreBound::Upper);
                    printRootLines(&pos, &failed, 1, LinesKind::Bound);
                }
                alpha = -MATE;
                beta = MATE;
                v = -search(t, pos, m, -MATE, MATE, depth - 1, 1);
            }
        } else {
            t.mayDefer = t.shareSearching && !retry;
            v = -search(t, pos, m, -a - 1, -a, depth - 1, 1);
            t.mayDefer = false;
            if (v == -kDeferred) {
                putOff[putOffCount++] = m;
                continue;
            }
            if (a < v && v < beta) v = -search(t, pos, m, -beta, -(v - 1), depth - 1, 1);
        }
        if (v > best) {
            best = v;
            bestMove = m;
            if (mainSearch || bestLine)
                takeRootLine(t, line, m, v, depth, v >= beta ? ScoreBound::Lower : ScoreBound::Exact);
            storeRootResult(t, pos.HashKey, m, -MATE, -MATE + 1, v, depth);
            if (mainSearch) t.rootMove.store(m, std::memory_order_relaxed);
            if (printing) printThinkingLine(depth, v, &pos, false);
            if (v >= beta) {
                storeRootResult(t, pos.HashKey, m, alpha, beta, v, depth);
                break;
            }
        }
    }

    // Step 4. The iteration's result and its closing line.
    storeRootResult(t, pos.HashKey, bestMove, alpha, beta, best, depth);
    if (printing) printThinkingLine(depth, best, &pos, true);
    return best;
}

int searchRootMove(SearchThread& t, const Position& pos, uint32_t m, int alpha, int beta, int depth,
                   bool shallowerFirst, RootLine* line) {
    t.keyPath[0] = pos.HashKey;
    t.selDepth = 0;
    if (shallowerFirst && depth > 3 && isQuietMove(m) && !(m & MOVE_CHECK) &&
        -search(t, pos, m, -alpha - 1, -alpha, depth - 2, 1) <= alpha)
        return alpha;
    const int v = -search(t, pos, m, -beta, -alpha, depth - 1, 1);
    if (v > alpha) takeRootLine(t, *line, m, v, depth, v >= beta ? ScoreBound::Lower : ScoreBound::Exact);
    return v;
}

// The aspiration window of an iteration after the score of the last one.
void aspirationWindow(int depth, int prevScore, int* alpha, int* beta) {
    *alpha = -MATE;
    *beta = MATE;
    if (depth > 3 && prevScore >= -kAspirationLimit && prevScore <= kAspirationLimit) {
        *alpha = prevScore - kAspiration;
        *beta = prevScore + kAspiration;
    }
}

namespace {

// ---------------------------------------------------------------------------
// Helpers: each deepens on its own over the shared table, so what one finds
// another meets as a table entry. They differ from the main search and from
// each other by depth: a helper skips a depth that half of the threads
// already search, so the threads spread over the next two depths, and their
// own killers and history then order each tree differently. Each helper also
// takes the root moves after the first in an order of its own, and searches
// with the full window. All threads mark the nodes they are searching, and a
// late move into a node another thread is searching waits its turn, by when
// the table may answer it.

struct HelperArgs {
    SearchThread* thread;
    Position pos;
    int limit;
    std::vector<uint32_t> rootMoves;
};

// The depth a helper takes next: at least `depth`, past those that half of
// the threads already search or have searched.
int helperDepth(int depth, int limit) {
    const int inSearch = threadsInSearch.load(std::memory_order_acquire);
    for (; depth < limit - 1; ++depth) {
        int busy = 0;
        for (int i = 0; i < inSearch; ++i)
            if (recordAt(i).rootDepth.load(std::memory_order_relaxed) >= depth) ++busy;
        if (2 * busy < inSearch) break;
    }
    return depth;
}

void helperSearch(void* raw) {
    std::unique_ptr<HelperArgs> args(static_cast<HelperArgs*>(raw));
    SearchThread& t = *args->thread;
    evaluateFor(t);
    const Position pos = args->pos;
    const int limit = args->limit;
    const std::vector<uint32_t> rootMoves = std::move(args->rootMoves);
    args.reset();
    // With the full window a helper never searches a root move twice, and
    // every score it leaves in the table for the root's children is exact.
    for (int depth = 1; depth < limit;) {
        if (t.stop.load(std::memory_order_relaxed) || !searchState.searchRunning) break;
        depth = helperDepth(depth, limit);
        t.rootDepth = depth;
        if (mainRecord.multiPv > 1) {
            helperMultiPvIteration(t, pos, depth, rootMoves, mainRecord.multiPv);
        } else {
            // A stopped iteration never returns here: what it leaves is done.
            rootIteration(t, pos, depth, -MATE, MATE, rootMoves, &t.line);
            t.done = t.line;
        }
        ++depth;
    }
}

struct Helpers {
    std::vector<ThreadHandle> handles;
};

// Starts the helpers of a search of `threadCount` threads in all; those that
// cannot be started are done without, and the log says so.
Helpers startHelpers(const Position& pos, int limit, int threadCount, const std::vector<U64>& history,
                     const std::vector<uint32_t>& rootMoves, bool selective) {
    Helpers helpers;
    for (int i = 1; i < threadCount; ++i) {
        SearchThread* t = helperRecord(i);
        auto* args = t ? new (std::nothrow) HelperArgs{t, pos, limit, rootMoves} : nullptr;
        if (args) {
            clearTables(*t);
            t->gameKeys = history;
            t->nodes = 0;
            t->rootDepth = 0;
            t->stop = false;
            t->shareSearching = true;
            t->selective = selective;
            t->line = RootLine{};
            t->done = RootLine{};
        }
        ThreadHandle handle;
        if (!args || !createThread(&handle, helperSearch, args, kSearchStackBytes)) {
            delete args;
            logMessage(1, "Could not start search thread %d, searching with %d threads\n", i, i);
            break;
        }
        helpers.handles.push_back(handle);
        threadsInSearch.store(i + 1, std::memory_order_release);
    }
    return helpers;
}

void stopHelpers(Helpers& helpers) {
    const int n = int(helpers.handles.size());
    for (int i = 1; i <= n; ++i) recordAt(i).stop = true;
    for (ThreadHandle h : helpers.handles) joinThread(h);
    helpers.handles.clear();
}

// An iteration thread needs a stack as large as a helper's: when none can be
// had, the last helper ends and makes room for the main search.
bool dropHelper(Helpers& helpers) {
    if (helpers.handles.empty()) return false;
    const int i = int(helpers.handles.size());
    SearchThread& t = recordAt(i);
    t.stop = true;
    joinThread(helpers.handles.back());
    helpers.handles.pop_back();
    t.rootDepth = 0;
    logMessage(1, "Stopped search thread %d to make room for the main search\n", i);
    return true;
}

// Clears the running flag unless a newer search owns it by now.
void endSearch(uint32_t serial) {
    LockGuard guard(searchState.searchLock);
    if (threads.serial == serial) searchState.searchRunning = false;
}

void quitSearch(uint32_t serial, U64 key) {
    endSearch(serial);
    logMessage(2, "Quit search thread - 0x%X\n", low32(key));
}

int legalMoves(const Position& pos, MoveList* list) {
    genMoves(&pos, list);
    return list->moveCount;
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
    if (egdb.syzygyMaxMen.load(std::memory_order_relaxed) == 0 || !probeSyzygyRoot(&pos, &root)) return false;
    const U64 key = pos.HashKey;
    logMessage(2, "Root move from the Syzygy tables - 0x%X\n", low32(key));
    storeRootHash(key, root.move, -MATE, MATE, root.score, 1, 0);
    RootLine& line = mainRecord.line;
    line = RootLine{};
    line.move = line.pv[0] = root.move & MOVE_BITS;
    line.score = root.score;
    line.depth = line.selDepth = line.length = 1;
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

// After a search of several threads: the best of the threads' results
// becomes the main search's line, and its move is returned when it is not
// the one the main search would play (0 otherwise).
uint32_t takeChosenLine(const Position& pos, int helperCount) {
    std::vector<RootLine> results;
    results.push_back(mainRecord.line);
    for (int i = 1; i <= helperCount; ++i) results.push_back(recordAt(i).done);
    const int chosen = chooseResult(results.data(), int(results.size()));
    if (chosen == 0) return 0;
    HashEntry entry;
    const uint32_t mainMove = probeHash(pos.HashKey, &entry) ? entryMove(entry) & MOVE_BITS : mainRecord.line.move;
    mainRecord.line = results[size_t(chosen)];
    logMessage(2, "Search thread %d's result chosen, depth %d score %d\n", chosen, mainRecord.line.depth,
               mainRecord.line.score);
    if (mainRecord.line.move == mainMove) return 0;
    if (thinkingEnabled()) printRootLines(&pos, &mainRecord.line, 1, LinesKind::Chosen);
    return mainRecord.line.move;
}

// The closing report of a search: its complete last result.
void reportFinalLines(const Position& pos) {
    if (!thinkingEnabled()) return;
    std::vector<RootLine> lines(size_t(mainRecord.multiPv));
    const int n = finalRootLines(lines.data(), int(lines.size()));
    if (n > 0) printRootLines(&pos, lines.data(), n, LinesKind::Final);
}

}  // namespace

void createSearchLock() { createLock(&searchState.searchLock); }

SearchThread& mainSearchThread() { return mainRecord; }

uint64_t searchNodes() {
    const int n = threadsInSearch.load(std::memory_order_acquire);
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) total += recordAt(i).nodes.load(std::memory_order_relaxed);
    return total;
}

void clearSearchNodes() {
    const int n = threadsInSearch.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) recordAt(i).nodes = 0;
}

int maxSearchThreads() {
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    return int(std::clamp<long>(2 * std::max<long>(processors, 1), 1, MAX_SEARCH_THREADS));
}

int setSearchThreads(int n) {
    const int kept = std::clamp(n, 1, maxSearchThreads());
    requestedThreads = kept;
    logMessage(2, "Search threads set to %d\n", kept);
    return kept;
}

int searchThreads() { return requestedThreads; }

void clearSearchMemory() {
    const int n = threadsInSearch.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) clearTables(recordAt(i));
    resetHashTable();
}

bool nodeLimitReached() {
    const uint64_t limit = searchState.nodeLimit.load(std::memory_order_relaxed);
    return limit != 0 && searchNodes() >= limit;
}

bool runRootSearch(const Position& pos, int depth, int alpha, int beta, const std::vector<U64>& history,
                   const std::vector<uint32_t>& rootMoves) {
    auto* args = new SearchArgs{pos, depth, alpha, beta, history};
    args->limits.rootMoves = rootMoves;
    ThreadHandle handle;
    // Short of address space, a smaller stack still holds the deepest line
    // an optimised build searches.
    for (size_t bytes = kSearchStackBytes; bytes >= kLeastSearchStackBytes; bytes /= 2) {
        if (createThread(&handle, searchRoot, args, bytes)) {
            if (bytes != kSearchStackBytes) reportSearchTrouble("the search runs on a smaller stack: memory is short");
            joinThread(handle);
            return true;
        }
    }
    delete args;
    logMessage(1, "Could not start an iteration thread\n");
    reportSearchTrouble("no search thread could be started: memory is short, playing without a search");
    return false;
}

void searchRoot(void* raw) {
    // Step 1. Take what the block holds.
    std::unique_ptr<SearchArgs> args(static_cast<SearchArgs*>(raw));
    evaluateFor(mainRecord);
    const Position pos = args->pos;
    const int depth = args->depth;
    const int alpha = args->alpha;
    const int beta = args->beta;
    mainRecord.gameKeys = std::move(args->history);
    const std::vector<uint32_t> rootMoves = std::move(args->limits.rootMoves);
    args.reset();
    QASSERT(alpha < beta, "alpha<beta");
    mainRecord.rootDepth = depth;
    if (mainRecord.multiPv > 1)
        multiPvIteration(mainRecord, pos, depth, alpha, beta, rootMoves);
    else
        rootIteration(mainRecord, pos, depth, alpha, beta, rootMoves);
}

void searchStart(void* raw) {
    // Step 1. Take what the block holds.
    QASSERT(raw != nullptr, "argbwd!=((void *)0)");
    std::unique_ptr<SearchArgs> args(static_cast<SearchArgs*>(raw));
    evaluateFor(mainRecord);  // the playing levels evaluate in this thread too
    const Position pos = args->pos;
    int limit = args->depth;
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
    clearTables(mainRecord);
    threadsInSearch.store(1, std::memory_order_release);
    mainRecord.nodes = 0;
    mainRecord.rootMove = 0;
    mainRecord.multiPv = std::clamp(limits.multiPv, 1, MAX_MULTI_PV);
    mainRecord.line = RootLine{};
    resetRootLines();
    searchState.nodeLimit = limits.nodes;
    egdb.syzygyHits = 0;
    mainRecord.rootDepth = 1;
    int prevScore = -MATE;
    uint32_t chosenMove = 0;

    // Step 5a. Syzygy tables at the root: their move, no search.
    if (playSyzygyRootMove(pos, serial)) return;
    const LevelPlan level = levelPlan();
    if (level.active) levelStartSearch(level, &limit);

    // Step 6. Iterative deepening, one iteration thread per depth, with the
    // helpers searching beside it until it is done.
    if (limit >= 2 && searchState.searchRunning) {
        // A game search of several threads is selective and plays the best of
        // the threads' results; the levels and the variations of analysis keep
        // the plain search and the main search's move.
        const bool gameSearch = mainRecord.multiPv == 1 && !level.active;
        Helpers helpers = startHelpers(pos, limit, searchThreads(), history, limits.rootMoves, gameSearch);
        mainRecord.shareSearching = !helpers.handles.empty();
        mainRecord.selective = gameSearch && mainRecord.shareSearching;
        for (int depth = 1;;) {
            if (depth > 1 && (timeIsUp() || nodeLimitReached())) break;
            int alpha, beta;
            aspirationWindow(depth, prevScore, &alpha, &beta);
            if (!runRootSearch(pos, depth, alpha, beta, history, limits.rootMoves)) {
                if (dropHelper(helpers)) continue;
                break;
            }
            HashEntry entry;
            if (probeHash(key, &entry)) {
                const int s = entry.score;
                if (s + kBadScoreDrop < prevScore && searchState.searchRunning && !level.active) {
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
            mainRecord.rootDepth = depth;
            if (depth >= limit || !searchState.searchRunning || mateWithin(prevScore, limits.mateMoves)) break;
        }
        const int helperCount = int(helpers.handles.size());
        stopHelpers(helpers);
        mainRecord.shareSearching = false;
        mainRecord.selective = false;
        if (helperCount > 0 && gameSearch) chosenMove = takeChosenLine(pos, helperCount);
        reportFinalLines(pos);
    }
    // A level below full strength chooses its own move among the best few.
    if (level.active && limit >= 2) levelFinishSearch(level, pos, history, limits.rootMoves);

    if (egdb.syzygyMaxMen.load(std::memory_order_relaxed))
        logMessage(2, "Syzygy tablebase hits: %llu\n", (unsigned long long)egdb.syzygyHits.load());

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
    if (chosenMove) {
        playEngineMove(chosenMove);
    } else if (found) {
        playEngineMove(entryMove(entry));
    } else if (const uint32_t m = mainRecord.rootMove.load(std::memory_order_relaxed); m != 0) {
        // The tables were cleared during the search: its own best move stands.
        logMessage(1, "Root entry lost, playing the search's best move - 0x%X\n", low32(key));
        playEngineMove(m);
    } else {
        reportNoTableMove();
        playEngineMove(ml.moves[0].move);
    }
    logMessage(2, "Quit search thread - 0x%X\n", low32(key));
    unlockGame();
}

namespace {

// Without a search thread the game must still get its move, if it waits for
// one: the table's move for the position, else the first legal move.
// Joins the retired search threads that have exited, under searchLock. The
// calling thread may be one of them (the ponder search starts from the
// search thread's own move): it is never joined here.
void reapRetiredThreads() {
    const ThreadHandle self = pthread_self();
    std::vector<ThreadHandle>& retired = threads.retired;
    size_t kept = 0;
    for (ThreadHandle h : retired)
        if (pthread_equal(h, self) || !tryJoinThread(h)) retired[kept++] = h;
    retired.resize(kept);
}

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
        LockGuard guard(searchState.searchLock);
        if (searchState.searchRunning) {
            logMessage(1, "Bug,stopping search in SearchStart() 0x%X\n", low32(args->pos.HashKey));
            delete args;
            return false;
        }
        // The previous search thread has ended its search; it is joined
        // here once it has exited (a UCI session stops no search that ended
        // by itself), or by the next stop request.
        if (threads.started) {
            threads.retired.push_back(threads.current);
            threads.started = false;
        }
        reapRetiredThreads();
        // Marked before the thread exists, so a stop arriving at any moment
        // from now on reaches it.
        args->serial = ++threads.serial;
        searchState.searchRunning = !searchState.stopInProgress;
        ThreadHandle handle;
        // The search thread itself only waits for its iterations: a small
        // stack does when the default one cannot be had.
        if (createThread(&handle, searchStart, args) ||
            createThread(&handle, searchStart, args, kLeastSearchStackBytes)) {
            threads.current = handle;
            threads.started = true;
            return true;
        }
        reportSearchTrouble("no search thread could be started: memory is short, playing without a search");
        searchState.searchRunning = false;
        logMessage(1, "Could not start a search thread - 0x%X\n", low32(args->pos.HashKey));
        refused.reset(args);
    }
    // searchLock is released: the move takes engineLock, which comes first.
    moveWithoutSearch(refused->pos);
    return false;
}

void stopRequest() {
    searchState.stopInProgress = true;
    {
        LockGuard guard(searchState.searchLock);
        logMessage(2, "Requesting search to stop\n");
    }
    // A thread we join may start the ponder search on its way out; that one
    // does not think while the stop is in progress, and is joined next round.
    const ThreadHandle self = pthread_self();
    bool selfFound = false;
    for (;;) {
        std::vector<ThreadHandle> toJoin;
        {
            LockGuard guard(searchState.searchLock);
            searchState.searchRunning = false;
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
        LockGuard guard(searchState.searchLock);
        threads.retired.push_back(self);
    }
    searchState.stopInProgress = false;
}

void joinSearchThread() {
    ThreadHandle handle;
    {
        LockGuard guard(searchState.searchLock);
        if (!threads.started || pthread_equal(threads.current, pthread_self())) return;
        handle = threads.current;
        threads.started = false;
    }
    joinThread(handle);
}

bool claimSearchFlag() {
    LockGuard guard(searchState.searchLock);
    if (searchState.searchRunning) return false;
    ++threads.serial;
    searchState.searchRunning = true;
    return true;
}

void releaseSearchFlag() {
    LockGuard guard(searchState.searchLock);
    searchState.searchRunning = false;
}
