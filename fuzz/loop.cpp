// SPDX-License-Identifier: GPL-3.0-or-later
// The command loop over arbitrary line sequences, searches included. Each
// input is one session on standard input; afterwards every position of the
// game record up to the current one must still be consistent.
//
// Searches stay short: the session starts with `sd 2`, and the depth limit is
// given again after every line that may lift it (`new`, `sd`, `st`, `level`).
// Lines that would run for minutes or reach outside the process are dropped:
// the benchmarks, test suites, perft and divide deeper than 3, table resizing,
// the log option and book paths.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "book/book.h"
#include "entry/entry.h"
#include "fuzz_support.h"
#include "engine/engine.h"
#include "xboard/xboard.h"

namespace {

constexpr int kMaxPerftDepth = 3;
constexpr const char* kDepthLimit = "sd 2\n";

std::string_view firstWord(std::string_view line) {
    constexpr std::string_view kBlanks = " \t\n\r\v\f";
    const size_t start = line.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return {};
    line.remove_prefix(start);
    return line.substr(0, line.find_first_of(kBlanks));
}

// Whether the harness runs the line; `again` tells that the depth limit must
// be given again after it.
bool keepLine(const std::string& line, bool* again) {
    // The engine reads lines as C strings: a NUL ends them.
    const std::string_view text(line.c_str());
    const std::string_view word = firstWord(text);
    *again = word == "new" || word == "sd" || word == "st" || word == "level";
    if (word == "bench" || word == "bench2" || word == "epd" || word == "hash") return false;
    if (text.find("log=1") != std::string_view::npos || text.find("bookfile") != std::string_view::npos) return false;
    if (word == "perft" || word == "divide") {
        int depth = 0;
        const std::string format = std::string(word) + " %d";
        if (std::sscanf(line.c_str(), format.c_str(), &depth) == 1 && depth > kMaxPerftDepth) return false;
    }
    return true;
}

std::string session(const uint8_t* data, size_t size) {
    std::string out = kDepthLimit;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string line(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        bool again = false;
        if (!keepLine(line, &again)) continue;
        out += line;
        out += '\n';
        if (again) out += kDepthLimit;
    }
    return out;
}

// The state a fresh engine starts with, as far as the loop does not set it.
void resetEngineState() {
    engine.ponderEnabled = false;
    engine.ponderKey = NO_PONDER_KEY;
    engine.ponderMove = 0;
    engine.bookMisses = 0;
    xboardState.opponentIsComputer = false;
    xboardState.ownRating = xboardState.opponentRating = 0;
    xboardState.opponentName.clear();
    xboardState.icsHost = "-";
    xboardState.icsTalk = 1;
    bookFile = "default.book";
    timeRecord.depthLimit = 0;
    timeRecord.myTime = 300000;
    xboardState.opponentTime = 300000;
    timeRecord.secondsPerMove = 0;
    timeRecord.movesPerSession = 0;
    timeRecord.incrementSeconds = 0;
    timeRecord.msPerMove = 0;
    timeRecord.incrementMs = 0;
    resetHashTable();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzInitOnce();
    resetEngineState();
    const std::string input = session(data, size);
    {
        StdinFrom in(input.data(), input.size());
        if (!in) return 0;
        // The loop ignores SIGINT and SIGTERM; give the fuzzer its own
        // handlers back, so that it can be interrupted between inputs.
        struct sigaction onInt, onTerm;
        sigaction(SIGINT, nullptr, &onInt);
        sigaction(SIGTERM, nullptr, &onTerm);
        runSession();
        sigaction(SIGINT, &onInt, nullptr);
        sigaction(SIGTERM, &onTerm, nullptr);
    }
    // The end of input leaves searches and perft threads running, as a
    // closed pipe would: stop them before the next session.
    do stopRequest();
    while (searchState.searchRunning);
    while (perftThreadsRunning() > 0) std::this_thread::yield();
    destroyLock(engine.engineLock);
    engine.engineLock = nullptr;

    abortOnBrokenGameRecord();
    return 0;
}
