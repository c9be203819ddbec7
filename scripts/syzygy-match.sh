#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the Syzygy tables are worth under the real xboard, headless: Quelm with
# the tables against Quelm without from the normal openings (how often the
# tables answered, and the result), and the twenty won 4-men positions of
# tests/egdb/syzygy_won.txt played out with and without tables on both sides
# (how many the side to move converted; xboard ends a game at mate, at the
# fifty-move rule and at repetitions). Two matches run at a time.
#
# usage: scripts/syzygy-match.sh [-e BINARY] [-o DIR] TABLES [GAMES] [TIMECONTROL]
#   TABLES       directories of the 3-4 men tables (":" between several)
#   GAMES        games of the openings match (default 40)
#   TIMECONTROL  as for scripts/match.sh (default 10+0.1)
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
quelm="$here/build/quelm"
out="$here/build/match-out/syzygy"
while getopts "e:o:" opt; do
  case $opt in
    e) quelm=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
    o) out=$OPTARG ;;
    *) sed -n '3,13p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ]; then sed -n '3,13p' "$0"; exit 2; fi
tables=$1 games=${2:-40} tc=${3:-10+0.1}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The won positions as a PGN of set-up positions.
awk '!/^#/ && NF { printf "[Event \"%s\"]\n[SetUp \"1\"]\n[FEN \"%s %s %s %s %s %s\"]\n\n*\n\n", $7, $1, $2, $3, $4, $5, $6 }' \
  "$here/tests/egdb/syzygy_won.txt" >"$out/won.pgn"

# Both sides play without a book, so that the openings decide the games.
"$here/scripts/match.sh" -e "$quelm" -b none -l -a "-syzygypath $tables" -o "$out/openings" \
  "$quelm" "$games" "$tc" >"$out/openings.log" 2>&1 &
first=$!
"$here/scripts/match.sh" -e "$quelm" -b none -a "-syzygypath $tables" -g "$out/won.pgn" -o "$out/won-tables" \
  "$quelm -syzygypath $tables" 20 "$tc" >"$out/won-tables.log" 2>&1
"$here/scripts/match.sh" -e "$quelm" -b none -g "$out/won.pgn" -o "$out/won-none" \
  "$quelm" 20 "$tc" >"$out/won-none.log" 2>&1
wait "$first"

# Whether the side to move in each game's FEN won it.
judge() {
  awk 'function judge() { if (res == "") return; n++
         if ((stm == "w" && res == "1-0") || (stm == "b" && res == "0-1")) conv++
         res = "" }
       /^\[Event / { judge() }
       /^\[FEN / { split($0, a, "\""); split(a[2], f, " "); stm = f[2] }
       /^\[Result / { split($0, r, "\""); res = r[2] }
       END { judge(); printf "converted %d of %d\n", conv, n }' "$1"
}
# Both engines give the same name: the first plays white in the odd games.
firstScore() {
  awk '/^\[Result / { split($0, r, "\""); n++; white = n % 2 == 1
         if (r[2] == "1/2-1/2") d++
         else if ((r[2] == "1-0") == white) w++
         else l++ }
       END { printf "with tables +%d =%d -%d (of %d games)\n", w, d, l, n }' "$1"
}
# How often the tables answered: the engine logs its hits after each search,
# and the root moves it took from them as one-line searches.
hits=$(cat "$out/openings/quelm/"*.html 2>/dev/null | sed 's/<[^>]*>//g; s/&nbsp;/ /g' |
  grep -o -E "Syzygy tablebase hits: [0-9]+|Root move from the Syzygy tables" |
  awk '/hits/ { searches++; n = $NF + 0; total += n; if (n > 0) probed++ }
       /Root move/ { root++ }
       END { printf "%d searches, %d of them with table answers, %d answers in all; %d root moves from the tables",
                    searches, probed, total, root }')
{
  echo "== openings: Quelm with tables (first) against Quelm without, $games games at $tc"
  firstScore "$out/openings/games.pgn"
  tail -n +3 "$out/openings/summary.txt"
  echo "table answers: $hits"
  echo "== twenty won 4-men positions, tables on both sides: $(judge "$out/won-tables/games.pgn")"
  echo "== twenty won 4-men positions, no tables: $(judge "$out/won-none/games.pgn")"
} | tee "$out/summary.txt"
