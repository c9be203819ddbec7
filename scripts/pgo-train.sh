#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The training run of the profile-guided build (-DQUELM_PGO=ON): bench2 for
# the search, then perft from the start position and from Kiwipete for the
# generators and makemove. Runs in a temporary folder.
#   bash scripts/pgo-train.sh ENGINE
set -euo pipefail
engine=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'bench2\nquit\n' | "$engine" >/dev/null
for fen in "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" \
           "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"; do
    coproc ENGINE { "$engine"; }
    printf 'setboard %s\nperft 5\n' "$fen" >&"${ENGINE[1]}"
    # perft reports from its own thread: wait for its last line, then quit.
    while read -r line <&"${ENGINE[0]}"; do
        case $line in "Leaf Nodes:"*) break ;; esac
    done
    echo quit >&"${ENGINE[1]}"
    wait "$ENGINE_PID"
done
