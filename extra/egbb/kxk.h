// SPDX-License-Identifier: GPL-3.0-or-later
// The three-men endings king and one piece against king, solved exactly by
// retrograde analysis. This library is its own component: it shares no code
// with the engine, so its squares and pieces are described here.
#pragma once

#include <array>
#include <cstdint>

namespace egbb {

// The extra piece. The side that owns it is "strong"; it is always solved as
// white moving up the board, and a black piece is looked up mirrored.
enum Kind : int { PAWN_KIND, KNIGHT_KIND, BISHOP_KIND, ROOK_KIND, QUEEN_KIND, KIND_COUNT };

// Entry values: the distance to mate in plies (a win when the strong side is
// to move, a loss when the weak side is), or one of these.
constexpr uint8_t ILLEGAL = 255;
constexpr uint8_t DRAW = 254;

// Side to move, as the first index of a table.
constexpr int STRONG_TO_MOVE = 0;
constexpr int WEAK_TO_MOVE = 1;

// Index of a placement: strong king, weak king, piece, six bits each.
constexpr int PLACEMENTS = 1 << 18;
constexpr int placementIndex(int strongKing, int weakKing, int piece) {
    return strongKing << 12 | weakKing << 6 | piece;
}

using Table = std::array<std::array<uint8_t, PLACEMENTS>, 2>;

struct Endings {
    std::array<Table, KIND_COUNT> table;
};

// Fills every table. The pawn ending is solved last because its promotions
// lead into the other four.
void solveEndings(Endings* endings);

}  // namespace egbb
