#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays a build of Quelm against another build or a peer engine under a strict
# tournament manager (cutechess-cli, or fastchess for UCI), a fixed number of
# games or an SPRT, from shared openings, each played with both colours. It
# prints the score, the Elo difference with its 95% error bars, the SPRT
# verdict when one was asked for, and every fault of every engine: illegal
# moves, losses on time, disconnects, stalls, crashes, sanitizer reports and
# fastchess's warnings. Any fault makes the exit status 1.
#
# usage: scripts/sprt.sh [options]
#   --new BIN          the build under test (default build/quelm)
#   --old BIN          the build to compare with (default: none, see --peer)
#   --peer PEER        play a peer instead: toga2, glaurung, stockfish,
#                      phalanx, or the command of a UCI engine
#   --peer-proto P     the protocol of a peer given as a command (default uci)
#   --self             the peer plays itself: --threads against --old-threads
#                      (its gain from threads, the way Quelm's is measured)
#   --proto P          uci or xboard: how Quelm (both builds) is run (default uci)
#   --tc TC            time control: SECONDS+INCREMENT (10+0.1), SECONDS
#                      (60: sudden death) or MOVES/SECONDS (40/10)
#   --st SECONDS       a fixed time per move instead (0.05: movetime 50)
#   --threads N        search threads of the new build (default 1)
#   --old-threads N    threads of the old build (default: as --threads) or
#                      of the peer (default 1)
#   --games N          games to play, or the most an SPRT plays (default 200)
#   --sprt ELO0,ELO1   stop when the SPRT for these bounds is decided
#   --alpha A --beta B the SPRT's error rates (default 0.05 each)
#   --concurrency N    games at a time (default 4)
#   --openings FILE    openings, PGN or EPD (default
#                      $QUELM_SHARED/data/pgn/tcec-standard-100.pgn)
#   --plies N          plies of each opening game (default 10)
#   --ponder           let the engines ponder
#   --no-adjudication  play every game out (by default a game is drawn after
#                      move 40 when 8 moves in a row score within 0.10, and
#                      resigned when both agree on 10.00 for 3 moves)
#   --option NAME=VAL  a UCI option for both builds (repeatable; UCI only)
#   --peer-option NAME=VAL  a UCI option for the peer (repeatable), for
#                      example UCI_LimitStrength=true and UCI_Elo=2000
#   --args "ARGS"      command-line arguments for both builds
#   --manager M        cutechess (default) or fastchess (UCI only)
#   --tools DIR        where cutechess-cli and fastchess are (default
#                      $QUELM_TOOLS, else $QUELM_SHARED/tools)
#   --out DIR          output folder (default build/sprt-out/NEW-vs-OTHER):
#                      games.pgn, manager.log, the engines' error output,
#                      summary.txt
#   --seed N           the opening order's seed (default: the time)
#   -h, --help         this text
# QUELM_SHARED defaults to ../shared beside the checkout. The binaries are
# copied into the output folder first, so a rebuild cannot change them midway.
#
# Before a change to the search is kept, for example:
#   scripts/sprt.sh --new build/quelm --old ../main/build/quelm --tc 10+0.1 \
#     --threads 4 --games 2000 --sprt 0,5 --concurrency 3
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
usage() { awk 'NR > 2 { if (!/^#/) exit; sub(/^# ?/, ""); print }' "$0"; }
die() { echo "sprt: $*" >&2; exit 2; }

shared=${QUELM_SHARED:-$here/../shared}
new="$here/build/quelm" old="" peer="" peerProto=uci proto=uci tc="" st=""
self=0 threads=1 otherThreads="" games=200 sprt="" alpha=0.05 beta=0.05 concurrency=4
openings="" plies=10 ponder=0 adjudicate=1 args="" manager=cutechess tools="${QUELM_TOOLS:-}" out="" seed=""
options=() peerOptions=()
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage; exit 0 ;;
    --ponder) ponder=1; shift; continue ;;
    --no-adjudication) adjudicate=0; shift; continue ;;
    --self) self=1; shift; continue ;;
  esac
  [ $# -ge 2 ] || die "$1 needs a value (see --help)"
  case $1 in
    --new) new=$2 ;;
    --old) old=$2 ;;
    --peer) peer=$2 ;;
    --peer-proto) peerProto=$2 ;;
    --proto) proto=$2 ;;
    --tc) tc=$2 ;;
    --st) st=$2 ;;
    --threads) threads=$2 ;;
    --old-threads) otherThreads=$2 ;;
    --games) games=$2 ;;
    --sprt) sprt=$2 ;;
    --alpha) alpha=$2 ;;
    --beta) beta=$2 ;;
    --concurrency) concurrency=$2 ;;
    --openings) openings=$2 ;;
    --plies) plies=$2 ;;
    --option) options+=("$2") ;;
    --peer-option) peerOptions+=("$2") ;;
    --args) args=$2 ;;
    --manager) manager=$2 ;;
    --tools) tools=$2 ;;
    --out) out=$2 ;;
    --seed) seed=$2 ;;
    *) die "unknown option $1 (see --help)" ;;
  esac
  shift 2
