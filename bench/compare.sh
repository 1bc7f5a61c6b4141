#!/usr/bin/env bash
# Runs our code and reference tools on the same inputs in one run and prints one markdown table.
# Each piece in bench/compare/*.sh prints table rows: | what | ours | reference | ratio | goal |
# Pieces time whole processes, fresh for every run; bench/lib/ holds what they share
# ($SNIPWRIGHT_BENCH_LIB; wholeprocess.py: CPU, wall and peak memory of a command).
# Usage: bench/compare.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/../scripts/install-deps.sh" bench >&2
export SNIPWRIGHT_BUILD=$(cd "${1:-$here/../build}" && pwd)
export SNIPWRIGHT_BENCH_LIB="$here/lib"
export SNIPWRIGHT_BENCH_TMP=$(mktemp -d)
trap 'rm -rf "$SNIPWRIGHT_BENCH_TMP"' EXIT
echo "| measurement | ours | reference | ratio | goal |"
echo "|---|---|---|---|---|"
for piece in "$here"/compare/*.sh; do
  [ -e "$piece" ] || continue
  bash "$piece"
done
