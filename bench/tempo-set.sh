#!/usr/bin/env bash
# Builds the tempo evaluation set in a folder: pieces of known tempo as 44.1 kHz 16-bit stereo WAV
# fragments of 30 s (OUT/30s) and their first 8 s (OUT/8s), and OUT/truth.tsv with one line per
# piece: name, notated tempo (BPM), split ("tune" or "aside") and source.
#
# Sources, all made here at run time (no audio is kept in the repository):
# - MIDI files shipped by Debian game packages (planetblupi-music-midi, freedink-data) and the ABC
#   tunes in abcmidi's examples (converted by abc2midi), rendered by fluidsynth with the GM sound
#   font. Only pieces with a single tempo event, a quarter-note meter and notes on a regular grid
#   are kept; the truth is the file's tempo. Short pieces are looped up to the fragment length.
# - The accompaniment grooves of mma (drums, bass and chords written by hand for about 90 styles),
#   each played at a tempo usual for its style; the truth is that tempo.
# - Synthesised grooves in many styles (rock, fast rock, punk, house, techno, half-time, shuffle,
#   jazz ride, boom bap, trap, drum and bass, dembow, bossa, waltz, 5/4, sparse, dense, funk,
#   dotted-eighth figure, disco, ballad, piano, bass and pads), each at three tempos drawn from
#   the style's usual range, humanised, with a bass line and chords; the truth is the notated beat.
# - The dense-fast part (source "mma-fast" and "synth-fast"): fast grooves of mma's other
#   libraries and synthesised grooves with an onset on every eighth or sixteenth, 140-200 BPM.
# - Added later, from sources the estimator had not been tuned on, slow and sparse music above all
#   (see bench/tempo_set.py): the other libraries of mma (source "mma-lib"), the ABC tunes of
#   abcm2ps's examples and midge's example pieces ("abc2"), and slow sparse General MIDI sequences
#   with light percussion or none, written by the script ("gm-sparse").
# Every third piece (by a hash of its name) is set aside: tune on the rest, report both.
# Usage: bench/tempo-set.sh OUT_DIR
set -euo pipefail
out=${1:?usage: tempo-set.sh OUT_DIR}
mkdir -p "$out/30s" "$out/8s" "$out/midi"
for tool in fluidsynth abc2midi mma midge; do
  command -v "$tool" >/dev/null || { echo "tempo-set: $tool missing (scripts/install-deps.sh bench)" >&2; exit 77; }
done
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2

/usr/bin/python3 "$(dirname "$0")/tempo_set.py" "$out" "$soundfont"
rm -rf "$out/midi"
