#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up latency: milliseconds from starting the engine to its first reply
# to "protover 2" (the feature line a GUI waits for), with the default table.
# Prints each run and the median.
#   bash bench/startup.sh [engine binary] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
engine=${1:-build/quelm}
runs=${2:-11}
times=()
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    coproc ENGINE { "$engine"; }
    echo "protover 2" >&"${ENGINE[1]}"
    read -r line <&"${ENGINE[0]}"
    end=$(date +%s%N)
    echo quit >&"${ENGINE[1]}"
    wait "$ENGINE_PID" 2>/dev/null || true
    times+=("$(( (end - start) / 1000 ))")
done
printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" \
    '{t[NR] = $1; printf "%.2f ", $1 / 1000} END {printf "\nmedian %.2f ms to the first reply\n", t[int((n + 1) / 2)] / 1000}'
