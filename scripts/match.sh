#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays Quelm against a peer engine under the xboard GUI, headless under Xvfb,
# in xboard's match mode, and judges the games: an illegal move, a loss on
# time, an engine crash or a missing game fails the match.
#
# usage: scripts/match.sh [options] PEER GAMES TIMECONTROL
#   PEER         fairymax, phalanx, sjeng, or the command of another xboard
#                engine
#   GAMES        number of games; colours alternate, each opening is played
#                twice with colours reversed
#   TIMECONTROL  MOVES/SECONDS (40/60 is 40 moves in one minute) or
#                SECONDS+INCREMENT (5+0.1)
# options:
#   -a ARGS      further command-line arguments for Quelm (-a "-syzygypath DIR")
#   -b BOOK      the opening book Quelm plays from (default: data/default.book;
#                -b none plays without a book)
#   -e BINARY    the Quelm binary (default: build/quelm)
#   -g PGN       start the games from the positions of this PGN file (FEN tags
#                allowed), each played once in turn, instead of the openings
#   -o DIR       output folder (default: build/match-out/PEER-TIMECONTROL) with
#                games.pgn, xboard.debug, the engines' error output and
#                summary.txt
#   -l           keep Quelm's own log (-l) in DIR/quelm
#   -p           let both engines ponder
#   -u           run Quelm in UCI mode through polyglot (named Quelm-UCI)
#   -r N         start from the N-th of the ten openings (default 1), so that
#                short matches run side by side need not repeat each other
#   -v VARIANT   play xboard's variant (fischerandom: Chess960, each game from
#                a start position xboard draws; the peer must know it, such as
#                Quelm itself) instead of the openings
#   -t N         Quelm searches with N threads (-threads N); the `cores` lines
#                xboard sends, the same count to both engines (1 unless
#                -smpCores is given), are kept from it, so the peer keeps one
#   -w MINUTES   watchdog: give up when the game file has not changed for
#                this long (default 10)
# A peer that is Quelm itself (its command names a binary called quelm) is
# called "Peer (quelm)" in the games, so that the two sides stay apart.
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
quelm="$here/build/quelm"
book="$here/data/default.book"
out=""
ponder="-xponder"
stall=10
quelmArgs=""
first=1
threads=""
uci=0
extraArgs=""
positions=""
variant=""
while getopts "a:b:e:g:lo:pr:t:uv:w:" opt; do
  case $opt in
    a) extraArgs=$OPTARG ;;
    g) positions=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
    b) book=$OPTARG ;;
    e) quelm=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
    l) quelmArgs="-l" ;;
    o) out=$OPTARG ;;
    p) ponder="-ponder" ;;
    r) first=$OPTARG ;;
    t) threads=$OPTARG ;;
    u) uci=1 ;;
    v) variant=$OPTARG ;;
    w) stall=$OPTARG ;;
    *) sed -n '3,38p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -ne 3 ]; then sed -n '3,38p' "$0"; exit 2; fi
case $threads in
  "" | [1-9] | [1-9][0-9] | [1-2][0-9][0-9]) ;;
  *) echo "match: the thread count must be a number from 1 to 299" >&2; exit 2 ;;
esac
[ -n "$extraArgs" ] && quelmArgs="${quelmArgs:+$quelmArgs }$extraArgs"
peer=$1 games=$2 tc=$3
case $first in
  [1-9] | 10) ;;
  *) echo "match: the first opening must be a number from 1 to 10" >&2; exit 2 ;;
esac

PATH=$PATH:/usr/games
tools=(xboard Xvfb)
[ $uci = 1 ] && tools+=(polyglot)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "match: $tool is not installed" >&2; exit 2; }
done
[ -x "$quelm" ] || { echo "match: no engine binary at $quelm" >&2; exit 2; }

case $peer in
  fairymax) peerCmd="fairymax"; peerName=fairymax ;;
  phalanx) peerCmd="phalanx -l- -r0"; peerName=phalanx ;;
  sjeng) peerCmd="sjeng"; peerName=sjeng ;;
  *) peerCmd=$peer; peerName=$(basename "${peer%% *}") ;;
esac

case $tc in
  */*) mps=${tc%/*}; secs=${tc#*/}; clock=(-tc "$((secs / 60)):$(printf %02d $((secs % 60)))" -mps "$mps") ;;
  *+*) base=${tc%+*}; inc=${tc#*+}; clock=(-tc "$((base / 60)):$(printf %02d $((base % 60)))" -inc "$inc") ;;
  *) echo "match: time control must look like 40/60 or 5+0.1" >&2; exit 2 ;;
esac

[ -n "$out" ] || out="$here/build/match-out/$peerName-${tc//\//in}"
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/home" "$out/quelm" "$out/peer"
mkdir -p "$out/home" "$out/quelm" "$out/peer"
: >"$out/games.pgn"
# Quelm reads default.book from its working directory.
if [ "$book" != none ]; then
  [ -f "$book" ] || { echo "match: no book at $book" >&2; exit 2; }
  cp "$book" "$out/quelm/default.book"
else
  # An empty book in its place, or the engine would use the one beside it.
  : >"$out/quelm/default.book"
