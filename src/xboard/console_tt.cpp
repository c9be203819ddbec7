// SPDX-License-Identifier: GPL-3.0-or-later
// Console commands for the exchange evaluation, the ordered move lists and
// the transposition table.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "moveordering/moveordering.h"
#include "search/search.h"
#include "search/threads.h"
#include "util/util.h"
#include "xboard/console.h"
#include "xboard/protocol.h"
#include "xboard/xboard.h"

namespace {

// The index-th blank-separated word of the line (0 is the command word);
// empty when the line has fewer words.
std::string_view wordAt(std::string_view line, int index) {
    std::string_view word = nextWord(line);
    for (int i = 0; i < index && !word.empty(); ++i) word = nextWord(line);
    return word;
}

// One line per entry: number, algebraic and coordinate text, and what the
// ordering score says about the move.
void printMoveList(const Position& pos, const MoveList& list) {
    for (int i = 0; i < list.moveCount; ++i) {
        const uint32_t move = list.moves[i].move & MOVE_BITS;
        const int32_t s = list.moves[i].score;
        char san[16], coord[16];
        moveToSAN(&pos, move, san);
        moveToCoord(&pos, move, coord);
        consolePrint("%2d) %8s %5s ", i + 1, san, coord);
        if (s == 2147483647)
            consolePrint("(HASHMOVE)\n");
        else if (s > 2147400000)
            consolePrint("(SEE %d)\n", s - 2147400000);
        else if (s < -2147400000)
            consolePrint("(SEE %d)\n", s + 2147400000);
        else if (s == 2147200003)
            consolePrint("(CHECK)\n");
        else if (s == 2147200002)
            consolePrint("(PASSER)\n");
        else if (s == 2147400000)
            consolePrint("(CAPTURE)\n");
        else
            consolePrint("(%d)\n", s);
    }
}

// The quiescence lists are only defined out of check; in check the
// quiescence search tries the evasions, so those are shown instead.
void printQuiescenceList(void (*generate)(const Position*, MoveList*)) {
    const Position pos = currentPositionCopy();
    MoveList list;
    const U64 checkers = checkersOf(&pos);
    if (checkers)
        genEvasions(&pos, &list, checkers);
    else
        generate(&pos, &list);
    orderCaptures(&pos, &list);
    printMoveList(pos, list);
}

}  // namespace

void cmdSee(const char* line) {
    const std::string_view text = wordAt(line, 1);
    if (text.empty()) {
        reportError("Not enough parameters", line);
        return;
    }
    const Position pos = currentPositionCopy();
    const uint32_t move = parseMove(&pos, std::string(text).c_str());
    if (move == 0) {
        reportError("Illegal move", line);
        return;
    }
    consolePrint("see = %d\n", SEE(&pos, move));
}

void cmdLegalmoves(const char*) {
    const Position pos = currentPositionCopy();
    MoveList list;
    genMoves(&pos, &list);
    orderMoves(&pos, &list, 0, 0, mainSearchThread().tables);
    printMoveList(pos, list);
}

void cmdQmoves(const char*) { printQuiescenceList(genQMoves); }

void cmdQcmoves(const char*) { printQuiescenceList(genQCMoves); }

void cmdHash(const char* line) {
    // The number, then the unit: either the rest of the number's word
    // ("523kb") or the next word ("523 kb").
    const std::string_view word = wordAt(line, 1);
    uint64_t n = 0;
    const auto [rest, error] = std::from_chars(word.data(), word.data() + word.size(), n);
    if (word.empty() || rest == word.data() || (error != std::errc() && error != std::errc::result_out_of_range)) {
        reportError("missing parameter", line);
        return;
    }
    if (error == std::errc::result_out_of_range) n = UINT64_MAX;
    std::string_view unit(rest, size_t(word.data() + word.size() - rest));
    if (unit.empty()) unit = wordAt(line, 2);
    const char letter = unit.empty() ? 'm' : unit[0];
    const int shift = letter == 'k' || letter == 'K' ? 10 : letter == 'g' || letter == 'G' ? 30 : 20;
    // Counted in 64 bits: 4 GB and more must not wrap to a tiny table.
    resizeHashTable(n > (UINT64_MAX >> shift) ? UINT64_MAX : n << shift, line);
}

void resizeHashTable(uint64_t bytes, const char* line) {
    if (bytes < 64) {
        reportError("please allocate atleast 64 bytes", line);
        return;
    }
    // The search must not lose its table under its feet.
    stopRequest();
    if (!allocHashTable(bytes) || !hashTableExists()) reportError("could not allocate memory", line);
    logMessage(2, "Hash table of %u entries\n", hashEntryCount());
}

void cmdHashinfo(const char*) {
    const Position pos = currentPositionCopy();
    HashEntry e;
    if (!hashTableExists() || !probeHash(pos.HashKey, &e)) {
        consolePrint("No entry found.\n");
        return;
    }
    const int bound = entryBound(e);
    const char* boundName = bound == HASH_EXACT ? "Exact" : bound == HASH_UPPER ? "Upper" : "Lower";
    char san[16];
    moveToSAN(&pos, entryMove(e), san);
    consolePrint("Depth   %d\nScore   %d\nBound   %s\nMove    %s\n\n", e.depth, e.score, boundName, san);
}
