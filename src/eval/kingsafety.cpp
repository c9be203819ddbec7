// SPDX-License-Identifier: GPL-3.0-or-later
// Square control and king safety, the stages after the last lazy exit.
//
// Square control counts every attack by popcount. The counts by square that
// king safety reads are kept bit-sliced on the squares around both kings:
// plane i of a colour holds bit i of that colour's attacker count. A square has at most 16
// attackers of one colour (8 knights and one slider per direction, pawns and
// king included among the latter), so five planes never overflow.
#include <array>

#include "eval/eval_stages.h"

namespace evalstage {
namespace {

constexpr int kSquareControlWeight = 4;  // per attack on any square

// King safety.
constexpr int kKingSafetyWeight[2] = {60, 40};  // per cent, by the endgame flag
constexpr int kShelterNextToKing = 2;           // own pawn on a square next to the king
constexpr int kShelterFront = 1;                // own pawn on a front square
constexpr int kDangerNextToKing = 4;            // per enemy attack next to the king
constexpr int kDangerFront = 2;                 // per enemy attack on a front square
constexpr int kMaxShelter = 9;
constexpr int kMaxDanger = 49;

constexpr std::array<int, kMaxShelter + 1> kShelterValue = {-75, -50, -25, 0, 0, 5, 10, 15, 20, 25};

constexpr std::array<int, kMaxDanger + 1> kDangerValue = [] {
    std::array<int, kMaxDanger + 1> t{0, 2, 3, 6, 12, 18, 25, 37, 50, 75};
    for (int i = 10; i < 30; ++i) t[i] = 100 + 25 * (i - 10);
    for (int i = 30; i <= kMaxDanger; ++i) t[i] = 600;
    return t;
}();

// Middlegame start value of the danger index by king square, laid out as
// printed from white's side (rank 8 first).
constexpr std::array<int, 64> kKingZoneStart = {
    4, 4, 4, 4, 4, 4, 4, 4,  //
    4, 4, 4, 4, 4, 4, 4, 4,  //
    4, 4, 4, 4, 4, 4, 4, 4,  //
    4, 4, 4, 4, 4, 4, 4, 4,  //
    4, 4, 4, 4, 4, 4, 4, 4,  //
    4, 3, 3, 3, 3, 3, 3, 4,  //
    0, 0, 1, 1, 1, 1, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0,  //
};

// Front squares of a king on its first three ranks, in white's frame (index
// a1 = 0 .. h3 = 23): the three squares two ranks ahead, on the king's file
// and its neighbours, shifted inward at the edge files.
constexpr int kFrontRanks = 3;
constexpr auto kFrontSquares = [] {
    std::array<std::array<int, 3>, 8 * kFrontRanks> t{};
    for (int k = 0; k < 8 * kFrontRanks; ++k) {
        int first = fileOf(k) - 1;
        if (first < 0) first = 0;
        if (first > 5) first = 5;
        for (int i = 0; i < 3; ++i) t[k][i] = squareAt(first + i, rankOf(k) + 2);
    }
    return t;
}();

constexpr int kCountPlanes = 5;
constexpr U64 kNotFileA = ~C64(0x0101010101010101);
constexpr U64 kNotFileH = ~C64(0x8080808080808080);

struct AttackCounts {
    U64 plane[2][kCountPlanes];

    void add(int x, U64 attacks) {
        for (int i = 0; attacks && i < kCountPlanes; ++i) {
            const U64 carry = plane[x][i] & attacks;
            plane[x][i] ^= attacks;
            attacks = carry;
        }
    }
    U64 attacked(int x) const {
        U64 any = 0;
        for (int i = 0; i < kCountPlanes; ++i) any |= plane[x][i];
        return any;
    }
    int at(int x, int sq) const {
        int n = 0;
        for (int i = 0; i < kCountPlanes; ++i) n |= int((plane[x][i] >> sq) & 1) << i;
        return n;
    }
};

// The squares king safety reads around the king of colour x: those next to
// it and, on its first three ranks, its front squares.
U64 kingZone(const Position* pos, int x) {
    const int k = pos->KingPos[x];
    U64 zone = Kmoves[k];
    const int relKing = relSquare(x, k);
    if (relKing < 8 * kFrontRanks)
        for (int rel : kFrontSquares[relKing]) zone |= BitMask[relSquare(x, rel)];
    return zone;
}

// Every attack counts towards its colour's total; the counts by square are
// only kept on `zone`, the only squares where they are read.
struct AttackTally {
    AttackCounts counts{};
    int total[2] = {0, 0};
    U64 zone;

