#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Soak test: many games of Quelm against Debian's fairymax, phalanx and sjeng
# under the real xboard GUI (scripts/match.sh, headless under Xvfb), several
# matches side by side, then one report over all of them. Any crash, illegal
# move, loss on time, stalled or missing game fails the soak.
#
# usage: scripts/soak.sh [options]
# options:
#   -e BINARY    the Quelm binary (default: build/quelm); it is copied into
#                the output folder first, so a rebuild cannot change it midway
#   -o DIR       output folder (default: build/soak-out): one folder per
#                match, their logs, and report.txt
#   -j JOBS      matches at a time (default 6; each match keeps about one core
#                busy, as only the side to move thinks)
#   -f GAMES     games at 5 s + 0.1 s against each peer (default 100)
#   -s GAMES     games at 40 moves in 1 minute, shared out among the peers
#                (default 20)
#   -c GAMES     games per match at 5 s + 0.1 s (default 20)
#   -C GAMES     games per match at 40 moves in 1 minute (default 4)
#   -P PEERS     the peers, separated by spaces (default "fairymax phalanx sjeng")
#   -l           keep Quelm's own log of every match
#   -w MINUTES   match watchdog: give up on a game file unchanged this long
#                (default 10)
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
quelm="$here/build/quelm"
out="$here/build/soak-out"
jobs=6 fast=100 slow=20 fastChunk=20 slowChunk=4 peers="fairymax phalanx sjeng" keepLog="" stall=10
while getopts "e:o:j:f:s:c:C:P:lw:" opt; do
  case $opt in
    e) quelm=$OPTARG ;;
    o) out=$OPTARG ;;
    j) jobs=$OPTARG ;;
    f) fast=$OPTARG ;;
    s) slow=$OPTARG ;;
    c) fastChunk=$OPTARG ;;
    C) slowChunk=$OPTARG ;;
    P) peers=$OPTARG ;;
    l) keepLog="-l" ;;
    w) stall=$OPTARG ;;
    *) sed -n '3,24p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 0 ] || { sed -n '3,24p' "$0"; exit 2; }
for n in "$jobs" "$fast" "$slow" "$fastChunk" "$slowChunk" "$stall"; do
  case $n in '' | *[!0-9]*) echo "soak: counts must be whole numbers" >&2; exit 2 ;; esac
done
[ "$jobs" -ge 1 ] && [ "$fastChunk" -ge 1 ] && [ "$slowChunk" -ge 1 ] ||
  { echo "soak: jobs and games per match must be at least 1" >&2; exit 2; }
