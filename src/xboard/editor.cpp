// SPDX-License-Identifier: GPL-3.0-or-later
// The board editor behind the protocol's `edit`: the interface sets up a
// position square by square, then the editor checks it and makes it the
// start of the game record.
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "xboard/protocol.h"
#include "xboard/xboard.h"

namespace {

void clearSquare(Position* p, int sq) {
    const U64 off = ~BitMask[sq];
    p->AllPieces &= off;
    p->PiecesSide[WHITE] &= off;
    p->PiecesSide[BLACK] &= off;
    for (U64& pieces : p->Pieces) pieces &= off;
    p->Board[sq] = EMPTY;
}

// Placing a piece replaces whatever stood there, so the boards never
// disagree with each other.
void placePiece(Position* p, int sq, int type, int colour) {
    clearSquare(p, sq);
    p->AllPieces |= BitMask[sq];
    p->PiecesSide[colour] |= BitMask[sq];
    p->Pieces[type] |= BitMask[sq];
    p->Board[sq] = uint8_t(type);
}

void clearBoard(Position* p) {
    const int side = p->side;
    *p = EmptyPosition;
    p->side = side;
    p->xside = (side == WHITE || side == BLACK) ? 1 - side : 0;
    game.plyCounter = 2;
}

// Chess960: every wing's outermost rook beside a king on its back rank.
void setRights960(Position* p) {
    p->Castle960 = CHESS960;
    std::string field;
    for (const char right : {'K', 'Q', 'k', 'q'}) {
        Position trial = *p;
        if (setCastling960(&trial, std::string_view(&right, 1)).empty()) field += right;
    }
    setCastling960(p, field);
}

void finishPosition(Position* p, bool chess960) {
    p->HashKey = 0;
    p->EP = 0;
    p->Fifty = 0;
    // The king squares follow the bitboards: a king placed and then replaced
    // or removed leaves no trace in KingPos.
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        const U64 king = p->Pieces[KING] & p->PiecesSide[colour];
        if (PopCount(king) == 1) p->KingPos[colour] = uint8_t(FirstSquare(king));
    }
    // Every right whose king and rook stand at home.
    if (chess960)
        setRights960(p);
    else
        p->Castle = standingCastleRights(p, 15);

    const char* message = validatePosition(p);
    if (!message) {
        p->Material[WHITE] = countMaterial(p, WHITE);
        p->Material[BLACK] = countMaterial(p, BLACK);
        if (!boardIsOk(p)) message = "tellusererror Illegal position: The board is inconsistent\n";
    }
    if (message) {
        consolePrint("%s", message);
        *p = EmptyPosition;
        return;
    }
    p->HashKey = genrand64();
}

}  // namespace

void editBoard(bool chess960) {
    game.GameRecord[0] = currentPosition();
    setMoveNumber(0);
    Position* p = &game.GameRecord[0];
    int colour = WHITE;

    std::string line;
    for (;;) {
        const InputStatus status = readInputLine(line);
        if (status == InputStatus::End) break;
        if (status == InputStatus::TooLong) {
            line += '\n';
            reportError("unknown command", line.c_str());
            continue;
        }
        if (line.empty() || line == "\n") continue;
        const char first = line[0];
        if (first == '.') break;
        if (first == '#') {
            clearBoard(p);
        } else if (first == 'c') {
            colour ^= 1;
        } else if (first == 'X' || first == 'x') {
            const int sq = squareFromText(line.c_str() + 1);
            if (sq >= 0) clearSquare(p, sq);
        } else if (const int type = pieceFromLetter(first); type != EMPTY) {
            const int sq = squareFromText(line.c_str() + 1);
            if (sq < 0)
                reportError("bad coordinate", line.c_str());
            else
                placePiece(p, sq, type, colour);
        } else {
            reportError("unknown command", line.c_str());
        }
    }
    finishPosition(p, chess960);
}
