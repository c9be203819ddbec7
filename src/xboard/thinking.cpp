// SPDX-License-Identifier: GPL-3.0-or-later
// What the engine says in the xboard protocol when it moves and while it
// thinks: the move line, the analysis line for a chess server, the thinking
// line and the principal variation in SAN; and the hooks that make them the
// engine's.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "xboard/protocol.h"
#include "xboard/xboard.h"

namespace {

constexpr int kMaxPvMoves = 128;
constexpr int kMaxPvChars = 256;

// The ICS prefix that makes the interface whisper or kibitz the rest of the
// line, or nullptr when the engine does not talk.
const char* icsPrefix() {
    if (xboardState.icsHost.empty() || xboardState.icsHost[0] == '-') return nullptr;
    switch (xboardState.icsTalk.load()) {
        case 1: return xboardState.opponentIsComputer ? "tellall " : "tellothers ";
        case 2: return "tellothers ";
        case 3: return "tellall ";
        default: return nullptr;
    }
}

bool givesCheck(Position pos, uint32_t move) {
    makemove(&pos, move);
    return inCheck(&pos);
}

// The searched move's summary for the chess server.
void icsSearchLine(const char* prefix, const Position& pos) {
    HashEntry entry;
    if (!probeHash(pos.HashKey, &entry) || entry.depth < 0) return;
    const uint32_t ms = elapsedMs();
    const uint64_t n = searchNodes();
    LockGuard wholeLine(locks.outputLock);
    consolePrint("%s", prefix);
    consolePrint("Depth=%d Score=%d Time(s)=%.0f Nodes=", entry.depth, entry.score, ms * 0.001);
    printU64(n);
    consolePrint(" KNPS=%.0f PV=", double(n) / ms);
    pvText(pos);
    consolePrint("\n");
}

}  // namespace

namespace {

// line in SAN as the thinking lines print it, checks and mates marked.
void sanLine(Position pos, const std::vector<uint32_t>& line) {
    int chars = 0;
    for (size_t k = 0; k < line.size(); ++k) {
        const uint32_t move = line[k];
        if (k > 0) {
            if (++chars >= kMaxPvChars) return;
            consolePrint(" ");
            if (k >= size_t(kMaxPvMoves)) return;
        }
        char text[16];
        moveToSAN(&pos, move, text);
        chars += int(std::strlen(text));
        if (chars > kMaxPvChars - 1) return;
        consolePrint("%s", text);

        makemove(&pos, move);
        MoveList legal;
        genMoves(&pos, &legal);
        const bool check = inCheck(&pos);
        if (legal.moveCount == 0) {
            if (check && chars != kMaxPvChars - 1) consolePrint("#");
            return;
        }
        if (check) {
            if (++chars >= kMaxPvChars) return;
            consolePrint("+");
        }
    }
}

}  // namespace

void pvText(Position pos) {
    // One move more than is printed: its presence shows as a trailing blank.
    sanLine(pos, tablePv(pos, kMaxPvMoves + 1));
}

// ---------------------------------------------------------------------------
// The hooks.

namespace {

void xboardNoTableMove() { consolePrint("Error (no move in hash table): search %d\n", 374); }

bool xboardThinkingEnabled() { return xboardState.postThinking; }

void xboardPrintThinkingLine(int depth, int score, const Position* root, bool iterationEnd) {
    // The expected reply, shown while the engine thinks on the opponent's time.
    char ponderText[24] = "";
    if (engine.ponderEnabled) {
        LockGuard guard(engine.engineLock);
        const Position& current = currentPosition();
        const uint32_t expected = engine.ponderMove;
        if (current.side != engine.engineColour && !is_not_ok_move(&current, expected)) {
            char san[16];
            moveToSAN(&current, expected, san);
            std::snprintf(ponderText, sizeof ponderText, givesCheck(current, expected) ? "(%s+) " : "(%s) ", san);
        }
    }
    // One whole line: a pong or a move that another thread prints meanwhile
    // must not land inside it, as the interface reads lines.
    LockGuard wholeLine(locks.outputLock);
    if (iterationEnd) colorBold();
    consolePrint("%d ", depth);
    if (score < 0)
        iterationEnd ? colorBoldRed() : colorRed();
    else if (score == 0)
        iterationEnd ? colorBoldBlue() : colorBlue();
    else
        iterationEnd ? colorBoldGreen() : colorGreen();
    consolePrint("%d ", score);
    if (iterationEnd)
        colorBold();
    else
        colorNormal();
    consolePrint("%u ", elapsedMs() / 10);
    printU64(searchNodes());
    consolePrint(" ");
    if (ponderText[0]) consolePrint("%s", ponderText);
    pvText(*root);
    consolePrint("\n");
    if (iterationEnd) colorNormal();
}

// The variations of a MultiPV iteration, best first, one thinking line
// each, as the interface's engine output lists them; and the line of the
// helper whose move is played.
void xboardPrintRootLines(const Position* root, const RootLine* lines, int count, LinesKind kind) {
    if (kind != LinesKind::IterationEnd && kind != LinesKind::Chosen) return;
    const std::vector<U64>& gameKeys = mainSearchThread().gameKeys;
    LockGuard wholeLines(locks.outputLock);
    for (int i = 0; i < count; ++i) {
        consolePrint("%d %d %u ", lines[i].depth, lines[i].score, elapsedMs() / 10);
        printU64(searchNodes());
        consolePrint(" ");
        sanLine(*root, playablePv(*root, lines[i].pv, lines[i].length, gameKeys));
        consolePrint("\n");
    }
}

// Before the move enters the game: its summary for the chess server.
void xboardEngineMoveChosen(const Position& current, const char* text, bool isBook) {
    const char* prefix = icsPrefix();
    if (!prefix) return;
    if (isBook) {
        LockGuard wholeLine(locks.outputLock);
        consolePrint("%s", prefix);
        consolePrint("Bookmove %s \n", text);
    } else {
        icsSearchLine(prefix, current);
    }
}

void xboardEngineMoveMade(const std::string& moveText, const std::string& resultText) {
    if (!moveText.empty()) consolePrint("move %s\n", moveText.c_str());
    if (!resultText.empty()) plainWriteText(resultText.data(), resultText.size());
}

void xboardSearchTrouble(const char* text) { reportError("search", text); }

// The benches run with thinking off and leave it on, with no opponent.
void xboardBenchMode(bool on) {
    xboardState.postThinking = !on;
    if (!on) clearOpponent();
}

}  // namespace

void useXboardProtocol() {
    ProtocolHooks hooks = engineHooks();
    hooks.noTableMove = xboardNoTableMove;
    hooks.thinkingEnabled = xboardThinkingEnabled;
    hooks.printThinkingLine = xboardPrintThinkingLine;
    hooks.printRootLines = xboardPrintRootLines;
    hooks.engineMoveChosen = xboardEngineMoveChosen;
    hooks.engineMoveMade = xboardEngineMoveMade;
    hooks.benchMode = xboardBenchMode;
    hooks.searchTrouble = xboardSearchTrouble;
    useProtocol(hooks);
}
