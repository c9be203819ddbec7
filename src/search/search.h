// SPDX-License-Identifier: GPL-3.0-or-later
// search: alpha-beta and quiescence, root search and the search thread, time
// manager, perft and the benches.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/board.h"
#include "moveordering/moveordering.h"
#include "util/util.h"

// Limits beyond the clock and the depth: none by default, as xboard needs.
struct SearchLimits {
    // End the search once this many nodes are searched (0: no limit); tested
    // with the clock, every 1024 nodes.
    uint64_t nodes = 0;
    // End the search once it finds a mate in this many moves (0: none).
    int mateMoves = 0;
    // Search only these root moves (empty: all of them).
    std::vector<uint32_t> rootMoves;
    // Search also positions the game rules end (fifty moves, a third
    // repetition, bare material): a caller that must always get a move.
    bool everyPosition = false;
};

// The heap block a search, iteration or perft thread receives and frees.
struct SearchArgs {
    Position pos;
    int depth;
    int alpha;
    int beta;
    // Keys of the game positions before the searched one (game record entries
    // 0 .. searchStartIndex - 1), copied when the search starts so the search
    // never reads the record while the protocol rewrites it.
    std::vector<U64> history;
    // What the protocol adds to the clock and the depth limit.
    SearchLimits limits = {};
    // Which start of the search thread this block belongs to (set by
    // startSearchThread), so that a thread ending late never clears the
    // running flag of a newer search.
    uint32_t serial = 0;
};

extern Lock* searchLock;
void createSearchLock();

// 1 while a search thread works; the nodes end their iteration when it clears.
extern std::atomic<bool> searchRunning;
// 1 while stopRequest runs: a search started meanwhile does not think.
extern std::atomic<bool> stopInProgress;
// Stops the running search, if any, and waits for every search thread started
// so far, also those that ended by themselves. Callable at any time from the
// protocol thread; the caller must not hold engineLock.
void stopRequest();
// Waits for the current search thread to end by itself (the benches).
void joinSearchThread();
// The console commands that search in the protocol thread (quies, epd) mark
// the search running themselves. claimSearchFlag fails when a search runs.
bool claimSearchFlag();
void releaseSearchFlag();

// ---------------------------------------------------------------------------
// The search. Scores are centipawns for the side to move; being mated at
// distance ply scores ply - 32000.
// Scores beyond MATE_BOUND (hash/hash.h) are mate scores.
constexpr int MATE = 32000;
constexpr int MAX_PLY = 128;
// The stack of every thread that searches (iterations and helpers): a node
// deep in the recursion carries a Position and a 256-entry move list, so
// 128 plies of search plus the quiescence frames below them need far more
// than a small default stack, and sanitizer builds make every frame larger.
constexpr size_t kSearchStackBytes = size_t(64) << 20;

// Everything one search thread owns. Record 0 is the main search's, the one
// whose iterations decide the move and print the thinking lines; the others
// belong to the helpers that search the same root beside it and share with
// it the transposition table and the marks of the nodes in progress.
struct SearchThread {
    int index = 0;
    HistoryTables tables;
    // Entry ply is the key of the node at that ply; entry 0 is the root's.
    U64 keyPath[MAX_PLY] = {};
    // Keys of the game positions before the root, for the repetition rule.
    std::vector<U64> gameKeys;
    // Search and quiescence nodes; only the owner writes, others sum.
    std::atomic<uint64_t> nodes{0};
    // The iteration depth (the mate-threat extension bounds itself by it).
    std::atomic<int> rootDepth{1};
    // A helper ends at its next stop test when this is set; the main search
    // stops on the clock instead.
    std::atomic<bool> stop{false};
    // Set while other threads search beside this one: its nodes in progress
    // are marked, and a late move into a node another thread is searching
    // waits until the other moves of its parent are done.
    bool shareSearching = false;
    // The next node searched may answer kDeferred (set by its parent).
    bool mayDefer = false;
    // The main search's best root move so far in this search, for when the
    // table loses the root entry (cleared while the search ran).
    std::atomic<uint32_t> rootMove{0};
};

