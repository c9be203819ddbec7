#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Holds real dialogues between Quelm and Debian's xboard, headless under Xvfb,
# and checks xboard's debug log and the engine's own log:
#   1. the engine registers (every feature accepted);
#   2. a game loaded in Edit Game mode reaches the engine as force-mode moves,
#      all accepted, ending in the same position;
#   3. a position set up in Edit Position mode arrives through the edit dialogue;
#   4. a black-to-move position arrives through the edit dialogue and the moves
#      after it (castling rights from the placement) are accepted.
# Usage: scripts/xboard-check.sh [engine binary]    (default: build/quelm)
# Needs the packages xboard and xvfb. Not run by CI.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
engine=$(realpath "${1:-$root/build/quelm}")
xboard=$(command -v xboard || echo /usr/games/xboard)
for tool in "$xboard" Xvfb; do
    command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install xboard xvfb)"; exit 2; }
done
[ -x "$engine" ] || { echo "no engine binary at $engine"; exit 2; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# An X server on a display of our own: the lock file must name our server.
display=""
for n in $(seq 90 199); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -nolisten tcp >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 50); do
        [ -e "/tmp/.X$n-lock" ] && break
        sleep 0.1
    done
    if [ -e "/tmp/.X$n-lock" ] && [ "$(tr -d ' ' <"/tmp/.X$n-lock")" = "$pid" ]; then
        display=":$n"
        xvfb_pid=$pid
        break
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done
[ -n "$display" ] || { echo "could not start Xvfb"; exit 2; }

failures=0
check() {  # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then
        echo "ok   $what"
    else
        echo "FAIL $what"
        failures=$((failures + 1))
    fi
}

# Runs xboard with the engine (logging into its own directory) until the
# debug log holds `done_pattern` or 20 s pass, then ends xboard's process
# group, which holds the engine too.
run_xboard() {  # name, done_pattern, xboard arguments...
    local name=$1 done_pattern=$2
    shift 2
    mkdir -p "$work/$name/home"
    local debug="$work/$name/xboard.debug"
    HOME="$work/$name/home" DISPLAY=$display setsid "$xboard" \
        -fcp "$engine -log" -fd "$work/$name" -debug -nameOfDebugFile "$debug" \
        -saveSettingsOnExit false -popupExitMessage false -popupMoveErrors false -startupMessage "" \
        -soundProgram "" -xponder -egtFormats "" "$@" >"$work/$name/xboard.out" 2>&1 &
    local pid=$!
    for _ in $(seq 200); do
        grep -q -e "$done_pattern" "$debug" 2>/dev/null && break
        sleep 0.1
    done
    sleep 1  # let the engine answer what it was sent last
    kill -TERM -- "-$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

debug_of() { echo "$work/$1/xboard.debug"; }
engine_log() { cat "$work/$1"/*_log.html 2>/dev/null; }
# The engine said nothing that xboard treats as a complaint.
engine_quiet() { ! grep -E '<first : (Illegal|Error|tellusererror)' "$(debug_of "$1")"; }
# Lines xboard sent, in this order (each a fixed string).
sent_in_order() {
    local name=$1
    shift
    sed -n 's/.*>first : //p' "$(debug_of "$name")" >"$work/$name/sent"
    local at=0 line
    for line in "$@"; do
        local found
        found=$(tail -n "+$((at + 1))" "$work/$name/sent" | grep -n -x -F -m1 -- "$line" | cut -d: -f1) || return 1
        at=$((at + found))
    done
}

# 1 and 2: registration, and a game sent as force-mode moves.
cat >"$work/game.pgn" <<'EOF'
[Event "force mode"]
[White "a"]
[Black "b"]
[Result "*"]

1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 *
EOF
run_xboard game '>first : f8e7' -lgf "$work/game.pgn" -lgi 1 -mode EditGame -td 0
d=$(debug_of game)
check "engine registers: feature list complete" grep -q '<first : feature done=1' "$d"
check "engine registers: every feature accepted" bash -c "! grep -q '>first : rejected' '$d' && [ \$(grep -c '>first : accepted' '$d') -eq 25 ]"
check "engine registers under its own name" grep -q '<first : feature myname="Quelm 1.0"' "$d"
check "engine answers ping" grep -q '<first : pong 1' "$d"
check "game moves sent in force mode" sent_in_order game force e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7
check "game moves accepted" engine_quiet game
check "engine reached the game's position" \
    grep -q 'r1bqk2r/1pppbppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 4 6' <(engine_log game)

# 3: a position set up in Edit Position mode.
echo "4k3/8/8/8/8/8/4P3/4K2R w K - 0 1" >"$work/position.fen"
run_xboard edit '>first : \.$' -lpf "$work/position.fen" -mode EditPosition
check "position sent through the edit dialogue" sent_in_order edit force edit '#' Pe2 Ke1 Rh1 c Ke8 .
check "edited position accepted" engine_quiet edit
check "edit dialogue logged by the engine" grep -q '&nbsp;>&nbsp;edit' <(engine_log edit)

# 4: a black-to-move position, then moves that need its castling rights.
cat >"$work/setup.pgn" <<'EOF'
[Event "edit then moves"]
[White "a"]
[Black "b"]
[Result "*"]
[SetUp "1"]
[FEN "r3k3/pp6/8/8/8/8/4P3/4K2R b Kq - 0 20"]

20... O-O-O 21. O-O Kb8 *
EOF
run_xboard setup '>first : c8b8' -lgf "$work/setup.pgn" -lgi 1 -mode EditGame -td 0
check "black-to-move position sent through the edit dialogue" \
    sent_in_order setup force black edit '#' Pe2 Ke1 Rh1 c Ra8 Ke8 Pa7 Pb7 . e8c8 e1g1 c8b8
check "moves after the edit accepted" engine_quiet setup
check "engine reached the position after the moves" grep -q '1k1r4/pp6/8/8/8/8/4P3/5RK1 w - - 3 2' <(engine_log setup)

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed; logs kept in $work"
    trap - EXIT
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    exit 1
fi
echo "all xboard checks passed"
