#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The fault matrix: many games of Quelm under both tournament managers, in
# both protocols, at 1 and 4 threads, pondering on and off, Syzygy tables on
# and off, at several time controls, against the peers and itself, each cell
# a scripts/sprt.sh run, several cells side by side so that the machine is
# as busy as a tester's. It prints one table row per cell (games, score, and
# every kind of fault) and fails when any cell saw a fault.
#
# usage: scripts/fault-matrix.sh [options]
#   --quelm BIN       the build to play (default build/quelm)
#   --cells FILE      the cells, one per line (default: the built-in matrix
#                     of 1000 games); a line is
#                     MANAGER PROTO THREADS PONDER SYZYGY TC OPPONENT GAMES CONCURRENCY
#                     with TC as sprt.sh's --tc or st=SECONDS (a fixed time a
#                     move), PONDER and SYZYGY "on" or "off" (fastchess cannot
#                     ponder), OPPONENT a peer of sprt.sh or "self"; "#"
#                     starts a comment
#   --scale F         play F times each cell's games (default 1)
#   --jobs N          cells at a time (default 4)
#   --syzygy DIR      the Syzygy tables (default $QUELM_SHARED/data/syzygy)
#   --out DIR         output folder (default build/fault-matrix): one folder
#                     per cell and table.md
#   -h, --help        this text
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
usage() { awk 'NR > 2 { if (!/^#/) exit; sub(/^# ?/, ""); print }' "$0"; }
die() { echo "fault-matrix: $*" >&2; exit 2; }

shared=${QUELM_SHARED:-$here/../shared}
quelm="$here/build/quelm" cells="" scale=1 jobs=4 syzygy="" out="$here/build/fault-matrix"
while [ $# -gt 0 ]; do
  case $1 in -h | --help) usage; exit 0 ;; esac
  [ $# -ge 2 ] || die "$1 needs a value (see --help)"
  case $1 in
    --quelm) quelm=$2 ;;
    --cells) cells=$2 ;;
    --scale) scale=$2 ;;
    --jobs) jobs=$2 ;;
    --syzygy) syzygy=$2 ;;
    --out) out=$2 ;;
    *) die "unknown option $1 (see --help)" ;;
  esac
  shift 2
done
[ -x "$quelm" ] || die "no engine binary at $quelm"
syzygy=${syzygy:-$shared/data/syzygy}
mkdir -p "$out" || die "cannot create $out"
out=$(cd "$out" && pwd)
quelm=$(cd "$(dirname "$quelm")" && pwd)/$(basename "$quelm")

# The built-in matrix: 1000 games, most at the fastest control, where a late
# move or a slow reply costs most.
defaultCells() {
  cat <<'CELLS'
# manager   proto  threads ponder syzygy tc      opponent games concurrency
# The longest cells first, so that the last ones to end are short. At 50 ms
# a move Quelm plays itself: Toga II and Glaurung overstep that on their
# first move out of book under cutechess-cli.
fastchess   uci    1       off    off    40/10   glaurung 80    3
cutechess   xboard 4       on     off    10+0.1  toga2    30    1
cutechess   uci    1       off    off    40/10   toga2    50    3
cutechess   xboard 1       off    on     40/10   self     50    3
fastchess   uci    4       off    off    10+0.1  glaurung 20    1
cutechess   uci    1       on     off    10+0.1  glaurung 50    3
fastchess   uci    1       off    on     10+0.1  toga2    40    3
cutechess   uci    4       off    on     1+0.01  self     80    1
fastchess   uci    4       off    off    1+0.01  toga2    80    1
cutechess   xboard 1       on     on     1+0.01  phalanx  100   3
fastchess   uci    1       off    on     1+0.01  self     100   3
cutechess   uci    1       off    off    1+0.01  toga2    100   4
cutechess   xboard 1       off    off    1+0.01  glaurung 100   4
fastchess   uci    1       off    off    1+0.01  glaurung 80    4
cutechess   uci    1       off    off    st=0.05 self     40    4
CELLS
}
if [ -n "$cells" ]; then
  [ -f "$cells" ] || die "no cells file at $cells"
  cellText=$(cat "$cells")
