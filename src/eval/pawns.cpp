// SPDX-License-Identifier: GPL-3.0-or-later
// Pawn structure and passed pawns, rooks on files and near the enemy king,
// and the bishop patterns. The pawn terms of both colours come first (from
// the pawn cache): the bishops read the blocked pawns of both.
#include <array>

#include "eval/eval_stages.h"

namespace evalstage {
namespace {

// Pawn structure.
constexpr int kDoubledPenalty = 15;
constexpr int kIsolatedPenalty = 15;
// Backward pawns, laid out as printed from white's side (rank 8 first).
constexpr std::array<int, 64> kBackwardPenalty = {
    0, 0, 0,  0,  0,  0,  0, 0,  //
    6, 8, 10, 15, 15, 10, 8, 6,  //
    6, 8, 10, 15, 15, 10, 8, 6,  //
    6, 8, 10, 20, 20, 10, 8, 6,  //
    6, 8, 15, 20, 20, 15, 8, 6,  //
    4, 6, 15, 20, 20, 15, 6, 4,  //
    2, 4, 8,  10, 10, 8,  4, 2,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
};

// Passed and candidate pawns: kPassedRankWeight x (rows to go)^2, plus the
// same weight x the enemy king's distance to the promotion square for a
// passed pawn, plus kPassedBase.
constexpr int kPassedRankWeight = 3;
constexpr int kPassedBase = 25;
constexpr int kCandidateDivisor = 2;      // a sound candidate gets half its base
constexpr int kWeakCandidateDivisor = 4;  // a doubled, isolated or backward one a quarter

// Rooks whose own rearmost pawn on the file is not in front of them.
constexpr int kRookNearKing = 15;  // middlegame, within two files of the enemy king
constexpr int kRookKingFileSpan = 2;
constexpr int kRookOpenFile = 18;     // plus the row, no enemy pawn on the file
constexpr int kRookHalfOpenFile = 8;  // plus the row, enemy pawns on the file

// Bishops, squares in white's frame.
constexpr int kBishopBlocksCentrePawn = 25;  // middlegame, on d3/e3 before the d2/e2 pawn
constexpr int kBishopTrapped = 50;           // on a7/h7 shut in by the b7/g7 pawn
constexpr int kBishopBlockedPawnColour = 5;  // per blocked pawn on the bishop's square colour
constexpr int kD2 = 11, kE2 = 12, kD3 = 19, kE3 = 20;
constexpr int kA7 = 48, kB7 = 49, kG7 = 54, kH7 = 55;

inline bool holds(U64 set, int sq) { return (set & BitMask[sq]) != 0; }

}  // namespace

void addPawns(const Position* pos, const RearRows& rear, int x, PawnTerms* out) {
    const int e = x ^ 1;
    const int* own = rear.row[x];
    int structure = 0, passed = 0;
    for (U64 b = pos->PiecesSide[x] & pos->Pieces[PAWN]; b; b &= b - 1) {
        const int s = FirstSquare(b);
        const int r = relRow(x, s);
        const int f = fileOf(s);
        const int left = own[f], same = own[f + 1], right = own[f + 2];
        int weak = 0;

        // A friendly pawn behind this one.
        if (same > r) {
            structure -= kDoubledPenalty;
            ++weak;
        }
        if (left == 0 && right == 0) {
            structure -= kIsolatedPenalty;
            ++weak;
        } else if (left < r && right < r) {
            structure -= kBackwardPenalty[tableIndex(x, s)];
            ++weak;
        }

        // An enemy pawn ahead on the file stops both terms.
        if (enemyRear(rear, e, f + 1) < r) continue;
        const bool leftClear = enemyRear(rear, e, f) >= r;
        const bool rightClear = enemyRear(rear, e, f + 2) >= r;
        const int toGo = 7 - r;
        if (leftClear && rightClear) {
            // The enemy king's distance joins the bonus per evaluation.
            int bonus = kPassedRankWeight * toGo * toGo + kPassedBase;
            out->passers[x] |= BitMask[s];
            if (left == r + 1 || right == r + 1) {
                bonus *= 2;
                out->connected |= BitMask[s];
            }
            passed += bonus;
        } else if (leftClear || rightClear) {
            const int base = kPassedRankWeight * toGo * toGo + kPassedBase;
            passed += base / (weak ? kWeakCandidateDivisor : kCandidateDivisor);
        }
    }
    out->structure[x] = int16_t(structure);
    out->passed[x] = int16_t(passed);
}

int passedKingTerm(const Position* pos, const PawnTerms& terms, int x) {
    const int enemyKing = pos->KingPos[x ^ 1];
    int sum = 0;
    for (U64 b = terms.passers[x]; b; b &= b - 1) {
        const int s = FirstSquare(b);
        const int promotion = x == WHITE ? squareAt(fileOf(s), 7) : squareAt(fileOf(s), 0);
        const int term = kPassedRankWeight * kingDistance(enemyKing, promotion);
        sum += terms.connected & BitMask[s] ? 2 * term : term;
    }
    return sum;
}

namespace {

constexpr U64 kFileA = C64(0x0101010101010101);

// The row of colour x's rearmost pawn on file f in x's frame (the largest
// row of its pawns there), 0 when it has none.
inline int rearRowOn(const Position* pos, int x, int f) {
    const U64 pawns = pos->PiecesSide[x] & pos->Pieces[PAWN] & (kFileA << f);
    if (!pawns) return 0;
    return relRow(x, x == WHITE ? FirstSquare(pawns) : 63 - __builtin_clzll(pawns));
}

void addRooks(const Position* pos, EvalData& d, int x) {
    const int e = x ^ 1;
    const int enemyKingFile = fileOf(pos->KingPos[e]);
    int sum = 0;
    for (U64 b = pos->PiecesSide[x] & pos->Pieces[ROOK]; b; b &= b - 1) {
        const int s = FirstSquare(b);
        const int r = relRow(x, s);
        const int f = fileOf(s);
        const int ownRear = rearRowOn(pos, x, f);
        if (ownRear < r && ownRear != 0) continue;
        if (!d.endgame && std::abs(f - enemyKingFile) <= kRookKingFileSpan) sum += kRookNearKing;
        sum += (rearRowOn(pos, e, f) == 0 ? kRookOpenFile : kRookHalfOpenFile) + r;
    }
    d.total[x] += sum;
}

void addBishops(const Position* pos, EvalData& d, int x) {
    const int e = x ^ 1;
    const U64 ownPawns = pos->PiecesSide[x] & pos->Pieces[PAWN];
    const U64 enemyPawns = pos->PiecesSide[e] & pos->Pieces[PAWN];
    int sum = 0;
    for (U64 b = pos->PiecesSide[x] & pos->Pieces[BISHOP]; b; b &= b - 1) {
        const int s = FirstSquare(b);
        const int rel = relSquare(x, s);
        if (!d.endgame) {
            if (rel == kD3 && holds(ownPawns, relSquare(x, kD2))) sum -= kBishopBlocksCentrePawn;
            if (rel == kE3 && holds(ownPawns, relSquare(x, kE2))) sum -= kBishopBlocksCentrePawn;
        }
        if (rel == kA7 && holds(enemyPawns, relSquare(x, kB7))) sum -= kBishopTrapped;
        if (rel == kH7 && holds(enemyPawns, relSquare(x, kG7))) sum -= kBishopTrapped;
        const int c = squareClass(s);
        sum += kBishopBlockedPawnColour * (d.blockedPawns[e][c] - d.blockedPawns[x][c]);
    }
    d.total[x] += sum;
}

}  // namespace

void computePawnTerms(const Position* pos, PawnTerms* out) {
    *out = PawnTerms{};
    RearRows rear{};
    addPawnSquares(pos, rear, out);
    addPawns(pos, rear, WHITE, out);
    addPawns(pos, rear, BLACK, out);
}

void addPawnsRooksBishops(const Position* pos, EvalData& d) {
    addRooks(pos, d, WHITE);
    addRooks(pos, d, BLACK);
    addBishops(pos, d, WHITE);
    addBishops(pos, d, BLACK);
}

}  // namespace evalstage
