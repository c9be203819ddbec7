// SPDX-License-Identifier: GPL-3.0-or-later
// FEN parsing and writing, position validation, the ASCII board and the
// small text helpers.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "board/board.h"

namespace {

// The message is printed, or handed to the caller's failure text.
bool fail(Position* out, std::string* failure, const char* message) {
    // A caller that passes `failure` stays silent and gets the text there; without it the line
    // goes to the console. Either way one message comes out and `*out` ends as the empty position.
    if (failure)
        *failure = message;
    else
        consolePrint("%s", message);
    *out = EmptyPosition;
    // The constant false lets callers write `return fail(...)` as their whole error path.
    return false;
}

// `rank` counts from 0 here, while the message counts from 1: a ninth pawn on the top rank arrives
// as rank 7 and is reported as rank 8.
bool rankTooLong(Position* out, std::string* failure, int rank) {
    char msg[128];
    std::snprintf(msg, sizeof msg, "tellusererror Illegal position: The inputs for rank %d exceeds 8 squares\n",
                  rank + 1);
    return fail(out, failure, msg);
}

// Whether the en-passant target is real: on the right rank, empty, the
// double-stepped pawn's origin empty and that pawn standing in front of it.
bool epTargetIsReal(const Position* p, int ep) {
    U64 all = p->AllPieces;
    // With White to move the target lies on the sixth rank, squares 40 to 47. For e6 (44), e6 and
    // e7 (52) must be empty and a black pawn must stand on e5 (36).
    if (p->side == WHITE) {
        if (ep < 40 || ep >= 48) return false;
        return !(all & BitMask[ep]) && !(all & BitMask[ep + 8]) &&
               (p->Pieces[PAWN] & p->PiecesSide[BLACK] & BitMask[ep - 8]);
    }
    // The mirror case, third rank only: for e3 (20), e3 and e2 (12) must be empty with a white
    // pawn on e4 (28).
    if (ep < 16 || ep >= 24) return false;
    return !(all & BitMask[ep]) && !(all & BitMask[ep - 8]) &&
           (p->Pieces[PAWN] & p->PiecesSide[WHITE] & BitMask[ep + 8]);
}

// Reads a decimal number like "%d"/"%u": optional sign, at least one digit.
bool readNumber(std::string_view field, long long* value) {
    // `strtoll` needs a terminating NUL, which a view into the middle of the FEN text does not
    // have, hence the copy.
    std::string text(field);
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // No digit was read, so `*value` stays untouched. Text after the digits is accepted: "12x"
    // reads as 12.
    if (end == text.c_str()) return false;
    *value = v;
    return true;
}

}  // namespace

// Reads just the first two characters, the file letter in either case: "e3" gives 2 * 8 + 4 = 20,
// and so does "E3 " with text behind it. Null, empty or unfitting text gives -1, so callers must
// test the result before using it as an index.
int squareFromText(const char* text) {
    if (!text || !text[0]) return -1;
    int f = -1;
    if (text[0] >= 'a' && text[0] <= 'h') f = text[0] - 'a';
    if (text[0] >= 'A' && text[0] <= 'H') f = text[0] - 'A';
    if (f < 0 || text[1] < '1' || text[1] > '8') return -1;
    return squareAt(f, text[1] - '1');
}

// The case of the letter is lost here, so a caller that needs the colour must take it from the
// character itself. EMPTY doubles as the answer for a character that is no piece letter.
int pieceFromLetter(char ch) {
    switch (ch) {
        case 'P':
        case 'p': return PAWN;
        case 'N':
        case 'n': return KNIGHT;
        case 'B':
        case 'b': return BISHOP;
        case 'R':
        case 'r': return ROOK;
        case 'Q':
        case 'q': return QUEEN;
        case 'K':
        case 'k': return KING;
        default: return EMPTY;
    }
}

