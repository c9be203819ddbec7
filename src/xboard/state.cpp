// SPDX-License-Identifier: GPL-3.0-or-later
// The xboard protocol's own state.
#include "xboard/xboard.h"

XboardState xboardState;

void clearOpponent() {
    xboardState.ownRating = xboardState.opponentRating = 0;
    xboardState.opponentIsComputer = false;
    xboardState.opponentName.clear();
}
