#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Parallel search scaling on the six bench positions: for each thread count,
# the wall time to finish the iterations up to bench depth + extra (summed
# over the positions, fresh table each) and the node rate over that time.
# Thread counts take turns for the given number of rounds, so that a busy
# machine slows them alike; every round is printed, then each count's best.
# Usage: bench/smp_scaling.sh [quelm binary] [rounds] [extra depth] [threads...]
#        (default: build/quelm 3 4 1 2 4 8)
set -euo pipefail
cd "$(dirname "$0")/.."
quelm=${1:-build/quelm}
rounds=${2:-3}
extra=${3:-4}
shift $(( $# < 3 ? $# : 3 ))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 2 4 8)
[ -x "$quelm" ] || { echo "no engine at $quelm (build the quelm target first)" >&2; exit 1; }

# The bench positions and their depths, as in the engine's bench.
positions=(
    "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w:12"
    "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w:12"
    "4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w:15"
    "r3r1k1/ppqb1ppp/8/4p1NQ/8/2P5/PP3PPP/R3R1K1 b:12"
    "2r2rk1/1bqnbpp1/1p1ppn1p/pP6/N1P1P3/P2B1N1P/1B2QPP1/R2R2K1 b:13"
    "r1bqk2r/pp2bppp/2p5/3pP3/P2Q1P2/2N1B3/1PP3PP/R4RK1 b:12"
)

nowMs() { echo $(( $(date +%s%N) / 1000000 )); }

# One round at `threads` threads: prints "MS NODES", the sums over the positions.
round() {
    local threads=$1 totalMs=0 totalNodes=0 entry fen depth t0 line nodes
    coproc ENGINE { "$quelm" -threads "$threads" 2>/dev/null; }
    printf 'xboard\nprotover 2\npost\n' >&"${ENGINE[1]}"
    for entry in "${positions[@]}"; do
        fen=${entry%:*}
        depth=${entry##*:}
        # sd N ends the search after the iteration to depth N - 1.
        printf 'new\nforce\nsetboard %s - - 0 1\nlevel 0 600 0\nsd %d\npost\n' "$fen" $((depth + extra + 1)) >&"${ENGINE[1]}"
        t0=$(nowMs)
        printf 'go\n' >&"${ENGINE[1]}"
        nodes=0
        while IFS= read -r line <&"${ENGINE[0]}"; do
            case $line in
                "move "*) break ;;
                [0-9]*) read -r _ _ _ nodes _ <<<"$line" ;;
            esac
        done
        totalMs=$(( totalMs + $(nowMs) - t0 ))
        totalNodes=$(( totalNodes + nodes ))
    done
    printf 'quit\n' >&"${ENGINE[1]}"
    wait "$ENGINE_PID" 2>/dev/null || true
    echo "$totalMs $totalNodes"
}

declare -A bestMs bestNodes
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= rounds; ++r)); do
    for n in "${counts[@]}"; do
        read -r ms nodes < <(round "$n")
        printf 'round %d  threads %-3d  %8d ms  %12d nodes  %10d nps\n' "$r" "$n" "$ms" "$nodes" $(( nodes * 1000 / (ms > 0 ? ms : 1) ))
        if [ -z "${bestMs[$n]:-}" ] || [ "$ms" -lt "${bestMs[$n]}" ]; then bestMs[$n]=$ms; bestNodes[$n]=$nodes; fi
    done
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
one=${bestMs[${counts[0]}]}
for n in "${counts[@]}"; do
    ms=${bestMs[$n]}
    awk -v n="$n" -v ms="$ms" -v nodes="${bestNodes[$n]}" -v one="$one" -v base="${counts[0]}" 'BEGIN {
        printf "best: threads %-3d  %8d ms  %10d nps  time to depth %.2fx of %d thread(s)\n", n, ms, nodes * 1000 / ms, one / ms, base }'
done
