// SPDX-License-Identifier: GPL-3.0-or-later
// The UCI session over arbitrary line sequences, searches included: the input
// follows the `uci` line that opens the session. Afterwards every position of
// the game record up to the current one must still be consistent.
//
// Every `go` also gets `depth 2`, so searches stay short; `stop` at the end of
// input ends the held ones. Lines that would resize the table or reach outside
// the process (book and tablebase paths), and perft deeper than 3, are dropped.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "entry/entry.h"
#include "fuzz_support.h"
#include "uci/uci.h"
#include "engine/engine.h"
#include "xboard/xboard.h"

namespace {

// Deeper counts only spend the input's time counting beside the loop, until
// the end of input stops them.
constexpr int kMaxPerftDepth = 3;

bool keepLine(std::string_view line) {
    for (std::string_view word : {"Hash", "BookFile", "Path"})
        if (line.find("setoption") != std::string_view::npos && line.find(word) != std::string_view::npos) return false;
    if (const size_t at = line.find("perft"); at != std::string_view::npos) {
        const int depth = std::atoi(std::string(line.substr(at + 5)).c_str());
        if (depth > kMaxPerftDepth || line.find('-') != std::string_view::npos) return false;
    }
    return true;
}

std::string session(const uint8_t* data, size_t size) {
    std::string out;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        // The engine reads lines as C strings: a NUL ends them.
        std::string line(rest.substr(0, end));
        line.resize(std::string_view(line.c_str()).size());
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!keepLine(line)) continue;
        out += line;
        if (line.find("go") != std::string::npos) out += " depth 2";
        out += '\n';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzInitOnce();
    engine.bookMisses = 0;
    const std::string input = "uci\n" + session(data, size);
    {
        StdinFrom in(input.data(), input.size());
        if (!in) return 0;
        struct sigaction onInt, onTerm;
        sigaction(SIGINT, nullptr, &onInt);
        sigaction(SIGTERM, nullptr, &onTerm);
        runSession();
        sigaction(SIGINT, &onInt, nullptr);
        sigaction(SIGTERM, &onTerm, nullptr);
    }
    stopRequest();
    destroyLock(engine.engineLock);
    engine.engineLock = nullptr;

    abortOnBrokenGameRecord();
    return 0;
}
