// SPDX-License-Identifier: GPL-3.0-or-later
// Command loop internals (xboard module): input lines, argument reading and
// the protocol commands that run without engineLock. Each command takes the
// whole input line, newline included.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "board/board.h"

// Writes pos's FEN (with the game's ply counter) to the log.
void logPositionFEN(const Position* pos);
// move is one of pos's legal moves (a position without pieces has none).
bool isLegalMove(const Position* pos, uint32_t move);

// Protocol commands without engineLock.
void protoIgnore(const char* line);
void protoXboard(const char* line);
void protoPost(const char* line);
void protoNopost(const char* line);
void protoHard(const char* line);
void protoEasy(const char* line);
void protoForce(const char* line);
void protoPing(const char* line);
void protoTime(const char* line);
void protoOtim(const char* line);
void protoSd(const char* line);
void protoSt(const char* line);
void protoLevel(const char* line);
void protoCores(const char* line);
void protoMemory(const char* line);
void protoComputer(const char* line);
void protoRating(const char* line);
void protoName(const char* line);
void protoIcs(const char* line);
void protoProtover(const char* line);
void protoBk(const char* line);
void protoHint(const char* line);
void protoResult(const char* line);
void protoOption(const char* line);
void protoEgtpath(const char* line);
