// SPDX-License-Identifier: GPL-3.0-or-later
// The move-text parser over arbitrary text in many positions. Whatever it
// returns must be one of the legal moves, and every legal move must come back
// from its own coordinate and algebraic text.
//
// Input: byte 0 picks the position. Below 0x80 it indexes the list below;
// otherwise the bytes up to the first newline are a FEN (as `setboard` would
// take it) and inputs whose FEN is refused are dropped. The next byte's low
// three bits give a number of plies, each chosen by one further byte among
// the legal moves. The rest is the move text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "movegen/movegen.h"

namespace {

// Openings, middle games and endings with every kind of move: castling both
// ways, en passant, promotions with and without capture, pinned rivals that
// change the disambiguation, checks, a mate, a stalemate, and the largest
// known number of legal moves.
constexpr const char* kPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 3",
    "1r2k3/P1P5/8/8/8/8/1p6/R3K3 w Q - 0 1",
    "1r2k3/P1P5/8/8/8/8/1p6/R3K3 b Q - 0 1",
    "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1",
    "4k3/1b6/8/8/8/5N2/8/1N5K w - - 0 1",
    "4k3/8/8/R7/8/8/8/R3K3 w Q - 0 1",
    "7k/8/8/8/Q1Q5/8/Q7/4K3 w - - 0 1",
    "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3r2K1 w - - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "2r3k1/1q1nbppp/r3p3/3pP3/pPpP4/P1Q2N2/2RN1PPP/2R4K b - b3 0 23",
    "8/8/8/3k4/8/8/3K4/3Q3q w - - 0 60",
    "r3k3/8/8/8/8/8/8/4K2R b Kq - 0 1",
    "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
};
constexpr int kPositionCount = int(sizeof kPositions / sizeof kPositions[0]);

bool isLegal(const MoveList& list, uint32_t move) {
    for (int i = 0; i < list.moveCount; ++i)
        if (list.moves[i].move == move) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzInitOnce();
    if (size < 2) return 0;
    Position pos;
    int ply = 0;
    size_t at = 1;
    if (data[0] < 0x80) {
        if (!parseFEN(kPositions[data[0] % kPositionCount], &pos, &ply)) std::abort();
    } else {
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + 1, '\n', size - 1));
        if (!end) return 0;
        const std::string fen(reinterpret_cast<const char*>(data + 1), size_t(end - data - 1));
        if (!parseFEN(fen.c_str(), &pos, &ply)) return 0;
        at = size_t(end - data) + 1;
    }
    if (at >= size) return 0;
    MoveList list;
    const int plies = data[at++] & 7;
    for (int i = 0; i < plies && at < size; ++i) {
        genMoves(&pos, &list);
        if (list.moveCount == 0) break;
        makemove(&pos, list.moves[data[at++] % list.moveCount].move);
    }
    genMoves(&pos, &list);

    const std::string text(reinterpret_cast<const char*>(data + at), size - at);
    const uint32_t move = parseMove(&pos, text.c_str());
    if (move != 0 && !isLegal(list, move)) std::abort();

    // One legal move, chosen by the input's length, must read back from its
    // own texts, with and without a check mark after it.
    if (list.moveCount > 0) {
        const uint32_t m = list.moves[size % list.moveCount].move;
        char buf[16];
        moveToCoord(&pos, m, buf);
        if (parseMove(&pos, buf) != m) std::abort();
        moveToSAN(&pos, m, buf);
        if (parseMove(&pos, buf) != m) std::abort();
        std::strcat(buf, "+");
        if (parseMove(&pos, buf) != m) std::abort();
    }
    return 0;
}
