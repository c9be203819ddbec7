// SPDX-License-Identifier: GPL-3.0-or-later
// The Position record: the constant positions, makemove (copy-make, no
// unmake), the consistency check and the material-draw test.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstring>

#include "board/board.h"

namespace {

constexpr Position makeStart() {
    Position p{};
    constexpr uint8_t backRank[8] = {ROOK, KNIGHT, BISHOP, QUEEN, KING, BISHOP, KNIGHT, ROOK};
    for (int sq = 0; sq < 64; ++sq) p.Board[sq] = EMPTY;
    for (int f = 0; f < 8; ++f) {
        p.Board[f] = backRank[f];
        p.Board[56 + f] = backRank[f];
        p.Board[8 + f] = PAWN;
        p.Board[48 + f] = PAWN;
    }
    p.PiecesSide[WHITE] = C64(0x000000000000FFFF);
    p.PiecesSide[BLACK] = C64(0xFFFF000000000000);
    p.AllPieces = p.PiecesSide[WHITE] | p.PiecesSide[BLACK];
    p.Pieces[PAWN] = C64(0x00FF00000000FF00);
    p.Pieces[KNIGHT] = C64(0x4200000000000042);
    p.Pieces[BISHOP] = C64(0x2400000000000024);
    p.Pieces[ROOK] = C64(0x8100000000000081);
    p.Pieces[QUEEN] = C64(0x0800000000000008);
    p.Pieces[KING] = C64(0x1000000000000010);
    p.HashKey = 0;
    p.Material[WHITE] = p.Material[BLACK] = 0x01082088;
    p.KingPos[WHITE] = 4;
    p.KingPos[BLACK] = 60;
    p.EP = 0;
    p.Castle = 15;
    p.Fifty = 0;
    p.NullMove = 0;
    p.side = WHITE;
    p.xside = BLACK;
    return p;
}

constexpr Position makeEmpty() {
    Position p{};
    for (int sq = 0; sq < 64; ++sq) p.Board[sq] = EMPTY;
    p.HashKey = ~C64(0);
    p.KingPos[WHITE] = 4;
    p.KingPos[BLACK] = 60;
    p.side = WHITE;
    p.xside = BLACK;
    return p;
}

inline U64 psq(int colour, int piece, int sq) { return ZobristPiece[colour][piece][sq]; }

// Board agrees with the piece boards. The caller has established that the
// six piece boards and the empty squares partition the board; each square's
// code is then right exactly when its three low bits are those of the set it
// lies in and no byte has a bit above them. Code bit 0 marks knights, rooks
// and kings (1, 3, 5), bit 1 bishops, rooks and empty squares (2, 3, 6),
// bit 2 queens, kings and empty squares (4, 5, 6).
inline bool boardAgrees(const Position* pos) {
    const U64* p = pos->Pieces;
    const U64 empty = ~pos->AllPieces;
    const U64 want0 = p[KNIGHT] | p[ROOK] | p[KING];
    const U64 want1 = p[BISHOP] | p[ROOK] | empty;
    const U64 want2 = p[QUEEN] | p[KING] | empty;
#if defined(__SSE2__)
    // Shifting 16-bit lanes left by 7, 6 or 5 brings bit 0, 1 or 2 of both
    // bytes of a lane to their top bits, which movemask gathers.
    U64 plane0 = 0, plane1 = 0, plane2 = 0;
    __m128i high = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos->Board + 16 * i));
        high = _mm_or_si128(high, v);
        plane0 |= U64(uint16_t(_mm_movemask_epi8(_mm_slli_epi16(v, 7)))) << (16 * i);
        plane1 |= U64(uint16_t(_mm_movemask_epi8(_mm_slli_epi16(v, 6)))) << (16 * i);
        plane2 |= U64(uint16_t(_mm_movemask_epi8(_mm_slli_epi16(v, 5)))) << (16 * i);
    }
    const __m128i above = _mm_and_si128(high, _mm_set1_epi8(char(0xF8)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(above, _mm_setzero_si128())) != 0xFFFF) return false;
    return plane0 == want0 && plane1 == want1 && plane2 == want2;
