#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Perft leaves per second of Quelm (bench_perft) and Stockfish on the same
# machine in one run: perft 6 from the start position, perft 5 from Kiwipete.
# The engines take turns for the given number of rounds and each keeps its
# best round, so that a busy machine slows both alike. The "listed" rows time
# Quelm generating the last ply's lists too (the generator and makemove
# alone, without counting the last ply).
# Usage: bench/perft_compare.sh [build directory] [rounds]   (default: build 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
sf=$(command -v stockfish || echo /usr/games/stockfish)
[ -x "$build/bench_perft" ] || { echo "build $build/bench_perft first (needs libbenchmark-dev)" >&2; exit 1; }
[ -x "$sf" ] || { echo "stockfish not found (apt-get install stockfish)" >&2; exit 1; }

quelmRates() {  # prints "start RATE", "kiwipete RATE", "startListed RATE", "kiwipeteListed RATE"
    "$build/bench_perft" --benchmark_format=json 2>/dev/null |
        awk -F': ' '/"name": "BM_PerftStart6/ {n="start"} /"name": "BM_PerftKiwipete5/ {n="kiwipete"}
                    /"name": "BM_Perft[A-Za-z0-9]*Listed/ {n=n "Listed"}
                    /"leaves\/s"/ {gsub(/,/, "", $2); print n, $2}'
}
stockfishRate() {  # $1 position command, $2 depth
    printf '%s\nbench 16 1 %s current perft\nquit\n' "$1" "$2" | "$sf" 2>&1 >/dev/null |
        awk -F': *' '/Nodes\/second/ {print $2}'
}
max() { awk -v a="$1" -v b="$2" 'BEGIN {print (a + 0 > b + 0) ? a : b}'; }

qStart=0 qKiwi=0 qStartL=0 qKiwiL=0 sfStart=0 sfKiwi=0
for _ in $(seq "$rounds"); do
    rates=$(quelmRates)
    qStart=$(max "$qStart" "$(awk '$1 == "start" {print $2}' <<<"$rates")")
    qKiwi=$(max "$qKiwi" "$(awk '$1 == "kiwipete" {print $2}' <<<"$rates")")
    qStartL=$(max "$qStartL" "$(awk '$1 == "startListed" {print $2}' <<<"$rates")")
    qKiwiL=$(max "$qKiwiL" "$(awk '$1 == "kiwipeteListed" {print $2}' <<<"$rates")")
    sfStart=$(max "$sfStart" "$(stockfishRate "position startpos" 6)")
    sfKiwi=$(max "$sfKiwi" \
        "$(stockfishRate "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" 5)")
done

printf '%-24s %14s %14s %7s\n' position "Quelm leaves/s" "Stockfish" ratio
for row in "start-perft-6 $qStart $sfStart" "kiwipete-perft-5 $qKiwi $sfKiwi" \
    "start-perft-6-listed $qStartL $sfStart" "kiwipete-perft-5-listed $qKiwiL $sfKiwi"; do
    set -- $row
    awk -v name="$1" -v q="$2" -v s="$3" 'BEGIN {printf "%-24s %14.0f %14.0f %7.2f\n", name, q, s, q / s}'
done
echo "(best of $rounds alternating rounds each)"
