// SPDX-License-Identifier: GPL-3.0-or-later
// The board editor over arbitrary lines on standard input. It must end with
// either the empty position (refused) or a position that passes every
// validation, that the move generator and makemove accept, and that reads
// back unchanged from its own FEN.
//
// Input: the editor's lines as the interface sends them after `edit`. A
// first line "black" gives the edited position black to move, as the
// protocol's `black` before `edit` does. Inputs of odd length set up a
// Chess960 position, which reads back from its X-FEN.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "movegen/movegen.h"
#include "engine/engine.h"
#include "xboard/xboard.h"

namespace {

bool samePlacement(const Position& a, const Position& b) {
    if (a.AllPieces != b.AllPieces || a.side != b.side || a.Castle != b.Castle || a.Castle960 != b.Castle960)
        return false;
    for (int c = 0; c < 2; ++c)
        if (a.PiecesSide[c] != b.PiecesSide[c] || a.Material[c] != b.Material[c]) return false;
    for (int t = 0; t < 6; ++t)
        if (a.Pieces[t] != b.Pieces[t]) return false;
    for (U64 all = a.AllPieces; all; all &= all - 1)
        if (a.Board[FirstSquare(all)] != b.Board[FirstSquare(all)]) return false;
    return a.KingPos[0] == b.KingPos[0] && a.KingPos[1] == b.KingPos[1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzInitOnce();
    if (size == 0) return 0;
    Position start = StartPosition;
    constexpr char kBlack[] = "black\n";
    if (size >= 6 && std::memcmp(data, kBlack, 6) == 0) {
        start.side = BLACK;
        start.xside = WHITE;
        data += 6;
        size -= 6;
        if (size == 0) return 0;
    }
    game.GameRecord[0] = start;
    setMoveNumber(0);
    game.plyCounter = 2;

    {
        StdinFrom input(data, size);
        if (!input) return 0;
        editBoard(size % 2 == 1);
    }

    const Position& p = game.GameRecord[0];
    if (p.AllPieces == 0) return 0;
    if (validatePosition(&p) != nullptr || !boardIsOk(&p)) std::abort();
    MoveList list;
    genMoves(&p, &list);
    for (int i = 0; i < list.moveCount; ++i) {
        Position q = p;
        makemove(&q, list.moves[i].move);
        if (!boardIsOk(&q)) std::abort();
    }
    char fen[128];
    writeFEN(&p, game.plyCounter, fen);
    Position back;
    int ply = 0;
    std::string failure;
    const bool read = isChess960(&p) ? parseFEN960(fen, &back, &ply, &failure) : parseFEN(fen, &back, &ply, &failure);
    if (!read || !samePlacement(p, back)) std::abort();
    return 0;
}
