// SPDX-License-Identifier: GPL-3.0-or-later
// The recursive search below the root: fail-soft principal-variation
// alpha-beta with table cutoffs, null move, extensions, late-move pruning and
// reductions, and the quiescence searches at its leaves. Copy-make: every node
// receives its parent's position by value and makes the move leading to it.
#include <algorithm>
#include <cmath>

#include "egdb/egdb.h"
#include "eval/eval.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "moveordering/moveordering.h"
#include "search/search.h"
#include "search/searching.h"
#include "search/threads.h"
#include "search/timeman.h"

namespace {

// A null move answered by a score below this (being mated within six plies)
// reveals a mate threat: the mate-threat extension looks one ply deeper.
constexpr int kMateThreat = -31994;

// A quiet move that neither checks nor pushes a passed pawn: the moves the
// search reduces most and prunes.
constexpr bool isCalmMove(uint32_t m) { return isQuietMove(m) && !(m & (MOVE_CHECK | MOVE_PASSER)); }

constexpr U64 kSecondRank = C64(0x000000000000FF00);
constexpr U64 kSeventhRank = C64(0x00FF000000000000);

// Only the owning thread writes its counter, so a plain load and store keep
// it exact without a locked add at every node.
inline uint64_t countNode(SearchThread& t) {
    const uint64_t n = t.nodes.load(std::memory_order_relaxed) + 1;
    t.nodes.store(n, std::memory_order_relaxed);
    return n;
}

// Every 1024 nodes: leave the iteration at once when the search was stopped,
// the main search also when time is up (it stops its helpers itself); what
// the thread found so far is already in the table. The first iteration
// always ends, however short the clock, so that a move and its line exist.
inline void stopTest(SearchThread& t, uint64_t n) {
    if ((n & 1023) != 0) return;
    if (!searchState.searchRunning.load(std::memory_order_relaxed) ||
        (t.index == 0 ? t.rootDepth.load(std::memory_order_relaxed) > 1 && (timeIsUp() != 0 || nodeLimitReached())
                      : t.stop.load(std::memory_order_relaxed)))
        exitThread(0);
    if (t.index == 0) searchTick();
}

// The child at ply + 1 just gave the node at ply its best line so far.
inline void extendPv(SearchThread& t, int ply, uint32_t move) {
    const int below = t.pvLength[ply + 1];
    uint32_t* line = t.pv[ply];
    line[0] = move & MOVE_BITS;
    std::copy_n(t.pv[ply + 1], below, line + 1);
    t.pvLength[ply] = below + 1;
}

// The position 4, 6, 8 ... plies back along the search line and then through
// the game record has the same key.
bool isRepetition(const SearchThread& t, int ply, U64 key) {
    const U64* keyPath = t.keyPath;
    const std::vector<U64>& gameKeys = t.gameKeys;
    const int gameLength = int(gameKeys.size());
    for (int i = ply - 4;; i -= 2) {
        if (i >= 0) {
            if (keyPath[i] == key) return true;
        } else {
            const int entry = gameLength + i;
            if (entry < 0) return false;
            if (gameKeys[size_t(entry)] == key) return true;
        }
    }
}

// The key the child will have, for prefetching its table entry: castling
// and a new en-passant square are left out, as they change few keys. A
// table move may come from another position; fields outside the piece
// codes give no key.
inline U64 keyAfter(const Position& pos, uint32_t m) {
    const int piece = movePiece(m), captured = moveCaptured(m), promotion = movePromotion(m);
    if (piece >= EMPTY || captured > EMPTY || promotion > EMPTY) return 0;
    const int side = pos.side, from = moveFrom(m), to = moveTo(m);
    U64 key =
        pos.HashKey ^ ZobristPiece[side][piece][from] ^ ZobristPiece[side][promotion == EMPTY ? piece : promotion][to];
    if (pos.EP) key ^= ZobristEP[pos.EP];
    if (captured != EMPTY) {
        key ^= ZobristPiece[pos.xside][captured][to];
        if (piece == PAWN && moveEPSquare(m)) key ^= ZobristPiece[pos.xside][PAWN][moveEPSquare(m)];
    }
    return ~key;
}

// Two pieces besides pawns and king: the null move is unsafe in zugzwang-prone
// endings.
inline bool hasTwoPieces(const Position* pos) {
    const U64 pieces = pos->PiecesSide[pos->side] & ~(pos->Pieces[PAWN] | pos->Pieces[KING]);
    return (pieces & (pieces - 1)) != 0;
}

// The quiescence walk shared by both quiescence searches: stand pat, then the
// sorted list while its exchange scores are not negative.
int quiesceList(SearchThread& t, const Position& pos, MoveList& list, int alpha, int beta, int ply, int best) {
    orderCaptures(&pos, &list);
    for (int i = 0; i < list.moveCount && list.moves[i].score >= 0; ++i) {
        const int v = -quiesce(t, pos, list.moves[i].move, -beta, -std::max(best, alpha), ply + 1);
        if (v > best) {
            best = v;
            if (v >= beta) return v;
        }
    }
    return best;
}

int quiesceEvasions(SearchThread& t, const Position& pos, U64 checkers, int alpha, int beta, int ply) {
    MoveList list;
    genEvasions(&pos, &list, checkers);
    if (list.moveCount == 0) return ply - MATE;
    int best = -MATE;
    for (int i = 0; i < list.moveCount; ++i) {
        const int v = -quiesce(t, pos, list.moves[i].move, -beta, -std::max(best, alpha), ply + 1);
        if (v > best) {
            best = v;
            if (v >= beta) return v;
        }
    }
    return best;
}

}  // namespace

