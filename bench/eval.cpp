// SPDX-License-Identifier: GPL-3.0-or-later
// Evaluations per second over a fixed mix of openings, middlegames and
// endings, always with the full window so that no lazy exit cuts a call short.
#include "eval/eval.h"

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <vector>

#include "board/board.h"
#include "util/util.h"

namespace {

// Turns the FEN strings below into positions once, then evaluates one position per iteration in
// round-robin order. The reported rate is therefore an average over the whole mix, not the speed
// of a single kind of position.
const char* const kPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1b1k2r/ppppqppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r2q1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PNBPN2/PBQ2PPP/R4RK1 w - - 0 11",
    "2rq1rk1/pp1bppbp/3p1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 4 12",
    "3r1rk1/p1q2ppp/1pn1p3/2p5/2P1P3/P1B2P2/4Q1PP/R3R1K1 w - - 0 20",
    "6k1/pp3ppp/4p3/3pP3/3P4/P1r2PP1/5K1P/2R5 b - - 0 30",
    "8/p4pk1/1p4p1/2pP4/2P1P2p/7P/P4PK1/8 w - - 0 35",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/5p2/6p1/8/7Q/8/5PPK/3q4 b - - 0 1",
    "4k3/8/8/3P4/2P5/8/8/4K3 w - - 0 1",
};

std::vector<Position> positions() {
    std::vector<Position> out;
    for (const char* fen : kPositions) out.push_back(benchPosition(fen));
    return out;
}

void BM_EvaluateFullWindow(benchmark::State& state) {
    // Static, so the parsing is paid for once even though the benchmark library may call this
    // function several times while settling on an iteration count.
    static const std::vector<Position> set = positions();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluate(&set[i], -32000, 32000));
        // Wraps by comparison, which avoids a division in the timed loop: with twelve positions,
        // index 11 is followed by 0.
        if (++i == set.size()) i = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_EvaluateFullWindow);

}  // namespace
