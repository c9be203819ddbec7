// SPDX-License-Identifier: GPL-3.0-or-later
// What the search asks of the protocol state, answered without engineLock:
// the time manager runs in the search thread too (bad-score extension).
#include "search/search.h"
#include "xboard/xboard.h"

namespace {

int xboardEngineMovesMade() {
    // Half the plies played, plus white's move of an unfinished pair.
    const int n = sharedMoveNumber;
    return n / 2 + (engineColour == WHITE ? (n & 1) : 0);
}

bool xboardPonderPositionPending() { return ponderKey != NO_PONDER_KEY; }

bool xboardPonderingEnabled() { return ponderEnabled; }

}  // namespace

ProtocolHooks protocolHooks = {
    xboardEngineMovesMade, xboardPonderPositionPending, xboardPonderingEnabled, xboardLockGame,
    xboardUnlockGame,      xboardGameWantsMove,         xboardPlayEngineMove,   xboardNoTableMove,
    xboardThinkingEnabled, xboardPrintThinkingLine,
};