done

isCount() { case $1 in '' | *[!0-9]* | 0*) return 1 ;; esac; }
isCount "$threads" || die "--threads must be a positive whole number"
[ -z "$otherThreads" ] || isCount "$otherThreads" || die "--old-threads must be a positive whole number"
isCount "$games" || die "--games must be a positive whole number"
isCount "$concurrency" || die "--concurrency must be a positive whole number"
isCount "$plies" || die "--plies must be a positive whole number"
[ -z "$seed" ] || isCount "$seed" || die "--seed must be a positive whole number"
case $proto in uci | xboard) ;; *) die "--proto must be uci or xboard" ;; esac
case $peerProto in uci | xboard) ;; *) die "--peer-proto must be uci or xboard" ;; esac
case $manager in cutechess | fastchess) ;; *) die "--manager must be cutechess or fastchess" ;; esac
[ -n "$old" ] && [ -n "$peer" ] && die "give --old or --peer, not both"
[ -n "$old" ] || [ -n "$peer" ] || die "give --old BIN or --peer PEER"
[ $self = 0 ] || [ -n "$peer" ] || die "--self needs --peer"
[ -n "$tc" ] && [ -n "$st" ] && die "give --tc or --st, not both"
[ -n "$tc" ] || [ -n "$st" ] || die "give a time control (--tc or --st)"
[ -z "$tc" ] || [[ $tc =~ ^([0-9]+/)?[0-9]+(\.[0-9]+)?(\+[0-9]+(\.[0-9]+)?)?$ ]] ||
  die "time control must look like 10+0.1, 60 or 40/10"
[ -z "$st" ] || [[ $st =~ ^[0-9]+(\.[0-9]+)?$ ]] || die "--st must be a number of seconds"
if [ -n "$sprt" ]; then
  [[ $sprt =~ ^-?[0-9]+(\.[0-9]+)?,-?[0-9]+(\.[0-9]+)?$ ]] || die "--sprt must look like 0,5"
  elo0=${sprt%,*} elo1=${sprt#*,}
fi
if [ ${#options[@]} -gt 0 ] && [ "$proto" != uci ]; then die "--option needs --proto uci"; fi

tools=${tools:-$shared/tools}
openings=${openings:-$shared/data/pgn/tcec-standard-100.pgn}
case $manager in
  cutechess) tool="$tools/cutechess-cli" ;;
  fastchess) tool="$tools/fastchess" ;;
esac
[ -x "$tool" ] || die "no $manager at $tool (set --tools or QUELM_TOOLS)"
[ -f "$openings" ] || die "no openings at $openings"
# The manager runs in the output folder (fastchess leaves its config.json
# there): every path it gets is absolute.
openings=$(cd "$(dirname "$openings")" && pwd)/$(basename "$openings")
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
case $openings in *.epd) openingFormat=epd ;; *) openingFormat=pgn ;; esac
[ -x "$new" ] || die "no engine binary at $new"
[ -z "$old" ] || [ -x "$old" ] || die "no engine binary at $old"

