// SPDX-License-Identifier: GPL-3.0-or-later
// The principal variation as the transposition table holds it, shared by the
// protocols' thinking lines.
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "search/search.h"

std::vector<uint32_t> tablePv(Position pos, int maxMoves) {
    std::vector<uint32_t> line;
    if (pos.AllPieces == 0 || maxMoves <= 0) return line;
    std::vector<U64> keys{pos.HashKey};
    MoveList legal;
    genMoves(&pos, &legal);
    for (;;) {
        HashEntry entry;
        if (!probeHash(pos.HashKey, &entry)) break;
        const uint32_t move = entryMove(entry);
        // A key shared with another position can hand over a foreign move.
        if (move == 0 || !listHasMove(legal, move)) break;
        line.push_back(move);
        if (int(line.size()) >= maxMoves) break;
        makemove(&pos, move);
        genMoves(&pos, &legal);
        if (legal.moveCount == 0 || pos.Fifty == 100) break;
        // A cycle in the variation ends it.
        const int k = int(keys.size());
        keys.push_back(pos.HashKey);
        bool cycle = false;
        for (int i = k - 4; i >= 0; i -= 2)
            if (keys[size_t(i)] == pos.HashKey) cycle = true;
        if (cycle) break;
    }
    return line;
}