fi
# Quelm as the peer (the other protocol) plays from the same book.
if [ "$(basename "${peerCmd%% *}")" = "$(basename "$quelm")" ]; then
  cp "$out/quelm/default.book" "$out/peer/default.book"
fi
: >"$out/exits.txt"

# Ten well-known openings; each is played twice with colours reversed.
cat >"$out/openings-all.pgn" <<'PGN'
[Event "Ruy Lopez"]
1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *

[Event "Queen's Gambit Declined"]
1. d4 d5 2. c4 e6 3. Nc3 Nf6 *

[Event "Sicilian Najdorf"]
1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 *

[Event "French Winawer"]
1. e4 e6 2. d4 d5 3. Nc3 Bb4 *

[Event "King's Indian"]
1. d4 Nf6 2. c4 g6 3. Nc3 Bg7 4. e4 d6 *

[Event "English"]
1. c4 e5 2. Nc3 Nf6 3. g3 d5 *

[Event "Caro-Kann Advance"]
1. e4 c6 2. d4 d5 3. e5 Bf5 *

[Event "Nimzo-Indian"]
1. d4 Nf6 2. c4 e6 3. Nc3 Bb4 *

[Event "Italian"]
1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. c3 Nf6 *

[Event "Reti"]
1. Nf3 d5 2. g3 Nf6 3. Bg2 e6 *
PGN
awk -v first="$first" 'BEGIN { RS = ""; ORS = "\n\n" }
  { game[NR] = $0 }
  END { for (i = 0; i < NR; i++) print game[(first - 1 + i) % NR + 1] }' "$out/openings-all.pgn" >"$out/openings.pgn"
# Given positions: each once, in turn.
loadIndex=(-lgi -2 -rewindIndex 10)
if [ -n "$positions" ]; then
  [ -f "$positions" ] || { echo "match: no positions file at $positions" >&2; exit 2; }
  cp "$positions" "$out/openings.pgn"
  loadIndex=(-lgi -1 -rewindIndex "$(grep -c '^\[FEN ' "$out/openings.pgn")")
fi
openings=(-lgf "$out/openings.pgn" "${loadIndex[@]}")
[ -n "$variant" ] && openings=(-variant "$variant")

# Each engine runs through a wrapper that records how it ended, because
# xboard itself does not notice an engine that died. xboard signals the
# wrapper, not the engine, right after "quit" (unless the engine asked for
# sigterm=0): the wrapper outlives that signal to see the engine's own exit.
cat >"$out/engine.sh" <<'WRAP'
#!/usr/bin/env bash
label=$1; shift
trap ':' TERM
"$@" 2>>"$MATCH_OUT/$label.stderr"
status=$?
echo "$label $status" >>"$MATCH_OUT/exits.txt"
exit $status
WRAP
chmod +x "$out/engine.sh"
export MATCH_OUT=$out

# In UCI mode polyglot speaks xboard to the GUI and UCI to Quelm; the wrapper
# still watches Quelm's own exit. With -t, Quelm reads xboard through a filter
# that drops the cores lines.
me="Quelm"
quelmLine="$quelm${quelmArgs:+ $quelmArgs}"
if [ -n "$threads" ]; then
  cat >"$out/nocores.sh" <<'FILTER'
#!/usr/bin/env bash
sed -u '/^cores /d' | "$@"
FILTER
  chmod +x "$out/nocores.sh"
  quelmLine="$out/nocores.sh $quelmLine -threads $threads"
fi
quelmCmd="$out/engine.sh quelm $quelmLine"
if [ $uci = 1 ]; then
  me="Quelm-UCI"
  cat >"$out/quelm-uci.sh" <<UCI
#!/usr/bin/env bash
exec polyglot -noini -ec "$out/engine.sh quelm $quelm${quelmArgs:+ $quelmArgs}" -ed "$out/quelm" -en Quelm-UCI
UCI
  chmod +x "$out/quelm-uci.sh"
  quelmCmd="$out/engine.sh polyglot $out/quelm-uci.sh"
fi
names=()
case $(basename "${peerCmd%% *}") in
  quelm*) names=(-secondPgnName "Peer ($peerName)") ;;
esac

# A display of our own: the first free number from 90 on whose lock file
# names the Xvfb we started (two runs may race for the same number).
display=90 xvfbPid=""
for _ in $(seq 20); do
  while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
  xvfbPid=$!
  for _ in $(seq 50); do
    [ -e "/tmp/.X$display-lock" ] && break
    sleep 0.1
  done
  [ "$(tr -d ' ' <"/tmp/.X$display-lock" 2>/dev/null)" = "$xvfbPid" ] && break
  kill "$xvfbPid" 2>/dev/null
  xvfbPid=""
  display=$((display + 1))
done
if [ -z "$xvfbPid" ]; then
  echo "match: could not start an X server of our own" >&2
  exit 2
fi

cleanup() {
  [ -n "${xboardPid:-}" ] && kill -- "-$xboardPid" 2>/dev/null
  kill "$xvfbPid" 2>/dev/null
}
trap cleanup EXIT

