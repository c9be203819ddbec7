// SPDX-License-Identifier: GPL-3.0-or-later
// xboard: program entry, the command loop and the xboard protocol, the game
// record, engine moves and thinking output, console commands, board editor.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "board/board.h"
#include "util/util.h"

constexpr const char* kVersion = "Quelm " QUELM_VERSION;

// Program entry: start-up, command line, command loop, teardown.
int quelmMain(int argc, char** argv);
// The path of a file shipped with the engine (such as "default.book"): beside
// the executable or in the installation's data folder; empty when absent.
std::string shippedDataFile(const std::string& name);
// The first start-up steps, in their fixed order: the generator and the
// Zobrist keys, the attack tables, the search lock, the distance table, the
// output, log and root-entry locks. Tests and tools call it too.
void initEngine();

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
// moveNumber as the search thread may read it without engineLock; kept equal
// to moveNumber by setMoveNumber, the one way moveNumber changes.
extern std::atomic<int> sharedMoveNumber;
void setMoveNumber(int n);

// ---------------------------------------------------------------------------
// Engine state of the protocol (guarded by engineLock unless atomic).
extern Lock* engineLock;
extern std::atomic<int> engineColour;       // 0 white, 1 black, 2 none
constexpr int NO_ENGINE_COLOUR = 2;         // force mode and analysis
extern std::atomic<bool> analyzeMode;
extern std::atomic<bool> postThinking;
extern std::atomic<bool> ponderEnabled;
constexpr U64 NO_PONDER_KEY = 0x1234567890ABCDEFULL;
extern std::atomic<U64> ponderKey;          // NO_PONDER_KEY when none
extern std::atomic<uint32_t> ponderMove;
extern int bookMisses;
// The book is asked while it has failed fewer times in a row than this.
constexpr int BOOK_MISS_LIMIT = 5;
extern std::atomic<bool> opponentIsComputer;
extern int ownRating;
extern int opponentRating;
extern std::string opponentName;            // at most 1023 characters
extern std::string icsHost;                 // "-" when not on a chess server
extern int searchStartIndex;
// Forgets the opponent: ratings, name and whether it is a computer.
void clearOpponent();
// The opponent's clock in ms (`otim`, `level`); nobody reads it.
extern std::atomic<uint32_t> opponentTime;

// A new SearchArgs for pos with the given depth limit and the keys of game
// record entries 0 .. searchStartIndex - 1 (set searchStartIndex first).
struct SearchArgs* newSearchArgs(const Position& pos, int depth);

// The current position of the game record.
inline Position& currentPosition() { return GameRecord[moveNumber]; }
// The current position and the game's ply counter as they stand, copied
// under engineLock: the search thread records its move in the game meanwhile.
struct GameSnapshot {
    Position pos;
    int plyCounter;
};
GameSnapshot currentGame();
inline Position currentPositionCopy() { return currentGame().pos; }

// Game record operations (under engineLock).
int makeGameMove(uint32_t move);
int is_not_ok_move(const Position* pos, uint32_t move);
// text receives the result line; it holds at least RESULT_TEXT_SIZE bytes.
constexpr int RESULT_TEXT_SIZE = 64;
int gameResult(char* text);
// setboard: parses FEN into entry 0 and resets the record.
void setboard(const char* text);
// The board editor (reads its own lines from standard input).
void editBoard();

// Engine moves and thinking output.
void makeEngineMove(uint32_t move, int isBook);
void pvText(Position pos);

// The command loop: returns on quit or at the end of input. When the first
// command is `uci` and a UCI layer is linked in, the whole session is its.
void commandLoop();
// Runs a whole UCI session after its first line (set by main: the UCI layer
// builds on this module).
extern void (*uciSession)();

// The xboard layer's answers to the search (ProtocolHooks, search/search.h).
void xboardLockGame();
void xboardUnlockGame();
bool xboardGameWantsMove(U64 key);
void xboardPlayEngineMove(uint32_t move);
void xboardNoTableMove();
bool xboardThinkingEnabled();
void xboardPrintThinkingLine(int depth, int score, const Position* root, bool iterationEnd);
