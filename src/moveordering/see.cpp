// SPDX-License-Identifier: GPL-3.0-or-later
// Static exchange evaluation: the material outcome of the capture sequence a
// move starts on its target square, with both sides taking back with their
// least valuable piece for as long as it pays.
#include "moveordering/moveordering.h"

const int PIECE_VALUE[7] = {100, 400, 400, 600, 1200, 10000, 0};

namespace {

struct Exchange {
    const Position* pos;
    int to;
    U64 occ;
    U64 used;
    U64 attackers;
};

U64 sliderAttackers(const Position* pos, int to, U64 occ) {
    const U64 queens = pos->Pieces[QUEEN];
    return (Bmagic(to, occ) & (pos->Pieces[BISHOP] | queens)) | (Rmagic(to, occ) & (pos->Pieces[ROOK] | queens));
}

// Takes the least valuable attacker of colour c off the board and returns its
// value; the colour must have an attacker left.
int takeLeastValuable(Exchange& x, int c) {
    const Position* pos = x.pos;
    const U64 own = x.attackers & pos->PiecesSide[c];
    for (int kind = PAWN; kind <= KING; ++kind) {
        const U64 set = own & pos->Pieces[kind];
        if (!set) continue;
        const U64 bit = BitMask[FirstSquare(set)];
        switch (kind) {
            case KNIGHT:
                // Nothing hides behind a knight.
                x.attackers &= ~bit;
                break;
            case QUEEN:
                // Queens stay in the occupancy until they capture: whatever
                // stood behind one joins only now.
                x.occ ^= bit;
                x.used |= bit;
                x.attackers = (x.attackers | sliderAttackers(pos, x.to, x.occ)) & ~x.used;
                break;
            case KING: x.attackers &= ~BitMask[pos->KingPos[c]]; break;
            default:
                x.attackers &= ~bit;
                x.used |= bit;
                break;
        }
        return PIECE_VALUE[kind];
    }
    return 0;
}

}  // namespace

int SEE(const Position* pos, uint32_t move) {
    const int to = moveTo(move), from = moveFrom(move), piece = movePiece(move);
    int b = PIECE_VALUE[moveCaptured(move)];
    int p = PIECE_VALUE[piece];
    Exchange x{pos, to, pos->AllPieces ^ BitMask[from], BitMask[from], 0};
    if (piece == PAWN) {
        if (moveEPSquare(move) != 0) {
            b = PIECE_VALUE[PAWN];
            x.occ ^= BitMask[moveEPSquare(move)];
            x.used |= BitMask[moveEPSquare(move)];
        } else if (movePromotion(move) != EMPTY) {
            b += PIECE_VALUE[movePromotion(move)] - PIECE_VALUE[PAWN];
            p = PIECE_VALUE[movePromotion(move)];
        }
    }

    // Lift the pieces that can only attack through the target square's own
    // lines, so that bishops, rooks and pawns stacked behind one another all
    // count from the start; queens, knights and kings stay.
    const U64 whitePawns = pos->Pieces[PAWN] & pos->PiecesSide[WHITE];
    const U64 blackPawns = pos->Pieces[PAWN] & pos->PiecesSide[BLACK];
    const U64 pawnAttackers = (blackPawns & Pcaps[WHITE][to]) | (whitePawns & Pcaps[BLACK][to]);
    x.occ &= ~((pos->Pieces[BISHOP] & BishopLines[to]) | (pos->Pieces[ROOK] & RookLines[to]) | pawnAttackers);

    x.attackers = ((pos->Pieces[KNIGHT] & Nmoves[to]) | (pos->Pieces[KING] & Kmoves[to]) | pawnAttackers |
                   sliderAttackers(pos, to, x.occ)) &
                  ~x.used;

    const int side = pos->side, xside = pos->xside;
    int alpha = -32000;  // what the side to move is sure of
    int beta = b;        // what it keeps if the opponent does not take back
    for (;;) {
        if (!(x.attackers & pos->PiecesSide[xside])) break;
        QASSERT(!(x.attackers & x.used), "!(attackers&used)");
        b -= p;
        if (b >= beta) return beta;
        if (b > alpha) alpha = b;
        p = takeLeastValuable(x, xside);

        if (!(x.attackers & pos->PiecesSide[side])) break;
        QASSERT(!(x.attackers & x.used), "!(attackers&used)");
        b += p;
        if (b < alpha) return alpha;
        p = takeLeastValuable(x, side);
        if (b < beta) beta = b;
    }
    if (b < alpha) return alpha;
    return b < beta ? b : beta;
}
