// SPDX-License-Identifier: GPL-3.0-or-later
// Several principal variations: each iteration of the main search finds the
// best root move as without them, then the best K - 1 of the other moves in
// one more pass over them, and reports them ordered by score. The lines a
// game can follow, for the reports of both protocols.
#include <algorithm>
#include <array>
#include <mutex>

#include "hash/hash.h"
#include "movegen/movegen.h"
#include "moveordering/moveordering.h"
#include "search/search.h"
#include "search/searching.h"
#include "search/threads.h"

namespace {

// From this place in a variation search's order on, a quiet move is tried one
// ply shallower first: most only confirm they are worse.
constexpr int kLateVariationMove = 3;

// The main search's variations. Only the iteration thread of the running
// search writes them, and the search thread reads them after joining it.
struct Variations {
    // The last complete iteration's, best first.
    std::array<RootLine, MAX_MULTI_PV> done;
    int doneCount = 0;
    int doneDepth = 0;
    // The iteration in progress, in the order found.
    std::array<RootLine, MAX_MULTI_PV> current;
};
Variations variations;

// A root move and its score in a variation.
struct MoveScore {
    uint32_t move;
    int score;
};

// The main search's last complete variations, best first, for its helpers:
// they search their later variations in the same order and windows, and so
// fill the table with what the main search's next pass asks of it.
struct SharedVariations {
    std::mutex lock;
    std::vector<MoveScore> lines;
};
SharedVariations shared;

std::vector<MoveScore> movesAndScores(const RootLine* lines, int count) {
    std::vector<MoveScore> out;
    for (int j = 0; j < count; ++j) out.push_back({lines[j].move, lines[j].score});
    return out;
}

bool byScore(const RootLine& x, const RootLine& y) { return x.score > y.score; }

bool hasMove(const std::vector<uint32_t>& moves, uint32_t m) {
    return std::find(moves.begin(), moves.end(), m & MOVE_BITS) != moves.end();
}

// The root moves a search may report: the legal ones, or those of
// searchmoves.
std::vector<uint32_t> reportableMoves(const Position& pos, const std::vector<uint32_t>& rootMoves) {
    MoveList ml;
    genMoves(&pos, &ml);
    std::vector<uint32_t> moves;
    for (int i = 0; i < ml.moveCount; ++i) {
        const uint32_t m = ml.moves[i].move & MOVE_BITS;
        if (rootMoves.empty() || hasMove(rootMoves, m)) moves.push_back(m);
    }
    return moves;
}

// The moves after the first variation's in the order they are searched: the
// last iteration's variations first, best first, then the rest as the move
// ordering puts them.
std::vector<uint32_t> orderedRest(SearchThread& t, const Position& pos, const std::vector<uint32_t>& rest,
                                  const std::vector<MoveScore>& last) {
    std::vector<uint32_t> order;
    for (const MoveScore& l : last)
        if (hasMove(rest, l.move) && !hasMove(order, l.move)) order.push_back(l.move);
    MoveList ml;
    genMoves(&pos, &ml);
    orderMoves(&pos, &ml, 0, 0, t.tables);
    sortMoves(&ml);
    for (int i = 0; i < ml.moveCount; ++i) {
        const uint32_t m = ml.moves[i].move;
        if (hasMove(rest, m) && !hasMove(order, m)) order.push_back(m);
    }
    return order;
}

// The score of root move m among the last lines, when it is one of theirs.
bool lastScore(const std::vector<MoveScore>& last, uint32_t m, int* score) {
    for (const MoveScore& l : last)
        if (l.move == (m & MOVE_BITS)) {
            *score = l.score;
            return true;
        }
    return false;
}

// The best `want` of the moves in order, into found (best first), in one
// pass: each of the first `want` gets its exact score (in a window around its
// score among the last iteration's lines, when it has one); every later move
// only has to show that it beats the worst of those found so far, and one
// that does gets its exact score and takes that one's place. A pass per
// variation would prove every remaining move below each variation in turn;
// one pass proves each below the last.
void nextVariations(SearchThread& t, const Position& pos, int depth, const std::vector<uint32_t>& order, int want,
                    RootLine* found, const std::vector<MoveScore>& last) {
    int count = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const uint32_t m = order[i];
        if (t.index == 0) rootMoveStarted(depth, m, int(i) + 2);
        RootLine line;
        if (count < want) {
            int a = -MATE, b = MATE, score;
            if (lastScore(last, m, &score)) aspirationWindow(depth, score, &a, &b);
            const int v = searchRootMove(t, pos, m, a, b, depth, false, &line);
            if ((v <= a || v >= b) && (a > -MATE || b < MATE))
                searchRootMove(t, pos, m, -MATE, MATE, depth, false, &line);
            found[count++] = line;
        } else {
            const int worst = found[count - 1].score;
            if (searchRootMove(t, pos, m, worst, worst + 1, depth, int(i) >= kLateVariationMove, &line) <= worst)
                continue;
            if (searchRootMove(t, pos, m, worst, MATE, depth, false, &line) <= worst) continue;
            found[count - 1] = line;
        }
        std::stable_sort(found, found + count, byScore);
    }
}

}  // namespace

