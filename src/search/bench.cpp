// SPDX-License-Identifier: GPL-3.0-or-later
// The two benches: bench searches six fixed positions for five seconds each and
// reports the speed; bench2 searches them to fixed depths, so its node count is
// the same on every run and catches any change to what the search does.
#include <algorithm>

#include "hash/hash.h"
#include "search/bench.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"

namespace {

struct BenchPosition {
    const char* fen;
    int depth;
};

constexpr BenchPosition kBenchPositions[] = {
    {"3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w", 12},
    {"rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w", 12},
    {"4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w", 15},
    {"r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b", 12},
    {"2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b", 13},
    {"r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1 b", 12},
};
constexpr int kBenchCount = int(sizeof kBenchPositions / sizeof kBenchPositions[0]);

// Every bench position gets this key instead of the random one a FEN position
// draws, so the table behaves, and the node counts come out, the same each run.
constexpr U64 kBenchKey = C64(0xF0C1A89D3B2F57E4);

constexpr int kBenchSeconds = 5;
constexpr int kBench2DepthCut = 3;

struct BenchTotals {
    uint32_t ms = 0;
    uint64_t nodes = 0;
};

// A bench position as the search sees it, with fresh search memory.
Position benchPosition(int index) {
    Position pos;
    int ply = 0;
    parseFEN(kBenchPositions[index].fen, &pos, &ply);
    pos.HashKey = kBenchKey;
    clearSearchMemory();
    clearSearchNodes();
    return pos;
}

// Runs the search thread on pos and waits for it. With the engine playing no
// colour the search ends without a move.
void benchSearch(const Position& pos, int depthLimit, BenchTotals* totals) {
    auto* args = new SearchArgs{pos, depthLimit, 0, 0, {}};
    stopRequest();
    const uint32_t t0 = getTimeMs();
    if (startSearchThread(args)) joinSearchThread();
    totals->ms += getTimeMs() - t0;
    totals->nodes += searchNodes();
    consolePrint(".");
}

void printTotals(const BenchTotals& totals) {
    consolePrint("\nTime: %u ms\n", totals.ms);
    consolePrint("Nodes: ");
    printU64(totals.nodes);
}

}  // namespace

void runBench() {
    setFiniteTime();
    BenchTotals totals;
    for (int i = 0; i < kBenchCount; ++i) {
        const Position pos = benchPosition(i);
        timeRecord.secondsPerMove = kBenchSeconds;
        setTimerStart();
        timeManager();
        benchSearch(pos, MAX_PLY - 1, &totals);
    }
    printTotals(totals);
    consolePrint("\nNodes/Sec: ");
    printU64(totals.nodes / std::max<uint32_t>(1, totals.ms / 1000));
    consolePrint("\n");
    timeRecord.secondsPerMove = 0;
}

uint64_t runBench2() {
    BenchTotals totals;
    for (int i = 0; i < kBenchCount; ++i) {
        const Position pos = benchPosition(i);
        setInfiniteTime();
        benchSearch(pos, kBenchPositions[i].depth - kBench2DepthCut, &totals);
    }
    printTotals(totals);
    consolePrint("\n");
    return totals.nodes;
}
