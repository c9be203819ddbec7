// SPDX-License-Identifier: GPL-3.0-or-later
// What a UCI session says while and after the search thinks: the info lines
// of every new best line, and the one bestmove each `go` is owed; the answers
// the search asks of the protocol.
#include <algorithm>
#include <cctype>
#include <string>
#include <unistd.h>

#include "egdb/egdb.h"
#include "engine/engine.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "uci/session.h"

UciState uci;

namespace {

constexpr int kMaxPvMoves = 64;
constexpr useconds_t kHoldPollMicros = 1000;

// "cp X", or "mate N" in moves, negative when the side to move is mated.
std::string scoreText(int score) {
    if (score > MATE_BOUND) return "mate " + std::to_string((MATE - score + 1) / 2);
    if (score < -MATE_BOUND) return "mate -" + std::to_string((MATE + score) / 2);
    return "cp " + std::to_string(score);
}

// The reply the table expects after move, or 0.
uint32_t ponderMoveAfter(const Position& root, uint32_t move) {
    Position pos = root;
    makemove(&pos, move);
    const std::vector<uint32_t> line = tablePv(pos, 1);
    return line.empty() ? 0 : line[0];
}

int uciEngineMovesMade() { return 0; }  // movestogo counts for itself
bool uciPonderPositionPending() { return uci.go.pondering; }
bool uciPonderingEnabled() { return uci.settings.ponder; }
void uciLockGame() {
    // infinite and ponder: the interface ends the search, not the search
    // itself. Waited for before the lock, which the command loop takes to
    // see whether the last go has delivered its move.
    if (!pthread_equal(pthread_self(), uci.loopThread))
        while (uci.go.holdMove) usleep(kHoldPollMicros);
    lock(uci.moveLock);
}
void uciUnlockGame() { unlock(uci.moveLock); }
bool uciGameWantsMove(U64 key) { return uci.go.active && uci.go.rootKey == key; }
bool uciThinkingEnabled() { return true; }

void uciPlayEngineMove(uint32_t move) {
    const Position& root = uci.go.root;
    move &= MOVE_BITS;
    MoveList legal;
    genMoves(&root, &legal);
    bool ok = listHasMove(legal, move);
    // A table move left from an earlier search may lie outside searchmoves
    // (whose moves are all legal).
    const std::vector<uint32_t>& allowed = uci.go.searchMoves;
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), move) == allowed.end()) ok = false;
    if (!ok) move = !allowed.empty() ? allowed[0] : legal.moveCount > 0 ? legal.moves[0].move & MOVE_BITS : 0;
    std::string line = "bestmove " + (move ? uciMoveText(root, move) : std::string("0000"));
    if (move)
        if (const uint32_t reply = ponderMoveAfter(root, move)) {
            Position after = root;
            makemove(&after, move);
            line += " ponder " + uciMoveText(after, reply);
        }
    // The interface may send its next go the moment it reads the line: a go
    // that comes meanwhile waits for the lock this runs under, so the next
    // bestmove never comes first.
    consolePrint("%s\n", line.c_str());
    uci.go.active = false;
}

void uciNoTableMove() { uciInfo("no move in the table: playing the first legal move"); }

void uciPrintThinkingLine(int depth, int score, const Position* root, bool) {
    const uint32_t ms = elapsedMs();
    const uint64_t n = searchNodes();
    std::string line = "info depth " + std::to_string(depth) + " score " + scoreText(score) + " nodes " +
                       std::to_string(n) + " nps " + std::to_string(n * 1000 / std::max<uint32_t>(ms, 1)) + " time " +
                       std::to_string(ms) + " hashfull " + std::to_string(hashFullPermille());
    // Probes of the Syzygy tables, shown only where tables are loaded.
    if (egdb.syzygyMaxMen.load(std::memory_order_relaxed) > 0)
        line += " tbhits " + std::to_string(egdb.syzygyHits.load(std::memory_order_relaxed));
    Position pos = *root;
    const std::vector<uint32_t> pv = tablePv(pos, kMaxPvMoves);
    if (!pv.empty()) line += " pv";
    for (uint32_t move : pv) {
        line += ' ';
        line += uciMoveText(pos, move);
        makemove(&pos, move);
    }
    consolePrint("%s\n", line.c_str());
}

}  // namespace

void useUciProtocol() {
    if (!uci.moveLock) createLock(&uci.moveLock);
    ProtocolHooks hooks = engineHooks();
    hooks.engineMovesMade = uciEngineMovesMade;
    hooks.ponderPositionPending = uciPonderPositionPending;
    hooks.ponderingEnabled = uciPonderingEnabled;
    hooks.lockGame = uciLockGame;
    hooks.unlockGame = uciUnlockGame;
    hooks.gameWantsMove = uciGameWantsMove;
    hooks.playEngineMove = uciPlayEngineMove;
    hooks.noTableMove = uciNoTableMove;
    hooks.thinkingEnabled = uciThinkingEnabled;
    hooks.printThinkingLine = uciPrintThinkingLine;
    hooks.searchTrouble = [](const char* text) { uciInfo(text); };
    useProtocol(hooks);
}

void uciInfo(const std::string& text) { consolePrint("info string %s\n", text.c_str()); }

std::string uciMoveText(const Position& pos, uint32_t move) {
    char text[16];
    moveToCoord(&pos, move, text);
    return text;
}

uint32_t uciParseMove(const Position& pos, std::string_view text) {
    if (pos.AllPieces == 0 || text.size() < 4 || text.size() > 5) return 0;
    std::string lower(text);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    MoveList list;
    genMoves(&pos, &list);
    for (int i = 0; i < list.moveCount; ++i) {
        const uint32_t m = list.moves[i].move & MOVE_BITS;
        if (uciMoveText(pos, m) == lower) return m;
    }
    return 0;
}
