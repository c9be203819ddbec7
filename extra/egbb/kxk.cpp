// SPDX-License-Identifier: GPL-3.0-or-later
// Retrograde analysis of king and piece against king.
//
// The strong side is white and moves up the board. A weak-side position is
// lost when every king move leads to a won position, and a strong-side
// position is won as soon as one move leads to a lost one; so the solver walks
// outward from the mates, level by level in plies, generating moves backwards.
// Positions left over when no level grows any more are draws. Captures of the
// piece leave the table (bare kings: a draw) and pawn promotions leave it for
// the other tables, which are solved first.
#include "kxk.h"

#include <vector>

namespace egbb {
namespace {

using Bits = uint64_t;

constexpr Bits bit(int sq) { return Bits(1) << sq; }
constexpr int fileOf(int sq) { return sq & 7; }
constexpr int rankOf(int sq) { return sq >> 3; }
constexpr bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }
inline int popFirst(Bits* set) {
    const int sq = __builtin_ctzll(*set);
    *set &= *set - 1;
    return sq;
}

struct Step {
    int file, rank;
};
constexpr Step kKingSteps[8] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr Step kKnightSteps[8] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};

constexpr std::array<Bits, 64> leaperTable(const Step* steps) {
    std::array<Bits, 64> table{};
    for (int sq = 0; sq < 64; ++sq)
        for (int i = 0; i < 8; ++i) {
            const int f = fileOf(sq) + steps[i].file, r = rankOf(sq) + steps[i].rank;
            if (onBoard(f, r)) table[sq] |= bit(r * 8 + f);
        }
    return table;
}
constexpr std::array<Bits, 64> kKingAttacks = leaperTable(kKingSteps);
constexpr std::array<Bits, 64> kKnightAttacks = leaperTable(kKnightSteps);

// Rays from each square to the edge, one table per direction; the rook's
// four come first. A direction whose steps raise the square index has its
// nearest blocker at the lowest bit.
constexpr Step kDirections[8] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
constexpr bool kRising[8] = {true, true, false, false, true, true, false, false};

constexpr std::array<std::array<Bits, 64>, 8> rayTables() {
    std::array<std::array<Bits, 64>, 8> rays{};
    for (int d = 0; d < 8; ++d)
        for (int sq = 0; sq < 64; ++sq)
            for (int f = fileOf(sq) + kDirections[d].file, r = rankOf(sq) + kDirections[d].rank; onBoard(f, r);
                 f += kDirections[d].file, r += kDirections[d].rank)
                rays[d][sq] |= bit(r * 8 + f);
    return rays;
}
constexpr std::array<std::array<Bits, 64>, 8> kRays = rayTables();

// Attacks along directions first .. first + 3 (0: rook, 4: bishop).
Bits slide(int sq, Bits occupied, int first) {
    Bits set = 0;
    for (int d = first; d < first + 4; ++d) {
        Bits ray = kRays[d][sq];
        if (const Bits blockers = ray & occupied)
            ray ^= kRays[d][kRising[d] ? __builtin_ctzll(blockers) : 63 - __builtin_clzll(blockers)];
        set |= ray;
    }
    return set;
}

// Squares attacked by the strong piece on sq; a pawn attacks diagonally up.
Bits attacks(int kind, int sq, Bits occupied) {
    switch (kind) {
        case PAWN_KIND: {
            Bits set = 0;
            if (rankOf(sq) < 7) {
                if (fileOf(sq) > 0) set |= bit(sq + 7);
                if (fileOf(sq) < 7) set |= bit(sq + 9);
            }
            return set;
        }
        case KNIGHT_KIND: return kKnightAttacks[sq];
        case BISHOP_KIND: return slide(sq, occupied, 4);
        case ROOK_KIND: return slide(sq, occupied, 0);
        default: return slide(sq, occupied, 4) | slide(sq, occupied, 0);
    }
}

// Empty squares from which the piece can have moved to `to` without
// capturing (the weak side owns nothing but its king).
Bits origins(int kind, int to, Bits occupied) {
    if (kind != PAWN_KIND) return attacks(kind, to, occupied) & ~occupied;
    Bits set = 0;
    if (rankOf(to) >= 2 && !(occupied & bit(to - 8))) {
        set |= bit(to - 8);
        if (rankOf(to) == 3 && !(occupied & bit(to - 16))) set |= bit(to - 16);
    }
    return set;
}

bool placementIsLegal(int kind, int strongKing, int weakKing, int piece) {
    if (strongKing == weakKing || strongKing == piece || weakKing == piece) return false;
    if (kKingAttacks[strongKing] & bit(weakKing)) return false;
    return kind != PAWN_KIND || (rankOf(piece) != 0 && rankOf(piece) != 7);
}

// Only the strong king can stand between the piece and the weak king.
bool weakInCheck(int kind, int strongKing, int weakKing, int piece) {
    if (kind == PAWN_KIND || kind == KNIGHT_KIND) return (attacks(kind, piece, 0) & bit(weakKing)) != 0;
    const int first = kind == BISHOP_KIND ? 4 : 0, last = kind == ROOK_KIND ? 4 : 8;
    for (int d = first; d < last; ++d)
        if (kRays[d][piece] & bit(weakKing)) return !(kRays[d][piece] & ~kRays[d][weakKing] & bit(strongKing));
    return false;
}

class Solver {
public:
    Solver(int kind, Endings* endings) : kind_(kind), endings_(endings), table_(endings->table[kind]) {}

