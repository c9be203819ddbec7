// SPDX-License-Identifier: GPL-3.0-or-later
// Perft speed: leaves per second of the bulk-counting perft from the start
// position (depth 6) and Kiwipete (depth 5), the figures compared with other
// engines' perft (see README, "Perft speed"). The Listed runs count the last
// ply by generating its list, as the search's generator does, to time the
// generator and makemove without the counting shortcut.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include "board/board.h"
#include "movegen/movegen.h"
#include "search/bench.h"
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

// The same walk with every ply generated as a list.
uint64_t listedLeaves(const Position& pos, int depth) {
    MoveList list;
    genMoves(&pos, &list);
    if (depth <= 1) return uint64_t(list.moveCount);
    uint64_t total = 0;
    for (int i = 0; i < list.moveCount; ++i) {
        Position child = pos;
        makemove(&child, list.moves[i].move);
        total += listedLeaves(child, depth - 1);
    }
    return total;
}

void runPerft(benchmark::State& state, const char* fen, int depth, uint64_t expected, bool listed = false) {
    const Position pos = benchPosition(fen);
    uint64_t total = 0;
    for (auto _ : state) {
        const uint64_t n = listed ? listedLeaves(pos, depth) : leaves(pos, depth);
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

void BM_PerftStart6Listed(benchmark::State& state) {
    runPerft(state, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 119060324, true);
}
void BM_PerftKiwipete5Listed(benchmark::State& state) {
    runPerft(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 193690690, true);
}

BENCHMARK(BM_PerftStart6)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PerftKiwipete5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PerftStart6Listed)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PerftKiwipete5Listed)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
