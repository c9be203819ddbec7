// SPDX-License-Identifier: GPL-3.0-or-later
// Move text: the coordinate form of the wire, standard algebraic notation,
// and the parser that matches user or PGN text against the legal moves.
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "movegen/movegen.h"

namespace {

bool isCastle(uint32_t m) { return m == CASTLE_KINGSIDE || m == CASTLE_QUEENSIDE || movePiece(m) == 6; }
// Any other word with piece field 6 is read by its side code (1 king side).
bool isKingSideCastle(uint32_t m) { return m == CASTLE_KINGSIDE || (m != CASTLE_QUEENSIDE && moveEPSquare(m) == 1); }

char* putSquare(char* p, int sq) {
    *p++ = char('a' + fileOf(sq));
    *p++ = char('1' + rankOf(sq));
    return p;
}

bool isCapture(uint32_t m) { return moveCaptured(m) != EMPTY || moveEPSquare(m) != 0; }

// Null move and castling, shared by the algebraic forms. Returns false for
// any other move.
bool specialText(uint32_t m, char* buf) {
    if (m == 0) {
        std::strcpy(buf, "Null");
        return true;
    }
    if (isCastle(m)) {
        std::strcpy(buf, isKingSideCastle(m) ? "O-O" : "O-O-O");
        return true;
    }
    return false;
}

// Pawn moves in algebraic text: e4, exd5, e8=Q, fxg1=N.
char* pawnText(uint32_t m, char* p) {
    if (isCapture(m)) {
        *p++ = char('a' + fileOf(moveFrom(m)));
        *p++ = 'x';
    }
    p = putSquare(p, moveTo(m));
    const int promotion = movePromotion(m);
    if (promotion >= KNIGHT && promotion <= QUEEN) {
        *p++ = '=';
        *p++ = PIECE_LETTERS_UPPER[promotion];
    }
    return p;
}

// Algebraic text with the disambiguation of standard notation. With
// pinFilter, a rival pinned off the target square does not count.
void algebraic(const Position* pos, uint32_t m, char* buf, bool pinFilter) {
    if (specialText(m, buf)) return;
    char* p = buf;
    const int piece = movePiece(m), from = moveFrom(m), to = moveTo(m);
    if (piece == PAWN) {
        *pawnText(m, p) = '\0';
        return;
    }
    *p++ = PIECE_LETTERS_UPPER[piece];
    if (piece != KING) {
        const int side = pos->side;
        U64 attackers = 0;
        if (piece == KNIGHT) attackers = Nmoves[to];
        if (piece == BISHOP || piece == QUEEN) attackers |= Bmagic(to, pos->AllPieces);
        if (piece == ROOK || piece == QUEEN) attackers |= Rmagic(to, pos->AllPieces);
        U64 rivals = attackers & pos->PiecesSide[side] & pos->Pieces[piece] & ~BitMask[from];
        if (pinFilter && rivals) {
            const U64 pinned = pinnedPieces(pos, side);
            const int k = pos->KingPos[side];
            for (U64 r = rivals & pinned; r; r &= r - 1) {
                const int sq = FirstSquare(r);
                if (!(Line[k][sq] & BitMask[to])) rivals &= ~BitMask[sq];
            }
        }
        if (rivals) {
            constexpr U64 kFileA = C64(0x0101010101010101);
            const U64 fromFile = kFileA << fileOf(from);
            const U64 fromRank = C64(0xFF) << (8 * rankOf(from));
            if (!(rivals & fromFile)) {
                *p++ = char('a' + fileOf(from));
            } else if (!(rivals & fromRank)) {
                *p++ = char('1' + rankOf(from));
            } else {
                p = putSquare(p, from);
            }
        }
    }
    if (isCapture(m)) *p++ = 'x';
    p = putSquare(p, to);
    *p = '\0';
}

// Long form: Ng1f3, Bc4xf7; pawns, castling and the null move as in SAN.
void longForm(uint32_t m, char* buf) {
    if (specialText(m, buf)) return;
    char* p = buf;
    if (movePiece(m) == PAWN) {
        *pawnText(m, p) = '\0';
        return;
    }
    *p++ = PIECE_LETTERS_UPPER[movePiece(m)];
    p = putSquare(p, moveFrom(m));
    if (isCapture(m)) *p++ = 'x';
    p = putSquare(p, moveTo(m));
    *p = '\0';
}

// The input begins with the form. "O-O" never stands for the start of
// "O-O-O" in the algebraic forms. Compared by hand: forms are a few
// characters, and the library calls cost more than the comparison itself
// (the book builder parses millions of moves).
bool matches(const char* text, const char* form, bool algebraicForm) {
    size_t n = 0;
    for (; form[n]; ++n)
        if (text[n] != form[n]) return false;
    if (algebraicForm && n == 3 && std::strncmp(form, "O-O", 3) == 0 && text[3] == '-' && text[4] == 'O') return false;
    return true;
}

// What the text can name: its first character and the squares written in
// its first six characters. Every form of an ordinary move starts with its
// from-file or its piece letter and holds its target square within its
// first six characters; castling starts with 'e' or 'O'.
struct TextClues {
    char first;
    U64 squares;
};

TextClues cluesOf(const char* text) {
    TextClues c{text[0], 0};
    for (int i = 0; i < 5 && text[i] && text[i + 1]; ++i)
        if (text[i] >= 'a' && text[i] <= 'h' && text[i + 1] >= '1' && text[i + 1] <= '8')
            c.squares |= BitMask[squareAt(text[i] - 'a', text[i + 1] - '1')];
    return c;
}

// kingFile: the letter castling text in coordinates starts with.
bool mayMatch(const TextClues& c, uint32_t m, char kingFile) {
    if (isCastle(m)) return c.first == kingFile || c.first == 'O';
    const int piece = movePiece(m);
    if (c.first != char('a' + fileOf(moveFrom(m))) && (piece == PAWN || c.first != PIECE_LETTERS_UPPER[piece]))
        return false;
    return (c.squares & BitMask[moveTo(m)]) != 0;
}

// Chess960 castling's king and rook squares.
int castleKingTo(const Position* pos, uint32_t m) {
    return (pos->side == BLACK ? 56 : 0) + (isKingSideCastle(m) ? 6 : 2);
}
int castleRookFrom(const Position* pos, uint32_t m) {
    return castleRookSquare(pos, 2 * pos->side + (isKingSideCastle(m) ? 0 : 1));
}

}  // namespace

