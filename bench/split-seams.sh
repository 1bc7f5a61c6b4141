#!/usr/bin/env bash
# Whether the two-part stretch may replace the one pass: the seam where the parts are joined,
# held against what the one pass does on its own. On the producer material (bench/material, the
# same fragments as bench/producer-material.sh) and 8 s of real stereo songs (those of
# bench/stereo-image.sh, from 40 % of their length), each at the ratios 0.8 and 1.25 with pitch 0
# and +3, bench/tools/stretch_parts.cpp makes the one pass, the two parts, and the one pass of the
# fragment starting 301 frames later ("shifted": how much the one pass differs from itself when
# nothing but its starting point moves). Around the seam (windows centred every 5 ms within 15 ms
# of it), the largest difference from the one pass of:
#  - level: energy of 2048-frame windows (shorter ones would read a bass note's phase), dB;
#  - high-frequency bursts: energy above 4 kHz of 512-frame windows, dB;
#  - onset timing: for every onset of the one pass within 0.2 s of the seam (peaks of spectral
#    flux over the one pass's threshold), how far the nearest onset of the other lies, ms (20 ms
#    when none within 20 ms);
#  - stereo image: side/mid energy over the 0.2 s around the seam, and over the whole fragment, dB.
# Windows more than 40 dB under the fragment's mean count as silence. The two parts pass when
#  - level and high frequencies: in nine fragments out of ten the seam's difference stays within
#    the one pass's own change from one window to the next at the same place;
#  - onsets and image: the mean and the 90th percentile stay within those of the shifted one pass
#    (plus 0.5 ms, or 0.1 dB).
# Level and high frequencies against the shifted one pass are shown too, in brackets: not a gate.
# Prints markdown tables and the verdict; exits 1 when the gate fails.
# Usage: bench/split-seams.sh [BUILD_DIR]   (default: build; needs snipwright_stretch_parts)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
tool=$build/bin/snipwright_stretch_parts
[ -x "$tool" ] || { echo "split-seams: no $tool (build first)" >&2; exit 1; }
cache=${SNIPWRIGHT_MATERIAL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/snipwright-material}
py=/usr/bin/python3 # Debian's, where python3-mido and python3-numpy are installed
"$py" "$here/material/make_material.py" "$cache" >&2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$py" - "$tool" "$build/bin/snipwright" "$cache" "$tmp" "${SNIPWRIGHT_MATERIAL_JOBS:-4}" <<'PY'
import concurrent.futures, glob, json, os, subprocess, sys, wave
import numpy as np

tool, cli, cache, tmp, jobs = sys.argv[1:6]
WIN, LEVEL_WIN, HOP, NEAR_SEAM, ONSET_REACH, ONSET_MISS = 512, 2048, 220, 0.015, 0.2, 20.0

fragments = []  # (name, path, start s, end s)
for path in sorted(glob.glob(os.path.join(cache, "wav", "*.wav"))):
    with wave.open(path) as w:
        seconds = w.getnframes() / w.getframerate()
    if seconds >= 4.0:
        fragments.append((os.path.basename(path)[:-4], path, 0.0, seconds))
songs = sorted(glob.glob("/usr/share/games/etr/music/*.ogg") +
               glob.glob("/usr/share/scummvm/drascula/audio/*.ogg") +
               glob.glob("/usr/share/games/asc/music/*.mp3"))
for song in songs:
    seconds = json.loads(subprocess.run([cli, "info", song], check=True, capture_output=True,
                                        text=True).stdout)["seconds"]
    if seconds >= 60:
        start = round(0.4 * seconds)
        fragments.append((os.path.basename(song), song, start, start + 8))
cases = [(0.8, 0), (0.8, 3), (1.25, 0), (1.25, 3)]

