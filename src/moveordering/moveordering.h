// moveordering: static exchange evaluation, move ordering, killers, history.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "movegen/movegen.h"

constexpr uint32_t MOVE_PASSER = 0x8000000;
constexpr uint32_t MOVE_CHECK = 0x10000000;

extern const int PIECE_VALUE[7];

int SEE(const Position* pos, uint32_t move);
void orderMoves(const Position* pos, MoveList* list, int ply, uint32_t hashMove);
void orderCaptures(const Position* pos, MoveList* list);
void sortMoves(MoveList* list);
uint32_t pickNextMove(MoveList* list, int* score);

void clearHistory();
void clearKillers();
void recordGoodMove(uint32_t move, int depth, int side, int ply);
void recordBadMove(uint32_t move, int side);
void markSearched(uint32_t move, int side);
bool wasSearched(uint32_t move, int side);
