// SPDX-License-Identifier: GPL-3.0-or-later
// The pawn cache: the pawn terms of recently evaluated positions, by their
// exact inputs, both colours' pawns.
// Pawns move far less often than pieces in a search, so most evaluations
// find their pawn terms here instead of walking the pawns again. Each thread
// has a cache of its own, so nothing is shared and nothing is locked.
#include <new>

#include "eval/eval.h"
#include "eval/eval_stages.h"

namespace evalstage {
namespace {

// 4096 entries of one cache line each: 256 KB, well inside a core's L2.
constexpr int kCacheBits = 12;

struct alignas(64) PawnEntry {
    U64 white;
    U64 black;
    uint32_t used;  // 0 in an entry never written
    PawnTerms terms;
};
static_assert(sizeof(PawnEntry) == 64, "one entry per cache line");

}  // namespace
}  // namespace evalstage

struct PawnCache {
    evalstage::PawnEntry entries[1 << evalstage::kCacheBits];
};

namespace evalstage {
namespace {

// The cache of the record this thread evaluates for (none: no caching), and
// the terms of an uncached lookup. A search never allocates while it runs,
// where a failure would have nowhere to go.
thread_local PawnCache* cache = nullptr;
thread_local PawnTerms uncached;

inline uint32_t slotOf(U64 white, U64 black) {
    const U64 mix = (white * C64(0x9E3779B97F4A7C15)) ^ (black * C64(0xC2B2AE3D27D4EB4F));
    return uint32_t(mix >> (64 - kCacheBits));
}

}  // namespace

const PawnTerms& pawnTerms(const Position* pos) {
    const U64 pawns = pos->Pieces[PAWN];
    const U64 white = pos->PiecesSide[WHITE] & pawns, black = pos->PiecesSide[BLACK] & pawns;
    // The terms read the pawns through the colour boards: a position whose
    // pawn board is not the union of the two colours' pawns, or whose
    // colours share a pawn, is not keyed by them and is worked out in a
    // slot of its own, never found again.
    const bool keyed = (white | black) == pawns && !(white & black);
    if (!cache) {
        computePawnTerms(pos, &uncached);
        return uncached;
    }
    PawnEntry& e = cache->entries[slotOf(white, black)];
    if (e.used && e.white == white && e.black == black && keyed) return e.terms;
    computePawnTerms(pos, &e.terms);
    e.white = white;
    e.black = black;
    e.used = keyed;
    return e.terms;
}

}  // namespace evalstage

// Value-initialised: every entry starts unused.
PawnCache* newPawnCache() { return new (std::nothrow) PawnCache(); }

void usePawnCache(PawnCache* cache) { evalstage::cache = cache; }
