// SPDX-License-Identifier: GPL-3.0-or-later
// The pawn cache: the pawn terms of recently evaluated positions, by their
// exact inputs (both colours' pawns, both kings' squares, the endgame flag).
// Pawns move far less often than pieces in a search, so most evaluations
// find their pawn terms here instead of walking the pawns again. Each thread
// has a cache of its own, so nothing is shared and nothing is locked.
#include <memory>

#include "eval/eval_stages.h"

namespace evalstage {
namespace {

// 4096 entries of one cache line each: 256 KB, well inside a core's L2.
constexpr int kCacheBits = 12;

struct alignas(64) PawnEntry {
    U64 white;
    U64 black;
    uint32_t kingsAndPhase;  // 0 (no valid position) in an unused entry
    PawnTerms terms;
};
static_assert(sizeof(PawnEntry) == 64, "one entry per cache line");

struct PawnCache {
    PawnEntry entries[1 << kCacheBits];
};

// Allocated on a thread's first evaluation; zeroed, so every entry is unused.
thread_local std::unique_ptr<PawnCache> cache;

// Both kings, the flag and a bit that no unused (zero) entry has.
inline uint32_t kingsAndPhase(const Position* pos, int endgame) {
    return uint32_t(pos->KingPos[WHITE]) | uint32_t(pos->KingPos[BLACK]) << 8 | uint32_t(endgame) << 16 | 1u << 24;
}

inline uint32_t slotOf(U64 white, U64 black, uint32_t kings) {
    const U64 mix = (white * C64(0x9E3779B97F4A7C15)) ^ (black * C64(0xC2B2AE3D27D4EB4F)) ^
                    (U64(kings) * C64(0x165667B19E3779F9));
    return uint32_t(mix >> (64 - kCacheBits));
}

}  // namespace

const PawnTerms& pawnTerms(const Position* pos, int endgame) {
    const U64 pawns = pos->Pieces[PAWN];
    const U64 white = pos->PiecesSide[WHITE] & pawns, black = pos->PiecesSide[BLACK] & pawns;
    if (!cache) cache = std::make_unique<PawnCache>();
    // The terms read every pawn through the colour boards except the one in
    // front of a pawn, which they read from the pawn board: a position whose
    // pawn board is not the union of the two colours' pawns is not keyed by
    // them, and is worked out in a slot of its own, never found again.
    const uint32_t kings = kingsAndPhase(pos, endgame);
    PawnEntry& e = cache->entries[slotOf(white, black, kings)];
    if (e.white == white && e.black == black && e.kingsAndPhase == kings && (white | black) == pawns) return e.terms;
    computePawnTerms(pos, endgame, &e.terms);
    const bool keyed = (white | black) == pawns;
    e.white = white;
    e.black = black;
    e.kingsAndPhase = keyed ? kings : 0;
    return e.terms;
}

}  // namespace evalstage
