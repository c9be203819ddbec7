// SPDX-License-Identifier: GPL-3.0-or-later
// Book probes, one per call as the engine makes them (the file opened and
// closed each time): the shipped statistics book and Polyglot books, in the
// start position and after 1.e4. Run from the repository root; QUELM_BOOKS
// may name other books (separated by ':').
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "book/book_internal.h"

namespace {

std::vector<std::string> books() {
    const char* named = std::getenv("QUELM_BOOKS");
    std::string list = named ? named
                             : "data/default.book:tests/book/data/tcec-40.bin:/usr/share/gnuchess/smallbook.bin:"
                               "/usr/share/games/gnuchess/book.bin";
    std::vector<std::string> out;
    std::istringstream in(list);
    for (std::string path; std::getline(in, path, ':');)
        if (!path.empty() && BookReader(path.c_str()).isOpen()) out.push_back(path);
    return out;
}

void probe(benchmark::State& state, const std::string& path, bool afterE4) {
    Position pos = StartPosition;
    if (afterE4) makemove(&pos, parseMove(&pos, "e4"));
    std::string text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bookMoveFrom(path.c_str(), &pos, &text));
    }
    state.SetLabel(text.substr(0, 40));
}

const bool kRegistered = [] {
    for (const std::string& path : books()) {
        benchmark::RegisterBenchmark(("BookProbe/start/" + path).c_str(),
                                     [path](benchmark::State& s) { probe(s, path, false); });
        benchmark::RegisterBenchmark(("BookProbe/e4/" + path).c_str(),
                                     [path](benchmark::State& s) { probe(s, path, true); });
    }
    return true;
}();

}  // namespace
