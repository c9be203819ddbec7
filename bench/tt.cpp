// SPDX-License-Identifier: GPL-3.0-or-later
// Transposition table, exchange evaluation and move ordering costs: probes
// and stores on a 64 MiB table, table set-up, SEE over the captures of
// middlegame positions, and ordering plus picking whole lists.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <vector>

#include "hash/hash.h"
#include "movegen/movegen.h"
#include "moveordering/moveordering.h"
#include "util/util.h"

namespace {

// Times the shared hash table, SEE and move ordering separately. Each benchmark prepares its keys,
// captures or move lists before its timed loop and then cycles through them. The hash benchmarks
// work on one global table, so those that depend on its contents reset it first, and the one that
// resizes it puts the size back.
constexpr const char* kFens[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2r2rk1/pp1bqppp/2n1pn2/3p4/2PP4/2NBPN2/PP3PPP/R2Q1RK1 b - - 0 12",
};

std::vector<Position> positions() {
    std::vector<Position> out;
    for (const char* fen : kFens) {
        Position p;
        int ply = 0;
        parseFEN(fen, &p, &ply);
        out.push_back(p);
    }
    return out;
}

// Xorshift generator that advances the caller's state in place. The state must start nonzero,
// since zero would map to itself for ever; a fixed seed gives the same keys in every run.
U64 nextKey(U64& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// Half the probed keys were stored, the other half were not.
void BM_Probe(benchmark::State& state) {
    resetHashTable();
    U64 s = 88172645463325252ULL;
    std::vector<U64> keys;
    for (int i = 0; i < 1 << 20; ++i) {
        keys.push_back(nextKey(s));
        // Even i stores the key just added, so stored and unstored keys alternate in the probe
        // order.
        if (i % 2 == 0) storeHash(keys.back(), 0x186395, -100, 100, i % 200, 1 + i % 20, 0);
    }
    size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        HashEntry e;
        // The mask replaces a modulo and is valid only because the number of keys, 1 << 20, is a
        // power of two.
        found += probeHash(keys[i++ & (keys.size() - 1)], &e);
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Probe);

void BM_Store(benchmark::State& state) {
    resetHashTable();
    U64 s = 88172645463325252ULL;
    int i = 0;
    for (auto _ : state) {
        ++i;
        // A fresh key is drawn for each store, so the time includes the generator's few shifts.
        storeHash(nextKey(s), 0x186395, -100, 100, i % 200, 1 + i % 20, 0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Store);

void BM_Reset(benchmark::State& state) {
    for (auto _ : state) resetHashTable();
    state.SetBytesProcessed(state.iterations() * int64_t(hashEntryCount()) * 16);
}
BENCHMARK(BM_Reset)->Unit(benchmark::kMillisecond);

void BM_Alloc(benchmark::State& state) {
    const uint64_t bytes = uint64_t(state.range(0)) << 20;
    for (auto _ : state) allocHashTable(bytes);
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
    // Back to 64 MiB after the timed loop, so benchmarks that run later do not inherit the 1024
    // MiB table.
    allocHashTable(C64(64) << 20);
}
BENCHMARK(BM_Alloc)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_SEE(benchmark::State& state) {
    struct Capture {
        Position pos;
        uint32_t move;
    };
    std::vector<Capture> captures;
    for (const Position& p : positions()) {
        MoveList list;
        genQMoves(&p, &list);
        // The position is copied beside its move because the vector from positions() lives only as
        // long as the outer loop.
        for (int i = 0; i < list.moveCount; ++i) captures.push_back({p, list.moves[i].move});
    }
    size_t i = 0;
    int sum = 0;
    for (auto _ : state) {
        const Capture& c = captures[i++ % captures.size()];
        sum += SEE(&c.pos, c.move);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SEE);

// orderMoves on a full list, then picking moves until the list is spent.
void BM_OrderAndPick(benchmark::State& state) {
    const std::vector<Position> ps = positions();
    std::vector<MoveList> lists(ps.size());
    for (size_t i = 0; i < ps.size(); ++i) genMoves(&ps[i], &lists[i]);
    static HistoryTables tables;  // zeroed: no history, no killers
    size_t i = 0;
    int64_t moves = 0;
    for (auto _ : state) {
        const size_t k = i++ % ps.size();
        // Ordering and picking work on a copy, so each pass starts from the generated order; the
        // copy is part of the measured time.
        MoveList list = lists[k];
        orderMoves(&ps[k], &list, 3, 0, tables);
        int score;
        while (pickNextMove(&list, &score)) ++moves;
    }
    // Counts picked moves, not lists, so the rate is per move.
    state.SetItemsProcessed(moves);
}
BENCHMARK(BM_OrderAndPick);

}  // namespace