#else
    for (int sq = 0; sq < 64; ++sq) {
        const unsigned code = pos->Board[sq];
        const U64 bit = BitMask[sq];
        if (code > 7 || bool(code & 1) != bool(want0 & bit) || bool(code & 2) != bool(want1 & bit) ||
            bool(code & 4) != bool(want2 & bit))
            return false;
    }
    return true;
#endif
}

// Whether colour `by` attacks the king on k: the full attack test, the
// magic lookups only for sliders on the king's empty-board lines.
inline bool kingIsAttacked(const Position* pos, int k, int by) {
    const U64 them = pos->PiecesSide[by];
    if (them &
        ((Pcaps[by ^ 1][k] & pos->Pieces[PAWN]) | (Nmoves[k] & pos->Pieces[KNIGHT]) | (Kmoves[k] & pos->Pieces[KING])))
        return true;
    const U64 diagonals = them & (pos->Pieces[BISHOP] | pos->Pieces[QUEEN]) & BishopLines[k];
    if (diagonals && (Bmagic(k, pos->AllPieces) & diagonals)) return true;
    const U64 lines = them & (pos->Pieces[ROOK] | pos->Pieces[QUEEN]) & RookLines[k];
    return lines && (Rmagic(k, pos->AllPieces) & lines);
}

inline bool singleSquare(U64 bb) { return bb && !(bb & (bb - 1)); }

inline uint32_t materialOf(const Position* pos, int colour) {
    const U64 own = pos->PiecesSide[colour];
    uint32_t m = 0;
    for (int p = PAWN; p <= QUEEN; ++p) m += uint32_t(PopCount(own & pos->Pieces[p])) << (6 * p);
    return m;
}

// Positions that passed makemove's checks lately, on this thread. A node is
// made from copies of what the previous makemove produced (a game replay, a
// search or perft descending), and each child of a node from a copy of the
// node, so the entry check first looks for the very same bytes here and
// recounts only when it finds none. Slots are chosen by key bits, so that a
// node's record mostly survives the checks of its subtree; an unused slot
// has AllPieces 0, which no position that passes the check has.
constexpr int kCheckedSlots = 64;
thread_local Position checkedPositions[kCheckedSlots];

inline Position& checkedSlot(const Position* pos) { return checkedPositions[pos->HashKey & (kCheckedSlots - 1)]; }

// The bytes the check reads, compared with a checked record: everything but
// Fifty (makemove has counted it since the record was taken), NullMove,
// Castle960 (no check reads it) and padding.
inline bool sameCheckedBytes(const Position* a, const Position* b) {
    static_assert(offsetof(Position, Fifty) == 156 && offsetof(Position, side) == 160 && sizeof(Position) == 168,
                  "the comparison below follows the record's layout");
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
#if defined(__SSE2__)
    __m128i diff = _mm_setzero_si128();
    for (int i = 0; i < 144; i += 16)
        diff = _mm_or_si128(diff, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i))));
    const int tail = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 144)),
                                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 144))));
    if ((tail & 0xFFF) != 0xFFF) return false;  // bytes 144-155: Board's end, KingPos, EP, Castle
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) != 0xFFFF) return false;
#else
    if (std::memcmp(x, y, 156) != 0) return false;
#endif
    return a->side == b->side && a->xside == b->xside;
}

// The full check, remembering the position when it passes.
inline bool checkAndRemember(const Position* pos) {
    if (!boardIsOk(pos)) return false;
    checkedSlot(pos) = *pos;
    return true;
}

// makemove's entry check: the position is one that passed the full check on
// this thread, byte for byte in everything the check reads, or passes it now.
inline bool entryIsOk(const Position* pos) {
    const Position& seen = checkedSlot(pos);
    if (pos->AllPieces && sameCheckedBytes(pos, &seen)) return true;
    return checkAndRemember(pos);
}

