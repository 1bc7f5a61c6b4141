#!/usr/bin/env bash
# What the stretch does to the stereo image of real mixes: `snipwright render` of an 8 s fragment
# of real stereo songs from Debian packages (the music of extremetuxracer-data, drascula-music and
# asc-music: every song of at least 60 s, the fragment starting at 40 % of its length), at the
# ratios 0.8 and 1.25 with pitch -5, 0 and +3 semitones and at ratio 1 with pitch -5 and +3. For
# each render, its adapted fragment (Adaptado.wav) is set against the same 8 s of the song as
# decoded by ffmpeg:
#  - side/mid: the energy of the side (L-R)/2 over that of the mid (L+R)/2, its change in dB;
#  - mono sum: the energy of the mono sum over that of both channels, its change in dB (how much
#    louder or softer the fragment plays folded to mono, whatever the render's normalisation).
# Fragments nearly mono already (side/mid below -30 dB) say nothing of the image and are left
# out. Prints a markdown table: per ratio and pitch, then over all, min / mean / max of each.
# Goal: every side/mid change within +-0.5 dB.
# Not measured here on purpose: freedink-data, fretsonfire-songs-* and openttd-openmsx, which
# are kept out of every tuning and measured from outside.
# Usage: bench/stereo-image.sh [BUILD_DIR]   (default: build; the songs' packages are installed
#        by scripts/install-deps.sh bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/../scripts/install-deps.sh" bench >&2
cli=$(cd "${1:-$here/../build}" && pwd)/bin/snipwright
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

/usr/bin/python3 - "$cli" "$tmp" <<'PY'
import concurrent.futures, glob, json, os, subprocess, sys
import numpy as np

cli, tmp = sys.argv[1:3]
songs = sorted(glob.glob("/usr/share/games/etr/music/*.ogg") +
               glob.glob("/usr/share/scummvm/drascula/audio/*.ogg") +
               glob.glob("/usr/share/games/asc/music/*.mp3"))
# (ratio, target tempo from a source of 100 BPM, pitch in semitones)
cases = [(0.8, 125, p) for p in (-5, 0, 3)] + [(1.25, 80, p) for p in (-5, 0, 3)] + \
        [(1.0, 100, p) for p in (-5, 3)]

def decode(path, start=None):
    cmd = ["ffmpeg", "-v", "error"]
    if start is not None:
        cmd += ["-ss", str(start), "-t", "8"]
    cmd += ["-i", path, "-f", "f32le", "-ac", "2", "-"]
    data = np.frombuffer(subprocess.run(cmd, check=True, capture_output=True).stdout, np.float32)
    return data.reshape(-1, 2).astype(np.float64)

def image(x):
    mid, side = (x[:, 0] + x[:, 1]) / 2, (x[:, 0] - x[:, 1]) / 2
    both = np.sum(x[:, 0] ** 2) + np.sum(x[:, 1] ** 2)
    return 10 * np.log10(np.sum(side ** 2) / np.sum(mid ** 2)), 10 * np.log10(np.sum(mid ** 2) / both)

fragments = []
for song in songs:
    seconds = json.loads(subprocess.run([cli, "info", song], check=True, capture_output=True, text=True).stdout)["seconds"]
    if seconds < 60:
        continue
    start = round(0.4 * seconds)
    side_mid, mono = image(decode(song, start))
    if side_mid < -30:
        continue
    fragments.append((song, start, side_mid, mono))

def render(job):
    k, (song, start, side_mid, mono), (ratio, tempo, pitch) = job
    out = os.path.join(tmp, f"r{k}")
    subprocess.run([cli, "render", song, "--out", out, "--start", str(start), "--end", str(start + 8),
                    "--source_bpm", "100", "--tempo", str(tempo), "--pitch", str(pitch)],
                   check=True, capture_output=True)
    after = image(decode(os.path.join(out, "Adaptado.wav")))
    subprocess.run(["rm", "-rf", out], check=True)
    return (ratio, pitch), after[0] - side_mid, after[1] - mono

jobs = [(k, f, c) for k, (f, c) in enumerate((f, c) for f in fragments for c in cases)]
with concurrent.futures.ThreadPoolExecutor(4) as pool:
    results = list(pool.map(render, jobs))

def stats(values):
    return f"{min(values):+.2f} / {np.mean(values):+.2f} / {max(values):+.2f}"

print(f"{len(fragments)} fragments of 8 s from {len(set(f[0] for f in fragments))} songs, "
      f"{len(results)} renders")
print()
print("| ratio, pitch | side/mid change, dB (min / mean / max) | mono sum change, dB (min / mean / max) |")
print("|---|---|---|")
for ratio, tempo, pitch in cases:
    mine = [r for r in results if r[0] == (ratio, pitch)]
    print(f"| {ratio:g}, {pitch:+d} st | {stats([r[1] for r in mine])} | {stats([r[2] for r in mine])} |")
side = [r[1] for r in results]
met = "met" if max(abs(v) for v in side) <= 0.5 else "missed"
print(f"| all | {stats(side)} | {stats([r[2] for r in results])} |")
print()
print(f"Goal, side/mid within +-0.5 dB: {met} (largest change {max(side, key=abs):+.2f} dB)")
PY
