// SPDX-License-Identifier: GPL-3.0-or-later
// The search's own: the marks of the nodes the threads of a search are
// searching, and the deferral of moves into them. Only the search's files
// (and its tests) include this.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

#include "search/search.h"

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

// With other threads beside it a game search is selective, so that every
// thread reaches deeper: a late quiet move is reduced by the logarithms of
// the depth and of its number, at least by the two plies of the plain
// search and by more only while a ply is left; the null move by one more
// ply for every six of depth.
constexpr int kReductionSize = 64;
extern const std::array<std::array<int8_t, kReductionSize>, kReductionSize> kSelectiveReduction;
inline int selectiveReduction(int depth, int moveNumber) {
    const int r = kSelectiveReduction[size_t(std::min(depth, kReductionSize - 1))]
                                     [size_t(std::min(moveNumber, kReductionSize - 1))];
    return std::max(2, std::min(r, depth - 2));
}
inline int nullMoveDepth(const SearchThread& t, int depth) { return depth - 4 - (t.selective ? depth / 6 : 0); }

// Near the horizon the selective search also trusts the static evaluation
// of a null-window node that is not in check nor extended: far enough above
// beta (a margin per ply) the node returns it without a search; far enough
// below alpha its quiet moves are not searched after the first, and neither
// are quiet moves past a count that grows with the square of the depth.
// Checking moves and passed-pawn pushes are always searched.
constexpr int kStaticCutDepth = 6;
constexpr int kStaticCutMargin = 90;
constexpr int kFutileDepth = 3;
constexpr int kFutileMargin = 120;
constexpr int kMoveCountDepth = 4;
constexpr int moveCountLimit(int depth) { return 3 + depth * depth; }

// One pass over the root moves given (all when none are) to depth for the
// window (alpha, beta); returns the best score. The best line goes to *line
// (nullptr: the thread's own record's). The main search's pass speaks for
// the root: it stores the root entry and prints the thinking lines.
int rootIteration(SearchThread& t, const Position& pos, int depth, int alpha, int beta,
                  const std::vector<uint32_t>& rootMoves, RootLine* line = nullptr);
// Searches the root move m to depth within (alpha, beta) and returns its
// score; a score above alpha leaves the line it leads in *line. With
// shallowerFirst a quiet move is first tried one ply shallower with the null
// window at alpha, and one that stays below is not searched deeper.
int searchRootMove(SearchThread& t, const Position& pos, uint32_t m, int alpha, int beta, int depth,
                   bool shallowerFirst, RootLine* line);
// One iteration of the main search that finds t.multiPv variations (the
// first as with one, the others in one more pass) and reports them best first.
void multiPvIteration(SearchThread& t, const Position& pos, int depth, int alpha, int beta,
                      const std::vector<uint32_t>& rootMoves);
// A helper's iteration when the main search finds `count` variations: the
// same passes, each over the moves its earlier passes did not find, so
// that the table serves every variation the main search looks for.
void helperMultiPvIteration(SearchThread& t, const Position& pos, int depth, const std::vector<uint32_t>& rootMoves,
                            int count);
// Forgets the variations of the last search (a new search starts).
void resetRootLines();
// The aspiration window of an iteration after the score of the last one.
void aspirationWindow(int depth, int prevScore, int* alpha, int* beta);
// The result a search of several threads plays and shows: results[0] is the
// main search's best line, the others the helpers' last finished iterations
// (depth 0: none). The deepest result wins, the better score among equally
// deep ones, the main search's on a full tie; a proven mate for the side to
// move comes first, the shortest one.
int chooseResult(const RootLine* results, int count);
