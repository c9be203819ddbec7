// SPDX-License-Identifier: GPL-3.0-or-later
// The game record: moves played after a legality check, result detection,
// and setboard, which starts a game from FEN text.
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "movegen/movegen.h"

namespace {

// A position without pieces (after a rejected setboard or edit) has no moves:
// its king squares are mere defaults, so nothing may be generated from it.
int legalMoves(const Position* pos, MoveList* list) {
    list->moveCount = 0;
    if (pos->AllPieces == 0) return 0;
    genMoves(pos, list);
    return list->moveCount;
}

bool recordIsFull() { return game.moveNumber >= GAME_RECORD_SIZE - 1; }

void copyResult(char* text, const char* line) {
    std::strncpy(text, line, RESULT_TEXT_SIZE - 1);
    text[RESULT_TEXT_SIZE - 1] = '\0';
}

}  // namespace

void logPositionFEN(const Position* pos) {
    char fen[128];
    writeFEN(pos, game.plyCounter, fen);
    fen[std::strcspn(fen, "\n")] = '\0';
    logMessage(3, "%s\n", fen);
}

int makeGameMove(uint32_t move) {
    move &= MOVE_BITS;
    Position pos = currentPosition();
    char text[16];
    if (recordIsFull()) {
        // No entry is left for the position after the move.
        moveToCoord(&pos, move, text);
        reportError("game record full", text);
        return 1;
    }
    MoveList list;
    const int n = legalMoves(&pos, &list);
    bool accepted;
    if (pos.AllPieces == 0) {
        accepted = false;
    } else if (move == 0) {
        if (inCheck(&pos)) {
            colorRed();
            consolePrint("Illegal Move: Null\n");
            colorNormal();
            return 1;
        }
        accepted = true;
    } else {
        accepted = n > 0 && listHasMove(list, move);
    }
    if (!accepted) {
        moveToCoord(&pos, move, text);
        colorRed();
        consolePrint("Illegal Move: %s\n", text);
        colorNormal();
        return 1;
    }

    moveToSAN(&pos, move, text);
    makemove(&pos, move);
    // The entry first: a reader of the number finds the position it names.
    game.GameRecord[game.moveNumber + 1] = pos;
    setMoveNumber(game.moveNumber + 1);
    game.plyCounter += 1;
    logMessage(3, "Played move %s  (%u)\n", text, move);
    logPositionFEN(&pos);
    return 0;
}

bool isLegalMove(const Position* pos, uint32_t move) {
    MoveList list;
    return legalMoves(pos, &list) > 0 && listHasMove(list, move);
}

int is_not_ok_move(const Position* pos, uint32_t move) {
    if (recordIsFull()) return 1;
    return isLegalMove(pos, move) ? 0 : 1;
}

int gameResult(char* text) {
    const Position pos = currentPosition();
    if (pos.AllPieces == 0) return 0;
    MoveList list;
    if (legalMoves(&pos, &list) == 0) {
        if (inCheck(&pos))
            copyResult(text, pos.side == BLACK ? "1-0 {White mates}\n" : "0-1 {Black mates}\n");
        else
            copyResult(text, "1/2-1/2 {Stalemate}\n");
        return 1;
    }
    if (pos.Fifty == 100) {
        copyResult(text, "1/2-1/2 {Draw by fifty moves}\n");
        return 1;
    }
    if (isMaterialDraw(&pos)) {
        copyResult(text, "1/2-1/2 {Insufficient material}\n");
        return 1;
    }
    // Only keys are compared, positions with the same side to move.
    int repeats = 0;
    for (int i = game.moveNumber - 4; i >= 0; i -= 2) {
        if (game.GameRecord[i].HashKey == pos.HashKey && ++repeats == 2) {
            copyResult(text, "1/2-1/2 {Draw by repetition}\n");
            return 1;
        }
    }
    return 0;
}

void setboard(const char* text, bool chess960) {
    QASSERT(text != nullptr, "string!=((void *)0)");
    setMoveNumber(0);
    game.plyCounter = 0;
    if (!chess960) {
        parseFEN(text, &game.GameRecord[0], &game.plyCounter);
        return;
    }
    std::string failure;
    if (!parseFEN960(text, &game.GameRecord[0], &game.plyCounter, &failure)) consolePrint("%s", failure.c_str());
}

bool bookServesGame() {
    const Position& first = game.GameRecord[0];
    if (!isChess960(&first)) return true;
    const Position& start = StartPosition;
    if (first.side != WHITE || first.Castle != start.Castle || first.AllPieces != start.AllPieces ||
        first.PiecesSide[WHITE] != start.PiecesSide[WHITE])
        return false;
    for (int type = PAWN; type <= KING; ++type)
        if (first.Pieces[type] != start.Pieces[type]) return false;
    for (int i = 0; i < 4; ++i)
        if (castleRookFile(&first, i) != castleRookFile(&start, i)) return false;
    return true;
}
