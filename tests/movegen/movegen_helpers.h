// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the move-generator tests.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "search/bench.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "test_support.h"

// Keeps generation order, so tests can rely on positions in the result as they do in the list.
inline std::vector<uint32_t> movesOf(const MoveList& list) {
    std::vector<uint32_t> out;
    for (int i = 0; i < list.moveCount; ++i) out.push_back(list.moves[i].move);
    return out;
}

inline std::string coord(const Position& pos, uint32_t m) {
    char buf[16];
    moveToCoord(&pos, m, buf);
    return buf;
}

inline std::string san(const Position& pos, uint32_t m) {
    char buf[16];
    moveToSAN(&pos, m, buf);
    return buf;
}

// The list in coordinate text, blank-separated.
inline std::string coordList(const Position& pos, const MoveList& list) {
    std::string out;
    for (int i = 0; i < list.moveCount; ++i) {
        // The blank goes before each move but the first, so an empty list gives an empty string.
        if (i) out += ' ';
        out += coord(pos, list.moves[i].move);
    }
    return out;
}

// Leaves of the legal-move tree below pos, depth >= 1.
inline uint64_t perft(const Position& pos, int depth) {
    MoveList list;
    genMoves(&pos, &list);
    // At the last ply the list's size is the answer and no move is played. Deeper, each root move
    // adds its own subtree: at depth 2 from the start position, twenty moves with twenty replies
    // each give 400.
    if (depth == 1) return uint64_t(list.moveCount);
    uint64_t total = 0;
    for (int i = 0; i < list.moveCount; ++i) total += perftCount(pos, list.moves[i].move, depth - 1);
    return total;
}

// A position and its published (or reference) leaf count at one depth.
struct PerftCase {
    const char* name;
    const char* fen;
    int depth;
    uint64_t leaves;
};
// gtest names the case by its name in its messages.
inline void PrintTo(const PerftCase& c, std::ostream* os) { *os << c.name; }
