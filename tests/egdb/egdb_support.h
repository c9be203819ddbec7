// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the endgame database tests: where the build puts the bitbase
// libraries, our library opened directly, and three-men positions built
// square by square.
#pragma once

#include <dlfcn.h>

#include <string>

#include "egdb/egdb.h"
#include "test_support.h"

constexpr int kNoAnswer = 99999;

inline std::string egbbDir() { return std::string(QUELM_BINARY_DIR) + "/egbb"; }
inline std::string egbbFixtureDir(const char* name) { return std::string(QUELM_BINARY_DIR) + "/egbb_fixtures/" + name; }

using EgbbProbe = int (*)(int, int, int, int, int, int, int, int, int);

// Our egbbso.so, opened and loaded once per test program.
inline EgbbProbe ourEgbbProbe() {
    static EgbbProbe probe = [] {
        void* handle = dlopen((egbbDir() + "/egbbso.so").c_str(), RTLD_NOW);
        if (!handle) return EgbbProbe(nullptr);
        auto load = reinterpret_cast<void (*)(const char*, int, int)>(dlsym(handle, "load_egbb_5men"));
        if (!load) return EgbbProbe(nullptr);
        load((egbbDir() + "/").c_str(), 32 << 20, 1);
        return reinterpret_cast<EgbbProbe>(dlsym(handle, "probe_egbb_5men"));
    }();
    return probe;
}

// Kings on wk and bk and one man of the given type and colour on sq, with
// the men as the board stores them; nothing is checked.
inline Position threeMen(int wk, int bk, int type, int colour, int sq, int side) {
    Position p{};
    for (uint8_t& piece : p.Board) piece = EMPTY;
    auto put = [&p](int square, int pieceType, int pieceColour) {
        p.Pieces[pieceType] |= BitMask[square];
        p.PiecesSide[pieceColour] |= BitMask[square];
        p.AllPieces |= BitMask[square];
        p.Board[square] = uint8_t(pieceType);
    };
    put(wk, KING, WHITE);
    put(bk, KING, BLACK);
    put(sq, type, colour);
    p.KingPos[WHITE] = uint8_t(wk);
    p.KingPos[BLACK] = uint8_t(bk);
    p.Material[WHITE] = countMaterial(&p, WHITE);
    p.Material[BLACK] = countMaterial(&p, BLACK);
    p.side = side;
    p.xside = side ^ 1;
    return p;
}

// Legal by the board's own attack code: three distinct squares, no pawn on
// the first or last rank, kings apart, the side not to move not in check.
inline bool isLegalThreeMen(int wk, int bk, int type, int sq, const Position& p) {
    if (wk == bk || wk == sq || bk == sq || distance(wk, bk) <= 1) return false;
    if (type == PAWN && (rankOf(sq) == 0 || rankOf(sq) == 7)) return false;
    return attackersBy(&p, p.KingPos[p.xside], p.side, p.AllPieces) == 0;
}