// Chess960 castling: king and rook from wherever they stand to the squares
// of standard castling, either of them possibly already there. The rights go
// without their keys, as in standard castling, so that a Chess960 game from
// the standard start keys its positions as a standard game does.
void castle960(Position* pos, bool kingSide) {
    const int side = pos->side;
    const int base = side == WHITE ? 0 : 56;
    const int kFrom = pos->KingPos[side];
    const int rFrom = castleRookSquare(pos, 2 * side + (kingSide ? 0 : 1));
    const int kTo = base + (kingSide ? 6 : 2);
    const int rTo = base + (kingSide ? 5 : 3);
    pos->Castle &= side == WHITE ? ~3 : ~12;
    const U64 vacated = BitMask[kFrom] | BitMask[rFrom];
    const U64 filled = BitMask[kTo] | BitMask[rTo];
    pos->Pieces[KING] ^= BitMask[kFrom] ^ BitMask[kTo];
    pos->Pieces[ROOK] ^= BitMask[rFrom] ^ BitMask[rTo];
    pos->PiecesSide[side] = (pos->PiecesSide[side] & ~vacated) | filled;
    pos->AllPieces = (pos->AllPieces & ~vacated) | filled;
    pos->Board[kFrom] = EMPTY;
    pos->Board[rFrom] = EMPTY;
    pos->Board[kTo] = KING;
    pos->Board[rTo] = ROOK;
    pos->KingPos[side] = uint8_t(kTo);
    pos->HashKey ^= psq(side, KING, kFrom) ^ psq(side, KING, kTo) ^ psq(side, ROOK, rFrom) ^ psq(side, ROOK, rTo);
}

// Chess960 rights lost by an ordinary move: a king move loses both of the
// mover's, a rook leaving its right's square or captured on it that right.
// For rooks on a and h these are the standard rules, keys included.
void rights960(Position* pos, int piece, int from, int to, int captured) {
    auto lose = [pos](int i) {
        if (pos->Castle & (1 << i)) {
            pos->Castle &= uint8_t(~(1 << i));
            pos->HashKey ^= ZobristCastle[i];
        }
    };
    const int side = pos->side;
    if (piece == KING) {
        lose(2 * side);
        lose(2 * side + 1);
    } else if (piece == ROOK) {
        for (int i = 2 * side; i < 2 * side + 2; ++i)
            if (from == castleRookSquare(pos, i)) lose(i);
    }
    if (captured == ROOK)
        for (int i = 2 * (side ^ 1); i < 2 * (side ^ 1) + 2; ++i)
            if (to == castleRookSquare(pos, i)) lose(i);
}

}  // namespace

const Position StartPosition = makeStart();
const Position EmptyPosition = makeEmpty();

uint32_t countMaterial(const Position* pos, int colour) { return materialOf(pos, colour); }

U64 pinnedPieces(const Position* pos, int colour) {
    const int k = pos->KingPos[colour];
    const U64 own = pos->PiecesSide[colour];
    const U64 enemy = pos->PiecesSide[colour ^ 1];
    U64 pinned = 0;
    U64 b = Bmagic(k, pos->AllPieces) & own;
    U64 pinners = Bmagic(k, pos->AllPieces ^ b) & enemy & (pos->Pieces[BISHOP] | pos->Pieces[QUEEN]);
    for (; pinners; pinners &= pinners - 1) pinned |= Between[FirstSquare(pinners)][k] & b;
    U64 r = Rmagic(k, pos->AllPieces) & own;
    pinners = Rmagic(k, pos->AllPieces ^ r) & enemy & (pos->Pieces[ROOK] | pos->Pieces[QUEEN]);
    for (; pinners; pinners &= pinners - 1) pinned |= Between[FirstSquare(pinners)][k] & r;
    return pinned;
}

