// SPDX-License-Identifier: GPL-3.0-or-later
// hash: the transposition table.
#pragma once

#include <cstdint>

#include "board/board.h"

// One table entry as it is laid out in memory (little-endian). The table
// itself keeps each entry as two atomic 64-bit words so that the search
// thread may write while another thread reads; this plain record is what
// probeHash hands out.
struct HashEntry {
    uint32_t checkLow;
    uint32_t checkHigh;
    uint32_t data;  // bits 0-26 move, 27-28 bound, 29-31 age
    int16_t score;  // node-relative for mate scores
    int16_t depth;
};
static_assert(sizeof(HashEntry) == 16, "HashEntry is 16 bytes");

// Bound codes in data bits 27-28.
constexpr int HASH_EXACT = 0;
constexpr int HASH_LOWER = 1;
constexpr int HASH_UPPER = 2;

constexpr uint32_t entryMove(const HashEntry& e) { return e.data & MOVE_BITS; }
constexpr int entryBound(const HashEntry& e) { return int(e.data >> 27) & 3; }
constexpr int entryAge(const HashEntry& e) { return int(e.data >> 29); }
constexpr U64 entryCheckWord(const HashEntry& e) { return U64(e.checkHigh) << 32 | e.checkLow; }

// Scores beyond this are mate scores; the table keeps them relative to the
// storing node, and a reader at distance ply from the root converts back.
constexpr int MATE_BOUND = 31871;
constexpr int scoreFromHash(int score, int ply) {
    return score > MATE_BOUND ? score - ply : score < -MATE_BOUND ? score + ply : score;
}

// (Re)creates the table for a budget in bytes; a budget below three entries
// leaves no table. The entry count is the largest prime the budget holds, at
// most 2^32 - 5 entries (64 GB). The new array is allocated before the old
// one is dropped: when that fails the old table stays as it was and the
// result is false. Without an old table (start-up) it falls back to the
// largest size that can be had.
bool allocHashTable(uint64_t bytes);
bool hashTableExists();
uint32_t hashEntryCount();
// Empties every entry and the root entry and restarts the age at 0. Every
// word is atomic, so a running search only loses what it had stored.
void resetHashTable();
void advanceHashAge();
// Starts loading the cache line of the key's first slot, so that a probe a
// little later does not wait for memory. Only a hint: nothing changes.
void prefetchHash(U64 key);
// 1 with a copy of the entry when the key is found (root entry first), else 0.
int probeHash(U64 key, HashEntry* copy);
void storeHash(U64 key, uint32_t m, int alpha, int beta, int score, int depth, int ply);
void storeRootHash(U64 key, uint32_t m, int alpha, int beta, int score, int depth, int ply);

// Raw slot access for the diagnostics and the tests (index below
// hashEntryCount()).
HashEntry readHashSlot(uint32_t index);
// How full the table is, in permille, from a sample of its first slots.
int hashFullPermille();
void writeHashSlot(uint32_t index, const HashEntry& entry);
