// SPDX-License-Identifier: GPL-3.0-or-later
// The move of a search of several threads: the threads' results vote.
#include <algorithm>
#include <vector>

#include "hash/hash.h"
#include "search/search.h"
#include "search/searching.h"

namespace {

// Keeps a result that only just beats the worst from weighing nothing.
constexpr long kVoteFloor = 10;

bool isResult(const RootLine& r) { return r.depth > 0 && r.move != 0; }

// b shows the winning move better than a: deeper, then a better score.
bool showsBetter(const RootLine& b, const RootLine& a) {
    return b.depth > a.depth || (b.depth == a.depth && b.score > a.score);
}

}  // namespace

int chooseResult(const RootLine* results, int count) {
    if (count <= 1 || !isResult(results[0])) return 0;
    int worst = MATE;
    int mate = -1;
    for (int i = 0; i < count; ++i) {
        const RootLine& r = results[i];
        if (!isResult(r)) continue;
        worst = std::min(worst, r.score);
        // A mate a thread proved is played whatever the others think.
        if (r.score > MATE_BOUND && r.bound != ScoreBound::Upper && (mate < 0 || r.score > results[mate].score))
            mate = i;
    }
    if (mate >= 0) return mate;

    std::vector<long> votes(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        if (!isResult(results[i])) continue;
        const long weight = (long(results[i].score) - worst + kVoteFloor) * results[i].depth;
        for (int j = 0; j < count; ++j)
            if (isResult(results[j]) && results[j].move == results[i].move) votes[size_t(j)] += weight;
    }
    int chosen = 0;
    for (int i = 1; i < count; ++i) {
        if (!isResult(results[i])) continue;
        const long v = votes[size_t(i)];
        const long best = votes[size_t(chosen)];
        if (v > best ||
            (v == best && results[i].move == results[chosen].move && showsBetter(results[i], results[chosen])))
            chosen = i;
    }
    return chosen;
}