void moveToXboard(const Position* pos, uint32_t move, char* buf) {
    const uint32_t m = move & MOVE_BITS;
    if (isChess960(pos) && isCastle(m))
        std::strcpy(buf, isKingSideCastle(m) ? "O-O" : "O-O-O");
    else
        moveToCoord(pos, m, buf);
}

void moveToCoord(const Position* pos, uint32_t move, char* buf) {
    const uint32_t m = move & MOVE_BITS;
    if (m == 0) {
        std::strcpy(buf, "Null");
        return;
    }
    if (isCastle(m) && isChess960(pos)) {
        putSquare(putSquare(buf, pos->KingPos[pos->side]), castleRookFrom(pos, m))[0] = '\0';
        return;
    }
    if (isCastle(m)) {
        const bool black = pos->side == BLACK;
        if (isKingSideCastle(m))
            std::strcpy(buf, black ? "e8g8" : "e1g1");
        else
            std::strcpy(buf, black ? "e8c8" : "e1c1");
        return;
    }
    char* p = putSquare(buf, moveFrom(m));
    p = putSquare(p, moveTo(m));
    const int promotion = movePromotion(m);
    if (movePiece(m) == PAWN && promotion >= KNIGHT && promotion <= QUEEN) *p++ = PIECE_LETTERS_LOWER[promotion];
    *p = '\0';
}

void moveToSAN(const Position* pos, uint32_t move, char* buf) { algebraic(pos, move & MOVE_BITS, buf, true); }

uint32_t parseMove(const Position* pos, const char* text) {
    if (!text) return 0;
    // Only moves onto a square the text names can match; they come in the
    // order of the full list, so the first match is the same.
    const TextClues clues = cluesOf(text);
    MoveList list;
    genMovesTo(pos, &list, clues.squares);
    const int king = pos->KingPos[pos->side];
    const char kingFile = isChess960(pos) ? char('a' + fileOf(king)) : 'e';
    char form[16];
    for (int i = 0; i < list.moveCount; ++i) {
        const uint32_t m = list.moves[i].move;
        if (!mayMatch(clues, m, kingFile)) continue;
        moveToCoord(pos, m, form);
        if (matches(text, form, false)) return m;
        // The king's own move names Chess960 castling only where no king
        // step can be meant.
        if (isCastle(m) && isChess960(pos) && std::abs(fileOf(castleKingTo(pos, m)) - fileOf(king)) >= 2) {
            putSquare(putSquare(form, king), castleKingTo(pos, m))[0] = '\0';
            if (matches(text, form, false)) return m;
        }
        algebraic(pos, m, form, true);
        if (matches(text, form, true)) return m;
        algebraic(pos, m, form, false);
        if (matches(text, form, true)) return m;
        longForm(m, form);
        if (matches(text, form, true)) return m;
    }
    return 0;
}
