#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Rebuilds the shipped book from the TCEC collection with the command that
# data/README.md records and checks that it is the same file, byte for byte.
#   scripts/check-book.sh TCEC-PGN [quelm binary]
set -euo pipefail
cd "$(dirname "$0")/.."
pgn=${1:?usage: scripts/check-book.sh tcec-standard.pgn [quelm binary]}
quelm=${2:-build/quelm}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$quelm" makebook "$work/default.book" 30 8 35 "$pgn" >/dev/null
if cmp -s "$work/default.book" data/default.book; then
  echo "data/default.book is the book of $pgn"
else
  echo "data/default.book differs from the book of $pgn" >&2
  exit 1
fi
