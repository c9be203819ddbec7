#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# bench2 side by side: the engines take turns for the given number of rounds,
# so that a busy machine slows them alike. Each run gives bench2's own Time
# (the searches alone) and the wall time of the whole process (start-up, the
# table clears between positions, exit); the node count must agree. Prints
# every run, then each engine's medians and their ratio to the first engine.
# Usage: bench/bench2_compare.sh rounds engine [engine...]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 rounds engine [engine...]" >&2; exit 1; }
rounds=$1
shift
engines=("$@")
for e in "${engines[@]}"; do [ -x "$e" ] || { echo "no engine at $e" >&2; exit 1; }; done

nowNs() { date +%s%N; }
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

declare -A times walls
nodes=""
for ((r = 1; r <= rounds; ++r)); do
    for e in "${engines[@]}"; do
        t0=$(nowNs)
        out=$(printf 'bench2\nquit\n' | "$e")
        wall=$(( ($(nowNs) - t0) / 1000000 ))
        t=$(awk '/^Time:/ {print $2}' <<<"$out")
        n=$(awk '/^Nodes:/ {print $2}' <<<"$out")
        [ -z "$nodes" ] && nodes=$n
        [ "$n" = "$nodes" ] || { echo "node counts differ: $e gives $n, expected $nodes" >&2; exit 1; }
        times[$e]+="$t "
        walls[$e]+="$wall "
        printf 'round %d  %-40s Time %4s ms  process %4s ms\n' "$r" "$e" "$t" "$wall"
    done
done

echo "Nodes: $nodes (every run)"
first=""
for e in "${engines[@]}"; do
    mt=$(tr ' ' '\n' <<<"${times[$e]}" | grep . | median)
    mw=$(tr ' ' '\n' <<<"${walls[$e]}" | grep . | median)
    if [ -z "$first" ]; then
        first=$e
        ft=$mt
        fw=$mw
    fi
    printf '%-40s median Time %6s ms (%.3fx)  process %6s ms (%.3fx)\n' "$e" "$mt" \
        "$(awk -v a="$mt" -v b="$ft" 'BEGIN {print a / b}')" "$mw" "$(awk -v a="$mw" -v b="$fw" 'BEGIN {print a / b}')"
done