void makemove(Position* pos, uint32_t move) {
    QASSERT(pos->side == 0 || pos->side == 1, "pos->side==0 || pos->side==1");
    QASSERT(pos->xside == 0 || pos->xside == 1, "pos->xside==0 || pos->xside==1");
    // The checks read no Fifty, so counting after them changes nothing, and
    // the wide loads of the entry check do not wait for the byte store.
    QASSERT(entryIsOk(pos), "boardIsOk(pos)");
    pos->Fifty += 1;
    if (pos->EP) {
        pos->HashKey ^= ZobristEP[pos->EP];
        pos->EP = 0;
    }
    pos->NullMove = 0;

    const uint32_t m = move & MOVE_BITS;
    const int side = pos->side, xside = pos->xside;
    if (m == 0) {
        pos->HashKey = ~pos->HashKey;
        pos->side = xside;
        pos->xside = side;
        pos->NullMove = 1;
        QASSERT(checkAndRemember(pos), "boardIsOk(pos)");
        return;
    }

    const int to = moveTo(m), from = moveFrom(m), piece = movePiece(m);
    const int captured = moveCaptured(m), promotion = movePromotion(m);

    if (pos->Castle) {
        if (piece == 6) {
            QASSERT(m == CASTLE_KINGSIDE || m == CASTLE_QUEENSIDE, "m==0x201C00 || m==0x401C00");
            if (isChess960(pos)) {
                castle960(pos, m == CASTLE_KINGSIDE);
                pos->HashKey = ~pos->HashKey;
                pos->side = xside;
                pos->xside = side;
                QASSERT(checkAndRemember(pos), "boardIsOk(pos)");
                return;
            }
            pos->Castle &= side == WHITE ? ~3 : ~12;
            const int base = side == WHITE ? 0 : 56;
            const int kFrom = base + 4;
            const int kTo = base + (m == CASTLE_KINGSIDE ? 6 : 2);
            const int rFrom = base + (m == CASTLE_KINGSIDE ? 7 : 0);
            const int rTo = base + (m == CASTLE_KINGSIDE ? 5 : 3);
            const U64 kMove = BitMask[kFrom] | BitMask[kTo];
            const U64 rMove = BitMask[rFrom] | BitMask[rTo];
            pos->Pieces[KING] ^= kMove;
            pos->Pieces[ROOK] ^= rMove;
            pos->PiecesSide[side] ^= kMove | rMove;
            pos->AllPieces ^= kMove | rMove;
            pos->Board[kFrom] = EMPTY;
            pos->Board[rFrom] = EMPTY;
            pos->Board[kTo] = KING;
            pos->Board[rTo] = ROOK;
            pos->KingPos[side] = uint8_t(kTo);
            pos->HashKey ^=
                psq(side, KING, kFrom) ^ psq(side, KING, kTo) ^ psq(side, ROOK, rFrom) ^ psq(side, ROOK, rTo);
            pos->HashKey = ~pos->HashKey;
            pos->side = xside;
            pos->xside = side;
            QASSERT(checkAndRemember(pos), "boardIsOk(pos)");
            return;
        }
        if (isChess960(pos)) {
            rights960(pos, piece, from, to, captured);
        } else {
            if (piece == ROOK) {
                // Rights by corner: white h1 1, a1 2; black h8 4, a8 8.
                int right = 0, index = 0;
                if (side == WHITE && from == 7) right = 1, index = 0;
                if (side == WHITE && from == 0) right = 2, index = 1;
                if (side == BLACK && from == 63) right = 4, index = 2;
                if (side == BLACK && from == 56) right = 8, index = 3;
                if (right && (pos->Castle & right)) {
                    pos->Castle &= ~right;
                    pos->HashKey ^= ZobristCastle[index];
                }
            } else if (piece == KING) {
                const int first = side == WHITE ? 0 : 2;
                for (int i = first; i < first + 2; ++i)
                    if (pos->Castle & (1 << i)) {
                        pos->Castle &= ~(1 << i);
                        pos->HashKey ^= ZobristCastle[i];
                    }
            }
            if (captured == ROOK) {
                int right = 0, index = 0;
                if (xside == WHITE && to == 7) right = 1, index = 0;
                if (xside == WHITE && to == 0) right = 2, index = 1;
                if (xside == BLACK && to == 63) right = 4, index = 2;
                if (xside == BLACK && to == 56) right = 8, index = 3;
                if (right && (pos->Castle & right)) {
                    pos->Castle &= ~right;
                    pos->HashKey ^= ZobristCastle[index];
                }
            }
        }
    }

    if (piece == KING) pos->KingPos[side] = uint8_t(to);

    const U64 fromTo = BitMask[from] | BitMask[to];
    if (captured == EMPTY) {
        pos->Pieces[piece] ^= fromTo;
        pos->PiecesSide[side] ^= fromTo;
        pos->AllPieces ^= fromTo;
        pos->Board[from] = EMPTY;
        pos->HashKey ^= psq(side, piece, from) ^ psq(side, piece, to);
    } else {
        pos->Fifty = 0;
        pos->PiecesSide[xside] ^= BitMask[to];
        pos->Pieces[piece] ^= fromTo;
        pos->Pieces[captured] ^= BitMask[to];
        pos->PiecesSide[side] ^= fromTo;
        pos->Material[xside] -= uint32_t(1) << (6 * captured);
        pos->AllPieces ^= BitMask[from];
        pos->Board[from] = EMPTY;
        pos->HashKey ^= psq(xside, captured, to) ^ psq(side, piece, from) ^ psq(side, piece, to);
    }
    pos->Board[to] = uint8_t(piece);

    if (piece == PAWN) {
        pos->Fifty = 0;
        const int epSquare = moveEPSquare(m);
        if (to == from + 16) {
            if (Pcaps[WHITE][from + 8] & pos->Pieces[PAWN] & pos->PiecesSide[BLACK]) {
                pos->EP = uint8_t(from + 8);
                pos->HashKey ^= ZobristEP[pos->EP];
            }
        } else if (to + 16 == from) {
            if (Pcaps[BLACK][to + 8] & pos->Pieces[PAWN] & pos->PiecesSide[WHITE]) {
                pos->EP = uint8_t(to + 8);
                pos->HashKey ^= ZobristEP[pos->EP];
            }
        } else if (epSquare) {
            const U64 both = BitMask[epSquare] | BitMask[to];
            pos->PiecesSide[xside] ^= both;
            pos->Pieces[PAWN] ^= both;
            pos->AllPieces ^= both;
            pos->Board[epSquare] = EMPTY;
            pos->HashKey ^= psq(xside, PAWN, epSquare);
        } else if (promotion != EMPTY) {
            pos->HashKey ^= psq(side, PAWN, to) ^ psq(side, promotion, to);
            pos->Pieces[PAWN] ^= BitMask[to];
            pos->Pieces[promotion] ^= BitMask[to];
            pos->Material[side] += (uint32_t(1) << (6 * promotion)) - 1;
            pos->Board[to] = uint8_t(promotion);
        }
    }

    pos->HashKey = ~pos->HashKey;
    pos->side = xside;
    pos->xside = side;
    QASSERT(checkAndRemember(pos), "boardIsOk(pos)");
}

