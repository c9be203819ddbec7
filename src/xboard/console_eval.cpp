// SPDX-License-Identifier: GPL-3.0-or-later
// Console commands on the evaluation: the score of the current position and
// the two colour transforms of it.
#include <utility>

#include "engine/engine.h"
#include "eval/eval.h"
#include "xboard/console.h"
#include "xboard/xboard.h"

namespace {

// The transforms rewrite the current position; hold the game record's lock
// against an engine move being recorded at the same moment.
class RecordGuard {
public:
    RecordGuard() {
        if (engine.engineLock) lock(engine.engineLock);
    }
    ~RecordGuard() {
        if (engine.engineLock) unlock(engine.engineLock);
    }
    RecordGuard(const RecordGuard&) = delete;
    RecordGuard& operator=(const RecordGuard&) = delete;
};

int otherSide(int side) { return side == 0 || side == 1 ? 1 - side : 0; }

}  // namespace

void cmdEval(const char*) {
    const Position pos = currentPositionCopy();
    consolePrint("eval %d\n", evaluate(&pos, -32000, 32000));
}

void cmdSym(const char*) {
    RecordGuard guard;
    Position mirrored;
    symmetryTransform(&mirrored, &currentPosition());
    currentPosition() = mirrored;
}

void cmdSymcolor(const char*) {
    RecordGuard guard;
    Position& p = currentPosition();
    if (p.Pieces[PAWN]) {
        consolePrint("Pawns on board, cannot do symmetry on color\n");
        return;
    }
    std::swap(p.PiecesSide[WHITE], p.PiecesSide[BLACK]);
    std::swap(p.Material[WHITE], p.Material[BLACK]);
    std::swap(p.KingPos[WHITE], p.KingPos[BLACK]);
    p.side = otherSide(p.side);
    p.xside = otherSide(p.xside);
    const uint8_t swapped = uint8_t((p.Castle & 12) >> 2 | (p.Castle & 3) << 2);
    // Only the rights whose king and rook of the right colour stand at home
    // survive the exchange.
    p.Castle = standingCastleRights(&p, swapped);
}
