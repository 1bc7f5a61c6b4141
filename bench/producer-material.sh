#!/usr/bin/env bash
# Measures what a producer keeps from `snipwright render` on material with known note-ons:
# - cuts: how close the slice boundaries fall to the true note-ons, at 8 and 16 slices, against
#   the regular grid and aubio's nearest-onset pick (bench/material/cuts.py; a few seconds; run
#   alone, with "cuts", it adds a line per piece, for tuning);
# - holes: digital silence inside the proposals where the adapted fragment sounds, in the three
#   modes, on the same material and on real songs of Debian packages (bench/material/holes.py;
#   most of the run).
# The material (MIDI written here and played by fluidsynth, synthesised drums over sustained bass
# and pads; bench/material/make_material.py) is made once per version of its generator and kept
# in $SNIPWRIGHT_MATERIAL_CACHE (default: ~/.cache/snipwright-material). SNIPWRIGHT_MATERIAL_JOBS
# sets how many renders run at once (default 4).
# Prints markdown tables.
# Usage: bench/producer-material.sh [BUILD_DIR [cuts|holes|all]]   (default: build all)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
what=${2:-all}
case "$what" in cuts|holes|all) ;; *) echo "usage: producer-material.sh [BUILD_DIR [cuts|holes|all]]" >&2; exit 2 ;; esac
[ -x "$build/bin/snipwright" ] || { echo "producer-material: no $build/bin/snipwright (build first)" >&2; exit 1; }
for tool in fluidsynth aubioonset; do
  command -v "$tool" >/dev/null || { echo "producer-material: $tool missing (scripts/install-deps.sh bench)" >&2; exit 77; }
done
cache=${SNIPWRIGHT_MATERIAL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/snipwright-material}
mkdir -p "$cache"
TMPDIR=$(mktemp -d)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
py=/usr/bin/python3 # Debian's, where python3-mido and python3-numpy are installed
"$py" "$here/material/make_material.py" "$cache"

if [ "$what" != holes ]; then
  echo "### Cuts: slice boundaries against the true note-ons"
  echo
  "$py" "$here/material/cuts.py" "$build" "$cache" $([ "$what" = cuts ] && echo --pieces)
fi

if [ "$what" != cuts ]; then
  echo "### Holes: silence in the proposals where the adapted fragment sounds"
  echo
  # Real songs: game music of Debian packages (scripts/install-deps.sh bench), none of the sets
  # that are held out of tuning.
  songs=()
  for f in /usr/share/games/etr/music/*.ogg /usr/share/games/frozen-bubble/snd/*zik*.ogg; do
    [ -e "$f" ] && songs+=("$f")
  done
  [ ${#songs[@]} -gt 0 ] || echo "producer-material: no real songs found (scripts/install-deps.sh bench)" >&2
  "$py" "$here/material/holes.py" "$build" "$cache" "${songs[@]}"
fi
