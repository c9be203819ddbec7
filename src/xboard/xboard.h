// xboard: program entry, the command loop and the xboard protocol, the game
// record, engine moves and thinking output, console commands, board editor.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"

constexpr const char* kVersion = "Quelm Apr 25 2011";

// Program entry: start-up, command line, command loop, teardown.
int quelmMain(int argc, char** argv);

// ---------------------------------------------------------------------------
// Settings from the command line.
extern std::atomic<int> icsTalk;  // 3 kibitz, 2 whisper, 1 adaptive, 0 notalk
extern bool neverPonder;
extern bool interactive;
extern uint64_t hashBytes;

// ---------------------------------------------------------------------------
// The game record.
constexpr int GAME_RECORD_SIZE = 2048;
extern Position GameRecord[GAME_RECORD_SIZE];
extern int moveNumber;
extern int plyCounter;

// The command loop: returns on quit or at the end of input.
void commandLoop();
