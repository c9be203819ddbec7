// SPDX-License-Identifier: GPL-3.0-or-later
// Perft speed: leaves per second of the bulk-counting perft from the start
// position (depth 6) and Kiwipete (depth 5), the figures compared with other
// engines' perft (see README, "Perft speed").
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include "board/board.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "util/util.h"

namespace {

// The same tree walk as perftStart, without its report.
uint64_t leaves(const Position& pos, int depth) {
    MoveList list;
    genMoves(&pos, &list);
    uint64_t total = 0;
    for (int i = 0; i < list.moveCount; ++i) total += perftCount(pos, list.moves[i].move, depth - 1);
    return total;
}

void runPerft(benchmark::State& state, const char* fen, int depth, uint64_t expected) {
    const Position pos = benchPosition(fen);
    uint64_t total = 0;
    for (auto _ : state) {
        const uint64_t n = leaves(pos, depth);
        if (n != expected) state.SkipWithError("wrong leaf count");
        total += n;
        benchmark::DoNotOptimize(n);
    }
    state.counters["leaves/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

void BM_PerftStart6(benchmark::State& state) {
    runPerft(state, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324);
}
void BM_PerftKiwipete5(benchmark::State& state) {
    runPerft(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 193690690);
}

BENCHMARK(BM_PerftStart6)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PerftKiwipete5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
