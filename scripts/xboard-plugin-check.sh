#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks Quelm's Debian package under the real xboard, headless under Xvfb:
#   1. with the package installed, xboard's plug-in scan (-autoInstall) adds
#      the engine's entry to the engine list in the settings file it saves;
#   2. xboard started with that entry (-fe quelm) runs the installed engine
#      with its bitbases, the engine registers as "Quelm 1.0" and plays a game
#      against Fairy-Max; with -s FILE a screenshot of that game in progress,
#      Quelm's logo beside its clock and its thinking in the engine output.
# Usage: scripts/xboard-plugin-check.sh [-s screenshot.png] quelm_VERSION_ARCH.deb
# Installs the package with dpkg -i (root) and removes it again at the end.
# Needs xboard, xvfb, fairymax, xdotool and ImageMagick's import. Not run by CI.
set -euo pipefail

shot=""
if [ "${1:-}" = "-s" ]; then shot=$(realpath "$2"); shift 2; fi
deb=$(realpath "${1:?usage: scripts/xboard-plugin-check.sh [-s screenshot.png] quelm.deb}")
export PATH=/usr/games:$PATH
for tool in xboard Xvfb fairymax dpkg; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 2; }
done
[ -z "$shot" ] || for tool in xdotool import; do
    command -v "$tool" >/dev/null || { echo "missing $tool (for the screenshot)"; exit 2; }
done
dpkg -s quelm >/dev/null 2>&1 && { echo "quelm is installed already: remove it first (dpkg -r quelm)"; exit 2; }

work=$(mktemp -d)
xvfb_pid="" xboard_pid="" installed=""
stop_xboard() {
    [ -n "$xboard_pid" ] || return 0
    kill -TERM -- "-$xboard_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$xboard_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$xboard_pid" 2>/dev/null || true
    wait "$xboard_pid" 2>/dev/null || true
    xboard_pid=""
}
cleanup() {
    stop_xboard
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    [ -n "$installed" ] && dpkg -r quelm >/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# An X server on a display of our own: the lock file must name our server.
display=""
for n in $(seq 90 199); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -nolisten tcp -screen 0 1280x1024x24 >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X$n-lock" ] && break; sleep 0.1; done
    if [ -e "/tmp/.X$n-lock" ] && [ "$(tr -d ' ' <"/tmp/.X$n-lock")" = "$pid" ]; then
        display=":$n" xvfb_pid=$pid
        break
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done
[ -n "$display" ] || { echo "could not start Xvfb"; exit 2; }
export DISPLAY=$display HOME=$work/home
mkdir -p "$HOME" "$work/quelm" "$work/fairymax"

failures=0
check() {  # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
quiet=(-popupExitMessage false -popupMoveErrors false -startupMessage "" -soundProgram "" -xponder -egtFormats "")

dpkg -i "$deb" >/dev/null
installed=yes
check "package installs the plug-in entry" test -f /usr/share/games/plugins/xboard/quelm.eng

# 1: the plug-in scan, saved to a settings file of our own on a clean exit.
rc=$work/xboardrc
setsid xboard -ncp -autoInstall ALL -saveSettingsFile "$rc" -saveSettingsOnExit true "${quiet[@]}" \
    >"$work/scan.out" 2>&1 &
xboard_pid=$!
# Quit from the board window (Ctrl+Q) once it is up, until xboard has left.
for _ in $(seq 100); do
    for window in $(xdotool search --onlyvisible --name '^xboard$' 2>/dev/null); do
        xdotool key --window "$window" ctrl+q 2>/dev/null || true
    done
    sleep 0.2
    kill -0 "$xboard_pid" 2>/dev/null || break
done
stop_xboard
check "xboard lists the plug-in entry" grep -qx '"quelm -qegbb /usr/lib/games/quelm"' "$rc"

# 2: a game with the listed engine against Fairy-Max, 2 minutes + 1 s each;
# the check waits for five of Quelm's moves.
debug=$work/game.debug
setsid xboard -settingsFile "$rc" -saveSettingsOnExit false -fe quelm -fd "$work/quelm" \
    -scp fairymax -sd "$work/fairymax" -mg 1 -tc 2 -inc 1 -autoLogo true \
    -logoDir /usr/share/games/plugins/logos -logoSize 100 -showThinking true -engineOutputUp true \
    -debug -nameOfDebugFile "$debug" "${quiet[@]}" >"$work/game.out" 2>&1 &
xboard_pid=$!
moves() {  # Quelm's moves so far
    local n
    n=$(grep -c '<first : move ' "$debug" 2>/dev/null) || true
    echo "${n:-0}"
}
for _ in $(seq 600); do
    [ "$(moves)" -ge 5 ] && break
    sleep 0.1
done
check "xboard starts the plug-in entry's command" \
    grep -q 'StartChildProcess (dir=".*") quelm -qegbb /usr/lib/games/quelm$' "$debug"
check "engine registers as Quelm 1.0" grep -q '<first : feature myname="Quelm 1.0"' "$debug"
check "engine plays its moves" test "$(moves)" -ge 5
check "engine complains of nothing" bash -c "! grep -E '<first : (Illegal|Error|tellusererror)' '$debug'"
check "bitbase library loaded" bash -c "! grep -q 'EgbbProbe not Loaded' '$debug'"
if [ -n "$shot" ]; then
    # No window manager: put the engine output beside the board by hand.
    output=$(xdotool search --name '^Engine Output$' 2>/dev/null | head -1) || true
    [ -n "$output" ] && xdotool windowmove "$output" 430 0 && xdotool windowsize "$output" 650 520
    sleep 2
    import -window root -crop 1080x530+0+0 "$shot"
    echo "screenshot: $shot"
fi
stop_xboard

[ "$failures" -eq 0 ] && echo "plug-in check passed" || { echo "$failures plug-in checks failed"; exit 1; }