def spectra(x, size=WIN):
    """Power spectra of Hann windows of `size` frames centred every HOP frames, channels summed."""
    padded = np.concatenate([np.zeros((size // 2, 2)), x, np.zeros((size // 2, 2))])
    count = len(x) // HOP + 1
    index = np.arange(size)[None, :] + HOP * np.arange(count)[:, None]
    index = index[index[:, -1] < len(padded)]
    window = np.hanning(size)
    return sum(np.abs(np.fft.rfft(padded[:, ch][index] * window, axis=1)) ** 2 for ch in (0, 1))

def levels(x):
    """Energy of windows of LEVEL_WIN frames centred every HOP frames: a window shorter than a
    bass note's period would measure where its phase stands rather than how loud it is."""
    return spectra(x, LEVEL_WIN).sum(axis=1)

def db(v, floor):
    return 10 * np.log10(np.maximum(v, floor))

def flux_of(power, floor):
    return np.maximum(np.diff(np.log(power + floor), axis=0), 0).sum(axis=1)

def onsets(flux, threshold, rate):
    """Peaks of spectral flux above `threshold` (the one pass's, so every stretch is read alike)."""
    peaks = [i for i in range(1, len(flux) - 1) if flux[i] > flux[i - 1] and flux[i] >= flux[i + 1]
             and flux[i] > threshold]
    return np.array([(i + 1) * HOP for i in peaks]) / rate

def side_mid(x):
    mid, side = (x[:, 0] + x[:, 1]) / 2, (x[:, 0] - x[:, 1]) / 2
    return 10 * np.log10(max(np.sum(side ** 2), 1e-20) / max(np.sum(mid ** 2), 1e-20))

def measure(job):
    k, (name, path, start, end), (ratio, pitch) = job
    folder = os.path.join(tmp, str(k))
    os.makedirs(folder)
    info = json.loads(subprocess.run([tool, path, str(start), str(end), str(ratio), str(pitch), folder],
                                     check=True, capture_output=True, text=True).stdout)
    rate, seam = info["rate"], info["seam"]
    read = lambda n: np.fromfile(os.path.join(folder, n + ".f32"), np.float32).reshape(-1, 2).astype(np.float64)
    one, parts, shifted = read("one"), read("parts"), read("shifted")
    shift = int(round(info["shift"]))
    shifted = np.concatenate([np.zeros((shift, 2)), shifted])[:len(one)]
    subprocess.run(["rm", "-rf", folder], check=True)

    spectrum = {n: spectra(x) for n, x in (("one", one), ("parts", parts), ("shifted", shifted))}
    level = {n: levels(x) for n, x in (("one", one), ("parts", parts), ("shifted", shifted))}
    centres = np.arange(len(spectrum["one"])) * HOP
    near = np.abs(centres - seam) <= NEAR_SEAM * rate
    high = np.fft.rfftfreq(WIN, 1 / rate) >= 4000
    # 40 dB under the fragment's mean: quieter windows are all alike, silence.
    floor = 1e-4 * np.mean(spectrum["one"].sum(axis=1))
    seam_s, reach = seam / rate, int(0.1 * rate)
    around = slice(max(0, seam - reach), seam + reach)
    result = {"name": name, "case": (ratio, pitch)}
    bin_floor = 1e-6 * np.mean(spectrum["one"])
    flux = {n: flux_of(p, bin_floor) for n, p in spectrum.items()}
    threshold = np.median(flux["one"]) + 2 * np.std(flux["one"])
    base_onsets = [t for t in onsets(flux["one"], threshold, rate) if abs(t - seam_s) <= ONSET_REACH]
    # The one pass's own change from one window to the next, at the same windows.
    level_floor = 1e-4 * np.mean(level["one"])
    own_level = np.abs(np.diff(db(level["one"], level_floor)))
    own_hf = np.abs(np.diff(db(spectrum["one"][:, high].sum(axis=1), floor)))
    result["own"] = {"level": float(np.max(own_level[near[1:]])), "hf": float(np.max(own_hf[near[1:]]))}
    for n in ("parts", "shifted"):
        p, q = spectrum["one"][near], spectrum[n][near]
        level_change = np.max(np.abs(db(level[n][near], level_floor) - db(level["one"][near], level_floor)))
        hf = np.max(np.abs(db(q[:, high].sum(axis=1), floor) - db(p[:, high].sum(axis=1), floor)))
        theirs = onsets(flux[n], threshold, rate)
        errors = [min([abs(u - t) * 1000 for u in theirs if abs(u - t) * 1000 <= ONSET_MISS] or [ONSET_MISS])
                  for t in base_onsets]
        x = {"parts": parts, "shifted": shifted}[n]
        result[n] = {"level": level_change, "hf": hf, "onset": max(errors) if errors else None,
                     "image_seam": abs(side_mid(x[around]) - side_mid(one[around])),
                     "image_whole": abs(side_mid(x[reach:]) - side_mid(one[reach:]))}
    return result

work = [(k, f, c) for k, (f, c) in enumerate((f, c) for f in fragments for c in cases)]
with concurrent.futures.ThreadPoolExecutor(int(jobs)) as pool:
    results = list(pool.map(measure, work))

def values(which, metric, rows=None):
    return [r[which][metric] for r in (rows or results) if r[which][metric] is not None]
def stats(v):
    return f"{np.mean(v):.2f} / {np.percentile(v, 90):.2f} / {np.max(v):.2f}" if v else "-"

print(f"{len(fragments)} fragments ({sum(1 for f in fragments if f[2] == 0.0)} of the material, "
      f"{sum(1 for f in fragments if f[2] != 0.0)} of real songs), {len(results)} stretches of each kind")
print()
passed = True
print("| at the seam, two parts against the one pass | difference (mean / p90 / max) | one pass, window to window (mean / p90 / max) | difference / own change, p90 | within |")
print("|---|---|---|---|---|")
for metric, label in (("level", "level, dB"), ("hf", "energy above 4 kHz, dB")):
    seam, own = values("parts", metric), values("own", metric)
    ratio = np.percentile([a / max(b, 1e-9) for a, b in zip(seam, own)], 90)
    control = np.percentile([a / max(b, 1e-9) for a, b in zip(values("shifted", metric), own)], 90)
    ok = ratio <= 1.0
    passed &= bool(ok)
    print(f"| {label} | {stats(seam)} | {stats(own)} | {ratio:.2f} (shifted {control:.2f}) | {'yes' if ok else 'NO'} |")
print()
print("| difference from the one pass | two parts (mean / p90 / max) | shifted one pass (mean / p90 / max) | within |")
print("|---|---|---|---|")
for metric, label, tolerance, gating in (
        ("level", "level near the seam, dB", 0.1, False), ("hf", "energy above 4 kHz near the seam, dB", 0.1, False),
        ("onset", "onset timing within 0.2 s of the seam, ms", 0.5, True),
        ("image_seam", "side/mid over the 0.2 s around the seam, dB", 0.1, True),
        ("image_whole", "side/mid over the whole fragment, dB", 0.1, True)):
    mine, own = values("parts", metric), values("shifted", metric)
    ok = (np.mean(mine) <= np.mean(own) + tolerance and
          np.percentile(mine, 90) <= np.percentile(own, 90) + tolerance)
    if gating:
        passed &= bool(ok)
    verdict = ("yes" if ok else "NO") if gating else ("(yes)" if ok else "(no)")
    print(f"| {label} | {stats(mine)} | {stats(own)} | {verdict} |")
print()
print("| ratio, pitch | level, dB: parts / shifted (p90) | above 4 kHz, dB | onsets, ms | image near the seam, dB |")
print("|---|---|---|---|---|")
for case in cases:
    rows = [r for r in results if r["case"] == case]
    cells = []
    for metric in ("level", "hf", "onset", "image_seam"):
        mine, own = values("parts", metric, rows), values("shifted", metric, rows)
        cells.append(f"{np.percentile(mine, 90):.2f} / {np.percentile(own, 90):.2f}" if mine and own else "-")
    print(f"| {case[0]:g}, {case[1]:+d} st | " + " | ".join(cells) + " |")
print()
print("Gate: " + ("passed, the seams are within the one pass's own variation" if passed else
                  "FAILED: keep the one pass"))
sys.exit(0 if passed else 1)
PY
