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

constexpr useconds_t kHoldPollMicros = 1000;

// Scores of a Syzygy win or loss, between the evaluation's and the mates.
constexpr int kTablebaseBand = 20000;
// A tablebase win shows as 200.00 pawns less its distance from the win, as
// GUIs read a centipawn score; mates stay mates.
constexpr int kTablebaseShown = 20000;

// "cp X", or "mate N" in moves, negative when the side to move is mated.
std::string scoreText(int score) {
    if (score > MATE_BOUND) return "mate " + std::to_string((MATE - score + 1) / 2);
    if (score < -MATE_BOUND) return "mate -" + std::to_string((MATE + score) / 2);
    if (score > kTablebaseBand)
        return "cp " + std::to_string(std::max(kTablebaseShown - (kSyzygyWinScore - score), kTablebaseBand / 2));
    if (score < -kTablebaseBand)
        return "cp " + std::to_string(-std::max(kTablebaseShown - (kSyzygyWinScore + score), kTablebaseBand / 2));
    return "cp " + std::to_string(score);
}

// What the report of a search has printed, so that no line repeats.
struct Reported {
    std::vector<std::string> lastLine;  // per variation: depth, score, line
    std::atomic<uint64_t> lastNodes{0};
    std::atomic<uint32_t> nextTickMs{1000};
};
Reported reported;

// The part of a line that says what the search found, without its counters.
std::string resultText(const RootLine& line, int index, int variations, const Position& root) {
    std::string text =
        "depth " + std::to_string(line.depth) + " seldepth " + std::to_string(std::max(line.selDepth, line.depth));
    if (variations > 1) text += " multipv " + std::to_string(index + 1);
    text += " score " + scoreText(line.score);
    if (line.bound == ScoreBound::Lower) text += " lowerbound";
    if (line.bound == ScoreBound::Upper) text += " upperbound";
    text += wdlText(line.score, root);
    return text;
}

std::string pvMoves(const RootLine& line, const Position& root) {
    const std::vector<uint32_t> pv = playablePv(root, line.pv, line.length, mainSearchThread().gameKeys);
    std::string text;
    Position pos = root;
    for (uint32_t move : pv) {
        text += ' ';
        text += uciMoveText(pos, move);
        makemove(&pos, move);
    }
    return text.empty() ? text : " pv" + text;
}

std::string counters() {
    const uint32_t ms = elapsedMs();
    const uint64_t n = searchNodes();
    return " nodes " + std::to_string(n) + " nps " + std::to_string(n * 1000 / std::max<uint32_t>(ms, 1)) +
           " hashfull " + std::to_string(hashFullPermille()) + " tbhits " +
           std::to_string(egdb.syzygyHits.load(std::memory_order_relaxed)) + " time " + std::to_string(ms);
}

// Prints lines[0 .. count) unless each says what its variation's last line
// said. The closing report adds the counters alone when its lines are all
// out already, so the search's last word has its final node count.
void printLines(const Position& root, const RootLine* lines, int count, bool closing) {
    const int variations = std::max(mainSearchThread().multiPv, 1);
    const uint64_t nodes = searchNodes();
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (lines[i].length == 0) continue;
        const std::string found = resultText(lines[i], i, variations, root) + pvMoves(lines[i], root);
        if (reported.lastLine.size() <= size_t(i)) reported.lastLine.resize(size_t(i) + 1);
        if (reported.lastLine[size_t(i)] == found) continue;
        reported.lastLine[size_t(i)] = found;
        const size_t pvAt = found.find(" pv ");
        out +=
            "info " + found.substr(0, pvAt) + counters() + (pvAt == std::string::npos ? "" : found.substr(pvAt)) + "\n";
    }
    if (out.empty() && closing && nodes != reported.lastNodes) out = "info" + counters() + "\n";
    if (out.empty()) return;
    reported.lastNodes = nodes;
    consolePrint("%s", out.c_str());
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

void uciPrintThinkingLine(int, int, const Position* root, bool) {
    printLines(*root, &mainSearchThread().line, 1, false);
}

void uciPrintRootLines(const Position* root, const RootLine* lines, int count, LinesKind kind) {
    // A chosen helper's line is the closing report's first line.
    if (kind == LinesKind::Chosen) return;
    printLines(*root, lines, count, kind == LinesKind::Final);
}

// Once a search has run a second: the root move it is on, and now and then
// its counters, to show the interface it is alive.
constexpr uint32_t kLivelyMs = 1000;

void uciRootMoveStarted(int depth, uint32_t move, int number) {
    if (elapsedMs() < kLivelyMs) return;
    consolePrint("info depth %d currmove %s currmovenumber %d\n", depth, uciMoveText(uci.go.root, move).c_str(),
                 number);
}

void uciSearchTick() {
    const uint32_t ms = elapsedMs();
    if (ms < reported.nextTickMs.load(std::memory_order_relaxed)) return;
    reported.nextTickMs.store(ms + kLivelyMs, std::memory_order_relaxed);
    const uint64_t n = searchNodes();
    consolePrint("info nodes %llu nps %llu time %u hashfull %d\n", (unsigned long long)n,
                 (unsigned long long)(n * 1000 / std::max<uint32_t>(ms, 1)), ms, hashFullPermille());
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
    hooks.printRootLines = uciPrintRootLines;
    hooks.rootMoveStarted = uciRootMoveStarted;
    hooks.searchTick = uciSearchTick;
    useProtocol(hooks);
}

void uciSearchStarting() {
    reported.lastLine.clear();
    reported.lastNodes = 0;
    reported.nextTickMs = kLivelyMs;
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
