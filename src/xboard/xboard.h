// SPDX-License-Identifier: GPL-3.0-or-later
// xboard: the command loop and the xboard protocol on the engine core, the
// thinking output and the chess-server talk, the console commands and the
// board editor.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "board/board.h"
#include "util/util.h"

// What only the xboard protocol keeps (guarded by engineLock unless atomic).
struct XboardState {
    std::atomic<int> icsTalk{1};  // 3 kibitz, 2 whisper, 1 adaptive, 0 notalk
    std::atomic<bool> analyzeMode{false};
    std::atomic<bool> postThinking{true};
    std::atomic<bool> opponentIsComputer{false};
    int ownRating = 0;
    int opponentRating = 0;
    std::string opponentName;   // at most 1023 characters
    std::string icsHost = "-";  // "-" when not on a chess server
    // The opponent's clock in ms (`otim`, `level`); nobody reads it.
    std::atomic<uint32_t> opponentTime{300000};
    // Root moves the analysis leaves out (`exclude`), for the position with
    // excludedKey only: a new position starts with none.
    std::vector<uint32_t> excluded;
    U64 excludedKey = 0;
    // `variant fischerandom` came and waits for the game it sets up while the
    // game record stands where it stood then (entry and key): the game `new`
    // starts, or the one `setboard` or `edit` sets up.
    bool variant960 = false;
    int variantMoveNumber = 0;
    U64 variantKey = 0;
};
extern XboardState xboardState;

// Makes the xboard protocol's answers the engine's (thinking lines, the move
// line, the chess-server talk).
void useXboardProtocol();
// The command loop from the session's first line on (already read, logged,
// and not `uci`): returns on quit or at the end of input.
void xboardLoop(const std::string& firstLine, InputStatus firstStatus);

// Forgets the opponent: ratings, name and whether it is a computer.
void clearOpponent();
// The principal variation the table holds from pos, in SAN, as the thinking
// line prints it.
void pvText(Position pos);
// The board editor (reads its own lines from standard input); a Chess960
// position takes the rights of the outermost rooks of king and queen side.
void editBoard(bool chess960);
