#!/usr/bin/env bash
# Perft leaves per second of Quelm (bench_perft) and Stockfish on the same
# machine in one run: perft 6 from the start position, perft 5 from Kiwipete.
# Usage: bench/perft_compare.sh [build directory]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
sf=$(command -v stockfish || echo /usr/games/stockfish)
[ -x "$build/bench_perft" ] || { echo "build $build/bench_perft first (needs libbenchmark-dev)" >&2; exit 1; }
[ -x "$sf" ] || { echo "stockfish not found (apt-get install stockfish)" >&2; exit 1; }

quelm=$("$build/bench_perft" --benchmark_format=json 2>/dev/null |
    awk -F': ' '/"name": "BM_PerftStart6/ {n="start"} /"name": "BM_PerftKiwipete5/ {n="kiwipete"}
                /"leaves\/s"/ {gsub(/,/, "", $2); print n, $2}')

stockfishRate() {  # $1 position command, $2 depth
    printf '%s\nbench 16 1 %s current perft\nquit\n' "$1" "$2" | "$sf" 2>&1 >/dev/null |
        awk -F': *' '/Nodes\/second/ {print $2}'
}
sfStart=$(stockfishRate "position startpos" 6)
sfKiwi=$(stockfishRate "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" 5)

printf '%-22s %14s %14s %7s\n' position "Quelm leaves/s" "Stockfish" ratio
for row in "start-perft-6 start $sfStart" "kiwipete-perft-5 kiwipete $sfKiwi"; do
    set -- $row
    q=$(awk -v n="$2" '$1 == n {print $2}' <<<"$quelm")
    awk -v name="$1" -v q="$q" -v s="$3" 'BEGIN {printf "%-22s %14.0f %14.0f %7.2f\n", name, q, s, q / s}'
done
