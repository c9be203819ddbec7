// SPDX-License-Identifier: GPL-3.0-or-later
// Move ordering: scores for full and quiescence lists, the selection step,
// and the search's learning tables (killers, history, searched quiet moves).
#include <atomic>

#include "moveordering/moveordering.h"

namespace {

constexpr int32_t SCORE_HASH_MOVE = 2147483647;
constexpr int32_t SCORE_CAPTURE_BAND = 2147400000;
constexpr int32_t SCORE_FIRST_KILLER = 2147300002;
constexpr int32_t SCORE_SECOND_KILLER = 2147300000;
constexpr int CASTLING_SEE = 100;

constexpr int64_t HISTORY_MAX = 2147199999;
constexpr int64_t HISTORY_MIN = -2147399999;
constexpr int HISTORY_DIVISOR = 16384;

constexpr auto relaxed = std::memory_order_relaxed;

bool isCaptureOrPromotion(uint32_t m) { return moveCaptured(m) != EMPTY || movePromotion(m) != EMPTY; }

template <typename Tables>
auto& historyOf(uint32_t m, int side, Tables& tables) {
    return tables.history[movePiece(m)][side][moveTo(m)];
}

void divideHistory(HistoryTables& tables) {
    for (auto& piece : tables.history)
        for (auto& colour : piece)
            for (auto& entry : colour) entry.store(entry.load(relaxed) / HISTORY_DIVISOR, relaxed);
}

// Adds delta to a history entry; past the limits every entry is scaled down
// so that quiet scores stay below the killer and capture bands.
void addHistory(uint32_t m, int side, int64_t delta, HistoryTables& tables) {
    std::atomic<int32_t>& entry = historyOf(m, side, tables);
    const int64_t v = entry.load(relaxed) + delta;
    if (v > HISTORY_MAX || v < HISTORY_MIN) {
        entry.store(0, relaxed);
        divideHistory(tables);
        entry.store(int32_t(v / HISTORY_DIVISOR), relaxed);
    } else {
        entry.store(int32_t(v), relaxed);
    }
}

U64 fillSouth(U64 b) {
    b |= b >> 8;
    b |= b >> 16;
    b |= b >> 32;
    return b;
}
U64 fillNorth(U64 b) {
    b |= b << 8;
    b |= b << 16;
    b |= b << 32;
    return b;
}

constexpr U64 FILE_A = C64(0x0101010101010101);
constexpr U64 FILE_H = C64(0x8080808080808080);

// Pawns of the side to move with no enemy pawn ahead on their own or a
// neighbouring file; of doubled pawns only the front one.
U64 passedPawns(const Position* pos) {
    const U64 own = pos->Pieces[PAWN] & pos->PiecesSide[pos->side];
    const U64 enemy = pos->Pieces[PAWN] & pos->PiecesSide[pos->xside];
    if (pos->side == WHITE) {
        const U64 enemyAttacks = ((enemy & ~FILE_A) >> 9) | ((enemy & ~FILE_H) >> 7);
        return own & ~(fillSouth(enemy | enemyAttacks) | fillSouth(own >> 8));
    }
    const U64 enemyAttacks = ((enemy & ~FILE_A) << 7) | ((enemy & ~FILE_H) << 9);
    return own & ~(fillNorth(enemy | enemyAttacks) | fillNorth(own << 8));
}

}  // namespace

void orderMoves(const Position* pos, MoveList* list, int ply, uint32_t hashMove, const HistoryTables& tables) {
    const U64 passers = passedPawns(pos);
    const int k = pos->KingPos[pos->xside];
    const U64 diagonal = Bmagic(k, pos->AllPieces), straight = Rmagic(k, pos->AllPieces);
    // Indexed by the moving piece field; kings and castling words never check.
    const U64 checkSquares[8] = {Pcaps[pos->xside][k], Nmoves[k], diagonal, straight, diagonal | straight, 0, 0, 0};
    const bool killerPly = ply >= 0 && ply < KILLER_PLIES;
    const uint32_t killer1 = killerPly ? tables.killers[ply][0].load(relaxed) : 0;
    const uint32_t killer2 = killerPly ? tables.killers[ply][1].load(relaxed) : 0;
    hashMove &= MOVE_BITS;

    for (int i = 0; i < list->moveCount; ++i) {
        MoveEntry& e = list->moves[i];
        const uint32_t t_move = e.move & MOVE_BITS;
        e.score = 0;
        if (passers & BitMask[moveFrom(t_move)] && movePiece(t_move) == PAWN) e.move |= MOVE_PASSER;
        if (checkSquares[movePiece(t_move)] & BitMask[moveTo(t_move)]) e.move |= MOVE_CHECK;

        if (t_move == hashMove) {
            QASSERT(t_move != 0, "t_move!=0");
            e.score = SCORE_HASH_MOVE;
        } else if (isCaptureOrPromotion(t_move)) {
            const int s = movePiece(t_move) == EMPTY ? CASTLING_SEE : SEE(pos, t_move);
            e.score = s >= 0 ? s + SCORE_CAPTURE_BAND : s - SCORE_CAPTURE_BAND;
        } else if (t_move == killer1) {
            e.score = SCORE_FIRST_KILLER;
        } else if (t_move == killer2) {
            e.score = SCORE_SECOND_KILLER;
        } else {
            e.score = historyOf(t_move, pos->side, tables).load(relaxed);
        }
    }
}

