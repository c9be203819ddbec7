#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# makebook beside polyglot make-book on the same collection and ply limit:
# games per second and peak memory of each. Needs /usr/bin/time and Debian's
# polyglot (apt-get install time polyglot).
#   bash bench/makebook.sh [pgn] [plys] [quelm binary]
set -euo pipefail
cd "$(dirname "$0")/.."
pgn=${1:-../shared/data/pgn/tcec-standard.pgn}
plys=${2:-30}
quelm=${3:-build/quelm}
polyglot=${POLYGLOT:-/usr/games/polyglot}
games=$(grep -c '^\[Result ' "$pgn")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # name, command...
  local name=$1; shift
  local best=
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
    read -r seconds kb <"$work/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; bestkb=$kb; fi
  done
  awk -v n="$name" -v s="$best" -v k="$bestkb" -v g="$games" \
    'BEGIN{printf "%-9s %7.2f s %9.0f games/s %7.1f MB peak\n", n, s, g / (s > 0 ? s : 0.001), k / 1024}'
}

echo "$games games, $plys plies: $pgn"
measure quelm "$quelm" makebook "$work/q.book" "$plys" 1 0 "$pgn"
measure polyglot "$polyglot" make-book -pgn "$pgn" -bin "$work/p.bin" -max-ply "$plys" -min-game 1
