#!/usr/bin/env bash
# Renders a few songs with two builds of the command-line tool (Linux and Windows, the latter run
# under Wine) and checks that both write the same files, of the same lengths, whose samples differ
# by at most TOLERANCE (full scale 1).
# Usage: scripts/compare-renders.sh LINUX_TOOL WINDOWS_TOOL.exe WORK_DIR TOLERANCE
# Needs sox and lame (scripts/install-deps.sh test).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
linux_tool=$1 windows_tool=$2 work=$3 tolerance=$4
rm -rf "$work"
mkdir -p "$work/songs"
songs=$work/songs

# Wine maps the drive Z: to the root folder.
windows_path() { local path=$1; echo "Z:${path//\//\\}"; }

# Songs of different formats, rates and channel counts: a kick at 120 BPM over a bass tone
# (WAV, 44.1 kHz stereo), plucked notes at 96 BPM (FLAC, 48 kHz mono) and chords (MP3).
# The first has accents in its name and folder, and so have the folders written.
mkdir -p "$songs/Música"
sox -n -r 44100 -c 2 -b 16 "$songs/Música/Canción ñandú.wav" synth 0.08 sine 60 fade 0 0.08 0.07 pad 0 0.42 repeat 19 \
  synth 10 sine mix 110 vol 0.6
sox -n -r 48000 -c 1 -b 24 "$songs/pluck.flac" synth 0.625 pluck C3 pluck E3 repeat 7 vol 0.7
sox -n -r 44100 -c 2 -b 16 "$work/chords.wav" synth 0.75 sine 261.6 sine 329.6 sine 392 repeat 7 \
  fade 0 0 0.05 vol 0.3
lame --silent -b 192 "$work/chords.wav" "$songs/chords.mp3"

# name|song|options
renders=(
  "bombo-ñandú|Música/Canción ñandú.wav|--start 1 --end 5 --tempo 100"
  "pluck-pitched|pluck.flac|--start 0 --end 5 --source_bpm 96 --tempo 128 --pitch 3 --slices 2 --mode 1 --tone 40"
  "chords-reversed|chords.mp3|--start 0.5 --end 4.5 --source_bpm 80 --tempo 80 --mode 2 --seed 7 --reverse 1 --fade 20"
)
worst=0 files=0
for entry in "${renders[@]}"; do
  IFS='|' read -r name song options <<<"$entry"
  # shellcheck disable=SC2086 # the options are words
  "$linux_tool" render "$songs/$song" --out "$work/linux-$name" $options >"$work/linux-$name.txt"
  # shellcheck disable=SC2086
  "$top/scripts/wine-run.sh" "$windows_tool" render "$(windows_path "$songs/$song")" \
    --out "$(windows_path "$work/windows-$name")" $options >"$work/windows-$name.txt"
  # What the tool prints: the tempo it used, the rate, the frames and the slice starts.
  if ! diff <(tr -d '\r' <"$work/windows-$name.txt") "$work/linux-$name.txt" >/dev/null; then
    echo "FAIL: $name: the two builds report different renders"
    diff <(tr -d '\r' <"$work/windows-$name.txt") "$work/linux-$name.txt" || true
    exit 1
  fi
  (cd "$work/linux-$name" && find . -type f | sort) >"$work/linux-$name.files"
  (cd "$work/windows-$name" && find . -type f | sort) >"$work/windows-$name.files"
  if ! cmp -s "$work/linux-$name.files" "$work/windows-$name.files"; then
    echo "FAIL: $name: the two builds wrote different files"
    diff "$work/linux-$name.files" "$work/windows-$name.files" || true
    exit 1
  fi
  [ -s "$work/linux-$name.files" ] || { echo "FAIL: $name: nothing was written"; exit 1; }
  while read -r file; do
    a=$work/linux-$name/$file b=$work/windows-$name/$file
    files=$((files + 1))
    if [[ $file != *.wav ]]; then
      cmp -s "$a" "$b" || { echo "FAIL: $name/$file differs"; exit 1; }
      continue
    fi
    frames_a=$(soxi -s "$a") frames_b=$(soxi -s "$b")
    [ "$frames_a" = "$frames_b" ] || { echo "FAIL: $name/$file: $frames_a frames on Linux, $frames_b on Windows"; exit 1; }
    [ "$frames_a" -gt 0 ] || { echo "FAIL: $name/$file is empty"; exit 1; }
    # The largest difference between the two, sample by sample.
    diff=$(sox -m -v 1 "$a" -v -1 "$b" -n stat 2>&1 |
      awk '/^Maximum amplitude/ { hi = $3 } /^Minimum amplitude/ { lo = -$3 } END { print (hi > lo ? hi : lo) }')
    if awk -v d="$diff" -v t="$tolerance" 'BEGIN { exit !(d > t) }'; then
      echo "FAIL: $name/$file: samples differ by up to $diff (allowed: $tolerance)"
      exit 1
    fi
    worst=$(awk -v d="$diff" -v w="$worst" 'BEGIN { print (d > w ? d : w) }')
  done <"$work/linux-$name.files"
done
echo "Renders: ${#renders[@]} songs, $files files alike; largest sample difference $worst (allowed: $tolerance)."