// The order matters: the kings are counted first because the check tests below start from
// `KingPos`, which names one meaningful square per colour only when each side has exactly one
// king.
const char* validatePosition(const Position* p) {
    const U64 kings = p->Pieces[KING];
    const int wk = PopCount(kings & p->PiecesSide[WHITE]);
    const int bk = PopCount(kings & p->PiecesSide[BLACK]);
    if (wk == 0) return "tellusererror Illegal position: No kings for white\n";
    if (bk == 0) return "tellusererror Illegal position: No kings for black\n";
    if (wk > 1) return "tellusererror Illegal position: Too many kings for white\n";
    if (bk > 1) return "tellusererror Illegal position: Too many kings for black\n";
    // The king of the side that has just moved must not be capturable. The unsigned comparison
    // also turns a negative `side` away before it can index the two-element arrays.
    if (unsigned(p->side) <= 1 && attackersBy(p, p->KingPos[p->xside], p->side, p->AllPieces))
        return "tellusererror Illegal position: The side not on move is in check\n";
    // One move uncovers at most one line besides the piece that moved.
    if (unsigned(p->side) <= 1 && PopCount(attackersBy(p, p->KingPos[p->side], p->xside, p->AllPieces)) > 2)
        return "tellusererror Illegal position: The side on move is in check from more than two pieces\n";
    if (p->Pieces[PAWN] & C64(0x00000000000000FF))
        return "tellusererror Illegal position: There are pawns on the first rank\n";
    if (p->Pieces[PAWN] & C64(0xFF00000000000000))
        return "tellusererror Illegal position: There are pawns on the eighth rank\n";
    // Material no game can reach would overflow the move lists and the
    // evaluation's scale.
    for (int c = 0; c < 2; ++c) {
        const U64 own = p->PiecesSide[c];
        const int pawns = PopCount(own & p->Pieces[PAWN]);
        const int knights = PopCount(own & p->Pieces[KNIGHT]);
        const int bishops = PopCount(own & p->Pieces[BISHOP]);
        const int rooks = PopCount(own & p->Pieces[ROOK]);
        const int queens = PopCount(own & p->Pieces[QUEEN]);
        // Pieces beyond the starting set must be promoted pawns, so each one uses up a missing
        // pawn. Three queens are two extra: with six pawns 2 > 8 - 6 is false and the side passes,
        // with seven pawns 2 > 1 refuses it.
        auto extra = [](int n, int normal) { return n > normal ? n - normal : 0; };
        const int promoted = extra(knights, 2) + extra(bishops, 2) + extra(rooks, 2) + extra(queens, 1);
        if (PopCount(own) > 16 || pawns > 8 || promoted > 8 - pawns)
            return c == WHITE ? "tellusererror Illegal position: Impossible material for white\n"
                              : "tellusererror Illegal position: Impossible material for black\n";
    }
    return nullptr;
}

namespace {

// Indexed by colour: bits 0 to 7 are a1 to h1, bits 56 to 63 are a8 to h8.
constexpr U64 kBackRank[2] = {C64(0xFF), C64(0xFF) << 56};

// The own rooks on the back rank on right i's side of the king.
U64 wingRooks(const Position* p, int i) {
    // Right i packs two facts: i >> 1 is the colour and i & 1 is set for the queen side, so 3 is
    // Black's queen side.
    const int colour = i >> 1, k = p->KingPos[colour];
    const U64 rooks = p->Pieces[ROOK] & p->PiecesSide[colour] & kBackRank[colour];
    // Shifting and subtracting 1 fills the bits 0 to k. For a king on e1 (4) that is 0x1F, which
    // leaves f1 to h1 of the back rank above and a1 to d1 below. For k = 63 the shift yields 0,
    // the subtraction all ones, and no square is above.
    const U64 above = ~((BitMask[k] << 1) - 1);  // the squares above k
    return rooks & ((i & 1) ? ~above & ~BitMask[k] : above);
}

uint8_t standingRights960(const Position* p, uint8_t rights) {
    uint8_t kept = 0;
    // A right survives only with the king on its back rank and a rook on the file stored for that
    // right, on the right's own side of the king. A rook on another file of the same wing does not
    // keep it.
    for (int i = 0; i < 4; ++i)
        if ((rights & (1 << i)) && (BitMask[p->KingPos[i >> 1]] & kBackRank[i >> 1] & p->Pieces[KING]) &&
            (wingRooks(p, i) & BitMask[castleRookSquare(p, i)]))
            kept |= uint8_t(1 << i);
    return kept;
}

}  // namespace

