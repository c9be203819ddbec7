#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks an installation and the Debian package from a built tree:
#   1. cmake --install into a temporary prefix gives exactly the expected files;
#   2. the installed engine, started in an empty folder, finds its book (bk
#      lists the start position's moves) and loads its bitbase library from
#      its installed path (a won king and pawn ending scores as a win);
#   3. the manual page renders without a warning (groff -ww, man -l);
#   4. cpack -G DEB builds the package and dpkg-deb lists the same files
#      under /usr, with the plug-in entry naming the package's paths.
# Usage: scripts/install-check.sh [build folder]    (default: build)
# Needs groff, man-db and dpkg-dev (dpkg-shlibdeps).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

expected="games/quelm
lib/games/quelm/egbbso.so
share/doc/quelm/LICENSE
share/doc/quelm/README.md
share/doc/quelm/copyright
share/games/plugins/logos/quelm.png
share/games/plugins/xboard/quelm.eng
share/games/quelm/README.book.md
share/games/quelm/default.book
share/man/man6/quelm.6"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
check "installed files" test "$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)" = "$expected"
check "plug-in entry" test "$(cat "$prefix/share/games/plugins/xboard/quelm.eng")" = "plugin spec 0.0
quelm -qegbb $prefix/lib/games/quelm
chess"
check "logo is a 100x50 PNG" bash -c "head -c 24 '$prefix/share/games/plugins/logos/quelm.png' | od -An -tx1 | tr -d ' \n' |
    grep -q '^89504e470d0a1a0a0000000d494844520000006400000032$'"

mkdir "$work/empty"
out=$(cd "$work/empty" && printf 'bk\nsetboard 4k3/8/4K3/4P3/8/8/8/8 w - - 0 1\neval\nquit\n' |
      "$prefix/games/quelm" -qegbb "$prefix/lib/games/quelm")
check "book found from an empty folder" grep -q '^ e4([0-9]*%) d4(' <<<"$out"
check "bitbase library loaded from its installed path" grep -qx 'eval 49[0-9][0-9]' <<<"$out"
check "nothing written to the empty folder" test -z "$(ls -A "$work/empty")"
check "--version" test "$("$prefix/games/quelm" --version)" = "Quelm 1.0"

check "groff -ww renders the manual page without a warning" \
    bash -c "groff -ww -man -Tutf8 '$prefix/share/man/man6/quelm.6' 2>&1 >/dev/null | (! grep .)"
check "man -l renders it" bash -c "MANWIDTH=80 man -l '$prefix/share/man/man6/quelm.6' 2>&1 | grep -q '^SYNOPSIS'"

(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/quelm_*.deb)
check "package files" test "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort)" = "$expected"
check "package depends on the C++ runtime" bash -c "dpkg-deb -f '$deb' Depends | grep -q 'libstdc++6'"
check "package's plug-in entry names /usr" bash -c \
    "dpkg-deb --fsys-tarfile '$deb' | tar -xO ./usr/share/games/plugins/xboard/quelm.eng | grep -qx 'quelm -qegbb /usr/lib/games/quelm'"

[ "$failures" -eq 0 ] && echo "install check passed" || { echo "$failures install checks failed"; exit 1; }
