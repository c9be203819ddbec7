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

// Input lines hold at most this many characters besides their newline.
constexpr size_t MAX_LINE_CHARS = 2047;

enum class InputStatus { Line, TooLong, End };
// Reads one line of standard input, newline kept. A longer line keeps only
// its first MAX_LINE_CHARS characters (TooLong) and the rest is discarded, so
// that its tail never runs as a line of its own.
InputStatus readInputLine(std::string& line);

// Argument reading over the rest of a line; each call consumes what it read.
// The next whitespace-delimited word (empty when none is left).
std::string_view nextWord(std::string_view& rest);
// The next decimal integer as "%d" would read it: blanks, a sign, digits,
// stopping at the first non-digit. Saturates instead of overflowing.
std::optional<long long> nextInteger(std::string_view& rest);
// The next decimal number of seconds ("12", "0.1", "2.5", ".5") in whole
// milliseconds; a sign as nextInteger takes it. Saturates.
std::optional<long long> nextSecondsAsMs(std::string_view& rest);
// The text after the line's first word, leading blanks skipped, up to the
// end of the line (newline excluded).
std::string_view restOfLine(std::string_view line);
// n limited to [lo, hi].
long long clampTo(long long n, long long lo, long long hi);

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