std::string setCastling960(Position* p, std::string_view field) {
    uint8_t rights = 0;
    // Rook files collect in a copy and the rights in a local, and both are written to `*p` only
    // after the last letter. That is what leaves the position unchanged when a later letter fails.
    Position scratch = *p;
    for (char c : field) {
        if (c == '-') continue;
        const bool white = c >= 'A' && c <= 'Z';
        const int colour = white ? WHITE : BLACK;
        // Characters that are not capital letters pass unchanged; one that is neither k, q nor a
        // file letter matches no branch below and ends in the error message.
        const char lower = white ? char(c - 'A' + 'a') : c;
        const int k = p->KingPos[colour];
        int i = -1, file = -1;
        // Without the king on its back rank `file` stays -1, so every right claimed for that
        // colour is refused.
        if (p->Pieces[KING] & p->PiecesSide[colour] & kBackRank[colour] & BitMask[k]) {
            if (lower == 'k' || lower == 'q') {
                i = 2 * colour + (lower == 'q');
                const U64 rooks = wingRooks(p, i);
                // X-FEN: the outermost rook of that wing.
                if (rooks) file = fileOf(lower == 'k' ? 63 - __builtin_clzll(rooks) : FirstSquare(rooks));
            } else if (lower >= 'a' && lower <= 'h' && lower - 'a' != fileOf(k)) {
                // A rook letter has no wing of its own; the king's file decides. With the king on
                // f1 (file 5), B is file 1, below 5, so i becomes 1, White's queen side. The
                // king's own file was excluded above, as it belongs to neither wing.
                i = 2 * colour + (lower - 'a' < fileOf(k));
                if (wingRooks(p, i) & BitMask[squareAt(lower - 'a', rankOf(k))]) file = lower - 'a';
            }
        }
        // One rook per wing: a second letter for the same wing names none.
        if (file >= 0 && (rights & (1 << i)) && castleRookFile(&scratch, i) != file) file = -1;
        // Reached with -1 for an unknown character, a misplaced king, a wing without the named
        // rook, or two different rooks for one wing. Repeating a letter for the same rook is
        // harmless and accepted.
        if (file < 0) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "tellusererror Illegal position: No rook for the castling right %c\n", c);
            return msg;
        }
        rights |= uint8_t(1 << i);
        // The flag must be set before a stored file is read back: without it `castleRookFile`
        // ignores the bits and answers with the a or h file.
        scratch.Castle960 |= CHESS960;
        setCastleRookFile(&scratch, i, file);
    }
    // The flag is added again for a field such as "-", where no letter has set it in the copy.
    p->Castle960 = uint16_t(scratch.Castle960 | CHESS960);
    p->Castle = rights;
    return {};
}

// This can only take rights away: the result is a subset of `rights`, and a claimed right without
// its king and rook at home is dropped without an error.
uint8_t standingCastleRights(const Position* p, uint8_t rights) {
    if (isChess960(p)) return standingRights960(p, rights);
    struct Right {
        uint8_t bit;
        int colour, king, rook;
    };
    // Each row holds the right's bit, its colour, then the home squares of king and rook: e1 is 4,
    // h1 is 7, a1 is 0, and Black's are the same plus 56.
    constexpr Right kRights[4] = {{1, WHITE, 4, 7}, {2, WHITE, 4, 0}, {4, BLACK, 60, 63}, {8, BLACK, 60, 56}};
    uint8_t kept = 0;
    for (const Right& r : kRights) {
        const U64 own = p->PiecesSide[r.colour];
        if ((rights & r.bit) && (own & p->Pieces[KING] & BitMask[r.king]) && (own & p->Pieces[ROOK] & BitMask[r.rook]))
            kept |= r.bit;
    }
    return kept;
}

namespace {

// Both parsers run through here, filling `*out` in place; each error path goes through `fail`, so
// no half-read position is left behind. Later steps lean on earlier ones: castling and en passant
// read the bitboards, en passant also the side to move.
bool parseFENAs(const char* text, Position* out, int* plyCounter, std::string* failure, bool chess960) {
    *out = EmptyPosition;
    std::string_view fields[6];
    int n = 0;
    {
        std::string_view rest(text);
        // The views point into `text`, and whatever follows the sixth field is ignored.
        while (n < 6) {
            size_t start = rest.find_first_not_of(" \t\n\r\v\f");
            if (start == std::string_view::npos) break;
            rest.remove_prefix(start);
            size_t end = rest.find_first_of(" \t\n\r\v\f");
            fields[n++] = rest.substr(0, end);
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end);
        }
    }
    // Only the placement and the side to move are required; each later field may be missing
    // together with those after it.
    if (n < 1) return fail(out, failure, "tellusererror Illegal position: No piece placement data\n");
    if (n == 1) return fail(out, failure, "tellusererror Illegal position: No activeColor data\n");

