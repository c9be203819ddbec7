// SPDX-License-Identifier: GPL-3.0-or-later
// The pawn cache hands out exactly the pawn terms worked out afresh, for
// positions that share pawns but differ in a king's square or the phase.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "eval/eval.h"
#include "eval/eval_stages.h"
#include "movegen/movegen.h"
#include "test_support.h"

// Every allocation of this test program, counted per thread, so that a test
// can tell whether the evaluation asked for memory.
namespace {
thread_local long allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align) {
    ++allocations;
    const std::size_t a = std::size_t(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using evalstage::PawnTerms;

bool sameTerms(const PawnTerms& a, const PawnTerms& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The cache this test program's threads evaluate with, as a search thread
// record's: made once, before any evaluation.
PawnCache* testCache() {
    static PawnCache* const cache = newPawnCache();
    return cache;
}

// Compares cache and computation at every node down to depth; returns the
// number of nodes. Sibling nodes share most pawns, so a cache that
// keyed on less than both colours' pawns would serve a sibling's terms.
long checkTree(const Position& root, int depth) {
    return forEachNode(root, depth, [](const Position& p) {
        PawnTerms fresh;
        evalstage::computePawnTerms(&p, &fresh);
        // Twice: the first lookup may fill the slot, the second must find it.
        for (int round = 0; round < 2; ++round)
            if (!sameTerms(evalstage::pawnTerms(&p), fresh)) {
                ADD_FAILURE() << "cached pawn terms differ: " << fenOf(p);
                return;
            }
    });
}

TEST(PawnCache, MatchesTheComputationAtEveryNodeOfSmallTrees) {
    usePawnCache(testCache());
    const char* roots[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "4k3/pp3p2/2p1p1p1/3pP2p/3P1P1P/2P3P1/PP6/4K3 w - - 0 1",
        "8/5k2/8/2Pp4/8/8/5K2/8 w - d6 0 1",
        "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPP1Q1PP/2KR3R w - - 0 14",
    };
    for (const char* fen : roots) EXPECT_GT(checkTree(fenPosition(fen), 3), 2) << fen;
}

// The terms that depend on a king's square are added per evaluation: with
// the same pawns, the passed pawns' bonus follows the enemy king, worked
// out by hand (3 per king step, twice for a pawn with a neighbour one row
// behind).
TEST(PawnCache, PassedPawnsFollowTheEnemyKing) {
    struct Case {
        const char* fen;
        int white, black;  // king-distance terms of each colour's passed pawns
    };
    const Case cases[] = {
        // d5 passed: black king e8 is one step from d8.
        {"4k3/8/8/3P4/8/8/6p1/4K3 w - - 0 1", 3, 3 * 2},
        {"k7/8/8/3P4/8/8/6p1/4K3 w - - 0 1", 3 * 3, 3 * 2},
        {"4k3/8/8/3P4/8/8/6p1/K7 w - - 0 1", 3, 3 * 6},
        // c4 and d5: both passed, d5 has c4 one row behind (twice), c4 not.
        {"7k/8/8/3P4/2P5/8/8/4K3 w - - 0 1", 3 * 5 + 2 * 3 * 4, 0},
    };
    usePawnCache(testCache());
    for (const Case& c : cases) {
        const Position p = fenPosition(c.fen);
        const PawnTerms& terms = evalstage::pawnTerms(&p);
        EXPECT_EQ(evalstage::passerKingTerm(&p, terms, WHITE), c.white) << c.fen;
        EXPECT_EQ(evalstage::passerKingTerm(&p, terms, BLACK), c.black) << c.fen;
    }
}

// The evaluation runs inside the search, where a failed allocation has no
// way out but an abort: on a new thread, as a search's, with the cache its
// record made before, the first evaluations with pawns allocate nothing.
TEST(PawnCache, FirstEvaluationsOnANewThreadAllocateNothing) {
    const Position positions[] = {
        fenPosition("r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPP1Q1PP/2KR3R w - - 0 14"),
        fenPosition("4k3/pp3p2/2p1p1p1/3pP2p/3P1P1P/2P3P1/PP6/4K3 w - - 0 1"),
        fenPosition("8/5k2/8/2Pp4/8/8/5K2/8 w - d6 0 1"),
    };
    long counted = -1;
    int sum = 0;
    PawnCache* const cache = testCache();
    std::thread search([&] {
        usePawnCache(cache);
        allocations = 0;
        for (const Position& p : positions) sum += evaluate(&p, -32000, 32000) + evalstage::pawnTerms(&p).passed[0];
        counted = allocations;
    });
    search.join();
    EXPECT_EQ(counted, 0) << sum;
}

}  // namespace
