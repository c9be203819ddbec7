// SPDX-License-Identifier: GPL-3.0-or-later
// The UCI command loop: the handshake, positions, `go` with its limits and
// clocks, stop and ponderhit, options. Bad input never stops the session: it
// is answered with an info string and the engine keeps answering isready.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "book/book.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "search/bench.h"
#include "search/skill.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "uci/session.h"
#include "uci/uci.h"
#include "engine/engine.h"

namespace {

constexpr long long kMaxClockMs = 4000000000LL;
constexpr long long kMaxMovesToGo = 1000000;
constexpr int kMaxMateMoves = 64;
constexpr long long kMaxPerftDepth = 20;

// The current `go` had a clock or a movetime: ponderhit gives it its budget.
bool goTimed = false;

// The last FEN that `position` set up, and what it gave.
struct ParsedFen {
    std::string text;
    bool chess960;  // read as a Chess960 FEN
    Position pos;
    int ply;
};
// Replaced only when a different FEN parses, so a bad one does not push out the last good entry. A
// new game does not clear it.
ParsedFen lastFen;

// A go is being answered. A search delivering its move holds the move lock
// until its bestmove is out, so a command read right after that line (the
// next go, a setoption) never finds the search still marked running.
bool goActive() {
    LockGuard guard(uci.moveLock);
    return uci.go.active;
}

// Sent once at the start, before any input is read, and again for each `uci`.
void answerUci() {
    consolePrint("id name %s\n", kVersion);
    consolePrint("id author the Quelm developers\n");
    printUciOptions();
    consolePrint("uciok\n");
}

// A held go in a position without moves: its answer, once released.
void answerFinishedHeld() {
    if (!uci.go.finishedHeld) return;
    uci.go.finishedHeld = false;
    uci.go.active = false;
    consolePrint("bestmove 0000\n");
}

// go perft N: the leaves below each root move as each is counted, then
// their total; a stop leaves out the move it interrupted and the total.
void perftRootMoves(const Position pos, int depth) {
    UciPerft& perft = uci.perft;
    MoveList list;
    genMoves(&pos, &list);
    uint64_t total = 0;
    int counted = 0;
    for (; counted < list.moveCount; ++counted) {
        const uint32_t m = list.moves[counted].move & MOVE_BITS;
        const uint64_t n = depth <= 1 ? 1 : perftCountUntil(pos, m, depth - 1, perft.stop);
        if (perft.stop.load()) break;
        total += n;
        consolePrint("%s: %llu\n", uciMoveText(pos, m).c_str(), (unsigned long long)n);
    }
    std::lock_guard<std::mutex> done(perft.doneLock);
    if (counted == list.moveCount)
        consolePrint("\nNodes searched: %llu\n", (unsigned long long)total);
    else
        uciInfo("perft stopped: " + std::to_string(counted) + " of " + std::to_string(list.moveCount) +
                " root moves counted");
    std::fflush(stdout);
    perft.running = false;
}

bool perftRunning() {
    std::lock_guard<std::mutex> done(uci.perft.doneLock);
    return uci.perft.running;
}

// Ends the running go perft, if any, and joins its thread.
void finishPerft() {
    UciPerft& perft = uci.perft;
    perft.stop = true;
    if (perft.worker.joinable()) perft.worker.join();
    perft.stop = false;
}

bool startPerft(const Position& pos, int depth) {
    finishPerft();
    uci.perft.running = true;  // no worker runs now
    try {
        uci.perft.worker = std::thread(perftRootMoves, pos, depth);
    } catch (const std::system_error&) {
        uci.perft.running = false;
        return false;
    }
    return true;
}

// Ends the search being answered, if any: its bestmove is printed before
// this returns.
void stopSearch() {
    uci.go.holdMove = false;
    uci.go.pondering = false;
    stopRequest();
    answerFinishedHeld();
}

// The start position, a Chess960 one under UCI_Chess960 (its keys are the
// standard ones, so the book and the table still serve it).
Position uciStartPosition() {
    Position start = StartPosition;
    if (uci.settings.chess960) makeChess960(&start);
    return start;
}

void startPosition() {
    LockGuard guard(engine.engineLock);
    game.GameRecord[0] = uciStartPosition();
    setMoveNumber(0);
    game.plyCounter = 2;
}

void cmdPosition(std::string_view rest) {
    const std::string_view kind = nextWord(rest);
    Position start;
    int ply = 2;
    if (kind == "startpos") {
        start = uciStartPosition();
    } else if (kind == "fen") {
        const size_t movesAt = rest.find(" moves");
        const std::string fen(rest.substr(0, movesAt));
        rest = movesAt == std::string_view::npos ? std::string_view() : rest.substr(movesAt);
        std::string failure;
        ply = 0;
        // A FEN position draws a fresh random key: the same FEN again (the
        // interface repeats it with every move) keeps its key, so the table
        // still serves the game.
        const bool chess960 = uci.settings.chess960;
        if (!lastFen.text.empty() && fen == lastFen.text && chess960 == lastFen.chess960) {
            start = lastFen.pos;
            ply = lastFen.ply;
        } else if (chess960 ? parseStrictFEN960(fen.c_str(), &start, &ply, &failure)
                            : parseStrictFEN(fen.c_str(), &start, &ply, &failure)) {
            lastFen = {fen, chess960, start, ply};
        } else {
            const std::string prefix = "tellusererror ";
            if (failure.starts_with(prefix)) failure.erase(0, prefix.size());
            while (!failure.empty() && (failure.back() == '\n' || failure.back() == '\r')) failure.pop_back();
            uciInfo("bad FEN, position unchanged: " + failure);
            return;
        }
    } else {
        uciInfo("position needs startpos or fen");
        return;
    }
    const std::string_view movesWord = nextWord(rest);
    if (!movesWord.empty() && movesWord != "moves") uciInfo("position: unexpected " + std::string(movesWord));

    LockGuard guard(engine.engineLock);
    game.GameRecord[0] = start;
    setMoveNumber(0);
    game.plyCounter = ply;
    if (movesWord != "moves") return;
    for (std::string_view word = nextWord(rest); !word.empty(); word = nextWord(rest)) {
        const uint32_t move = uciParseMove(currentPosition(), word);
        if (move == 0) {
            uciInfo("illegal move " + std::string(word) + ": the move list ends before it");
            return;
        }
        if (game.moveNumber >= GAME_RECORD_SIZE - 1) {
            uciInfo("game record full: the move list ends before " + std::string(word));
            return;
        }
        makeGameMove(move);
    }
}

// A clock the go does not give.
constexpr long long kNoClock = LLONG_MIN;

struct GoCommand {
    long long wtime = kNoClock, btime = kNoClock, winc = 0, binc = 0, movestogo = 0, movetime = 0, depth = 0, nodes = 0,
              mate = 0;
    long long perft = 0;
    bool infinite = false, ponder = false;
    // A word no go takes: the command ends with its report.
    bool unknownWord = false;
    std::vector<uint32_t> searchmoves;
};

// Coordinate move text (e2e4, e7e8q), legal here or not.
bool looksLikeMove(std::string_view w) {
    auto file = [](char c) { return c >= 'a' && c <= 'h'; };
    auto rank = [](char c) { return c >= '1' && c <= '8'; };
    return (w.size() == 4 || (w.size() == 5 && std::string_view("qrbn").find(w[4]) != std::string_view::npos)) &&
           file(w[0]) && rank(w[1]) && file(w[2]) && rank(w[3]);
}

GoCommand parseGo(std::string_view rest, const Position& pos) {
    GoCommand go;
    struct Field {
        std::string_view word;
        long long GoCommand::*value;
    };
    static constexpr Field kFields[] = {
        {"wtime", &GoCommand::wtime}, {"btime", &GoCommand::btime},         {"winc", &GoCommand::winc},
        {"binc", &GoCommand::binc},   {"movestogo", &GoCommand::movestogo}, {"movetime", &GoCommand::movetime},
        {"depth", &GoCommand::depth}, {"nodes", &GoCommand::nodes},         {"mate", &GoCommand::mate},
        {"perft", &GoCommand::perft},
    };
    // A limit given as no number, or as none left, is the smallest of its
    // kind: the go still ends by itself, after a minimal search. Only
    // infinite and ponder search until stop.
    struct Floor {
        std::string_view word;
        long long least;
    };
    static constexpr Floor kLimits[] = {{"wtime", 0}, {"btime", 0}, {"movetime", 1}, {"depth", 1}, {"nodes", 1}};
    auto leastOf = [](std::string_view word) -> std::optional<long long> {
        for (const Floor& f : kLimits)
            if (f.word == word) return f.least;
        return std::nullopt;
    };
    auto isKeyword = [](std::string_view word) {
        if (word == "infinite" || word == "ponder" || word == "searchmoves") return true;
        for (const Field& f : kFields)
            if (f.word == word) return true;
        return false;
    };
    std::string_view word = nextWord(rest);
    while (!word.empty()) {
        const std::string_view next = word;
        word = nextWord(rest);
        if (next == "infinite") {
            go.infinite = true;
        } else if (next == "ponder") {
            go.ponder = true;
        } else if (next == "searchmoves") {
            for (; !word.empty(); word = nextWord(rest)) {
                const uint32_t move = uciParseMove(pos, word);
                if (move != 0) {
                    go.searchmoves.push_back(move);
                } else if (looksLikeMove(word)) {
                    uciInfo("go: searchmoves: no move " + std::string(word) + " here");
                } else {
                    break;
                }
            }
        } else {
            const Field* field = nullptr;
            for (const Field& f : kFields)
                if (f.word == next) field = &f;
            std::string_view number = word;
            const auto n = field ? nextInteger(number) : std::nullopt;
            if (!field) {
                uciInfo("go: unknown word " + std::string(next));
                go.unknownWord = true;
                return go;
            } else if (!n || !number.empty()) {
                uciInfo("go: " + std::string(next) + " needs a number");
                if (const auto least = leastOf(next)) go.*(field->value) = *least;
                if (!word.empty() && !isKeyword(word)) word = nextWord(rest);  // the bad number
            } else {
                long long value = clampTo(*n, -kMaxClockMs, kMaxClockMs);
                if (const auto least = leastOf(next)) value = std::max(value, *least);
                go.*(field->value) = value;
                word = nextWord(rest);
            }
        }
    }
    return go;
}

void cmdGo(std::string_view rest) {
    if (goActive() || perftRunning()) {
        uciInfo("already searching: go ignored");
        return;
    }
    Position pos;
    bool bookServes;
    {
        LockGuard guard(engine.engineLock);
        pos = currentPosition();
        bookServes = bookServesGame();
    }
    GoCommand go = parseGo(rest, pos);
    if (go.unknownWord) return;
    if (go.perft > 0) {
        if (!startPerft(pos, int(std::min<long long>(go.perft, kMaxPerftDepth))))
            uciInfo("no thread for perft: memory is short");
        return;
    }

    MoveList legal;
    genMoves(&pos, &legal);
    if (legal.moveCount == 0) {
        consolePrint("info depth 0 score %s\n", inCheck(&pos) ? "mate 0" : "cp 0");
        // infinite and ponder answer only after stop (or ponderhit).
        if (go.infinite || go.ponder) {
            uci.go.pondering = go.ponder;
            uci.go.finishedHeld = true;
            uci.go.active = true;
            return;
        }
        consolePrint("bestmove 0000\n");
        return;
    }
    const bool held = go.infinite || go.ponder;
    // The book plays games: a go with a clock or a move time, never analysis
    // (a fixed depth or node count, infinite, UCI_AnalyseMode).
    const bool clocked = (pos.side == WHITE ? go.wtime : go.btime) >= 0 || go.movetime > 0;
    if (uci.settings.ownBook && !uci.settings.analyseMode && clocked && !held && go.depth <= 0 && go.nodes <= 0 &&
        go.mate <= 0 && go.searchmoves.empty() && legal.moveCount > 1 && engine.bookMisses < BOOK_MISS_LIMIT &&
        bookServes && levelAllowsBook(game.moveNumber)) {
        if (const uint32_t move = bookMove(&pos, nullptr)) {
            engine.bookMisses = 0;
            const std::string text = uciMoveText(pos, move);
            // A score line too: interfaces and managers expect one per move.
            consolePrint("info depth 0 score cp 0 nodes 0 time 0 pv %s\n", text.c_str());
            uciInfo("book move " + text + " from " + currentBookFile());
            consolePrint("bestmove %s\n", text.c_str());
            return;
        }
        engine.bookMisses += 1;
    }

    // The clocks: the side to move's time and increment, less the margin
    // for the interface's and the network's lag.
    const bool white = pos.side == WHITE;
    const long long own = white ? go.wtime : go.btime;
    const long long increment = white ? go.winc : go.binc;
    const long long overhead = uci.settings.moveOverheadMs;
    ClockLimits clock;
    clock.msPerMove = go.movetime > 0 ? uint32_t(std::max(go.movetime - overhead, 1LL)) : 0;
    clock.movesPerSession = int(clampTo(go.movestogo, 0, kMaxMovesToGo));
    // movetime is the time to search: an increment adds nothing to it.
    clock.incrementMs = go.movetime > 0 ? 0 : uint32_t(clampTo(increment, 0, kMaxClockMs));
    clock.myTime = uint32_t(own >= 0 ? clampTo(own - overhead, 0, kMaxClockMs) : 0);
    // Never more than half of what is left, however short the clock.
    clock.budgetCapMs = own >= 0 ? std::max(clock.myTime / 2, 1u) : 0;
    setClockLimits(clock);
    goTimed = !go.infinite && (own >= 0 || go.movetime > 0);

    uci.go.pondering = go.ponder;
    uci.go.holdMove = held;
    setTimerStart();
    armClock(!goTimed ? ClockMode::Infinite : go.ponder ? ClockMode::Held : ClockMode::Timed);
    if (goTimed) {
        if (uci.settings.debug)
            uciInfo("time budget " + std::to_string(timeRecord.endTime - timeRecord.timerStart) + " ms");
    }

    SearchArgs* args;
    {
        LockGuard guard(engine.engineLock);
        engine.searchStartIndex = game.moveNumber;
        const int depth = go.depth > 0 ? int(std::min<long long>(go.depth + 1, MAX_PLY)) : MAX_PLY;
        args = newSearchArgs(pos, depth);
    }
    args->limits.nodes = uint64_t(std::max(go.nodes, 0LL));
    args->limits.mateMoves = int(clampTo(go.mate, 0, kMaxMateMoves));
    uci.go.searchMoves = go.searchmoves;
    args->limits.rootMoves = std::move(go.searchmoves);
    args->limits.everyPosition = true;
    uci.go.root = pos;
    uci.go.rootKey = pos.HashKey;
    {
        LockGuard guard(engine.engineLock);
        uci.go.rootPly = std::max(game.plyCounter - 2, 0);
    }
    uci.go.active = true;
    uciSearchStarting();
    startSearchThread(args);
}

void cmdPonderhit() {
    if (!uci.go.active || !uci.go.pondering) return;
    uci.go.pondering = false;
    if (uci.go.finishedHeld) {
        // Nothing to search: the hit ends it.
        answerFinishedHeld();
        return;
    }
    if (goTimed) setFiniteTime();
    uci.go.holdMove = false;
}

void cmdUcinewgame() {
    if (uci.go.active) stopSearch();
    clearSearchMemory();
    engine.bookMisses = 0;
    startPosition();
}

}  // namespace

