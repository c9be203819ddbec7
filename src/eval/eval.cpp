// SPDX-License-Identifier: GPL-3.0-or-later
// The evaluation driver: shortcuts, material and phase, the lazy exits, the
// tempo bonus, the weighting of the pawn terms and the scaling of simplified
// endings. The positional stages live in pst.cpp, pawns.cpp and
// kingsafety.cpp.
#include "eval/eval.h"

#include "egdb/egdb.h"
#include "eval/eval_stages.h"

using evalstage::EvalData;

namespace {

// Material.
constexpr int kPawnValue = 100;
constexpr int kKnightValue = 400;
constexpr int kBishopValue = 400;
constexpr int kRookValue = 600;
constexpr int kQueenValue = 1200;
constexpr int kBishopPair = 50;
constexpr int kNoPawns = 50;  // taken off a side without pawns

// The bitbases answer positions of at most this many pawns and pieces
// (kings not counted).
constexpr int kBitbaseMaxMen = 3;

// Phase, by the number of knights, bishops, rooks and queens on the board.
constexpr int kEndgameAtMost = 5;
constexpr int kMiddlegameAtLeast = 10;

// Lazy exits and tempo.
constexpr int kLazyMarginMaterial = 400;
constexpr int kLazyMarginTables = 400;
constexpr int kLazyMarginPieces = 100;
constexpr int kTempo[2] = {10, 5};  // by the endgame flag

// Weights of the pawn terms, per cent, by the endgame flag.
constexpr int kStructureWeight[2] = {100, 100};
constexpr int kPassedWeight[2] = {50, 75};

struct Counts {
    int pawns, knights, bishops, rooks, queens;
};

inline Counts readCounts(uint32_t m) {
    return {int(m & 63), int((m >> 6) & 63), int((m >> 12) & 63), int((m >> 18) & 63), int(m >> 24)};
}

inline int materialOf(const Counts& c) {
    int v = kPawnValue * c.pawns + kKnightValue * c.knights + kBishopValue * c.bishops + kRookValue * c.rooks +
            kQueenValue * c.queens;
    if (c.bishops >= 2) v += kBishopPair;
    if (c.pawns == 0) v -= kNoPawns;
    return v;
}

inline int sideScore(const EvalData& d, int side) {
    return side == WHITE ? d.total[WHITE] - d.total[BLACK] : d.total[BLACK] - d.total[WHITE];
}

// Fail-hard exit when the score is further than `margin` outside the window.
inline bool lazyExit(const EvalData& d, int side, int margin, int alpha, int beta, int* result) {
    const int s = sideScore(d, side);
    if (s - margin >= beta) {
        *result = beta;
        return true;
    }
    if (s + margin <= alpha) {
        *result = alpha;
        return true;
    }
    return false;
}

}  // namespace

int evaluate(const Position* pos, int alpha, int beta) {
    if (isMaterialDraw(pos)) return 0;

    const Counts w = readCounts(pos->Material[WHITE]);
    const Counts b = readCounts(pos->Material[BLACK]);
    const int pieces = w.knights + w.bishops + w.rooks + w.queens + b.knights + b.bishops + b.rooks + b.queens;

    if (egdb.bitbasesLoaded && w.pawns + b.pawns + pieces <= kBitbaseMaxMen) {
        const int probed = probeBitbase(pos);
        if (probed != BITBASE_NO_ANSWER) return probed;
    }

    EvalData d{};
    if (pos->Material[WHITE] != pos->Material[BLACK]) {
        d.total[WHITE] = materialOf(w);
        d.total[BLACK] = materialOf(b);
    }

    const bool queens = w.queens + b.queens > 0;
    if (pieces <= kEndgameAtMost)
        d.endgame = 1;
    else if (pieces >= kMiddlegameAtLeast)
        d.endgame = 0;
    else
        d.endgame = queens ? 0 : 1;

    const int side = pos->side;
    int result;
    if (lazyExit(d, side, kLazyMarginMaterial, alpha, beta, &result)) return result;

    d.total[side] += kTempo[d.endgame];

    evalstage::addPieceSquares(pos, d);
    if (lazyExit(d, side, kLazyMarginTables, alpha, beta, &result)) return result;

    evalstage::addPawnsRooksBishops(pos, d);
    for (int x = WHITE; x <= BLACK; ++x) {
        d.total[x] += d.structure[x] * kStructureWeight[d.endgame] / 100;
        d.total[x] += d.passed[x] * kPassedWeight[d.endgame] / 100;
    }
    if (lazyExit(d, side, kLazyMarginPieces, alpha, beta, &result)) return result;

    const bool kingSafety = !(d.endgame && !queens);
    evalstage::addSquareControlAndKingSafety(pos, d, kingSafety);

    if (pieces == 0) {
        // Kings and pawns only: every advantage counts half as much again.
        for (int& t : d.total) t += t / 2;
    } else if (pieces == 2 && ((w.rooks == 1 && b.rooks == 1) || (w.queens == 1 && b.queens == 1))) {
        // One rook each or one queen each: drawish, cut both totals by a quarter.
        for (int& t : d.total) t -= t / 4;
    }

    return sideScore(d, side);
}