int boardIsOk(const Position* pos) {
    const U64 all = pos->AllPieces;
    if (!all) return 0;
    if (all != (pos->PiecesSide[0] | pos->PiecesSide[1])) return 0;
    // Union and pairwise overlap in one pass: a square in two boards is in
    // the union of the earlier ones when the later one is added.
    U64 u = 0, overlap = 0;
    for (int i = 0; i < 6; ++i) {
        overlap |= u & pos->Pieces[i];
        u |= pos->Pieces[i];
    }
    if (all != u) return 0;
    if (overlap) return 0;
    // The result is the same in any order of the checks; the Board scan
    // comes last so that the stores of the move just made have drained.
    if (pos->EP) {
        if (pos->side == BLACK && !(pos->EP >= 16 && pos->EP < 24)) return 0;
        if (pos->side == WHITE && !(pos->EP >= 40 && pos->EP < 48)) return 0;
    }
    if (!singleSquare(pos->PiecesSide[0] & pos->Pieces[KING])) return 0;
    if (!singleSquare(pos->PiecesSide[1] & pos->Pieces[KING])) return 0;
    if (unsigned(pos->side) > 1) return 0;
    if (kingIsAttacked(pos, pos->KingPos[pos->xside], pos->side)) return 0;
    if (pos->Pieces[PAWN] & C64(0xFF000000000000FF)) return 0;
    if (pos->Material[0] != materialOf(pos, 0) || pos->Material[1] != materialOf(pos, 1)) return 0;
    if (!boardAgrees(pos)) return 0;
    return 1;
}

int isMaterialDraw(const Position* pos) {
    const uint32_t w = pos->Material[WHITE], b = pos->Material[BLACK];
    auto lone = [](uint32_t m) { return m == 0 || m == 0x40 || m == 0x1000; };
    return (w == 0 && lone(b)) || (b == 0 && lone(w));
}