void orderCaptures(const Position* pos, MoveList* list) {
    for (int i = 0; i < list->moveCount; ++i) {
        MoveEntry& e = list->moves[i];
        const int s = SEE(pos, e.move & MOVE_BITS);
        e.score = s >= 0 && isCaptureOrPromotion(e.move & MOVE_BITS) ? s + SCORE_CAPTURE_BAND : s;
    }
    sortMoves(list);
}

void sortMoves(MoveList* list) {
    // Insertion: an entry passes only lower scores, so equal ones keep their
    // order.
    MoveEntry* moves = list->moves;
    for (int i = 1; i < list->moveCount; ++i) {
        const MoveEntry e = moves[i];
        int j = i;
        for (; j > 0 && moves[j - 1].score < e.score; --j) moves[j] = moves[j - 1];
        moves[j] = e;
    }
}

uint32_t pickNextMove(MoveList* list, int* score) {
    if (list->moveCount == 0) return 0;
    if (list->moveCount == 1) {
        list->moveCount = 0;
        *score = list->moves[0].score;
        return list->moves[0].move;
    }
    // The highest score, the last of equal ones. Every score not handed out
    // is above SCORE_HANDED_OUT, so starting the best one just above it skips
    // the handed-out entries without a test of their own, and the loop has
    // no branch to mispredict.
    int best = -1;
    int32_t bestScore = SCORE_HANDED_OUT + 1;
    const MoveEntry* moves = list->moves;
    for (int i = 0; i < list->moveCount; ++i) {
        const int32_t s = moves[i].score;
        const bool better = s >= bestScore;
        best = better ? i : best;
        bestScore = better ? s : bestScore;
    }
    if (best < 0) return 0;
    *score = bestScore;
    list->moves[best].score = SCORE_HANDED_OUT;
    return list->moves[best].move;
}

uint32_t pickNextMove(MovePicker& picker, int* score) {
    // At least one: the first scan hands out a lone entry whatever its score.
    constexpr int kScannedPicks = 1;
    MoveList* list = picker.list;
    if (picker.next < 0) {
        if (picker.picks < kScannedPicks) {
            ++picker.picks;
            return pickNextMove(list, score);
        }
        // What the scans would hand out: entries not handed out, by
        // descending score, a later entry first among equal ones. Walking
        // the list backwards, a stable insertion gives that order.
        int32_t keys[256];
        int count = 0;
        for (int i = list->moveCount - 1; i >= 0; --i) {
            const int32_t s = list->moves[i].score;
            if (s <= SCORE_HANDED_OUT) continue;
            int j = count++;
            for (; j > 0 && keys[j - 1] < s; --j) {
                keys[j] = keys[j - 1];
                picker.order[j] = picker.order[j - 1];
            }
            keys[j] = s;
            picker.order[j] = uint8_t(i);
        }
        picker.count = count;
        picker.next = 0;
    }
    if (picker.next == picker.count) return 0;
    MoveEntry& e = list->moves[picker.order[picker.next++]];
    *score = e.score;
    e.score = SCORE_HANDED_OUT;
    return e.move;
}

void clearHistory(HistoryTables& tables) {
    for (int p = 0; p < 6; ++p)
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 64; ++s) {
                tables.history[p][c][s].store(0, relaxed);
                tables.searched[p][c][s].store(0, relaxed);
            }
}

void clearKillers(HistoryTables& tables) {
    for (auto& ply : tables.killers)
        for (auto& killer : ply) killer.store(0, relaxed);
}

void recordGoodMove(uint32_t move, int depth, int side, int ply, HistoryTables& tables) {
    move &= MOVE_BITS;
    if (!isQuietMove(move)) return;
    if (ply >= 0 && ply < KILLER_PLIES && tables.killers[ply][0].load(relaxed) != move) {
        tables.killers[ply][1].store(tables.killers[ply][0].load(relaxed), relaxed);
        tables.killers[ply][0].store(move, relaxed);
    }
    addHistory(move, side, int64_t(depth) * depth, tables);
}

void recordBadMove(uint32_t move, int side, HistoryTables& tables) {
    move &= MOVE_BITS;
    if (!isQuietMove(move)) return;
    addHistory(move, side, -1, tables);
}