else
  cellText=$(defaultCells)
fi

runCell() { # INDEX MANAGER PROTO THREADS PONDER SYZYGY TC OPPONENT GAMES CONCURRENCY
  local i=$1 manager=$2 proto=$3 threads=$4 ponder=$5 tables=$6 tc=$7 opponent=$8 games=$9 concurrency=${10}
  local dir="$out/cell-$i" a=()
  a=(--new "$quelm" --manager "$manager" --proto "$proto" --threads "$threads" --games "$games"
    --concurrency "$concurrency" --out "$dir")
  case $tc in st=*) a+=(--st "${tc#st=}") ;; *) a+=(--tc "$tc") ;; esac
  if [ "$opponent" = self ]; then a+=(--old "$quelm"); else a+=(--peer "$opponent"); fi
  [ "$ponder" = on ] && a+=(--ponder)
  [ "$tables" = on ] && a+=(--args "-syzygypath $syzygy")
  rm -f "$dir/summary.txt"
  bash "$here/scripts/sprt.sh" "${a[@]}" >"$out/cell-$i.txt" 2>&1
}

i=0
rows=()
while read -r manager proto threads ponder tables tc opponent games concurrency; do
  case $manager in '' | '#'*) continue ;; esac
  [ -n "$concurrency" ] || die "a cell needs nine fields: $manager $proto ..."
  games=$(awk -v g="$games" -v s="$scale" 'BEGIN { n = int(g * s + 0.5); print (n < 2 ? 2 : n) }')
  i=$((i + 1))
  rows+=("$i $manager $proto $threads $ponder $tables $tc $opponent $games")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  runCell "$i" "$manager" "$proto" "$threads" "$ponder" "$tables" "$tc" "$opponent" "$games" "$concurrency" &
done <<<"$cellText"
wait

# One row per cell from its summary; the faults are Quelm's and the game's.
failed=0
{
  echo "| manager | protocol | threads | ponder | Syzygy | tc | opponent | games | Quelm +W =D -L | illegal | time | disconnects | stalls | other | manager warnings | sanitizer/exit |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  for row in "${rows[@]}"; do
    read -r n manager proto threads ponder tables tc opponent games <<<"$row"
    summary="$out/cell-$n/summary.txt"
    if [ ! -f "$summary" ]; then
      echo "| $manager | $proto | $threads | $ponder | $tables | $tc | $opponent | $games | no summary | | | | | | | |"
      failed=1
      continue
    fi
    # Quelm's own faults count (both sides' when it plays itself); a peer's
    # loss on time is the peer's.
    line=$(awk -v row="| $manager | $proto | $threads | $ponder | $tables | $tc | $opponent" -v asked="$games" '
      /^games / { played = $2; sub(/:$/, "", played); score = $4 " " $5 " " $6 }
      /^faults of Quelm-/ {
        split($0, f, /[ ,]+/); ill += f[6]; tim += f[10]; dis += f[12]; sta += f[14]; oth += f[18]
      }
      /^manager warnings:/ {
        for (k = 1; k <= NF; k++) if ($k ~ /^\(?Quelm-/) { v = $(k + 1); gsub(/[^0-9]/, "", v); warn += v }
      }
      /^engine exits/ { split($0, e, /[:;] */); exits = e[2] + 0; reports = $NF + 0 }
      END {
        printf "%s | %s | %s | %d | %d | %d | %d | %d | %d | %d/%d |", row, played, score, ill, tim, dis, sta, oth, warn, reports, exits
        exit (ill + tim + dis + sta + oth + warn + reports + exits > 0 || played + 0 < asked + 0)
      }' "$summary") || failed=1
    echo "$line"
  done
} >"$out/table.md"
cat "$out/table.md"
[ $failed = 0 ] && echo "fault-matrix: no faults" || echo "fault-matrix: faults seen (see $out)"
exit $failed