void resetRootLines() {
    variations.doneCount = 0;
    variations.doneDepth = 0;
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.lines.clear();
}

void multiPvIteration(SearchThread& t, const Position& pos, int depth, int alpha, int beta,
                      const std::vector<uint32_t>& rootMoves) {
    // The root moves this search may report, as the first pass sees them.
    std::vector<uint32_t> candidates = reportableMoves(pos, rootMoves);
    if (candidates.empty()) candidates = reportableMoves(pos, {});
    const int count = std::min(t.multiPv, int(candidates.size()));
    const bool lastKnown = variations.doneDepth == depth - 1;

    // The first variation: the search as with one.
    rootIteration(t, pos, depth, alpha, beta, rootMoves);
    variations.current[0] = t.line;

    // The next ones: the best count - 1 of the other moves.
    std::vector<uint32_t> rest;
    for (uint32_t m : candidates)
        if (m != t.line.move) rest.push_back(m);
    if (count > 1) {
        const std::vector<MoveScore> last =
            movesAndScores(variations.done.data(), lastKnown ? variations.doneCount : 0);
        nextVariations(t, pos, depth, orderedRest(t, pos, rest, last), count - 1, variations.current.data() + 1, last);
    }

    // Best first; the move played is the first line's.
    std::stable_sort(variations.current.begin(), variations.current.begin() + count, byScore);
    const RootLine& top = variations.current[0];
    if (top.move != t.line.move) {
        storeRootHash(pos.HashKey, top.move, -MATE, MATE, top.score, depth, 0);
        t.rootMove.store(top.move, std::memory_order_relaxed);
        t.line = top;
    }
    std::copy_n(variations.current.begin(), count, variations.done.begin());
    variations.doneCount = count;
    variations.doneDepth = depth;
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.lines = movesAndScores(variations.done.data(), count);
    }
    if (thinkingEnabled()) printRootLines(&pos, variations.done.data(), count, LinesKind::IterationEnd);
}

void helperMultiPvIteration(SearchThread& t, const Position& pos, int depth, const std::vector<uint32_t>& rootMoves,
                            int count) {
    const std::vector<uint32_t> candidates = reportableMoves(pos, rootMoves);
    if (candidates.empty()) return;
    count = std::min(count, int(candidates.size()));
    RootLine first;
    rootIteration(t, pos, depth, -MATE, MATE, rootMoves, &first);
    if (first.move == 0 || count < 2) return;
    std::vector<uint32_t> rest;
    for (uint32_t m : candidates)
        if (m != first.move) rest.push_back(m);
    std::vector<MoveScore> last;
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        last = shared.lines;
    }
    std::vector<RootLine> found(size_t(count - 1));
    nextVariations(t, pos, depth, orderedRest(t, pos, rest, last), count - 1, found.data(), last);
}

int finalRootLines(RootLine* out, int max) {
    const SearchThread& t = mainSearchThread();
    int n = 0;
    if (t.line.length > 0 && max > 0 && (t.multiPv == 1 || t.line.depth > variations.doneDepth)) out[n++] = t.line;
    if (t.multiPv == 1) return n;
    for (int j = 0; j < variations.doneCount && n < max; ++j)
        if (n == 0 || variations.done[size_t(j)].move != out[0].move) out[n++] = variations.done[size_t(j)];
    return std::min(n, t.multiPv);
}

std::vector<uint32_t> playablePv(Position pos, const uint32_t* line, int length, const std::vector<U64>& gameKeys) {
    std::vector<uint32_t> moves;
    std::vector<U64> keys = gameKeys;
    keys.push_back(pos.HashKey);
    for (int i = 0; i < length; ++i) {
        MoveList legal;
        genMoves(&pos, &legal);
        if (legal.moveCount == 0 || pos.Fifty >= 100 || !listHasMove(legal, line[i])) break;
        moves.push_back(line[i]);
        makemove(&pos, line[i]);
        // A third occurrence ends the game there.
        const U64 key = pos.HashKey;
        if (std::count(keys.begin(), keys.end(), key) >= 2) break;
        keys.push_back(key);
    }
    return moves;
}
