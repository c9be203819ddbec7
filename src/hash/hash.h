// hash: the transposition table.
#pragma once

#include <cstdint>

#include "board/board.h"

struct HashEntry {
    uint32_t checkLow;
    uint32_t checkHigh;
    uint32_t data;
    int16_t score;
    int16_t depth;
};
static_assert(sizeof(HashEntry) == 16, "HashEntry is 16 bytes");

// (Re)creates the table for a budget in bytes.
void allocHashTable(uint64_t bytes);
void resetHashTable();
void advanceHashAge();
int probeHash(U64 key, HashEntry* copy);
void storeHash(U64 key, uint32_t m, int alpha, int beta, int score, int depth, int ply);
void storeRootHash(U64 key, uint32_t m, int alpha, int beta, int score, int depth, int ply);
bool hashTableExists();