started=$(date +%s)
HOME="$out/home" DISPLAY=":$display" setsid xboard \
  -mg "$games" "${clock[@]}" \
  -fcp "$quelmCmd" -fd "$out/quelm" "${names[@]}" \
  -scp "$out/engine.sh peer $peerCmd" -sd "$out/peer" \
  "${openings[@]}" \
  -sgf "$out/games.pgn" -pgnExtendedInfo true \
  -autoflag -testClaims true $ponder \
  -popupExitMessage false -popupMoveErrors false -startupMessage "" -soundProgram "" \
  -egtFormats "" -saveSettingsOnExit false \
  -debug -nameOfDebugFile "$out/xboard.debug" \
  >"$out/xboard.out" 2>&1 &
xboardPid=$!

# Watchdog: xboard's debug log must keep growing.
lastSize=-1 lastChange=$(date +%s) gaveUp=0
while kill -0 "$xboardPid" 2>/dev/null; do
  sleep 5
  size=$(stat -c %s "$out/xboard.debug" 2>/dev/null || echo 0)
  now=$(date +%s)
  if [ "$size" != "$lastSize" ]; then lastSize=$size lastChange=$now; fi
  if [ $((now - lastChange)) -gt $((stall * 60)) ]; then
    echo "match: no progress for $stall minutes, giving up" >&2
    gaveUp=1
    kill -- "-$xboardPid" 2>/dev/null
    break
  fi
done
wait "$xboardPid" 2>/dev/null
# Let the engines finish their "quit" and the wrappers write their exits;
# then end what is left of xboard's process group.
groupLeft() {
  for _ in $(seq "$1"); do
    pgrep -g "$xboardPid" >/dev/null || return 1
    sleep 0.2
  done
}
if groupLeft 50; then
  kill -- "-$xboardPid" 2>/dev/null
  groupLeft 10 && kill -KILL -- "-$xboardPid" 2>/dev/null
fi
xboardPid=""
minutes=$(( ($(date +%s) - started + 59) / 60 ))

# The verdict, from the saved games and the engines' exits.
# Each game is judged by xboard's closing comment, the last one before the
# result: an illegal move, a loss on time, a normal ending (mate, a draw rule,
# a resignation, in xboard's words or in the claiming engine's: xboard tests
# claims and calls a false one so), or anything else (a false claim, a lost
# engine, an unfinished game) as another abnormal ending.
summary=$(awk -v me="$me" -v want="$games" '
  /^\[White / { white = $0 }
  /^\[Result / {
    n++
    r = $2; gsub(/[]"]/, "", r)
    meWhite = index(white, me) > 0
    if (r == "1/2-1/2") d++
    else if ((r == "1-0") == meWhite && r != "*") w++
    else if (r != "*") l++
    else u++
    text = ""
    next
  }
  /^\[/ { next }
  { text = text " " $0 }
  text ~ / (1-0|0-1|1\/2-1\/2|\*)[ \t]*$/ {
    why = ""
    if (match(text, /\{[^{}]*\}[ \t]*(1-0|0-1|1\/2-1\/2|\*)[ \t]*$/)) {
      why = substr(text, RSTART + 1, RLENGTH - 1)
      sub(/\}.*/, "", why)
    }
    t = tolower(why)
    if (t ~ /illegal|invalid move/) illegal++
    else if (t ~ /on time|time forfeit|forfeits on time|flag/) flag++
    else if (t ~ /false|error|lost|abort|exit|crash|disconnect|adjourn/ || t !~ /mate|insufficient|repetition|fifty|50.move|drawn|agree|resign/) {
      other++
      others = others (others == "" ? "" : "; ") (why == "" ? "no closing comment" : why)
    }
    text = ""
  }
  END {
    printf "games %d of %d: %s +%d =%d -%d", n, want, me, w, d, l
    if (u) printf " (%d unfinished)", u
    printf "\nillegal-move games %d, time-forfeit games %d\n", illegal, flag
    printf "other abnormal endings %d%s\n", other, (other ? " (" others ")" : "")
  }' "$out/games.pgn")
crashes=$(awk '$2 != 0 && $2 != 143 && $2 != 137 { c++ } END { print c + 0 }' "$out/exits.txt")
errors=$(cat "$out/quelm.stderr" 2>/dev/null | grep -c -E "Assertion|Sanitizer|runtime error" || true)
{
  echo "$me ($(basename "$quelm")${threads:+, $threads threads}) against $peerName, $games games at $tc, $minutes min"
  echo "$summary"
  echo "engine exits with a failure status: $crashes; assertion or sanitizer reports from Quelm: $errors"
} | tee "$out/summary.txt"

ok=1
echo "$summary" | grep -q "games $games of" || ok=0
echo "$summary" | grep -q "illegal-move games 0, time-forfeit games 0" || ok=0
echo "$summary" | grep -q "other abnormal endings 0" || ok=0
[ "$crashes" = 0 ] && [ "$errors" = 0 ] && [ "$gaveUp" = 0 ] || ok=0
[ $ok = 1 ] && { echo "match: passed"; exit 0; }
echo "match: FAILED (see $out)"
exit 1
