// SPDX-License-Identifier: GPL-3.0-or-later
// search: alpha-beta and quiescence, the per-thread search record and the
// root's principal variation. The threads and their start/stop handshake
// are in search/threads.h, the clocks in search/timeman.h, perft and the
// benches in search/bench.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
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
    // Principal variations to find and report per iteration (1 to
    // MAX_MULTI_PV); the move played is always the first one's.
    int multiPv = 1;
};

// The search. Scores are centipawns for the side to move; being mated at
// distance ply scores ply - 32000.
// Scores beyond MATE_BOUND (hash/hash.h) are mate scores.
constexpr int MATE = 32000;
constexpr int MAX_PLY = 128;
constexpr int MAX_MULTI_PV = 256;

// How a root score relates to the true one: an aspiration window that
// failed high gives a lower bound, one that failed low an upper bound.
enum class ScoreBound : uint8_t { Exact, Lower, Upper };

// One root move's result as the search proved it: its score, the depth and
// the deepest ply reached, and the line collected on the way back up.
struct RootLine {
    uint32_t move = 0;
    int score = 0;
    int depth = 0;
    int selDepth = 0;
    ScoreBound bound = ScoreBound::Exact;
    int length = 0;
    uint32_t pv[MAX_PLY] = {};
};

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
    // Set for every thread of a game search of several threads: the search
    // reduces and prunes more (see selectiveReduction and staticPruning).
    bool selective = false;
    // The main search's best root move so far in this search, for when the
    // table loses the root entry (cleared while the search ran).
    std::atomic<uint32_t> rootMove{0};
    // Made the first time the record searches, kept for its lifetime.
    PawnCache* pawnCache = nullptr;
    // The line of every node in progress: entry ply holds the best line
    // below that node so far (pvLength moves), which its parent extends.
    int pvLength[MAX_PLY + 1] = {};
    uint32_t pv[MAX_PLY + 1][MAX_PLY + 1] = {};
    // The deepest ply reached since the iteration started.
    int selDepth = 0;
    // The main search: its iteration's best line so far, and the number of
    // variations this search reports.
    RootLine line;
    int multiPv = 1;
    // A helper's last finished iteration (depth 0: none yet), read after the
    // helper is joined, when the best of the threads' results is chosen.
    RootLine done;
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

// parent is the parent position and move leads to the node (0 = null move);
// quiesce's pos is the parent position too.
int search(SearchThread& thread, const Position& parent, uint32_t move, int alpha, int beta, int depth, int ply);
int quiesce(SearchThread& thread, Position pos, uint32_t move, int alpha, int beta, int ply);
// pos is already made; checkers give check to its side to move (0 if none).
int quiesceWithChecks(SearchThread& thread, Position pos, int alpha, int beta, int ply, U64 checkers);

// The principal variation the table holds from pos: legal moves only,
// ending after a mate, a fifty-move position or a cycle, at most maxMoves.
std::vector<uint32_t> tablePv(Position pos, int maxMoves);
// The moves of line that a game from pos can follow: legal ones, ending
// after a mate, a stalemate, the fifty-move rule or a third occurrence
// (counting the game's keys before pos).
std::vector<uint32_t> playablePv(Position pos, const uint32_t* line, int length, const std::vector<U64>& gameKeys);

// The variations of the current (or last) search, best first, for the
// closing report: the last complete iteration's, led by a newer first line
// when the unfinished iteration found one. Call it from the search thread
// or after the search.
int finalRootLines(RootLine* out, int max);