read -r -a peerList <<<"$peers"
[ ${#peerList[@]} -ge 1 ] || { echo "soak: no peers" >&2; exit 2; }
[ -x "$quelm" ] || { echo "soak: no engine binary at $quelm" >&2; exit 2; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/matches" "$out/report.txt"
mkdir -p "$out/matches" "$out/bin"
cp "$quelm" "$out/bin/quelm"
engine="$out/bin/quelm"

# The plan: one line per match, "NAME PEER GAMES TIMECONTROL FIRST-OPENING".
# The slow matches go first, as they are the longest; successive matches
# against one peer start from different openings.
plan=()
addMatches() { # PEER GAMES TIMECONTROL CHUNK
  local peer=$1 games=$2 tc=$3 chunk=$4 k=0 n opening
  while [ "$games" -gt 0 ]; do
    n=$((games < chunk ? games : chunk))
    k=$((k + 1))
    opening=$(( (k - 1) * ((chunk + 1) / 2) % 10 + 1 ))
    plan+=("$peer-${tc//\//in}-$k $peer $n $tc $opening")
    games=$((games - n))
  done
}
peerCount=${#peerList[@]}
for i in "${!peerList[@]}"; do
  # The slow games are shared out as evenly as the peers allow.
  share=$(( slow / peerCount + (i < slow % peerCount ? 1 : 0) ))
  addMatches "${peerList[$i]}" "$share" 40/60 "$slowChunk"
done
for p in "${peerList[@]}"; do addMatches "$p" "$fast" 5+0.1 "$fastChunk"; done

echo "soak: ${#plan[@]} matches, $jobs at a time, engine $(basename "$quelm") copied to $engine"
started=$(date +%s)
running=0
for entry in "${plan[@]}"; do
  read -r name peer n tc opening <<<"$entry"
  while [ "$running" -ge "$jobs" ]; do
    wait -n
    running=$((running - 1))
  done
  (
    "$here/scripts/match.sh" -e "$engine" -o "$out/matches/$name" -r "$opening" -w "$stall" $keepLog \
      "$peer" "$n" "$tc" >"$out/matches/$name.log" 2>&1
    status=$?
    echo "$status" >"$out/matches/$name.status"
    echo "soak: $(date +%H:%M:%S) $name finished ($(grep -c '^\[Result ' "$out/matches/$name/games.pgn" 2>/dev/null) of $n games), status $status"
  ) &
  running=$((running + 1))
  echo "soak: $(date +%H:%M:%S) $name started ($n games at $tc against $peer, from opening $opening)"
done
wait
minutes=$(( ($(date +%s) - started + 59) / 60 ))

# The report, from every match's games, summary, engine exits and xboard log.
report() {
  echo "Soak of Quelm under xboard: ${#plan[@]} matches, $jobs at a time, $minutes min"
  echo
  local row='%-10s %-7s %8s %5s %5s %5s %8s %8s %8s %6s %8s %7s\n'
  # shellcheck disable=SC2059
  printf "$row" peer control games win draw loss crashes illegal forfeit other stalled failed
  local totalGames=0 totalWant=0 totalBad=0
  for p in "${peerList[@]}"; do
    for tc in 40/60 5+0.1; do
      local g=0 want=0 w=0 d=0 l=0 crash=0 ill=0 flag=0 other=0 stalled=0 failed=0 any=0
      for entry in "${plan[@]}"; do
        read -r name peer n mtc _ <<<"$entry"
        [ "$peer" = "$p" ] && [ "$mtc" = "$tc" ] || continue
        any=1
        want=$((want + n))
        local dir="$out/matches/$name" s
        s=$(sed -n 's/^games \([0-9]*\) of [0-9]*: Quelm +\([0-9]*\) =\([0-9]*\) -\([0-9]*\).*/\1 \2 \3 \4/p' \
          "$dir/summary.txt" 2>/dev/null)
        if [ -n "$s" ]; then
          read -r sg sw sd sl <<<"$s"
          g=$((g + sg)) w=$((w + sw)) d=$((d + sd)) l=$((l + sl))
        fi
        s=$(sed -n 's/^illegal-move games \([0-9]*\), time-forfeit games \([0-9]*\)$/\1 \2/p' "$dir/summary.txt" 2>/dev/null)
        if [ -n "$s" ]; then read -r si sf <<<"$s"; ill=$((ill + si)) flag=$((flag + sf)); fi
        s=$(sed -n 's/^other abnormal endings \([0-9]*\).*/\1/p' "$dir/summary.txt" 2>/dev/null)
        [ -n "$s" ] && other=$((other + s))
        s=$(sed -n 's/^engine exits with a failure status: \([0-9]*\); assertion or sanitizer reports from Quelm: \([0-9]*\)$/\1 \2/p' \
          "$dir/summary.txt" 2>/dev/null)
        if [ -n "$s" ]; then read -r sc se <<<"$s"; crash=$((crash + sc + se)); fi
        grep -q "giving up" "$out/matches/$name.log" 2>/dev/null && stalled=$((stalled + 1))
        [ "$(cat "$out/matches/$name.status" 2>/dev/null)" = 0 ] || failed=$((failed + 1))
      done
      [ $any = 1 ] || continue
      # shellcheck disable=SC2059
      printf "$row" "$p" "$tc" "$g/$want" "$w" "$d" "$l" "$crash" "$ill" "$flag" "$other" "$stalled" "$failed"
      totalGames=$((totalGames + g)) totalWant=$((totalWant + want))
      totalBad=$((totalBad + crash + ill + flag + other + stalled))
    done
  done
  echo "(crashes: engine exits with a failure status, and assertion or sanitizer reports; other: any other"
  echo " ending that is not a normal one, e.g. a false claim or an unfinished game; stalled: the watchdog gave"
  echo " up; failed: matches that did not pass)"
  echo
  echo "How the games ended (xboard's closing comment):"
  cat "$out"/matches/*/games.pgn 2>/dev/null | awk '
    # The closing comment is the last {...} before the result that ends a game.
    { text = text " " $0 }
    /^\[Event / { text = "" }
    / (1-0|0-1|1\/2-1\/2|\*)[ \t]*$/ {
      why = "(no comment)"
      if (match(text, /\{[^{}]*\}[ \t]*(1-0|0-1|1\/2-1\/2|\*)[ \t]*$/)) {
        why = substr(text, RSTART + 1, RLENGTH - 1)
        sub(/\}.*/, "", why)
      }
      count[why]++
      text = ""
    }
    END { for (w in count) printf "  %5d  %s\n", count[w], w }' | sort -rn
  echo
  echo "Protocol complaints in xboard's logs (an engine refusing what it was sent):"
  local q=0 o=0
  for dir in "$out"/matches/*/; do
    q=$((q + $(grep -c -E '^[0-9]+ <first : (Illegal move|Error)' "$dir/xboard.debug" 2>/dev/null || true)))
    o=$((o + $(grep -c -E '^[0-9]+ <second: (Illegal move|Error)' "$dir/xboard.debug" 2>/dev/null || true)))
  done
  echo "  Quelm $q, peers $o"
  echo
  local failures=0
  for entry in "${plan[@]}"; do
    read -r name _ <<<"$entry"
    [ "$(cat "$out/matches/$name.status" 2>/dev/null)" = 0 ] && continue
    failures=$((failures + 1))
    echo "FAILED: $name (see $out/matches/$name and $name.log)"
  done
  echo "games $totalGames of $totalWant; abnormal endings $totalBad; Quelm protocol complaints $q"
  if [ "$failures" = 0 ] && [ "$totalBad" = 0 ] && [ "$totalGames" = "$totalWant" ] && [ "$q" = 0 ]; then
    echo "soak: passed"
  else
    echo "soak: FAILED"
  fi
}
report | tee "$out/report.txt"
grep -q "^soak: passed" "$out/report.txt"