const std::array<std::array<int8_t, kReductionSize>, kReductionSize> kSelectiveReduction = [] {
    std::array<std::array<int8_t, kReductionSize>, kReductionSize> r{};
    for (int d = 1; d < kReductionSize; ++d)
        for (int m = 1; m < kReductionSize; ++m) r[d][m] = int8_t(0.5 + std::log(d) * std::log(m) / 2.0);
    return r;
}();

int search(SearchThread& t, const Position& parent, uint32_t move, int alpha, int beta, int depth, int ply) {
    // Step 1. The window is never empty.
    QASSERT(alpha < beta, "alpha<beta");
    const bool mayDefer = t.mayDefer;
    t.mayDefer = false;

    // Step 2. Count the node; now and then see whether to stop.
    stopTest(t, countNode(t));
    t.pvLength[ply] = 0;
    if (ply > t.selDepth) t.selDepth = ply;

    // Step 3. The ply limit bounds the recursion.
    if (ply > MAX_PLY - 1) return evaluate(&parent, alpha, beta);

    // Step 4. Make the move on a copy; the parent's position stays for the
    // exchange value of the move, which only the mate-threat extension needs.
    Position pos = parent;
    makemove(&pos, move);
    const U64 key = pos.HashKey;
    const bool nonPV = beta == alpha + 1;

    // Step 5. Fifty-move rule: a draw unless the side to move is mated.
    if (pos.Fifty == 100) {
        const U64 checkers = checkersOf(&pos);
        if (checkers) {
            MoveList evasions;
            genEvasions(&pos, &evasions, checkers);
            if (evasions.moveCount == 0) return ply - MATE;
        }
        return 0;
    }

    // Step 6. One earlier occurrence on the line or in the game is a draw.
    if (isRepetition(t, ply, key)) return 0;

    // Step 7. Record the key for the nodes below; dead material is a draw.
    t.keyPath[ply] = key;
    if (isMaterialDraw(&pos)) return 0;

    // Step 8. Check extension.
    const U64 checkers = checkersOf(&pos);
    bool extended = false;
    bool allowPruning = true;
    if (checkers) {
        depth += 1;
        extended = true;
        allowPruning = false;
    }

    // Step 9. A passed pawn reaching the second or seventh rank.
    if ((move & MOVE_PASSER) && (BitMask[moveTo(move)] & (kSecondRank | kSeventhRank))) {
        if (!extended) depth += 1;
        extended = true;
        allowPruning = false;
    }

    // Step 10. Horizon: resolve captures (and checks) first.
    if (depth <= 0) return quiesceWithChecks(t, pos, alpha, beta, ply, checkers);

    // Step 11. Table cutoffs; the table move leads the ordering either way.
    uint32_t hashMove = 0;
    HashEntry entry;
    if (probeHash(key, &entry)) {
        hashMove = entryMove(entry);
        // The table move is searched first: its entry can load meanwhile.
        if (depth > 1) prefetchHash(keyAfter(pos, hashMove));
        const int s = scoreFromHash(entry.score, ply);
        const int d = entry.depth;
        const bool mate = s > MATE_BOUND || s < -MATE_BOUND;
        if (depth <= d || mate) {
            const int bound = entryBound(entry);
            if (bound == HASH_LOWER && s >= beta) return s;
            if (bound == HASH_UPPER && s <= alpha) return s;
            if (bound == HASH_EXACT && (depth <= d || s >= beta)) return s;
        }
    }

    // Step 12. Tablebases, where they know the position.
    if (depth > 2) {
        int lower, upper;
        if (probeTablebase(&pos, &lower, &upper, ply)) {
            if (lower >= beta) return lower;
            if (upper <= alpha) return upper;
        }
    }
    // Syzygy tables after a capture or pawn move: their result is exact.
    if (int score; probeSyzygyScore(&pos, ply, &score)) return score;

    // Another thread is searching this node now: the parent takes its other
    // moves first, and this one after them, when the table may answer it.
    const bool marking = t.shareSearching && depth >= kDeferDepth;
    if (marking && mayDefer && searchingSlot(key).load(std::memory_order_relaxed) == key) return kDeferred;
    const SearchingMark mark(marking, key);

    // The selective search's pruning by the static evaluation; mate scores
    // in the window leave it to the search.
    const bool staticPruning = t.selective && nonPV && !checkers && allowPruning && beta <= MATE_BOUND &&
                               alpha >= -MATE_BOUND &&
                               depth <= std::max({kStaticCutDepth, kFutileDepth, kMoveCountDepth});
    bool futile = false;
    if (staticPruning) {
        const int staticEval = evaluate(&pos, -MATE, MATE);
        if (depth <= kStaticCutDepth && staticEval - kStaticCutMargin * depth >= beta) return staticEval;
        futile = depth <= kFutileDepth && staticEval + kFutileMargin * depth <= alpha;
    }
    const bool countCut = staticPruning && depth <= kMoveCountDepth;

    // Step 13. Null move: if passing still fails high, so will a real move.
    if (nonPV && beta <= MATE_BOUND && !pos.NullMove && depth != 1 && PopCount(pos.AllPieces) >= 6 && !checkers &&
        hasTwoPieces(&pos)) {
        if (depth > 4) prefetchHash(~(pos.EP ? key ^ ZobristEP[pos.EP] : key));
        const int v = -search(t, pos, 0, -beta, -beta + 1, nullMoveDepth(t, depth), ply + 1);
        if (v >= beta) return beta;
        // Mate threat after a sacrifice: look one ply deeper.
        if (v < kMateThreat && v < alpha && allowPruning && depth <= 127 &&
            ply < 2 * t.rootDepth.load(std::memory_order_relaxed) && move && SEE(&parent, move) < 0) {
            depth += 1;
            extended = true;
            allowPruning = false;
        }
    }

    // Step 14. Moves: none is mate or stalemate; a single reply is extended.
    MoveList list;
    genMoves(&pos, &list);
    if (list.moveCount == 0) return checkers ? ply - MATE : 0;
    if (list.moveCount == 1) {
        if (!extended) depth += 1;
        extended = true;
        allowPruning = false;
    } else {
        orderMoves(&pos, &list, ply, hashMove, t.tables);
    }

    // Step 15. The move loop.
    const int side = pos.side;
    const int mvs = list.moveCount;
    int mvsdone = 0;
    int best = -MATE;
    uint32_t bestMove = 0;
    int pickScore;
    // Moves put off because another thread is searching their node, with
    // their reductions; they come after the last move handed out.
    constexpr int kMaxDeferred = 32;
    uint32_t deferred[kMaxDeferred];
    int deferredR[kMaxDeferred];
    int deferredCount = 0;
    int nextDeferred = 0;
    MovePicker picker(&list);
    for (;;) {
        uint32_t m = pickNextMove(picker, &pickScore);
        int R = 0;
        bool retry = false;
        if (m != 0) {
            ++mvsdone;
            const bool late = mvsdone >= 5;

            // Late-move pruning of quiet moves near the horizon.
            if (depth <= 2 && late && moveCaptured(m) == EMPTY && movePromotion(m) == EMPTY && allowPruning &&
                !(m & MOVE_CHECK) && nonPV && wasSearched(m, side, t.tables) && best >= -MATE_BOUND &&
                best <= MATE_BOUND && pos.Fifty <= 96 && !(m & MOVE_PASSER))
                continue;

            if ((futile || (countCut && mvsdone > moveCountLimit(depth))) && best > -MATE_BOUND && isCalmMove(m))
                continue;

            // Late-move reductions.
            if (depth > 2 && late && wasSearched(m, side, t.tables)) {
                R = (nonPV && !checkers && !extended && isCalmMove(m)) ? 2 : 1;
                if (R == 2 && t.selective) R = selectiveReduction(depth, mvsdone);
            }
            markSearched(m, side, t.tables);
            if (depth - 1 - R > 0 || (m & MOVE_CHECK)) prefetchHash(keyAfter(pos, m));
        } else if (nextDeferred < deferredCount) {
            m = deferred[nextDeferred];
            R = deferredR[nextDeferred++];
            retry = true;
        } else {
            break;
        }
        const bool quiet = isQuietMove(m);

        const int a = std::max(best, alpha);
        int v;
        if (best == -MATE) {
            v = -search(t, pos, m, -beta, -a, depth - 1, ply + 1);
        } else {
            // Principal-variation search: a null window first, re-searched
            // when the move may be better after all.
            t.mayDefer = t.shareSearching && !retry && depth > kDeferDepth && deferredCount < kMaxDeferred;
            v = -search(t, pos, m, -a - 1, -a, depth - 1 - R, ply + 1);
            t.mayDefer = false;
            if (v == -kDeferred) {
                deferred[deferredCount] = m;
                deferredR[deferredCount++] = R;
                continue;
            }
            if (a < v && v < beta) v = -search(t, pos, m, -beta, -(v - 1), depth - 1 - R, ply + 1);
            if (R > 0 && v > a) v = -search(t, pos, m, -beta, -a, depth - 1, ply + 1);
        }
        if (v <= best) continue;
        if (v >= beta) {
            recordGoodMove(m & MOVE_BITS, depth, side, ply, t.tables);
            storeHash(key, m, alpha, beta, v, depth, ply);
            if (quiet) {
                // The quiet moves tried before the refutation lose history.
                for (int i = 0; i < list.moveCount; ++i) {
                    const MoveEntry& e = list.moves[i];
                    if (e.score <= SCORE_HANDED_OUT && e.move != m && isQuietMove(e.move))
                        recordBadMove(e.move & MOVE_BITS, side, t.tables);
                }
            }
            return v;
        }
        best = v;
        bestMove = m;
        if (!nonPV) extendPv(t, ply, m);
    }

    // Step 16. Every move was handed out; store what the node found.
    QASSERT(mvs == mvsdone, "mvs==mvsdone");
    QASSERT(mvsdone != 0, "mvsdone!=0");
    storeHash(key, bestMove, alpha, beta, best, depth, ply);
    return best;
}

int quiesce(SearchThread& t, Position pos, uint32_t move, int alpha, int beta, int ply) {
    stopTest(t, countNode(t));
    if (ply > t.selDepth) t.selDepth = ply;
    if (ply > MAX_PLY - 1) return evaluate(&pos, alpha, beta);
    makemove(&pos, move);
    const U64 checkers = checkersOf(&pos);
    if (checkers) return quiesceEvasions(t, pos, checkers, alpha, beta, ply);
    const int standPat = evaluate(&pos, alpha, beta);
    if (standPat >= beta) return standPat;
    MoveList list;
    genQMoves(&pos, &list);
    return quiesceList(t, pos, list, alpha, beta, ply, standPat);
}

int quiesceWithChecks(SearchThread& t, Position pos, int alpha, int beta, int ply, U64 checkers) {
    if (ply > MAX_PLY - 1) return evaluate(&pos, alpha, beta);
    if (checkers) return quiesceEvasions(t, pos, checkers, alpha, beta, ply);
    const int standPat = evaluate(&pos, alpha, beta);
    if (standPat >= beta) return standPat;
    MoveList list;
    genQCMoves(&pos, &list);
    return quiesceList(t, pos, list, alpha, beta, ply, standPat);
}