# The other side: an old build, or a peer with its own thread option.
PATH=$PATH:/usr/games
peerThreads=${otherThreads:-1}
peerOption="Threads" peerArgs=()
if [ -n "$peer" ]; then
  case $peer in
    toga2) peerCmd=toga2 peerName=Toga2 peerOption="Number of Threads" ;;
    glaurung) peerCmd=glaurung peerName=Glaurung ;;
    stockfish) peerCmd=stockfish peerName=Stockfish ;;
    phalanx) peerCmd=phalanx peerName=Phalanx peerProto=xboard peerOption="" peerArgs=(-l- -r0) ;;
    *) peerCmd=${peer%% *} peerName=$(basename "$peerCmd")
       read -r -a peerArgs <<<"${peer#"$peerCmd"}"
       # Set threads only when asked: an unknown engine may have no such option.
       [ -n "$otherThreads" ] || peerOption="" ;;
  esac
  peerCmd=$(command -v "$peerCmd") || die "peer $peer is not installed"
  [ "$peerProto" = uci ] || [ "$manager" = cutechess ] || die "fastchess plays UCI engines only"
  [ "$peerProto" = xboard ] && [ "$peerThreads" != 1 ] && die "the thread count of an xboard peer cannot be set"
fi
[ "$proto" = uci ] || [ "$manager" = cutechess ] || die "fastchess plays UCI engines only"
[ $ponder = 0 ] || [ "$manager" = cutechess ] || die "fastchess does not let engines ponder"

newName=Quelm-new
otherName=${peerName:-Quelm-old}
if [ $self = 1 ]; then
  [ -n "$peerOption" ] || die "--self needs a peer whose threads can be set"
  newName="$peerName-${threads}T" otherName="$peerName-${peerThreads}T"
  [ "$newName" != "$otherName" ] || die "--self needs two different thread counts"
