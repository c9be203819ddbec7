// SPDX-License-Identifier: GPL-3.0-or-later
// The move of a search of several threads: the best of the threads' results.
#include "hash/hash.h"
#include "search/search.h"
#include "search/searching.h"

namespace {

bool isResult(const RootLine& r) { return r.depth > 0 && r.move != 0; }

// b is a better result than a: deeper, then a better score.
bool isBetter(const RootLine& b, const RootLine& a) {
    return b.depth > a.depth || (b.depth == a.depth && b.score > a.score);
}

}  // namespace

int chooseResult(const RootLine* results, int count) {
    if (count <= 1 || !isResult(results[0])) return 0;
    int mate = -1;
    for (int i = 0; i < count; ++i) {
        const RootLine& r = results[i];
        if (!isResult(r)) continue;
        // A mate a thread proved is played whatever the others think.
        if (r.score > MATE_BOUND && r.bound != ScoreBound::Upper && (mate < 0 || r.score > results[mate].score))
            mate = i;
    }
    if (mate >= 0) return mate;
    // Otherwise the deepest result: a vote of shallower ones would outweigh
    // what a deeper search has just found (a new best move late in an
    // iteration), and lost games for it.
    int chosen = 0;
    for (int i = 1; i < count; ++i)
        if (isResult(results[i]) && isBetter(results[i], results[chosen])) chosen = i;
    return chosen;
}