// Nodes in progress, by key, for the threads of one search; only nodes this
// deep are marked and put off.
constexpr int kSearchingSlots = 1 << 14;
constexpr int kDeferDepth = 3;
// What a node put off answers: never a score.
constexpr int kDeferred = MATE + 1000;
extern std::atomic<U64> searchingKeys[kSearchingSlots];
inline std::atomic<U64>& searchingSlot(U64 key) { return searchingKeys[key & (kSearchingSlots - 1)]; }

// Marks a node in progress for its lifetime, also when the stop test leaves
// the search through it. Two nodes sharing a slot only lose a mark.
class SearchingMark {
public:
    SearchingMark(bool active, U64 key) : slot_(active ? &searchingSlot(key) : nullptr), key_(key) {
        if (slot_) slot_->store(key, std::memory_order_relaxed);
    }
    ~SearchingMark() {
        U64 expected = key_;
        if (slot_) slot_->compare_exchange_strong(expected, 0, std::memory_order_relaxed);
    }
    SearchingMark(const SearchingMark&) = delete;
    SearchingMark& operator=(const SearchingMark&) = delete;

private:
    std::atomic<U64>* slot_;
    U64 key_;
};

// The main search's record.
SearchThread& mainSearchThread();
// Clears the history and killers of every thread and the transposition
// table, for the ResetHash option and the benches. Every word of them is
// atomic, so a running search only loses what it had learnt.
void clearSearchMemory();
// Nodes of the current (or last) search, summed over its threads.
uint64_t searchNodes();
// Zeroes the node count of every thread.
void clearSearchNodes();

// The number of threads a search uses, taking effect at the next search:
// clamped to 1 .. twice the processors (at most MAX_SEARCH_THREADS).
// Returns the number kept.
constexpr int MAX_SEARCH_THREADS = 256;
int setSearchThreads(int n);
int searchThreads();
int maxSearchThreads();
// The node limit of the running search (0: none), set by the search thread;
// the nodes of every thread count.
extern std::atomic<uint64_t> nodeLimit;
bool nodeLimitReached();

// parent is the parent position and move leads to the node (0 = null move);
// quiesce's pos is the parent position too.
int search(SearchThread& thread, const Position& parent, uint32_t move, int alpha, int beta, int depth, int ply);
int quiesce(SearchThread& thread, Position pos, uint32_t move, int alpha, int beta, int ply);
// pos is already made; checkers give check to its side to move (0 if none).
int quiesceWithChecks(SearchThread& thread, Position pos, int alpha, int beta, int ply, U64 checkers);

// Thread bodies; each frees the SearchArgs it receives.
void searchStart(void* args);
void searchRoot(void* args);
// Runs one root search of pos in an iteration thread and waits for it.
// Returns false when the thread could not be started.
// rootMoves, when not empty, are the only root moves searched.
bool runRootSearch(const Position& pos, int depth, int alpha, int beta, const std::vector<U64>& history,
                   const std::vector<uint32_t>& rootMoves = {});

// The benches.
void runBench();
// Returns the node total it prints.
uint64_t runBench2();

// Perft and divide.
uint64_t perftCount(Position pos, uint32_t move, int depth);
void perftStart(void* args);  // thread body, args is a SearchArgs
void perftDivide(Position pos, int depth);
// Runs perftStart on a copy of pos in a detached thread; false when no thread
// could be started.
bool startPerftThread(const Position& pos, int depth);
// Number of detached perft threads still running.
int perftThreadsRunning();

