// SPDX-License-Identifier: GPL-3.0-or-later
// board: squares and bitboards, attack tables, the Position record, Zobrist
// keys, makemove, the move word and its text forms, FEN and board display.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/util.h"

using U64 = uint64_t;
#define C64(x) x##ULL

// ---------------------------------------------------------------------------
// Codes shared by every module.
enum Colour : int { WHITE = 0, BLACK = 1 };
enum PieceType : int { PAWN = 0, KNIGHT = 1, BISHOP = 2, ROOK = 3, QUEEN = 4, KING = 5, EMPTY = 6 };

constexpr int fileOf(int sq) { return sq & 7; }
constexpr int rankOf(int sq) { return sq >> 3; }
constexpr int squareAt(int file, int rank) { return rank * 8 + file; }

// ---------------------------------------------------------------------------
// Constant attack tables (read-only data).
namespace detail {
constexpr U64 leapSet(int sq, const int (*steps)[2], int n) {
    U64 set = 0;
    for (int i = 0; i < n; ++i) {
        int f = fileOf(sq) + steps[i][0], r = rankOf(sq) + steps[i][1];
        if (f >= 0 && f < 8 && r >= 0 && r < 8) set |= C64(1) << squareAt(f, r);
    }
    return set;
}
constexpr int kKnightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int kKingSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int kRookDirs[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
constexpr int kBishopDirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr U64 raySet(int sq, const int (*dirs)[2]) {
    U64 set = 0;
    for (int d = 0; d < 4; ++d) {
        int f = fileOf(sq) + dirs[d][0], r = rankOf(sq) + dirs[d][1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            set |= C64(1) << squareAt(f, r);
            f += dirs[d][0];
            r += dirs[d][1];
        }
    }
    return set;
}
template <typename F>
constexpr std::array<U64, 64> table64(F f) {
    std::array<U64, 64> t{};
    for (int sq = 0; sq < 64; ++sq) t[sq] = f(sq);
    return t;
}
}  // namespace detail

inline constexpr std::array<U64, 64> BitMask = detail::table64([](int sq) { return C64(1) << sq; });
inline constexpr std::array<U64, 64> Nmoves =
    detail::table64([](int sq) { return detail::leapSet(sq, detail::kKnightSteps, 8); });
inline constexpr std::array<U64, 64> Kmoves =
    detail::table64([](int sq) { return detail::leapSet(sq, detail::kKingSteps, 8); });
inline constexpr std::array<U64, 64> RookLines =
    detail::table64([](int sq) { return detail::raySet(sq, detail::kRookDirs); });
inline constexpr std::array<U64, 64> BishopLines =
    detail::table64([](int sq) { return detail::raySet(sq, detail::kBishopDirs); });
// Pcaps[c][s]: squares a pawn of colour c on s attacks (white up, black down).
inline constexpr std::array<std::array<U64, 64>, 2> Pcaps = {detail::table64([](int sq) {
                                                                 constexpr int s[2][2] = {{-1, 1}, {1, 1}};
                                                                 return detail::leapSet(sq, s, 2);
                                                             }),
                                                             detail::table64([](int sq) {
                                                                 constexpr int s[2][2] = {{-1, -1}, {1, -1}};
                                                                 return detail::leapSet(sq, s, 2);
                                                             })};

// Magic multiplication data for the sliders.
struct Magic {
    U64 mask;
    U64 magic;
    const U64* attacks;  // this square's slice of the shared attack array
    int shift;
};
extern Magic BishopMagic[64];
extern Magic RookMagic[64];
extern U64 Between[64][64];
extern U64 Line[64][64];

inline U64 Bmagic(int sq, U64 occupancy) {
    const Magic& m = BishopMagic[sq];
    return m.attacks[((occupancy & m.mask) * m.magic) >> m.shift];
}
inline U64 Rmagic(int sq, U64 occupancy) {
    const Magic& m = RookMagic[sq];
    return m.attacks[((occupancy & m.mask) * m.magic) >> m.shift];
}

// Lowest set bit of a non-empty set. The hardware scan gives the same result
// as the folding multiplication scan for every non-empty input.
inline int FirstSquare(U64 bb) { return __builtin_ctzll(bb); }
inline int PopCount(U64 bb) { return __builtin_popcountll(bb); }

// The folding multiplication scan itself, kept as the reference the fast
// scan is tested against.
int FirstSquareFolding(U64 bb);

int distance(int sq1, int sq2);

void initAttackTables();
void initDistance();

// ---------------------------------------------------------------------------
// Position and Zobrist keys.
struct Position {
    U64 AllPieces;
    U64 PiecesSide[2];
    U64 Pieces[6];
    U64 HashKey;
    uint32_t Material[2];
    uint8_t Board[64];
    uint8_t KingPos[2];
    uint8_t EP;
    uint8_t Castle;
    uint8_t Fifty;
    uint8_t NullMove;
    // Chess960: CHESS960 set for a Chess960 game, and the file of the rook
    // of castling right i (Castle bit 1 << i) in bits 3i to 3i + 2. 0 in
    // standard chess, where the rights belong to the rooks of a and h.
    uint16_t Castle960;
    int side;
    int xside;
};

constexpr uint16_t CHESS960 = 0x8000;

inline bool isChess960(const Position* pos) { return (pos->Castle960 & CHESS960) != 0; }
// The rook file of castling right i: 0 white king side, 1 white queen side,
// 2 black king side, 3 black queen side (Castle bit 1 << i).
inline int castleRookFile(const Position* pos, int i) {
    return isChess960(pos) ? (pos->Castle960 >> (3 * i)) & 7 : (i & 1) ? 0 : 7;
}
inline int castleRookSquare(const Position* pos, int i) { return castleRookFile(pos, i) + (i >= 2 ? 56 : 0); }
// Makes pos a Chess960 position keeping its rights, which are those of the
// rooks on a and h (a standard position's).
inline void makeChess960(Position* pos) {
    if (!isChess960(pos)) pos->Castle960 = uint16_t(CHESS960 | 7 | 7 << 6);
}
inline void setCastleRookFile(Position* pos, int i, int file) {
    pos->Castle960 = uint16_t((pos->Castle960 & ~(7 << (3 * i))) | file << (3 * i));
}

extern const Position StartPosition;
extern const Position EmptyPosition;

extern U64 ZobristPiece[2][6][64];
extern U64 ZobristEP[64];
extern U64 ZobristCastle[4];

void initGenerator();
U64 genrand64();
void initZobrist();

// Material signature counted from the bitboards.
uint32_t countMaterial(const Position* pos, int colour);

// Pieces of `colour` absolutely pinned against their own king.
U64 pinnedPieces(const Position* pos, int colour);

// Pieces of colour `by` that attack square sq with occupancy occ.
inline U64 attackersBy(const Position* pos, int sq, int by, U64 occ) {
    const U64 them = pos->PiecesSide[by];
    return them & ((Pcaps[by ^ 1][sq] & pos->Pieces[PAWN]) | (Nmoves[sq] & pos->Pieces[KNIGHT]) |
                   (Kmoves[sq] & pos->Pieces[KING]) | (Bmagic(sq, occ) & (pos->Pieces[BISHOP] | pos->Pieces[QUEEN])) |
                   (Rmagic(sq, occ) & (pos->Pieces[ROOK] | pos->Pieces[QUEEN])));
}
// Pieces of xside giving check to the side to move.
inline U64 checkersOf(const Position* pos) {
    return attackersBy(pos, pos->KingPos[pos->side], pos->xside, pos->AllPieces);
}
inline bool inCheck(const Position* pos) { return checkersOf(pos) != 0; }

void makemove(Position* pos, uint32_t move);
int boardIsOk(const Position* pos);
int isMaterialDraw(const Position* pos);

// ---------------------------------------------------------------------------
// The move word.
constexpr uint32_t CASTLE_KINGSIDE = 0x201C00;
constexpr uint32_t CASTLE_QUEENSIDE = 0x401C00;
constexpr uint32_t MOVE_BITS = 0x7FFFFFF;

constexpr int moveTo(uint32_t m) { return m & 63; }
constexpr int moveCaptured(uint32_t m) { return (m >> 6) & 7; }
constexpr int movePiece(uint32_t m) { return (m >> 9) & 7; }
constexpr int moveFrom(uint32_t m) { return (m >> 12) & 63; }
constexpr int movePromotion(uint32_t m) { return (m >> 18) & 7; }
constexpr int moveEPSquare(uint32_t m) { return (m >> 21) & 63; }
constexpr uint32_t makeMoveWord(int from, int to, int piece, int captured, int promotion = EMPTY, int epSquare = 0) {
    return uint32_t(to) | uint32_t(captured) << 6 | uint32_t(piece) << 9 | uint32_t(from) << 12 |
           uint32_t(promotion) << 18 | uint32_t(epSquare) << 21;
}
constexpr bool isQuietMove(uint32_t m) { return moveCaptured(m) == EMPTY && movePromotion(m) == EMPTY; }

// Text forms (the buffer holds at least 8 bytes). Implemented over the move
// generators.
void moveToCoord(const Position* pos, uint32_t move, char* buf);
void moveToSAN(const Position* pos, uint32_t move, char* buf);
uint32_t parseMove(const Position* pos, const char* text);
// Whether the word is one of the two castling words.
constexpr bool isCastleMove(uint32_t m) { return movePiece(m) == 6; }
// In a Chess960 position moveToCoord writes castling as the king taking its
// own rook (e1h1, b1a1: the UCI form), and parseMove reads that, O-O and
// O-O-O, and the king's own two squares only where the king moves two files
// or more (so that b1c1 stays the king's step). The xboard form: as
// moveToCoord, castling in a Chess960 position as O-O or O-O-O.
void moveToXboard(const Position* pos, uint32_t move, char* buf);

// ---------------------------------------------------------------------------
// FEN and display.

// Parses FEN text into *out. Prints one "tellusererror Illegal position: "
// line and leaves the empty position in *out on failure. *plyCounter follows
// the full-move rules (the caller resets it to 0 first). Returns true on
// success.
bool parseFEN(const char* text, Position* out, int* plyCounter);
// The same, silent: on failure the message line goes to *failure instead.
bool parseFEN(const char* text, Position* out, int* plyCounter, std::string* failure);
// The same, silent, for text that must be standard FEN as well: every rank of
// eight squares and the side to move w or b (the lenient parser reads any
// other letter as white and a short rank as ending in empty squares).
bool parseStrictFEN(const char* text, Position* out, int* plyCounter, std::string* failure);
// The same for a Chess960 game: the castling field in X-FEN (KQkq for the
// outermost rook of each side, a rook's file letter otherwise) or
// Shredder-FEN (HAha), and a right no rook of that side can have is an
// error. The position comes out with CHESS960 set.
bool parseFEN960(const char* text, Position* out, int* plyCounter, std::string* failure);
// Both: standard FEN's fields, the castling field as parseFEN960 reads it.
bool parseStrictFEN960(const char* text, Position* out, int* plyCounter, std::string* failure);
// Sets the castling rights of a Chess960 position from a castling field as
// parseFEN960 reads it ("-" none). Returns "", or the message line of the
// first right no rook can have (the rights then unchanged).
std::string setCastling960(Position* pos, std::string_view field);
// Validation shared by the FEN parser and the board editor: nullptr when the
// position is acceptable, else the complete message line to print.
const char* validatePosition(const Position* pos);
// A Chess960 position's castling field is X-FEN, or with shredder the rook
// files (HAha); a standard position's is KQkq either way.
void writeFEN(const Position* pos, int plyCounter, char* buf, bool shredder = false);
void displayBoard(const Position* pos);
// Piece letters by type, EMPTY a blank: upper case for white pieces and the
// algebraic piece letters, lower case for black pieces and the promotion
// letter of the coordinate form.
inline constexpr char PIECE_LETTERS_UPPER[] = "PNBRQK ";
inline constexpr char PIECE_LETTERS_LOWER[] = "pnbrqk ";
// The castling rights among `rights` (bits 1 K, 2 Q, 4 k, 8 q) whose king and
// rook stand on their home squares (in a Chess960 position: the king on its
// back rank, the right's rook on its file on that side of the king).
uint8_t standingCastleRights(const Position* pos, uint8_t rights);
int squareFromText(const char* text);
int pieceFromLetter(char ch);
void printU64(U64 n);
void printHex64(U64 n);
