// SPDX-License-Identifier: GPL-3.0-or-later
// What the consistency checks in makemove cost: makemove on a middlegame
// position against boardIsOk alone (makemove runs it twice).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include "board/board.h"
#include "util/util.h"

namespace {

Position kiwipete() { return benchPosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"); }

void BM_MakeMove(benchmark::State& state, uint32_t move) {
    const Position start = kiwipete();
    for (auto _ : state) {
        Position p = start;
        makemove(&p, move);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK_CAPTURE(BM_MakeMove, quiet, makeMoveWord(21, 29, QUEEN, EMPTY));     // Qf3-f4
BENCHMARK_CAPTURE(BM_MakeMove, capture, makeMoveWord(21, 45, QUEEN, KNIGHT));  // Qxf6

void BM_BoardIsOk(benchmark::State& state) {
    const Position p = kiwipete();
    for (auto _ : state) benchmark::DoNotOptimize(boardIsOk(&p));
}
BENCHMARK(BM_BoardIsOk);

void BM_PositionCopy(benchmark::State& state) {
    const Position start = kiwipete();
    for (auto _ : state) {
        Position p = start;
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_PositionCopy);

}  // namespace