    Position& p = *out;
    // Text order starts at a8, so the rank counts down from 7 while the file counts up.
    int rank = 7, file = 0;
    for (char c : fields[0]) {
        if (c == '/' || c == '\\') {
            if (rank == 0)
                return fail(out, failure,
                            "tellusererror Illegal position: The piece placement data has more than 8 ranks\n");
            // The next rank starts at file a even if the current one was short; its remaining
            // squares simply stay empty. The strict forms refuse that before they get here.
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            // Empty squares beyond h say the rank is not the one meant, as a
            // piece there does.
            if (file > 8) return rankTooLong(out, failure, rank);
        } else if (pieceFromLetter(c) != EMPTY) {
            // The test must come before the square is computed: file 8 would otherwise land on the
            // a file of the next rank up.
            if (file > 7) return rankTooLong(out, failure, rank);
            const int type = pieceFromLetter(c);
            const int colour = (c >= 'a' && c <= 'z') ? BLACK : WHITE;
            const int sq = squareAt(file, rank);
            // Each square is visited at most once on a board that began empty, so the exclusive or
            // sets the bit.
            p.Pieces[type] ^= BitMask[sq];
            p.PiecesSide[colour] ^= BitMask[sq];
            p.AllPieces ^= BitMask[sq];
            p.Board[sq] = uint8_t(type);
            // With several kings of a colour the last one read wins, which does no harm because
            // `validatePosition` refuses such a position.
            if (type == KING) p.KingPos[colour] = uint8_t(sq);
            ++file;
        } else {
            char msg[160];
            std::snprintf(msg, sizeof msg,
                          "tellusererror Illegal position: Unrecognized charecter %c in rank %d of the piece "
                          "placement data\n",
                          c, rank + 1);
            return fail(out, failure, msg);
        }
    }

    // Seven ranks would put every piece a rank too high.
    if (rank > 0)
        return fail(out, failure, "tellusererror Illegal position: The piece placement data has fewer than 8 ranks\n");

    // A field is never empty, so its first character can be read. Anything not listed as Black,
    // even "x", means White.
    const char colour = fields[1][0];
    if (colour == 'B' || colour == 'b' || colour == 'D' || colour == 'd') {
        p.side = BLACK;
        p.xside = WHITE;
    } else {
        p.side = WHITE;
        p.xside = BLACK;
    }

    if (n > 2 && !chess960) {
        uint8_t claimed = 0;
        // Letters other than KQkq claim nothing, and claims that do not fit the board are filtered
        // out rather than reported.
        for (char c : fields[2]) claimed |= c == 'K' ? 1 : c == 'Q' ? 2 : c == 'k' ? 4 : c == 'q' ? 8 : 0;
        p.Castle = standingCastleRights(&p, claimed);
    }
    if (n > 3) {
        // 0 means no target; a1 can never be one, so the value is free. A target that no double
        // step could have left is dropped silently, not treated as an error.
        p.EP = 0;
        if (fields[3][0] != '-') {
            std::string sq(fields[3].substr(0, 2));
            int ep = squareFromText(sq.c_str());
            if (ep >= 0 && epTargetIsReal(&p, ep)) p.EP = uint8_t(ep);
        }
    }
    // A FEN with a fifth field but no sixth leaves the counter at 2, which `writeFEN` prints as
    // move 1. With four fields or fewer the caller's value stays.
    if (n > 4) {
        p.Fifty = 0;
        long long v;
        if (fields[4][0] != '-' && readNumber(fields[4], &v)) p.Fifty = uint8_t(v);
        *plyCounter = 2;
    }
    // Black to move at move 23 gives 1 + 2 * 23 = 47, and `writeFEN` gets 23 back by halving. A
    // leading minus sign, alone or before a number, leaves the counter as it was.
    if (n > 5) {
        long long v;
        // Unsigned arithmetic as the number is read: an absurd move number
        // wraps instead of overflowing.
        if (fields[5][0] != '-' && readNumber(fields[5], &v)) *plyCounter = int(unsigned(p.side) + 2u * unsigned(v));
    }

