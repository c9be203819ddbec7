// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis of a file of positions: every EPD record is searched to a depth
// or for a time, and written back with the search's result: bm, ce, acd and
// pv for the first variation, ceN and pvN for variation N of several. The
// record's other opcodes are kept.
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"

namespace {

constexpr size_t kMaxRecordChars = 4095;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The opcodes this analysis writes: an older result of them is replaced.
bool ownOpcode(std::string_view op) {
    if (op == "bm" || op == "ce" || op == "acd" || op == "pv" || op == "dm") return true;
    for (std::string_view prefix : {"ce", "pv"})
        if (op.size() > prefix.size() && op.starts_with(prefix) &&
            op.substr(prefix.size()).find_first_not_of("0123456789") == std::string_view::npos)
            return true;
    return false;
}

// ce in centipawns; a mate in p plies as EPD writes it, 32767 - p (negative
// when the side to move is mated).
int epdScore(int score) {
    if (score > MATE - MAX_PLY) return 32767 - (MATE - score);
    if (score < -(MATE - MAX_PLY)) return -(32767 - (MATE + score));
    return score;
}

std::string san(const Position& pos, uint32_t move) {
    char text[16];
    moveToSAN(&pos, move, text);
    return text;
}

std::string sanLine(Position pos, const std::vector<uint32_t>& moves) {
    std::string text;
    for (uint32_t m : moves) {
        if (!text.empty()) text += ' ';
        text += san(pos, m);
        makemove(&pos, m);
    }
    return text;
}

// One search of pos, quiet, to the limit; its variations, best first.
std::vector<RootLine> searchPosition(const Position& pos, const EpdAnalysis& how) {
    {
        LockGuard guard(engine.engineLock);
        engine.engineColour = NO_ENGINE_COLOUR;
        game.GameRecord[0] = pos;
        setMoveNumber(0);
        engine.searchStartIndex = 0;
    }
    SearchArgs* args = newSearchArgs(pos, how.depth > 0 ? std::min(how.depth + 1, MAX_PLY) : MAX_PLY);
    args->limits.multiPv = how.multiPv;
    args->limits.everyPosition = true;
    ClockLimits clock;
    clock.myTime = timeRecord.myTime;  // unused: a move time or a depth decides
    clock.msPerMove = how.depth > 0 ? 0 : uint32_t(how.milliseconds);
    setClockLimits(clock);
    setTimerStart();
    armClock(how.depth > 0 ? ClockMode::Infinite : ClockMode::Timed);
    if (!startSearchThread(args)) return {};
    joinSearchThread();
    std::vector<RootLine> lines(size_t(std::max(how.multiPv, 1)));
    lines.resize(size_t(finalRootLines(lines.data(), int(lines.size()))));
    return lines;
}

// The record with its result: the position's four fields, the kept
// opcodes, then the new ones.
std::string annotated(std::string_view record, const Position& pos, const std::vector<RootLine>& lines,
                      const std::vector<U64>& noGame) {
    std::string_view rest = record;
    std::string out;
    for (int field = 0; field < 4; ++field) {
        rest = trimmed(rest);
        const size_t end = rest.find_first_of(" \t");
        out += std::string(rest.substr(0, end)) + (field < 3 ? " " : "");
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    while (!(rest = trimmed(rest)).empty()) {
        const size_t end = rest.find(';');
        const std::string_view op = trimmed(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::string_view name = op.substr(0, op.find_first_of(" \t"));
        if (!op.empty() && !ownOpcode(name)) out.append(" ").append(op).append(";");
    }
    if (lines.empty()) return out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const RootLine& line = lines[i];
        const std::string n = i == 0 ? "" : std::to_string(i + 1);
        const std::vector<uint32_t> pv = playablePv(pos, line.pv, line.length, noGame);
        if (i == 0) {
            out += " bm " + san(pos, line.move) + ";";
            out += " ce " + std::to_string(epdScore(line.score)) + ";";
            if (line.score > MATE - MAX_PLY) out += " dm " + std::to_string((MATE - line.score + 1) / 2) + ";";
            out += " acd " + std::to_string(line.depth) + ";";
        } else {
            out += " ce" + n + " " + std::to_string(epdScore(line.score)) + ";";
        }
        if (!pv.empty()) out += " pv" + n + " " + sanLine(pos, pv) + ";";
    }
    return out;
}

}  // namespace

int analyseEpdFile(const EpdAnalysis& how, std::string* failure) {
    std::ifstream in(how.input);
    if (!in) {
        *failure = "cannot read " + how.input;
        return 0;
    }
    std::ofstream out(how.output);
    if (!out) {
        *failure = "cannot write " + how.output;
        return 0;
    }
    stopRequest();
    int done = 0;
    std::string record;
    while (std::getline(in, record)) {
        if (record.size() > kMaxRecordChars) record.resize(kMaxRecordChars);
        const std::string_view text = trimmed(record);
        if (text.empty()) continue;
        // The four position fields, with the move counters EPD leaves out.
        std::string_view rest = text;
        std::string fen;
        for (int field = 0; field < 4; ++field) {
            rest = trimmed(rest);
            const size_t end = rest.find_first_of(" \t");
            fen += std::string(rest.substr(0, end)) + " ";
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        }
        fen += "0 1";
        Position pos;
        int ply = 0;
        std::string bad;
        if (!parseFEN(fen.c_str(), &pos, &ply, &bad)) {
            logMessage(1, "analyse: not a position: %s\n", record.c_str());
            out << record << "\n";
            continue;
        }
        MoveList legal;
        genMoves(&pos, &legal);
        const std::vector<RootLine> lines = legal.moveCount > 0 ? searchPosition(pos, how) : std::vector<RootLine>{};
        out << annotated(text, pos, lines, {}) << "\n";
        ++done;
    }
    {
        LockGuard guard(engine.engineLock);
        startNewGame();
        engine.engineColour = BLACK;
    }
    if (!out.flush()) {
        *failure = "cannot write " + how.output;
        return 0;
    }
    return done;
}