void uciLoop() {
    uci.loopThread = pthread_self();
    useUciProtocol();
    answerUci();
    if (!engine.startUpTrouble.empty()) uciInfo(engine.startUpTrouble);
    std::string line;
    while (readWholeLine(line)) {
        if (line.empty() || line == "\n") continue;
        logMessage(1, "%u > %s\n", getTimeMs(), line.c_str());
        std::string_view rest(line);
        const std::string_view word = nextWord(rest);
        if (word.empty()) continue;
        if (word == "quit") break;
        if (word == "uci") {
            answerUci();
        } else if (word == "isready") {
            consolePrint("readyok\n");
        } else if (word == "debug") {
            const std::string_view value = nextWord(rest);
            if (value == "on" || value == "off")
                uci.settings.debug = value == "on";
            else
                uciInfo("debug takes on or off");
        } else if (word == "setoption") {
            setUciOption(rest, goActive());
        } else if (word == "ucinewgame") {
            cmdUcinewgame();
        } else if (word == "position") {
            cmdPosition(rest);
        } else if (word == "go") {
            cmdGo(rest);
        } else if (word == "stop") {
            if (uci.go.active) stopSearch();
            if (perftRunning()) finishPerft();
        } else if (word == "ponderhit") {
            cmdPonderhit();
        } else {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            uciInfo("unknown command: " + text);
        }
        std::fflush(stdout);
    }
    // A held search would wait for a stop that never comes.
    stopSearch();
    finishPerft();
}
