// SPDX-License-Identifier: GPL-3.0-or-later
// Piece-square tables and king tropism, the first positional stage. The same
// walk over the pawns records the rearmost pawn of every file.
#include <array>

#include "eval/eval_stages.h"

namespace evalstage {
namespace {

using Table = std::array<int, 64>;

// All tables are laid out as the board is printed from white's side: a8 to h8
// on the first line, a1 to h1 on the last.

constexpr Table kKingMiddlegame = {
    -40, -40, -40, -40, -40, -40, -40, -40,  //
    -40, -40, -40, -40, -40, -40, -40, -40,  //
    -40, -40, -40, -40, -40, -40, -40, -40,  //
    -40, -40, -40, -40, -40, -40, -40, -40,  //
    -40, -40, -40, -40, -40, -40, -40, -40,  //
    -40, -40, -40, -40, -40, -40, -40, -40,  //
    10,  10,  -20, -35, -35, -25, 10,  10,   //
    0,   20,  5,   -35, -30, -10, 20,  0,    //
};

// The same from top to bottom and from left to right, so either colour reads equal values: a
// corner costs 72, d4, e4, d5 and e5 earn 24.
constexpr Table kKingEndgame = {
    -72, -48, -36, -24, -24, -36, -48, -72,  //
    -48, -24, -12, 0,   0,   -12, -24, -48,  //
    -36, -12, 0,   12,  12,  0,   -12, -36,  //
    -24, 0,   12,  24,  24,  12,  0,   -24,  //
    -24, 0,   12,  24,  24,  12,  0,   -24,  //
    -36, -12, 0,   12,  12,  0,   -12, -36,  //
    -48, -24, -12, 0,   0,   -12, -24, -48,  //
    -72, -48, -36, -24, -24, -36, -48, -72,  //
};

// Advancing raises the value and the centre files are worth more: a pawn on e2 has 2, on e4 4, on
// e7 8, while a2 starts at -23. The first and last rows are 0 because no pawn stands there in a
// legal position.
constexpr Table kPawnMiddlegame = {
    0,   0,   0,  0, 0, 0,  0,   0,    //
    -17, -5,  1,  8, 8, 1,  -5,  -17,  //
    -18, -6,  0,  7, 7, 0,  -6,  -18,  //
    -19, -7,  -1, 6, 6, -1, -7,  -19,  //
    -21, -9,  -3, 4, 4, -3, -9,  -21,  //
    -22, -10, -4, 3, 3, -4, -10, -22,  //
    -23, -11, -5, 2, 2, -5, -11, -23,  //
    0,   0,   0,  0, 0, 0,  0,   0,    //
};

// Here the order of the files is reversed: an edge pawn loses less than a centre pawn, -7 on a2
// against -13 on e2. Advancing still helps, as e7 has -8.
constexpr Table kPawnEndgame = {
    0,  0,  0,   0,   0,   0,   0,  0,   //
    -2, -4, -6,  -8,  -8,  -6,  -4, -2,  //
    -4, -6, -8,  -10, -10, -8,  -6, -4,  //
    -5, -7, -9,  -11, -11, -9,  -7, -5,  //
    -6, -8, -10, -12, -12, -10, -8, -6,  //
    -7, -9, -11, -13, -13, -11, -9, -7,  //
    -7, -9, -11, -13, -13, -11, -9, -7,  //
    0,  0,  0,   0,   0,   0,   0,  0,   //
};

// The far corners break the pattern of the rows: the usual step of 10 from the b-file would give
// a8 -35, and the table takes off another 100.
constexpr Table kKnightMiddlegame = {
    -135, -25, -15, -10, -10, -15, -25, -135,  //
    -20,  -10, 0,   5,   5,   0,   -10, -20,   //
    -5,   5,   15,  20,  20,  15,  5,   -5,    //
    -5,   5,   15,  20,  20,  15,  5,   -5,    //
    -10,  0,   10,  15,  15,  10,  0,   -10,   //
    -20,  -10, 0,   5,   5,   0,   -10, -20,   //
    -35,  -25, -15, -10, -10, -15, -25, -35,   //
    -50,  -40, -30, -25, -25, -30, -40, -50,   //
};

constexpr Table kKnightEndgame = {
    -40, -30, -20, -15, -15, -20, -30, -40,  //
    -30, -20, -10, -5,  -5,  -10, -20, -30,  //
    -20, -10, 0,   5,   5,   0,   -10, -20,  //
    -15, -5,  5,   10,  10,  5,   -5,  -15,  //
    -15, -5,  5,   10,  10,  5,   -5,  -15,  //
    -20, -10, 0,   5,   5,   0,   -10, -20,  //
    -30, -20, -10, -5,  -5,  -10, -20, -30,  //
    -40, -30, -20, -15, -15, -20, -30, -40,  //
};

// The home rank is lower than the far one, c1 -9 against c8 -6, so a bishop gains by leaving it.
constexpr Table kBishopMiddlegame = {
    -8,  -8, -6, -4, -4, -6, -8, -8,   //
    -8,  0,  -2, 0,  0,  -2, 0,  -8,   //
    -6,  -2, 4,  2,  2,  4,  -2, -6,   //
    -4,  0,  2,  8,  8,  2,  0,  -4,   //
    -4,  0,  2,  8,  8,  2,  0,  -4,   //
    -6,  -2, 4,  2,  2,  4,  -2, -6,   //
    -8,  0,  -2, 0,  0,  -2, 0,  -8,   //
    -18, -6, -9, -6, -6, -9, -6, -18,  //
};

constexpr Table kBishopEndgame = {
    -18, -12, -9, -6, -6, -9, -12, -18,  //
    -12, -6,  -3, 0,  0,  -3, -6,  -12,  //
    -9,  -3,  0,  3,  3,  0,  -3,  -9,   //
    -6,  0,   3,  6,  6,  3,  0,   -6,   //
    -6,  0,   3,  6,  6,  3,  0,   -6,   //
    -9,  -3,  0,  3,  3,  0,  -3,  -9,   //
    -12, -6,  -3, 0,  0,  -3, -6,  -12,  //
    -18, -12, -9, -6, -6, -9, -12, -18,  //
};

// The rook has one table for both phases.
constexpr Table kRook = {
    10, 12, 14, 16, 16, 14, 12, 10,  //
    20, 22, 24, 26, 26, 24, 22, 20,  //
    -6, -3, 0,  3,  3,  0,  -3, -6,  //
    -6, -3, 0,  3,  3,  0,  -3, -6,  //
    -6, -3, 0,  3,  3,  0,  -3, -6,  //
    -6, -3, 0,  3,  3,  0,  -3, -6,  //
    -6, -3, 0,  3,  3,  0,  -3, -6,  //
    -6, -3, 3,  6,  6,  3,  -3, -6,  //
};

// Indexed by the endgame flag.
constexpr const Table* kKingTables[2] = {&kKingMiddlegame, &kKingEndgame};
constexpr const Table* kKnightTables[2] = {&kKnightMiddlegame, &kKnightEndgame};
constexpr const Table* kBishopTables[2] = {&kBishopMiddlegame, &kBishopEndgame};

// Middlegame bonus of pawns and knights near the enemy king:
// kTropismWeight x (kTropismReach - distance to the king).
constexpr int kTropismWeight = 2;
constexpr int kTropismReach = 7;

// Runs from 14 at distance 0 down to 0 at distance 7; a knight two steps from the king gets 2 x (7
// - 2) = 10.
inline int tropism(int sq, int enemyKing) { return kTropismWeight * (kTropismReach - kingDistance(sq, enemyKing)); }

// kWithin[n][k]: the squares at most n king steps from k. A pawn at distance
// t lies in the sets for n = t .. kTropismReach - 1, kTropismReach - t of
// them, so summing over the sets gives the tropism of a whole set of pawns.
static_assert(kTropismReach == 7, "no square is further than 7 king steps away");
// Built at compile time, so a lookup costs one load and no thread has to set it up.
constexpr auto kWithin = [] {
    std::array<std::array<U64, 64>, kTropismReach> t{};
    for (int n = 0; n < kTropismReach; ++n)
        for (int k = 0; k < 64; ++k)
            for (int s = 0; s < 64; ++s) {
                const int df = fileOf(s) > fileOf(k) ? fileOf(s) - fileOf(k) : fileOf(k) - fileOf(s);
                const int dr = rankOf(s) > rankOf(k) ? rankOf(s) - rankOf(k) : rankOf(k) - rankOf(s);
                // King steps are the larger of the file and rank differences: from e1 to g4 they
                // are 2 and 3, so g4 joins the sets from n = 3 on.
                if ((df > dr ? df : dr) <= n) t[n][k] |= C64(1) << s;
            }
    return t;
}();

// A pawn three steps away is counted in the sets n = 3 to 6, four times, and gets 2 x 4 = 8, the
// same as tropism() gives for that distance.
inline int pawnTropism(U64 pawns, int enemyKing) {
    int n = 0;
    for (int i = 0; i < kTropismReach; ++i) n += PopCount(pawns & kWithin[i][enemyKing]);
    return kTropismWeight * n;
}

// a1 and the squares of its colour (square class 0).
constexpr U64 kClassZero = C64(0xAA55AA55AA55AA55);

}  // namespace

// Fills both phases at once, since a cached entry is found by its pawns alone and may serve
// either. rearRows must come in zeroed, because the rows are kept as a running maximum, and
// addPawns needs them complete for both colours before it runs.
void addPawnSquares(const Position* pos, RearRows& rearRows, PawnTerms* out) {
    for (int x = WHITE; x <= BLACK; ++x) {
        int middlegame = 0, endgame = 0;
        for (U64 b = pos->PiecesSide[x] & pos->Pieces[PAWN]; b; b &= b - 1) {
            const int s = FirstSquare(b);
            middlegame += kPawnMiddlegame[tableIndex(x, s)];
            endgame += kPawnEndgame[tableIndex(x, s)];
            // Files are shifted by one, so that addPawns can read the neighbours of the a- and
            // h-file without a bounds check; the outer columns stay 0, which means no pawn.
            int& rear = rearRows.row[x][fileOf(s) + 1];
            const int row = relRow(x, s);
            if (row > rear) rear = row;
        }
        out->squares[0][x] = int16_t(middlegame);
        out->squares[1][x] = int16_t(endgame);
    }
}

// Has to run before addPawnsRooksBishops, whose bishop term reads the blocked pawns of both
// colours set here. The structure, passed and blocked fields are overwritten, but total is added
// to, so it must hold a valid value on entry. d.endgame must be 0 or 1, as it indexes the tables.
void addPieceSquares(const Position* pos, EvalData& d) {
    const int eg = d.endgame;
    // The reference points into this thread's pawn cache: another pawnTerms call that lands in the
    // same slot may overwrite it, so it must not be kept beyond this evaluation.
    const PawnTerms& pawns = pawnTerms(pos);
    const Table& king = *kKingTables[eg];
    const Table& knight = *kKnightTables[eg];
    const Table& bishop = *kBishopTables[eg];
    const U64 allPawns = pos->Pieces[PAWN];
    for (int x = WHITE; x <= BLACK; ++x) {
        const U64 own = pos->PiecesSide[x];
        const U64 ownPawns = own & allPawns;
        const int enemyKing = pos->KingPos[x ^ 1];
        d.structure[x] = pawns.structure[x];
        // The king's share is added to a copy and not to the cached terms, because positions with
        // the same pawns but other king squares share the entry.
        d.passed[x] = pawns.passed[x] + passerKingTerm(pos, pawns, x);
        // A pawn is blocked when a pawn of either colour stands directly ahead. The shift moves
        // each pawn back onto the square behind it: with a pawn on e5 (36), 36 - 8 = 28 marks e4
        // for White. Black looks the other way.
        const U64 blocked = ownPawns & (x == WHITE ? allPawns >> 8 : allPawns << 8);
        // The pawns are split by the colour of their own square; the index has to agree with
        // squareClass, by which addBishops looks them up.
        d.blockedPawns[x][0] = PopCount(blocked & kClassZero);
        d.blockedPawns[x][1] = PopCount(blocked & ~kClassZero);
        int sum = king[tableIndex(x, pos->KingPos[x])] + pawns.squares[eg][x];
        // Pawn tropism depends on the enemy king, which is not part of the cache key, so it is
        // worked out here each time and not stored with the pawn terms.
        if (!eg) sum += pawnTropism(ownPawns, enemyKing);
        for (U64 b = own & pos->Pieces[KNIGHT]; b; b &= b - 1) {
            const int s = FirstSquare(b);
            sum += knight[tableIndex(x, s)];
            if (!eg) sum += tropism(s, enemyKing);
        }
        for (U64 b = own & pos->Pieces[BISHOP]; b; b &= b - 1) sum += bishop[tableIndex(x, FirstSquare(b))];
        for (U64 b = own & pos->Pieces[ROOK]; b; b &= b - 1) sum += kRook[tableIndex(x, FirstSquare(b))];
        d.total[x] += sum;
    }
}

}  // namespace evalstage
