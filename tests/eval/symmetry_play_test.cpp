// SPDX-License-Identifier: GPL-3.0-or-later
// The colour symmetry of the evaluation over positions that move generation
// reaches: every node of small perft trees and every position of real games.
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "test_support.h"

namespace {

// Checks every node down to `depth` plies; returns the number of nodes.
long checkTree(const Position& root, int depth) {
    return forEachNode(root, depth, [](const Position& p) {
        if (!evalIsSymmetric(&p)) ADD_FAILURE() << "not symmetric: " << fenOf(p);
    });
}

TEST(EvalSymmetryInPlay, EveryNodeOfDepthThreeTrees) {
    const char* roots[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "6k1/5p2/6p1/8/7Q/8/5PPK/3q4 b - - 0 1",
        "4k3/pp3p2/2p1p1p1/3pP2p/3P1P1P/2P3P1/PP6/4K3 w - - 0 1",
    };
    for (const char* fen : roots) EXPECT_GT(checkTree(fenPosition(fen), 3), 1) << fen;
}

// The SAN moves of one game's movetext, without numbers, comments or result.
std::vector<std::string> sanMoves(const std::string& movetext) {
    std::vector<std::string> moves;
    std::istringstream in(movetext);
    std::string token;
    while (in >> token) {
        if (token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*") break;
        size_t i = 0;
        while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i]))) ++i;
        while (i < token.size() && token[i] == '.') ++i;
        if (i < token.size() && token[i] != '$') moves.push_back(token.substr(i));
    }
    return moves;
}

TEST(EvalSymmetryInPlay, EveryPositionOfOneHundredGames) {
    const std::string dir = testDataDir();
    const std::vector<std::string> games = pgnMovetexts(dir + "/pgn/tcec-standard-100.pgn");
    ASSERT_EQ(games.size(), 100u);
    long positions = 0;
    for (size_t g = 0; g < games.size(); ++g) {
        Position p = StartPosition;
        for (const std::string& san : sanMoves(games[g])) {
            const uint32_t move = parseMove(&p, san.c_str());
            ASSERT_NE(move, 0u) << "game " << g + 1 << ": " << san << " in " << fenOf(p);
            makemove(&p, move);
            ASSERT_EQ(evalIsSymmetric(&p), 1) << "game " << g + 1 << " after " << san << ": " << fenOf(p);
            ++positions;
        }
    }
    EXPECT_GT(positions, 5000);
}

}  // namespace