    void add(int x, U64 attacks) {
        total[x] += PopCount(attacks);
        counts.add(x, attacks & zone);
    }
};

void countAttacks(const Position* pos, AttackTally& a) {
    const U64 occ = pos->AllPieces;
    for (int x = WHITE; x <= BLACK; ++x) {
        const U64 own = pos->PiecesSide[x];
        const U64 pawns = own & pos->Pieces[PAWN];
        if (x == WHITE) {
            a.add(x, (pawns & kNotFileA) << 7);
            a.add(x, (pawns & kNotFileH) << 9);
        } else {
            a.add(x, (pawns & kNotFileA) >> 9);
            a.add(x, (pawns & kNotFileH) >> 7);
        }
        for (U64 b = own & pos->Pieces[KNIGHT]; b; b &= b - 1) a.add(x, Nmoves[FirstSquare(b)]);
        const U64 queens = pos->Pieces[QUEEN];
        for (U64 b = own & (pos->Pieces[BISHOP] | queens); b; b &= b - 1) a.add(x, Bmagic(FirstSquare(b), occ));
        for (U64 b = own & (pos->Pieces[ROOK] | queens); b; b &= b - 1) a.add(x, Rmagic(FirstSquare(b), occ));
        a.add(x, Kmoves[pos->KingPos[x]]);
    }
}

int kingSafety(const Position* pos, const AttackCounts& a, int endgame, int x) {
    const int e = x ^ 1;
    const int k = pos->KingPos[x];
    const U64 ownPawns = pos->PiecesSide[x] & pos->Pieces[PAWN];
    const U64 hit = a.attacked(e);
    int danger = endgame ? 0 : kKingZoneStart[tableIndex(x, k)];
    int shelter = 0;
    for (U64 b = Kmoves[k]; b; b &= b - 1) {
        const int q = FirstSquare(b);
        if (ownPawns & BitMask[q]) shelter += kShelterNextToKing;
        if (hit & BitMask[q]) danger += kDangerNextToKing * a.at(e, q) - a.at(x, q);
    }
    const int relKing = relSquare(x, k);
    if (relKing < 8 * kFrontRanks) {
        for (int rel : kFrontSquares[relKing]) {
            const int q = relSquare(x, rel);
            if (ownPawns & BitMask[q]) shelter += kShelterFront;
            if (hit & BitMask[q]) danger += kDangerFront * a.at(e, q) - a.at(x, q);
        }
    }
    if (danger < 0) danger = 0;
    if (danger > kMaxDanger) danger = kMaxDanger;
    if (shelter > kMaxShelter) shelter = kMaxShelter;
    return (kShelterValue[shelter] - kDangerValue[danger]) * kKingSafetyWeight[endgame] / 100;
}

}  // namespace

void addSquareControlAndKingSafety(const Position* pos, EvalData& d, bool withKingSafety) {
    AttackTally a;
    a.zone = withKingSafety ? kingZone(pos, WHITE) | kingZone(pos, BLACK) : 0;
    countAttacks(pos, a);
    d.total[WHITE] += kSquareControlWeight * a.total[WHITE];
    d.total[BLACK] += kSquareControlWeight * a.total[BLACK];
    if (!withKingSafety) return;
    d.total[WHITE] += kingSafety(pos, a.counts, d.endgame, WHITE);
    d.total[BLACK] += kingSafety(pos, a.counts, d.endgame, BLACK);
}

}  // namespace evalstage
