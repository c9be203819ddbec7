// Helpers shared by the move-generator tests.
#pragma once

#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "search/search.h"
#include "test_support.h"

inline std::vector<uint32_t> movesOf(const MoveList& list) {
    std::vector<uint32_t> out;
    for (int i = 0; i < list.moveCount; ++i) out.push_back(list.moves[i].move);
    return out;
}

// The list in coordinate text, blank-separated.
inline std::string coordList(const Position& pos, const MoveList& list) {
    std::string out;
    char buf[16];
    for (int i = 0; i < list.moveCount; ++i) {
        moveToCoord(&pos, list.moves[i].move, buf);
        if (i) out += ' ';
        out += buf;
    }
    return out;
}

inline std::string sanList(const Position& pos, const MoveList& list) {
    std::string out;
    char buf[16];
    for (int i = 0; i < list.moveCount; ++i) {
        moveToSAN(&pos, list.moves[i].move, buf);
        if (i) out += ' ';
        out += buf;
    }
    return out;
}

// Leaves of the legal-move tree below pos, depth >= 1.
inline uint64_t perft(const Position& pos, int depth) {
    MoveList list;
    genMoves(&pos, &list);
    if (depth == 1) return uint64_t(list.moveCount);
    uint64_t total = 0;
    for (int i = 0; i < list.moveCount; ++i) total += perftCount(pos, list.moves[i].move, depth - 1);
    return total;
}