    // Validation comes before the Chess960 rights, because `setCastling960` finds the wings from
    // `KingPos` and needs a single king for each side.
    if (const char* message = validatePosition(&p)) return fail(out, failure, message);
    if (chess960) {
        // This also clears all four rook files, so only the rights read next fill them. Without a
        // castling field the position still counts as Chess960.
        p.Castle960 = CHESS960;
        if (n > 2) {
            const std::string message = setCastling960(&p, fields[2]);
            if (!message.empty()) return fail(out, failure, message.c_str());
        }
    }
    p.HashKey = genrand64();
    // The signatures are counted from the finished bitboards, so only an accepted position reaches
    // this point.
    p.Material[WHITE] = countMaterial(&p, WHITE);
    p.Material[BLACK] = countMaterial(&p, BLACK);
    return true;
}

}  // namespace

bool parseFEN(const char* text, Position* out, int* plyCounter) { return parseFEN(text, out, plyCounter, nullptr); }

bool parseFEN(const char* text, Position* out, int* plyCounter, std::string* failure) {
    return parseFENAs(text, out, plyCounter, failure, false);
}

bool parseFEN960(const char* text, Position* out, int* plyCounter, std::string* failure) {
    return parseFENAs(text, out, plyCounter, failure, true);
}

namespace {

// The placement and side-to-move checks of the strict forms; false (with the
// message given or printed) when the text fails them.
bool strictFieldsAreSound(const char* text, Position* out, std::string* failure) {
    // The text is split here independently of the parser and nothing is stored; `*out` is touched
    // only on failure. Missing fields pass, since the parser has its own messages for them.
    std::string_view rest(text);
    const size_t start = rest.find_first_not_of(" \t\n\r\v\f");
    rest.remove_prefix(start == std::string_view::npos ? rest.size() : start);
    const std::string_view placement = rest.substr(0, rest.find_first_of(" \t\n\r\v\f"));
    rest.remove_prefix(placement.size());
    const size_t colourAt = rest.find_first_not_of(" \t\n\r\v\f");
    rest.remove_prefix(colourAt == std::string_view::npos ? rest.size() : colourAt);
    const std::string_view colour = rest.substr(0, rest.find_first_of(" \t\n\r\v\f"));
    // Every rank of exactly eight squares (longer ones and a missing or extra
    // rank the parser refuses itself).
    int rank = 8, squares = 0;
    // The loop runs one step past the end and pretends a final '/', so that the last rank, which
    // has no separator after it, is checked like the others.
    for (size_t i = 0; i <= placement.size(); ++i) {
        const char c = i < placement.size() ? placement[i] : '/';
        if (c == '/' || c == '\\') {
            // `rank` counts from 8 down to 1 here, not from 7 as in the parser. "7/8/8/8/8/8/8/8"
            // fails at the first slash with 7 squares and is reported as rank 8. Below 1 there is
            // an extra rank, left to the parser.
            if (squares < 8 && rank >= 1 && !placement.empty()) {
                char msg[128];
                std::snprintf(msg, sizeof msg,
                              "tellusererror Illegal position: The inputs for rank %d fall short of 8 squares\n", rank);
                return fail(out, failure, msg);
            }
            --rank;
            squares = 0;
        } else {
            // An unknown character counts as one square; the parser names it afterwards.
            squares += c >= '1' && c <= '8' ? c - '0' : 1;
        }
    }
    if (!colour.empty() && colour != "w" && colour != "b")
        return fail(out, failure, "tellusererror Illegal position: The side to move is neither w nor b\n");
    return true;
}

}  // namespace

// The short circuit keeps it to one message: when the strict check fails, it has already reported
// and emptied `*out`, and the parser does not run.
bool parseStrictFEN(const char* text, Position* out, int* plyCounter, std::string* failure) {
    return strictFieldsAreSound(text, out, failure) && parseFEN(text, out, plyCounter, failure);
}

bool parseStrictFEN960(const char* text, Position* out, int* plyCounter, std::string* failure) {
    return strictFieldsAreSound(text, out, failure) && parseFEN960(text, out, plyCounter, failure);
}