fi
[ -n "$out" ] || out="$here/build/sprt-out/$newName-vs-$otherName"
mkdir -p "$out" || die "cannot create $out"
out=$(cd "$out" && pwd)
rm -rf "$out/bin" "$out/new" "$out/other"
mkdir -p "$out/bin" "$out/new" "$out/other"
rm -f "$out/games.pgn" "$out/manager.log" "$out/fastchess.log" "$out/config.json" "$out/exits.txt" "$out"/*.stderr "$out/summary.txt"
: >"$out/exits.txt"
cp "$new" "$out/bin/quelm-new" || die "cannot copy $new"
[ -z "$old" ] || cp "$old" "$out/bin/quelm-old" || die "cannot copy $old"

# Each engine runs through a wrapper that records its exit status and error
# output: the managers report a crash only as a disconnect.
cat >"$out/bin/engine.sh" <<'WRAP'
#!/usr/bin/env bash
label=$1; shift
"$@" 2>>"$SPRT_OUT/$label.stderr"
status=$?
echo "$label $status" >>"$SPRT_OUT/exits.txt"
exit $status
WRAP
chmod +x "$out/bin/engine.sh"
export SPRT_OUT=$out

# The engine arguments of the manager, one word each. Quelm plays from the
# openings only: its folder holds no book.
read -r -a quelmArgs <<<"$args"
engineCommand() { # NAME LABEL DIR PROTO THREADS THREADOPTION CMD [ARGS...]
  local name=$1 label=$2 dir=$3 p=$4 n=$5 threadOption=$6 cmd=$7 a
  shift 7
  engineArgs=(name="$name" cmd="$out/bin/engine.sh" dir="$dir")
  if [ "$manager" = cutechess ]; then
    engineArgs+=(proto="$p" arg="$label" arg="$cmd")
    for a in "$@"; do engineArgs+=(arg="$a"); done
  else
    # fastchess splits one argument string at blanks.
    engineArgs+=(args="$label $cmd $*")
  fi
  if [ -n "$threadOption" ]; then engineArgs+=("option.$threadOption=$n"); fi
}
quelmCommand() { # NAME LABEL DIR THREADS BINARY
  local a threadArgs=() option
  [ "$proto" = xboard ] && threadArgs=(-threads "$4")
  engineCommand "$1" "$2" "$3" "$proto" "$4" "$([ "$proto" = uci ] && echo Threads)" "$5" \
    "${quelmArgs[@]}" "${threadArgs[@]}"
  for option in "${options[@]}"; do engineArgs+=("option.$option"); done
}
if [ $self = 1 ]; then
  engineCommand "$newName" new "$out/new" "$peerProto" "$threads" "$peerOption" "$peerCmd" "${peerArgs[@]}"
  for option in "${peerOptions[@]}"; do engineArgs+=("option.$option"); done
else
  quelmCommand "$newName" new "$out/new" "$threads" "$out/bin/quelm-new"
fi
newEngineArgs=("${engineArgs[@]}")
if [ -n "$old" ]; then
  quelmCommand "$otherName" old "$out/other" "${otherThreads:-$threads}" "$out/bin/quelm-old"
else
  engineCommand "$otherName" peer "$out/other" "$peerProto" "$peerThreads" "$peerOption" "$peerCmd" "${peerArgs[@]}"
  for option in "${peerOptions[@]}"; do engineArgs+=("option.$option"); done
fi
otherEngineArgs=("${engineArgs[@]}")

clock=()
if [ -n "$st" ]; then clock=(st="$st"); else clock=(tc="$tc"); fi
[ $ponder = 1 ] && clock+=(ponder)
rounds=$(((games + 1) / 2))
seed=${seed:-$(date +%s)}
common=(-each "${clock[@]}" -rounds "$rounds" -games 2 -repeat -concurrency "$concurrency" -recover
  -openings file="$openings" format="$openingFormat" order=random plies="$plies")
[ $adjudicate = 1 ] && common+=(-draw movenumber=40 movecount=8 score=10 -resign movecount=3 score=1000 twosided=true)
if [ -n "$sprt" ]; then common+=(-sprt elo0="$elo0" elo1="$elo1" alpha="$alpha" beta="$beta"); fi
if [ "$manager" = cutechess ]; then
  command=("$tool" -engine "${newEngineArgs[@]}" -engine "${otherEngineArgs[@]}" "${common[@]}" -srand "$seed"
    -pgnout "$out/games.pgn" -ratinginterval 0)
else
  command=("$tool" -engine "${newEngineArgs[@]}" -engine "${otherEngineArgs[@]}" "${common[@]}" -srand "$seed"
    -pgnout file="$out/games.pgn" -log file="$out/fastchess.log" level=warn -ratinginterval 0)
fi
printf '%q ' "${command[@]}" >"$out/command.txt"
echo >>"$out/command.txt"

started=$(date +%s)
echo "sprt: $newName against $otherName, $manager, ${tc:-st=$st}, up to $games games; output in $out"
(cd "$out" && "${command[@]}") >"$out/manager.log" 2>&1
managerStatus=$?
minutes=$(( ($(date +%s) - started + 59) / 60 ))

# The games: the new build's results, and each game's fault by the closing
# comment (both managers write "X loses on time", "X makes an illegal move",
# "X disconnects", "X's connection stalls").
report=$(awk -v me="$newName" -v tc="$tc" -v manager="$manager" '
  # The clock of each side through the game, from the move times in the
  # comments, for the lowest it fell to. The opening moves (book) cost nothing.
  function clocks(   k, tok, side, mover, pending, secs) {
    if (base == "") return
    side = blackFirst ? 1 : 0
    # cutechess gives the first increment with the clock.
    left[0] = base + firstInc; left[1] = left[0]; moves[0] = 0; moves[1] = 0
    pending = 0
    for (k = text; match(k, /\{[^{}]*\}|[^ \t{}]+/); ) {
      tok = substr(k, RSTART, RLENGTH)
      k = substr(k, RSTART + RLENGTH)
      if (tok ~ /^\{/) {
        # The comment of the move before it; book moves have no time.
        if (pending && match(tok, /[0-9.]+s([ ,}]|$)/)) {
          secs = substr(tok, RSTART, RLENGTH); sub(/s.*/, "", secs)
          moveDone(mover, secs)
        } else if (pending && tok ~ /book/) {
          # cutechess counts the opening moves into the first session.
          moves[mover]++
        }
        pending = 0
        continue
      }
      if (tok ~ /^[0-9]+\.+$/ || tok ~ /^(1-0|0-1|1\/2-1\/2|\*)$/) continue
      # A move with no comment was made at once.
      if (pending) moveDone(mover, 0)
      mover = side; side = 1 - side; pending = 1
    }
    if (pending) moveDone(mover, 0)
  }
  function moveDone(s, secs,   name) {
    name = s ? black : white
    left[s] -= secs
    if (!(name in low) || left[s] < low[name]) low[name] = left[s]
    spent[name] += secs; timed[name]++
    left[s] += inc
    moves[s]++
    if (mps > 0 && moves[s] % mps == 0) left[s] += base
  }
  BEGIN {
    base = ""; inc = 0; mps = 0; t = tc
    if (t ~ /\//) { mps = t; sub(/\/.*/, "", mps); sub(/^[^\/]*\//, "", t) }
    if (t != "") { base = t; sub(/\+.*/, "", base); if (t ~ /\+/) { inc = t; sub(/^[^+]*\+/, "", inc) } }
    firstInc = (manager == "cutechess") ? inc : 0
  }
  function finish() {
    if (!inGame) return
    n++
    clocks()
    meWhite = (white == me)
    if (result == "1/2-1/2") d++
    else if (result == "1-0" || result == "0-1") { if ((result == "1-0") == meWhite) w++; else l++ }
    else u++
    why = ""
    if (match(text, /\{[^{}]*\}[ \t]*(1-0|0-1|1\/2-1\/2|\*)[ \t]*$/)) {
      why = substr(text, RSTART + 1, RLENGTH - 1); sub(/\}.*/, "", why)
    }
    # The comment may start with the score and time of the last move; the
    # culprit is named by colour or by name.
    who = ""
    if (match(why, /(White|Black)( makes| loses|\x27s connection| disconnects)/))
      who = (substr(why, RSTART, 5) == "White") ? white : black
    else if (index(why, white " ") || index(why, white "\x27")) who = white
    else if (index(why, black " ") || index(why, black "\x27")) who = black
    kind = ""
    if (why ~ /illegal move/) kind = "illegal"
    else if (why ~ /on time/) kind = "time"
    else if (why ~ /disconnects/) kind = "disconnect"
    else if (why ~ /stalls/) kind = "stall"
    else if (termination ~ /abandoned|stalled|illegal|time forfeit|unterminated/ || result == "*") kind = "other"
    if (kind != "") {
      fault[(who == "" ? "?" : who) SUBSEP kind]++
      engines[who == "" ? "?" : who] = 1
      faults = faults sprintf("  game %d (%s - %s): %s\n", n, white, black, why == "" ? termination : why)
    }
    inGame = 0; text = ""; termination = ""; blackFirst = 0
  }
  /^\[Event / { finish(); inGame = 1 }
  /^\[White / { white = $0; sub(/^\[White "/, "", white); sub(/"\]\r?$/, "", white); engines[white] = 1 }
  /^\[Black / { black = $0; sub(/^\[Black "/, "", black); sub(/"\]\r?$/, "", black); engines[black] = 1 }
  /^\[Result / { result = $0; sub(/^\[Result "/, "", result); sub(/"\]\r?$/, "", result) }
  /^\[FEN / { blackFirst = ($0 ~ / b [-KQkqA-Ha-h]+ /) }
  /^\[Termination / { termination = $0; sub(/^\[Termination "/, "", termination); sub(/"\]\r?$/, "", termination) }
  /^\[/ { next }
  { text = text " " $0 }
  END {
    finish()
    printf "games %d: %s +%d =%d -%d", n, me, w, d, l
    if (u) printf " (%d unfinished)", u
    printf "\n"
    if (n > u && w + d + l > 0) {
      N = w + d + l; s = (w + d / 2) / N
      dev = sqrt((w * (1 - s) ^ 2 + d * (0.5 - s) ^ 2 + l * s ^ 2) / N) / sqrt(N)
      lo = s - 1.959964 * dev; hi = s + 1.959964 * dev
      if (s <= 0 || s >= 1) printf "score %.1f%%, Elo %s\n", 100 * s, (s <= 0 ? "-inf" : "+inf")
      else {
        e = -400 * log(1 / s - 1) / log(10)
        if (lo <= 0 || hi >= 1) printf "score %.1f%%, Elo %+.1f +/- inf (95%%)\n", 100 * s, e
        else {
          elo_lo = -400 * log(1 / lo - 1) / log(10); elo_hi = -400 * log(1 / hi - 1) / log(10)
          printf "score %.1f%%, Elo %+.1f +/- %.1f (95%%, from %+.1f to %+.1f)\n", 100 * s, e, (elo_hi - elo_lo) / 2, elo_lo, elo_hi
        }
      }
    }
    total = 0
    for (e in engines) {
      printf "faults of %s: illegal moves %d, losses on time %d, disconnects %d, stalls %d, other abnormal endings %d\n",
        e, fault[e SUBSEP "illegal"], fault[e SUBSEP "time"], fault[e SUBSEP "disconnect"], fault[e SUBSEP "stall"],
        fault[e SUBSEP "other"]
      total += fault[e SUBSEP "illegal"] + fault[e SUBSEP "time"] + fault[e SUBSEP "disconnect"] + fault[e SUBSEP "stall"] + fault[e SUBSEP "other"]
    }
    printf "game faults %d\n", total
    for (e in timed)
      printf "clock of %s: %.1f ms a move on average, lowest %.0f ms left%s\n", e, 1000 * spent[e] / timed[e],
        1000 * low[e], (low[e] < 0 ? " (flag fallen)" : "")
    if (faults != "") printf "%s", faults
  }' "$out/games.pgn" 2>/dev/null)
[ -n "$report" ] || report="games 0: no game file"

# Crashes: an engine that ended with a failure status or a signal other than
# the manager's own kill at the end; sanitizer and assertion reports.
crashes=$(awk '$2 != 0 && $2 != 137 && $2 != 143 { c[$1]++; n++; st[$1] = st[$1] " " $2 }
  END { s = n + 0; for (k in c) s = s ", " k " " c[k] " (status" st[k] ")"; print s }' "$out/exits.txt")
reports=$(cat "$out"/*.stderr 2>/dev/null | grep -c -E "Sanitizer|runtime error|Assertion|terminate called" || true)
# Warnings, in all and by the engine they name.
byEngine() { # FILE PATTERN
  local total n e text=""
  total=$(grep -c -E "$2" "$1" 2>/dev/null)
  total=${total:-0}
  for e in "$newName" "$otherName"; do
    n=$(grep -E "$2" "$1" 2>/dev/null | grep -c -F "$e")
    text="$text, $e ${n:-0}"
  done
  echo "$total (${text#, })"
}
warnings=$(byEngine "$out/manager.log" "[Ww]arning")
fastWarnings=""
[ "$manager" = fastchess ] && fastWarnings=$(byEngine "$out/fastchess.log" '^\[WARN')
verdict=""
if [ -n "$sprt" ]; then
  verdict=$(grep -E "SPRT|LLR|accepted" "$out/manager.log" | tail -2 | tr '\n' ' ')
  case $verdict in
    *H1\ was\ accepted*) verdict="H1 accepted (new is better by [$elo0, $elo1]): $verdict" ;;
    *H0\ was\ accepted*) verdict="H0 accepted (not shown better): $verdict" ;;
    *) verdict="undecided after the games played: $verdict" ;;
  esac
fi
{
  pondering=""; [ $ponder = 1 ] && pondering=", pondering"
  echo "$newName ($threads threads, $proto) against $otherName, $manager, ${tc:-st=$st}$pondering, $minutes min, manager status $managerStatus"
  echo "$report"
  [ -n "$sprt" ] && echo "SPRT elo0=$elo0 elo1=$elo1 alpha=$alpha beta=$beta: $verdict"
  echo "engine exits with a failure status: $crashes; sanitizer or assertion reports: $reports"
  echo "manager warnings: $warnings${fastWarnings:+; fastchess warnings: $fastWarnings}"
  grep -h -o -E "[Ww]arning[:;] .*" "$out/manager.log" 2>/dev/null | sort | uniq -c |
    sort -rn | head -5 | sed 's/^/  /'
} | tee "$out/summary.txt"

ok=1
echo "$report" | grep -q "^game faults 0$" || ok=0
echo "$report" | grep -q "unfinished\|no game file" && ok=0
# Without an SPRT to stop it, every game must have been played.
if [ -z "$sprt" ] && ! echo "$report" | grep -q "^games $((rounds * 2)):"; then
  echo "sprt: fewer games than the $((rounds * 2)) asked for"
  ok=0
fi
[ "${crashes%%,*}" = 0 ] && [ "$reports" = 0 ] && [ "${warnings%% *}" = 0 ] &&
  [ "${fastWarnings%% *}" = "${fastWarnings:+0}" ] || ok=0
[ $ok = 1 ] && { echo "sprt: no faults"; exit 0; }
echo "sprt: FAULTS (see $out)"
exit 1
