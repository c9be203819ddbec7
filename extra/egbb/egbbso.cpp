// SPDX-License-Identifier: GPL-3.0-or-later
// The two entry points of the bitbase library, as the engine looks them up.
//
// load_egbb_5men solves the three-men endings once (later calls find them
// ready); it reads no files, so the directory, the cache size and the load
// option are accepted and not needed. probe_egbb_5men answers from the side to
// move: 0 for a draw, 5000 - plies to mate for a win, the negative for a loss,
// and 99999 for anything else (more men, an empty board, illegal input).
#include <atomic>
#include <memory>
#include <mutex>

#include "kxk.h"

namespace {

constexpr int NO_ANSWER = 99999;
constexpr int WIN_BASE = 5000;

std::mutex loadMutex;
std::unique_ptr<egbb::Endings> ownedEndings;
std::atomic<const egbb::Endings*> readyEndings{nullptr};

// The library's piece codes: white queen 2 ... white pawn 6, black 8 ... 12.
int kindOfCode(int code) {
    switch (code % 6) {
        case 2: return egbb::QUEEN_KIND;
        case 3: return egbb::ROOK_KIND;
        case 4: return egbb::BISHOP_KIND;
        case 5: return egbb::KNIGHT_KIND;
        default: return egbb::PAWN_KIND;
    }
}

bool isPieceCode(int code) { return (code >= 2 && code <= 6) || (code >= 8 && code <= 12); }
bool isSquare(int sq) { return sq >= 0 && sq < 64; }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void load_egbb_5men(const char* /*path*/, int /*cacheBytes*/,
                                                           int /*loadOption*/) {
    std::lock_guard<std::mutex> guard(loadMutex);
    if (readyEndings.load(std::memory_order_acquire)) return;
    auto endings = std::make_unique<egbb::Endings>();
    egbb::solveEndings(endings.get());
    ownedEndings = std::move(endings);
    readyEndings.store(ownedEndings.get(), std::memory_order_release);
}

__attribute__((visibility("default"))) int probe_egbb_5men(int side, int whiteKing, int blackKing, int piece1,
                                                           int square1, int piece2, int square2, int piece3,
                                                           int square3) {
    const egbb::Endings* endings = readyEndings.load(std::memory_order_acquire);
    if (!endings || (side != 0 && side != 1) || !isSquare(whiteKing) || !isSquare(blackKing)) return NO_ANSWER;

    const int pieces[3] = {piece1, piece2, piece3};
    const int squares[3] = {square1, square2, square3};
    int code = 0, square = 0, men = 0;
    for (int i = 0; i < 3; ++i) {
        if (pieces[i] == 0) continue;
        if (!isPieceCode(pieces[i]) || !isSquare(squares[i])) return NO_ANSWER;
        code = pieces[i];
        square = squares[i];
        ++men;
    }
    if (men != 1) return NO_ANSWER;

    // A black piece is looked up on the board turned round, colours swapped.
    const bool whiteOwns = code < 8;
    const int strongKing = whiteOwns ? whiteKing : blackKing ^ 56;
    const int weakKing = whiteOwns ? blackKing : whiteKing ^ 56;
    const int piece = whiteOwns ? square : square ^ 56;
    const bool strongToMove = (side == 0) == whiteOwns;

    const int value = endings->table[kindOfCode(code)][strongToMove ? egbb::STRONG_TO_MOVE : egbb::WEAK_TO_MOVE]
                                    [egbb::placementIndex(strongKing, weakKing, piece)];
    if (value == egbb::ILLEGAL) return NO_ANSWER;
    if (value == egbb::DRAW) return 0;
    return strongToMove ? WIN_BASE - value : value - WIN_BASE;
}

}  // extern "C"