// `buf` must hold 128 bytes: up to 127 characters and the NUL are written. The text ends in a
// newline, which callers get as part of it.
void writeFEN(const Position* pos, int plyCounter, char* buf, bool shredder) {
    std::string s;
    for (int rank = 7; rank >= 0; --rank) {
        int run = 0;
        for (int file = 0; file < 8; ++file) {
            const int sq = squareAt(file, rank);
            const int piece = pos->Board[sq];
            // A square counts as occupied only if `Board` and the bitboards agree, which also
            // keeps `piece` within the letter tables.
            if (piece >= EMPTY || !(pos->AllPieces & BitMask[sq])) {
                ++run;
                continue;
            }
            if (run) s += char('0' + run), run = 0;
            s += (pos->PiecesSide[WHITE] & BitMask[sq]) ? PIECE_LETTERS_UPPER[piece] : PIECE_LETTERS_LOWER[piece];
        }
        // A run that reaches the h file has no piece after it to flush it.
        if (run) s += char('0' + run);
        if (rank) s += '/';
    }
    s += pos->side == WHITE ? " w " : " b ";
    // With no rights the dash is all that is written, as both branches below then add nothing.
    if (!(pos->Castle & 15)) s += '-';
    if (isChess960(pos)) {
        for (int i = 0; i < 4; ++i) {
            if (!(pos->Castle & (1 << i))) continue;
            const int file = castleRookFile(pos, i);
            const U64 rooks = wingRooks(pos, i);
            // X-FEN names the outermost rook of a wing by K or Q.
            const bool outermost = rooks && fileOf((i & 1) ? FirstSquare(rooks) : 63 - __builtin_clzll(rooks)) == file;
            // With the king on e1 and rooks on f1 and h1, a right held by the f1 rook is written
            // F, since K would name the h1 rook when read back. With `shredder` the file letter is
            // used in each case.
            const char letter = !shredder && outermost ? "KQ"[i & 1] : char('A' + file);
            s += i < 2 ? letter : char(letter - 'A' + 'a');
        }
    } else {
        if (pos->Castle & 1) s += 'K';
        if (pos->Castle & 2) s += 'Q';
        if (pos->Castle & 4) s += 'k';
        if (pos->Castle & 8) s += 'q';
    }
    if (pos->EP) {
        s += ' ';
        s += char('a' + fileOf(pos->EP));
        s += char('1' + rankOf(pos->EP));
        s += ' ';
    } else {
        s += " - ";
    }
    s += std::to_string(int(pos->Fifty)) + " " + std::to_string(plyCounter / 2) + "\n";
    // `copy` adds no terminator, so the next line places it, at the end of the text or at the cut.
    s.copy(buf, 127);
    buf[s.size() < 127 ? s.size() : 127] = '\0';
}

void displayBoard(const Position* pos) {
    // An empty board is what a failed parse leaves behind, hence the heading; the empty grid is
    // still drawn below it.
    if (pos->AllPieces == 0)
        consolePrint("\t  \t  Illegal Position!\n");
    else if (pos->side == WHITE)
        consolePrint("\t  \t    White to Move\n");
    else
        consolePrint("\t  \t    Black to Move\n");
    auto separator = [] {
        consolePrint("\t  %c", '+');
        for (int i = 0; i < 7; ++i) consolePrint("%c%c%c%c", '-', '-', '-', '+');
        consolePrint("%c%c%c%c\n", '-', '-', '-', '+');
    };
    separator();
    for (int rank = 7; rank >= 0; --rank) {
        consolePrint("\t%c %c ", '1' + rank, '|');
        for (int file = 0; file < 8; ++file) {
            const int sq = squareAt(file, rank);
            // Values above EMPTY are lowered to it, so that they show as a blank and never index
            // past the letter strings.
            const int piece = pos->Board[sq] > EMPTY ? int(EMPTY) : int(pos->Board[sq]);
            char letter = ' ';
            if (piece != EMPTY)
                letter =
                    (pos->PiecesSide[WHITE] & BitMask[sq]) ? PIECE_LETTERS_UPPER[piece] : PIECE_LETTERS_LOWER[piece];
            consolePrint("%c %c ", letter, '|');
        }
        consolePrint("\n");
        separator();
    }
    consolePrint("\t   ");
    for (int file = 0; file < 8; ++file) consolePrint(" %c  ", 'a' + file);
    consolePrint("\n");
}

// The cast makes the argument match `%llu` on platforms where `uint64_t` is `unsigned long`.
void printU64(U64 n) { consolePrint("%llu", static_cast<unsigned long long>(n)); }

// Padded with zeros to 16 digits, so that each key prints at the same width: 255 gives
// 00000000000000FF.
void printHex64(U64 n) { consolePrint("%016llX", static_cast<unsigned long long>(n)); }
