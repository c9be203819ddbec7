// SPDX-License-Identifier: GPL-3.0-or-later
// moveordering: static exchange evaluation, move ordering, killers, history.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"
#include "movegen/movegen.h"

// Flags orderMoves sets above the move bits of a list entry.
constexpr uint32_t MOVE_PASSER = 0x8000000;  // the mover is a passed pawn
constexpr uint32_t MOVE_CHECK = 0x10000000;  // the mover attacks the enemy king from its to-square

// Exchange values by piece type (EMPTY counts 0).
extern const int PIECE_VALUE[7];

// Material gain of the side to move from the exchange on the move's
// to-square, both sides taking back with their least valuable piece while it
// pays. Any move may be given; a quiet move scores 0 or less.
int SEE(const Position* pos, uint32_t move);
constexpr int KILLER_PLIES = 129;

// The learning tables of one search thread: each thread has its own, so
// threads searching side by side neither share nor race on them. Only the
// owning thread writes; the console diagnostics may read them while it
// searches, hence relaxed atomics (plain moves on the usual processors).
struct HistoryTables {
    std::atomic<int32_t> history[6][2][64];
    std::atomic<int32_t> searched[6][2][64];
    std::atomic<uint32_t> killers[KILLER_PLIES][2];
};

// Flags and scores a full list (hash move, non-losing captures, killers of
// this ply, history, losing captures); does not sort.
void orderMoves(const Position* pos, MoveList* list, int ply, uint32_t hashMove, const HistoryTables& tables);
// Scores a quiescence list by exchange value and sorts it, best first.
void orderCaptures(const Position* pos, MoveList* list);
// Stable sort by descending score.
void sortMoves(MoveList* list);
// Hands out the best move not yet handed out (a later entry wins a tie) and
// its score; 0 when none is left. A move handed out keeps this score in the
// list, so the search can tell the moves it has tried.
constexpr int32_t SCORE_HANDED_OUT = -2147483647;
uint32_t pickNextMove(MoveList* list, int* score);

// Hands out a list's moves in pickNextMove's order, leaving the list as
// pickNextMove would, but sorts what is left after the first few picks: a
// node that has not cut off by then mostly tries every move, and one sort
// costs less than a scan per move. The scores must not change meanwhile.
struct MovePicker {
    explicit MovePicker(MoveList* l) : list(l) {}
    MoveList* list;
    int picks = 0;
    int next = -1;  // position in order once sorted
    int count = 0;
    uint8_t order[256];
};
uint32_t pickNextMove(MovePicker& picker, int* score);

// The learning tables; the history clear also drops the searched marks.
void clearHistory(HistoryTables& tables);
void clearKillers(HistoryTables& tables);
// A quiet move caused a cutoff at ply (other moves are ignored).
void recordGoodMove(uint32_t move, int depth, int side, int ply, HistoryTables& tables);
// A quiet move was tried before the cutoff move.
void recordBadMove(uint32_t move, int side, HistoryTables& tables);
inline void markSearched(uint32_t move, int side, HistoryTables& tables) {
    if (isQuietMove(move & MOVE_BITS))
        tables.searched[movePiece(move)][side][moveTo(move)].store(1, std::memory_order_relaxed);
}
// True for every move that is not quiet and for a quiet move (by piece type,
// colour and to-square) searched since the last clearHistory.
inline bool wasSearched(uint32_t move, int side, const HistoryTables& tables) {
    if (!isQuietMove(move & MOVE_BITS)) return true;
    return tables.searched[movePiece(move)][side][moveTo(move)].load(std::memory_order_relaxed) > 0;
}