    void run() {
        classify();
        if (kind_ == PAWN_KIND) addPromotions();
        for (int level = 0; level + 1 < DRAW && (!current_.empty() || level < lastPending_); ++level) {
            next_.clear();
            if (level % 2 == 0) {
                for (const uint32_t idx : current_) markWinningPredecessors(idx, level + 1);
                for (const uint32_t idx : pending_[level + 1]) resolveWin(idx, level + 1);
            } else {
                for (const uint32_t idx : current_) countDownPredecessors(idx, level + 1);
            }
            current_.swap(next_);
        }
    }

private:
    // First pass: illegal placements, mates, stalemates, captures of the
    // piece; everything else waits with its count of weak king moves.
    void classify() {
        movesLeft_.assign(PLACEMENTS, 0);
        pending_.assign(DRAW, {});
        for (int idx = 0; idx < PLACEMENTS; ++idx) {
            const int sk = idx >> 12, wk = (idx >> 6) & 63, ps = idx & 63;
            if (!placementIsLegal(kind_, sk, wk, ps)) {
                table_[STRONG_TO_MOVE][idx] = table_[WEAK_TO_MOVE][idx] = ILLEGAL;
                continue;
            }
            const bool check = weakInCheck(kind_, sk, wk, ps);
            table_[STRONG_TO_MOVE][idx] = check ? ILLEGAL : DRAW;
            table_[WEAK_TO_MOVE][idx] = DRAW;

            // The weak king does not shield squares behind it from a slider.
            const Bits hit = attacks(kind_, ps, bit(sk) | bit(ps)) | kKingAttacks[sk];
            int moves = 0;
            bool canCapture = false;
            for (Bits targets = kKingAttacks[wk]; targets;) {
                const int to = popFirst(&targets);
                if (to == ps)
                    canCapture = canCapture || !(kKingAttacks[sk] & bit(ps));
                else if (!(hit & bit(to)))
                    ++moves;
            }
            if (canCapture) continue;
            if (moves == 0) {
                if (check) {
                    table_[WEAK_TO_MOVE][idx] = 0;
                    current_.push_back(uint32_t(idx));
                }
                continue;
            }
            movesLeft_[idx] = uint8_t(moves);
        }
    }

    // A pawn on the seventh rank promotes into the solved tables; the best
    // of the four pieces counts (a queen may stalemate where a rook wins).
    void addPromotions() {
        for (int idx = 0; idx < PLACEMENTS; ++idx) {
            if (table_[STRONG_TO_MOVE][idx] != DRAW) continue;
            const int sk = idx >> 12, wk = (idx >> 6) & 63, ps = idx & 63;
            if (rankOf(ps) != 6 || sk == ps + 8 || wk == ps + 8) continue;
            int best = DRAW;
            for (int kind = KNIGHT_KIND; kind <= QUEEN_KIND; ++kind) {
                const int lost = endings_->table[kind][WEAK_TO_MOVE][placementIndex(sk, wk, ps + 8)];
                if (lost < DRAW && lost + 1 < best) best = lost + 1;
            }
            if (best < DRAW) {
                pending_[best].push_back(uint32_t(idx));
                if (best > lastPending_) lastPending_ = best;
            }
        }
    }

    void resolveWin(uint32_t idx, int plies) {
        if (table_[STRONG_TO_MOVE][idx] != DRAW) return;
        table_[STRONG_TO_MOVE][idx] = uint8_t(plies);
        next_.push_back(idx);
    }

    // idx is a lost weak-side position: every strong move into it wins.
    // Origins that would leave the weak king in check are marked illegal, so
    // resolveWin passes them by.
    void markWinningPredecessors(uint32_t idx, int plies) {
        const int sk = idx >> 12, wk = (idx >> 6) & 63, ps = idx & 63;
        const Bits occupied = bit(sk) | bit(wk) | bit(ps);
        for (Bits from = kKingAttacks[sk] & ~occupied & ~kKingAttacks[wk]; from;)
            resolveWin(uint32_t(placementIndex(popFirst(&from), wk, ps)), plies);
        for (Bits from = origins(kind_, ps, bit(sk) | bit(wk)) & ~occupied; from;)
            resolveWin(uint32_t(placementIndex(sk, wk, popFirst(&from))), plies);
    }

    // idx is a won strong-side position: each weak king move into it closes
    // one more escape; a position with none left is lost.
    void countDownPredecessors(uint32_t idx, int plies) {
        const int sk = idx >> 12, wk = (idx >> 6) & 63, ps = idx & 63;
        for (Bits from = kKingAttacks[wk] & ~bit(sk) & ~bit(ps) & ~kKingAttacks[sk]; from;) {
            const uint32_t p = uint32_t(placementIndex(sk, popFirst(&from), ps));
            if (movesLeft_[p] == 0 || --movesLeft_[p] != 0) continue;
            table_[WEAK_TO_MOVE][p] = uint8_t(plies);
            next_.push_back(p);
        }
    }

    int kind_;
    Endings* endings_;
    Table& table_;
    std::vector<uint8_t> movesLeft_;
    std::vector<std::vector<uint32_t>> pending_;
    int lastPending_ = 0;
    std::vector<uint32_t> current_, next_;
};

}  // namespace

void solveEndings(Endings* endings) {
    for (int kind : {QUEEN_KIND, ROOK_KIND, BISHOP_KIND, KNIGHT_KIND, PAWN_KIND}) Solver(kind, endings).run();
}

}  // namespace egbb
