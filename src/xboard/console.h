// SPDX-License-Identifier: GPL-3.0-or-later
// Console commands of the command loop (xboard module internal). Each takes
// the whole input line, newline included, and acts on the current position.
#pragma once

#include <cstdint>

// Board and move-generator commands.
void cmdD(const char* line);
void cmdFen(const char* line);
void cmdHashkey(const char* line);
void cmdPerft(const char* line);
void cmdDivide(const char* line);
// Evaluation commands.
void cmdEval(const char* line);
void cmdSym(const char* line);
void cmdSymcolor(const char* line);
// Exchange evaluation, move lists and the transposition table.
void cmdSee(const char* line);
void cmdLegalmoves(const char* line);
void cmdQmoves(const char* line);
void cmdQcmoves(const char* line);
void cmdHash(const char* line);
// The table resize of `hash` and `memory`: at least 64 bytes, after the
// running search has stopped; errors name the command line.
void resizeHashTable(uint64_t bytes, const char* line);
void cmdHashinfo(const char* line);
// Commands that need no search.
void cmdHelp(const char* line);
void cmdInfo(const char* line);
void cmdClock(const char* line);
void cmdEb(const char* line);
void cmdYellow(const char* line);
void cmdJackets(const char* line);
// Search commands.
void cmdBench(const char* line);
void cmdBench2(const char* line);
void cmdQuies(const char* line);
void cmdEpd(const char* line);