// ---------------------------------------------------------------------------
// Time manager and clocks. All times are u32 milliseconds of the wall clock.
struct TimeRecord {
    std::atomic<bool> infiniteTime{false};
    std::atomic<int> secondsPerMove{0};
    std::atomic<int> movesPerSession{0};
    std::atomic<int> incrementSeconds{0};
    // Fixed time per move and increment in ms (UCI movetime, decimal xboard
    // increments); added to the whole-second fields above.
    std::atomic<uint32_t> msPerMove{0};
    std::atomic<uint32_t> incrementMs{0};
    // No budget beyond this many ms (0: no cap). The UCI layer sets it from
    // the clock, so that the rule turning an empty budget into a second
    // never plans beyond the time left.
    std::atomic<uint32_t> budgetCapMs{0};
    std::atomic<uint32_t> timerStart{0};
    std::atomic<uint32_t> endTime{0};
    std::atomic<uint32_t> searchStartTime{0};
};
extern TimeRecord timeRecord;
// Inputs the protocol writes: the engine's clock in ms and the sd limit.
extern std::atomic<uint32_t> myTime;
extern std::atomic<int> depthLimit;

uint32_t getTimeMs();
// Whether the clock has reached a deadline. Times wrap every 49.7 days, so
// compare by signed difference: budgets stay far below 2^31 ms.
constexpr bool clockReached(uint32_t now, uint32_t deadline) { return int32_t(now - deadline) >= 0; }
// The budget counts from here: a clock reading (the `time` command) or the
// bad-score extension's fresh start.
void setTimerStart();
// Drops a pending clock reading, so the next budget counts from the start of
// its own search (a new game without clock commands).
void forgetTimerStart();
void setSearchStartTime();
uint32_t elapsedMs();
int timeIsUp();
void timeManager();
void setInfiniteTime();
void setFiniteTime();

// ---------------------------------------------------------------------------
// Narrow calls the protocol layer provides to the search. The xboard layer's
// are in force unless another protocol installs its own for the session.
struct ProtocolHooks {
    // Moves the engine has made in the game so far (for the moves-per-session
    // budget).
    int (*engineMovesMade)();
    // A ponder position is pending (ponderKey holds a real key).
    bool (*ponderPositionPending)();
    // Pondering is switched on (the protocol's `hard`).
    bool (*ponderingEnabled)();
    // Held around a decision about the game and the move that follows it.
    void (*lockGame)();
    void (*unlockGame)();
    // Under lockGame: the current game position has this key and the engine
    // is to move in it, so it still waits for the engine's move.
    bool (*gameWantsMove)(U64 key);
    // Plays and announces the engine's searched move.
    void (*playEngineMove)(uint32_t move);
    // The search ends without a table move and plays the first legal one.
    void (*noTableMove)();
    // Thinking output is on.
    bool (*thinkingEnabled)();
    // One thinking line for the root position: the line printed when the
    // best move changes, or the one that closes an iteration.
    void (*printThinkingLine)(int depth, int score, const Position* root, bool iterationEnd);
};
extern ProtocolHooks protocolHooks;

inline int engineMovesMade() { return protocolHooks.engineMovesMade(); }
inline bool ponderPositionPending() { return protocolHooks.ponderPositionPending(); }
inline bool ponderingEnabled() { return protocolHooks.ponderingEnabled(); }
inline void lockGame() { protocolHooks.lockGame(); }
inline void unlockGame() { protocolHooks.unlockGame(); }
inline bool gameWantsMove(U64 key) { return protocolHooks.gameWantsMove(key); }
inline void playEngineMove(uint32_t move) { protocolHooks.playEngineMove(move); }
inline bool thinkingEnabled() { return protocolHooks.thinkingEnabled(); }
inline void printThinkingLine(int depth, int score, const Position* root, bool iterationEnd) {
    protocolHooks.printThinkingLine(depth, score, root, iterationEnd);
}

// The benches search with thinking off and the engine playing no colour, and
// leave a new game behind: the start position, the engine playing black,
// thinking on, no opponent information.
void enterBenchMode();
void restoreNewGame();

// The principal variation the table holds from pos: legal moves only,
// ending after a mate, a fifty-move position or a cycle, at most maxMoves.
std::vector<uint32_t> tablePv(Position pos, int maxMoves);

// ---------------------------------------------------------------------------
// Implemented by the search for the protocol.
// Starts a search thread on args (which it frees) and records it as the
// current search thread. Returns false when no thread could be started.
bool startSearchThread(SearchArgs* args);
