// SPDX-License-Identifier: GPL-3.0-or-later
// The colour-mirrored position and the check that the evaluation treats both
// colours alike.
#include "eval/eval.h"

namespace {

// The board turned upside down: square s goes to s ^ 56.
inline U64 flipRanks(U64 b) { return __builtin_bswap64(b); }

}  // namespace

void symmetryTransform(Position* dest, const Position* src) {
    dest->AllPieces = flipRanks(src->AllPieces);
    for (int i = 0; i < 6; ++i) dest->Pieces[i] = flipRanks(src->Pieces[i]);
    dest->PiecesSide[WHITE] = flipRanks(src->PiecesSide[BLACK]);
    dest->PiecesSide[BLACK] = flipRanks(src->PiecesSide[WHITE]);
    dest->HashKey = src->HashKey;
    dest->Material[WHITE] = src->Material[BLACK];
    dest->Material[BLACK] = src->Material[WHITE];
    for (int s = 0; s < 64; ++s) dest->Board[s] = src->Board[s ^ 56];
    dest->KingPos[WHITE] = uint8_t(src->KingPos[BLACK] ^ 56);
    dest->KingPos[BLACK] = uint8_t(src->KingPos[WHITE] ^ 56);
    dest->EP = src->EP ? uint8_t(src->EP ^ 56) : 0;
    dest->Castle = uint8_t((src->Castle >> 2) | ((src->Castle & 3) << 2));
    // The Chess960 rook files of the white and black rights exchanged too.
    dest->Castle960 =
        uint16_t((src->Castle960 & CHESS960) | ((src->Castle960 >> 6) & 0x3F) | ((src->Castle960 & 0x3F) << 6));
    dest->Fifty = src->Fifty;
    dest->NullMove = src->NullMove;
    dest->side = src->xside;
    dest->xside = src->side;
}

int evalIsSymmetric(const Position* pos) {
    Position mirrored;
    symmetryTransform(&mirrored, pos);
    return evaluate(pos, -32000, 32000) == evaluate(&mirrored, -32000, 32000) ? 1 : 0;
}
