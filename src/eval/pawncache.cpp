// SPDX-License-Identifier: GPL-3.0-or-later
// The pawn cache: the pawn terms of recently evaluated positions, by their
// exact inputs, both colours' pawns.
// Pawns move far less often than pieces in a search, so most evaluations
// find their pawn terms here instead of walking the pawns again. Each thread
// has a cache of its own, so nothing is shared and nothing is locked.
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

struct PawnCache {
    PawnEntry entries[1 << kCacheBits];
};

// Part of every thread's own storage, made with the thread and zeroed, so
// every entry starts unused: a search never allocates it while it runs, where
// a failure would have nowhere to go.
thread_local PawnCache cache;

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
    PawnEntry& e = cache.entries[slotOf(white, black)];
    if (e.used && e.white == white && e.black == black && keyed) return e.terms;
    computePawnTerms(pos, &e.terms);
    e.white = white;
    e.black = black;
    e.used = keyed;
    return e.terms;
}

}  // namespace evalstage
