// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up for the unit tests: the tables every module reads, filled
// once per test program by the same calls the start-up makes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "board/board.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "search/bench.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "engine/engine.h"
#include "xboard/xboard.h"
#include "util/util.h"

inline void initEngineTables() {
    static std::once_flag once;
    std::call_once(once, [] {
        initEngine();
        // The engine never runs without a table; a small one will do.
        allocHashTable(1 << 20);
    });
}

namespace quelm_test {
class TablesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { initEngineTables(); }
};
inline const bool kTablesRegistered = (::testing::AddGlobalTestEnvironment(new TablesEnvironment), true);
}  // namespace quelm_test

// Parses FEN into a position, failing the test on a rejected FEN.
// A Chess960 FEN (Shredder-FEN or X-FEN), its ply counter in *plyOut.
inline Position fen960(const std::string& fen, int* plyOut = nullptr) {
    Position p;
    int ply = 0;
    std::string failure;
    EXPECT_TRUE(parseFEN960(fen.c_str(), &p, &ply, &failure)) << fen << ": " << failure;
    if (plyOut) *plyOut = ply;
    return p;
}

inline Position fenPosition(const std::string& fen) {
    Position p;
    int ply = 0;
    testing::internal::CaptureStdout();
    bool ok = parseFEN(fen.c_str(), &p, &ply);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok) << fen << ": " << out;
    return p;
}

// The position as FEN text, with the move number of ply.
inline std::string fenOf(const Position& p, int ply = 1) {
    char buf[128];
    writeFEN(&p, ply, buf);
    return buf;
}

// Calls check(position) at every node of the legal-move tree from root down
// to depth plies, root first, and goes no deeper once the test has failed.
// Returns the number of nodes checked.
template <class Check>
long forEachNode(const Position& root, int depth, Check&& check) {
    check(root);
    long nodes = 1;
    if (depth == 0 || ::testing::Test::HasFailure()) return nodes;
    MoveList list;
    genMoves(&root, &list);
    for (int i = 0; i < list.moveCount && !::testing::Test::HasFailure(); ++i) {
        Position child = root;
        makemove(&child, list.moves[i].move);
        nodes += forEachNode(child, depth - 1, check);
    }
    return nodes;
}

// A position straight from a FEN placement, with no validation, so that
// makemove's and the generators' checks alone judge it; the material is
// counted.
inline Position rawPosition(const char* placement, int side) {
    Position pos = EmptyPosition;
    int sq = 56;
    for (const char* c = placement; *c; ++c) {
        if (*c == '/') {
            sq -= 16;
        } else if (*c >= '1' && *c <= '8') {
            sq += *c - '0';
        } else {
            const int type = pieceFromLetter(*c);
            const int colour = *c >= 'a' ? BLACK : WHITE;
            pos.Pieces[type] |= BitMask[sq];
            pos.PiecesSide[colour] |= BitMask[sq];
            pos.AllPieces |= BitMask[sq];
            pos.Board[sq] = uint8_t(type);
            if (type == KING) pos.KingPos[colour] = uint8_t(sq);
            ++sq;
        }
    }
    pos.Material[WHITE] = countMaterial(&pos, WHITE);
    pos.Material[BLACK] = countMaterial(&pos, BLACK);
    pos.side = side;
    pos.xside = side ^ 1;
    return pos;
}

// The movetext of each game of a PGN file, its lines joined by spaces.
inline std::vector<std::string> pgnMovetexts(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> games;
    std::string line, movetext;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] == '[') {
            if (!movetext.empty()) games.push_back(movetext);
            movetext.clear();
        } else {
            movetext += line + " ";
        }
    }
    if (!movetext.empty()) games.push_back(movetext);
    return games;
}

// The test data kept in the repository (tests/data).
inline std::string testDataDir() { return std::string(QUELM_SOURCE_DIR) + "/tests/data"; }
