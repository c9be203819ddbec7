// SPDX-License-Identifier: GPL-3.0-or-later
// The FEN parser over arbitrary bytes: it must reject or accept without
// reading or writing out of bounds, and whatever it accepts is consistent.
// Accepted positions and their children also check that countMoves gives
// the size of genMoves' list, read as standard and as Chess960 FEN.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "movegen/movegen.h"

namespace {

// Returns the list after checking its size against the count.
void listAndCount(const Position* p, MoveList* list) {
    genMoves(p, list);
    if (countMoves(p) != list->moveCount) std::abort();
}

// The count checks of p and of every child.
void countWithChildren(const Position& p) {
    MoveList list, replies;
    listAndCount(&p, &list);
    for (int i = 0; i < list.moveCount; ++i) {
        Position child = p;
        makemove(&child, list.moves[i].move);
        listAndCount(&child, &replies);
    }
}

// The same bytes as a Chess960 FEN: the castling field written in either
// form reads back as the same rights, and the lists are counted alike.
void checkChess960(const std::string& text) {
    Position p;
    int ply = 0;
    std::string failure;
    if (!parseFEN960(text.c_str(), &p, &ply, &failure)) return;
    if (!boardIsOk(&p)) std::abort();
    for (bool shredder : {false, true}) {
        char buf[128];
        writeFEN(&p, ply, buf, shredder);
        Position q;
        int ply2 = 0;
        if (!parseFEN960(buf, &q, &ply2, &failure) || q.Castle != p.Castle || q.Castle960 != p.Castle960) std::abort();
    }
    countWithChildren(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzInitOnce();
    std::string text(reinterpret_cast<const char*>(data), size);
    Position p;
    int ply = 0;
    if (parseFEN(text.c_str(), &p, &ply)) {
        if (!boardIsOk(&p)) std::abort();
        char buf[128];
        writeFEN(&p, ply, buf);
        Position q;
        int ply2 = 0;
        if (!parseFEN(buf, &q, &ply2)) std::abort();
        countWithChildren(p);
    }
    checkChess960(text);
    return 0;
}
