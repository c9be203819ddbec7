#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and runs each for the given number of
# seconds (default 30) on a copy of its seed corpus, with its dictionary
# fuzz/<name>.dict when there is one. Exits non-zero on the first crash,
# leak, undefined behaviour or input that runs longer than 30 s.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DQUELM_FUZZ=ON -DQUELM_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "$build"/fuzz/fuzz_*; do
  name=$(basename "$target")
  name=${name#fuzz_}
  mkdir -p "$work/$name"
  seeds=fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=
  dict=fuzz/$name.dict
  [ -f "$dict" ] || dict=
  echo "=== fuzz $name for ${seconds}s"
  (cd "$work" && "$OLDPWD/$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    ${dict:+-dict="$OLDPWD/$dict"} "$name" ${seeds:+"$OLDPWD/$seeds"} 2>&1 |
    grep -E "^(Done|stat::number_of_executed_units|==[0-9]+== ?ERROR|SUMMARY)" || true)
  # Any one kind of artifact is a failure (ls of all four patterns succeeds
  # only when every kind is there).
  found=$(find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \))
  if [ -n "$found" ]; then
    echo "fuzz target $name failed; inputs:"
    echo "$found"
    exit 1
  fi
done
