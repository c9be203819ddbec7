// SPDX-License-Identifier: GPL-3.0-or-later
// engine: what both protocols share. The game record and its operations, the
// engine's own state (its colour, pondering, the book misses), the engine's
// move and the ponder search after it, start-up and the data files the engine
// ships with, and the answers the search gets about the game. A protocol
// drives it through these calls and fills in ProtocolHooks for what it alone
// prints or decides.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "search/threads.h"
#include "util/util.h"

constexpr const char* kVersion = "Quelm " QUELM_VERSION;

// ---------------------------------------------------------------------------
// Start-up.

// The first start-up steps, in their fixed order: the generator and the
// Zobrist keys, the attack tables, the search lock, the distance table, the
// output, log and root-entry locks. Tests and tools call it too.
void initEngine();
// Before the first command of a session: unbuffered output, SIGINT and
// SIGTERM ignored, a new game with the engine playing black, the empty first
// line, engineLock.
void openSession();
// After the last command: the engine plays no colour, the running search is
// stopped and keeps its move, the log is closed and the locks dropped.
void closeSession();
// The path of a file shipped with the engine (such as "default.book"): beside
// the executable or in the installation's data folder; empty when absent.
std::string shippedDataFile(const std::string& name);
// The folders of the libraries shipped with the engine (the bitbase library
// egbbso.so): the build tree's egbb folder beside the executable and the
// installation's library folder.
std::vector<std::string> shippedLibraryDirs();

// ---------------------------------------------------------------------------
// The game record: entry moveNumber of GameRecord is the current position.
constexpr int GAME_RECORD_SIZE = 2048;
struct GameState {
    Position GameRecord[GAME_RECORD_SIZE];
    int moveNumber = 0;
    int plyCounter = 2;
    // moveNumber as the search thread may read it without engineLock; kept
    // equal to moveNumber by setMoveNumber, the one way moveNumber changes.
    std::atomic<int> sharedMoveNumber{0};
};
extern GameState game;
void setMoveNumber(int n);
// The start position as entry 0, ply counter 2.
void startNewGame();

// The current position of the game record.
inline Position& currentPosition() { return game.GameRecord[game.moveNumber]; }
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
// move is one of pos's legal moves (a position without pieces has none).
bool isLegalMove(const Position* pos, uint32_t move);
// text receives the result line; it holds at least RESULT_TEXT_SIZE bytes.
constexpr int RESULT_TEXT_SIZE = 64;
int gameResult(char* text);
// setboard: parses FEN into entry 0 and resets the record; with chess960 the
// castling field is read as Shredder-FEN or X-FEN and the game is Chess960.
void setboard(const char* text, bool chess960 = false);
// The game began at the standard start position (rights and rook files
// included) or is a standard game: the opening book serves it. A Chess960
// game from another start reaches positions the book never saw.
bool bookServesGame();
// Writes pos's FEN (with the game's ply counter) to the log.
void logPositionFEN(const Position* pos);

// ---------------------------------------------------------------------------
// The engine's state, guarded by engineLock unless atomic, and the settings
// the command line gives it.
constexpr int NO_ENGINE_COLOUR = 2;  // force mode and analysis
constexpr U64 NO_PONDER_KEY = 0x1234567890ABCDEFULL;
// The book is asked while it has failed fewer times in a row than this.
constexpr int BOOK_MISS_LIMIT = 5;

// What the protocol in force prints or decides when the engine and the
// search ask. A protocol installs its own with useProtocol; the engine's
// defaults answer from the game record and print nothing.
struct ProtocolHooks {
    // Moves the engine has made in the game so far (for the moves-per-session
    // budget).
    int (*engineMovesMade)();
    // A ponder position is pending (ponderKey holds a real key).
    bool (*ponderPositionPending)();
    // Pondering is switched on (the protocol's `hard`).
    bool (*ponderingEnabled)();
    // Held around a decision about the game and the move that follows it.
    void (*lockGame)();
    void (*unlockGame)();
    // Under lockGame: the current game position has this key and the engine
    // is to move in it, so it still waits for the engine's move.
    bool (*gameWantsMove)(U64 key);
    // Plays and announces the engine's searched move.
    void (*playEngineMove)(uint32_t move);
    // The search ends without a table move and plays the first legal one.
    void (*noTableMove)();
    // Thinking output is on.
    bool (*thinkingEnabled)();
    // One thinking line for the root position: the line printed when the
    // best move changes, or the one that closes an iteration.
    void (*printThinkingLine)(int depth, int score, const Position* root, bool iterationEnd);
    // The other root reports (search/threads.h): bound lines, the variations
    // of an iteration, the closing result.
    void (*printRootLines)(const Position* root, const RootLine* lines, int count, LinesKind kind);
    // The main search starts on a root move; it searches on (now and then).
    void (*rootMoveStarted)(int depth, uint32_t move, int number);
    void (*searchTick)();
    // makeEngineMove, before the move enters the game: its text as it will
    // be announced (the chess server's kibitz).
    void (*engineMoveChosen)(const Position& pos, const char* text, bool isBook);
    // makeEngineMove, at its end: the move played and the result line, each
    // empty when there is none.
    void (*engineMoveMade)(const std::string& moveText, const std::string& resultText);
    // The search could not run as it should; once per kind of trouble.
    void (*searchTrouble)(const char* text);
    // The benches run quietly and leave a new game (on: entering, off:
    // leaving), under engineLock.
    void (*benchMode)(bool on);
};

// The engine's own answers: from the game record and engineLock, thinking
// output off. A protocol starts from these and replaces what it owns.
ProtocolHooks engineHooks();

struct EngineState {
    // Settings from the command line.
    bool neverPonder = false;  // `hard` does not enable pondering
    bool interactive = false;  // a person at a terminal: moves in SAN
    uint64_t hashBytes = 67108864;
    Lock* engineLock = nullptr;
    std::atomic<int> engineColour{1};  // 0 white, 1 black, 2 none
    std::atomic<bool> ponderEnabled{false};
    std::atomic<U64> ponderKey{NO_PONDER_KEY};  // NO_PONDER_KEY when none
    std::atomic<uint32_t> ponderMove{0};
    int bookMisses = 0;
    // Principal variations a search reports (MultiPV), in both protocols.
    std::atomic<int> multiPv{1};
    int searchStartIndex = 0;
    // What start-up could not have (a table), told when the session begins.
    std::string startUpTrouble;
    ProtocolHooks protocol = engineHooks();
};
extern EngineState engine;

void useProtocol(const ProtocolHooks& hooks);

// A new SearchArgs for pos with the given depth limit and the keys of game
// record entries 0 .. searchStartIndex - 1 (set searchStartIndex first).
struct SearchArgs* newSearchArgs(const Position& pos, int depth);

// The engine's move: checked against the game (the first legal move stands
// in for a refused one), announced through the protocol, played, and
// followed by a ponder search on the expected reply when pondering is on.
void makeEngineMove(uint32_t move, int isBook);

// Analysis of a file of EPD records, each searched to `depth` (or for
// `milliseconds` when depth is 0) with `multiPv` variations, and written to
// `output` with bm, ce, acd and pv (ceN, pvN for variation N). Returns the
// positions analysed; 0 with *failure set when a file cannot be used.
struct EpdAnalysis {
    std::string input, output;
    int depth = 0;
    int milliseconds = 0;
    int multiPv = 1;
};
int analyseEpdFile(const EpdAnalysis& how, std::string* failure);

// The benches (console commands): from a quiet engine without a depth limit,
// thinking off and no colour; afterwards a new game with the engine playing
// black and thinking on.
void benchEngine();
uint64_t bench2Engine();
