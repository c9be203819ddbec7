// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to the eval module: the working data of one evaluate call and the
// positional stages the driver runs in order.
//
// Every stage is written once for both colours in the colour's own frame: a
// square s of colour x is seen as rel = s ^ (56 * x), so that black reads the
// board as white does, and "row" is counted from the far side (row 0 is the
// eighth rank of that colour, row 7 its first).
#pragma once

#include <cstdlib>

#include "board/board.h"

namespace evalstage {

// The square s as colour x sees it (white: s itself, black: rank reflected).
constexpr int relSquare(int x, int s) { return s ^ (56 * x); }
// Index of s in a table printed rank 8 first, read from colour x's side.
constexpr int tableIndex(int x, int s) { return relSquare(x, s) ^ 56; }
// Row of s in colour x's frame: 0 on x's eighth rank, 7 on its first.
constexpr int relRow(int x, int s) { return 7 - rankOf(relSquare(x, s)); }
// a1 and the squares of its colour are class 0, the others class 1.
constexpr int squareClass(int s) { return (fileOf(s) + rankOf(s)) & 1; }

inline int kingDistance(int a, int b) {
    const int df = std::abs(fileOf(a) - fileOf(b));
    const int dr = std::abs(rankOf(a) - rankOf(b));
    return df > dr ? df : dr;
}

struct EvalData {
    int total[2];  // running totals of white and black
    int endgame;   // 0 middlegame, 1 endgame
    // Per colour and square class: pawns with a pawn directly in front.
    int blockedPawns[2][2];
    // Pawn-structure penalties (negative) and passed-pawn bonuses (positive),
    // kept apart because the driver weights them.
    int structure[2];
    int passed[2];
};

// Per colour and file + 1: the row (in that colour's frame) of its rearmost
// pawn on the file, 0 when there is none. Entries 0 and 9 stay 0 and stand
// for the missing neighbours of the a- and h-files.
struct RearRows {
    int row[2][10];
};

// The rearmost pawn of colour `them` on file index `fileSlot` (file + 1), as
// a row of colour x = them ^ 1's frame; 7 when there is none.
inline int enemyRear(const RearRows& rear, int them, int fileSlot) { return 7 - rear.row[them][fileSlot]; }

// Piece-square tables and tropism, and the pawn terms of the position (from
// the pawn cache): blockedPawns, structure and passed.
void addPieceSquares(const Position* pos, EvalData& d);
// Rooks and bishops straight into the totals.
void addPawnsRooksBishops(const Position* pos, EvalData& d);

// What the evaluation derives from the two colours' pawns alone. The terms
// that also depend on a king's square (tropism and a passed pawn's distance
// from the enemy king) are added per evaluation. Even 64 pawns of one colour
// stay inside these widths: a pawn's largest term is under 400.
struct PawnTerms {
    int16_t squares[2][2];  // pawn table by endgame flag and colour
    int16_t structure[2];
    int16_t passed[2];  // without the enemy king's distance
    U64 passers[2];     // passed pawns by colour
    U64 connected;      // passed pawns whose whole bonus counts twice
};
// The pawn terms worked out from the position.
void computePawnTerms(const Position* pos, PawnTerms* out);
// The same from this thread's cache, computed on a miss.
const PawnTerms& pawnTerms(const Position* pos);

// The stages of computePawnTerms: pawn tables (filling the rear rows), then
// structure and passed pawns of colour x.
void addPawnSquares(const Position* pos, RearRows& rear, PawnTerms* out);
void addPawns(const Position* pos, const RearRows& rear, int x, PawnTerms* out);
// The bonus of colour x's passed pawns for the enemy king's distance from
// their promotion squares.
int passedKingTerm(const Position* pos, const PawnTerms& terms, int x);
inline int passerKingTerm(const Position* pos, const PawnTerms& terms, int x) {
    return terms.passers[x] ? passedKingTerm(pos, terms, x) : 0;
}

// Square control, then king safety unless `withKingSafety` is false.
void addSquareControlAndKingSafety(const Position* pos, EvalData& d, bool withKingSafety);

}  // namespace evalstage
