#!/usr/bin/env bash
# Checks that two builds of the command-line tool render the same: for a change that must not
# alter the sound (a move, a new layer, a refactoring), run it with the tool built before and the
# tool built after. Real songs of Debian packages (game music, scripts/install-deps.sh bench) in
# Ogg Vorbis and MP3, at 44.1 and 22.05 kHz, with the source tempo given and estimated, every
# arrangement mode and slice count, reversed, coloured, transposed, and two renders that fail
# (a fragment too short to estimate, a tempo ratio out of range). Every written file must be the
# same bytes, and what the tool prints and its exit status the same.
# Usage: scripts/compare-builds.sh BEFORE_TOOL AFTER_TOOL WORK_DIR
set -uo pipefail
before=$1 after=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
etr=/usr/share/games/etr/music drascula=/usr/share/scummvm/drascula/audio asc=/usr/share/games/asc/music

# name|song|options
renders=(
  "calmrace|$etr/calmrace-ks.ogg|--start 30 --end 38"
  "calmrace-given|$etr/calmrace-ks.ogg|--start 30 --end 38 --source_bpm 96 --tempo 120 --pitch -3 --slices 2 --mode 1 --seed 17"
  "freezing|$etr/freezingpoint.ogg|--start 10 --end 22 --tempo 90 --mode 2 --reverse 1 --tone -40 --fade 20"
  "freezing-given|$etr/freezingpoint.ogg|--start 10 --end 22 --source_bpm 128 --tempo 140 --slices 0 --length 60 --tone 70"
  "track10|$drascula/track10.ogg|--start 5 --end 15 --tempo 110 --pitch 4 --slices 2"
  "track10-given|$drascula/track10.ogg|--start 5 --end 15 --source_bpm 100 --tempo 75 --mode 1 --seed 4242 --output -3"
  "frontiers|$asc/frontiers.mp3|--start 60 --end 76 --tempo 128 --mode 2 --seed 9"
  "machine-given|$asc/machine_wars.mp3|--start 40 --end 72 --source_bpm 140 --tempo 70 --pitch 12 --slices 2 --reverse 1"
  "strike-too-short|$asc/time_to_strike.mp3|--start 20 --end 21.5"
  "strike-ratio|$asc/time_to_strike.mp3|--start 20 --end 28 --source_bpm 40 --tempo 200"
)
failed=0 files=0
for entry in "${renders[@]}"; do
  IFS='|' read -r name song options <<<"$entry"
  [ -f "$song" ] || { echo "FAIL: $song is missing (scripts/install-deps.sh bench)"; exit 1; }
  for side in before after; do
    tool=$before
    [ "$side" = after ] && tool=$after
    # shellcheck disable=SC2086 # the options are words
    "$tool" render "$song" --out "$work/$side-$name" $options >"$work/$side-$name.out" 2>"$work/$side-$name.err"
    echo $? >"$work/$side-$name.status"
  done
  for what in out err status; do
    cmp -s "$work/before-$name.$what" "$work/after-$name.$what" ||
      { echo "FAIL: $name: the tools' $what differ"; failed=1; }
  done
  if [ -d "$work/before-$name" ] || [ -d "$work/after-$name" ]; then
    diff -r "$work/before-$name" "$work/after-$name" >/dev/null ||
      { echo "FAIL: $name: the written files differ"; failed=1; }
    files=$((files + $(find "$work/before-$name" -type f | wc -l)))
  fi
done
[ "$failed" = 0 ] || exit 1
echo "OK: ${#renders[@]} renders, $files files, byte for byte the same"
