// SPDX-License-Identifier: GPL-3.0-or-later
// movegen: the four legal-move generators.
#pragma once

#include <cstdint>

#include "board/board.h"

struct MoveEntry {
    uint32_t move;
    int32_t score;
};

struct MoveList {
    MoveEntry moves[256];
    int moveCount;
};

// Whether the list holds move; flags above the move bits do not count.
inline bool listHasMove(const MoveList& list, uint32_t move) {
    move &= MOVE_BITS;
    for (int i = 0; i < list.moveCount; ++i)
        if ((list.moves[i].move & MOVE_BITS) == move) return true;
    return false;
}

// Every legal move (hands over to genEvasions when in check).
void genMoves(const Position* pos, MoveList* list);
// The moves of genMoves onto the squares of targets, and castling, in the
// same order (for matching move text, which names its target square).
void genMovesTo(const Position* pos, MoveList* list, U64 targets);
// The number of moves genMoves gives, with its checks, writing no list.
int countMoves(const Position* pos);
// Every legal move of a side in check; checkers is the non-empty checker set.
void genEvasions(const Position* pos, MoveList* list, U64 checkers);
// Legal captures and promotions; the side to move must not be in check.
void genQMoves(const Position* pos, MoveList* list);
// Legal captures, queen promotions and quiet piece checks; not in check.
void genQCMoves(const Position* pos, MoveList* list);
