"""Cut measure: where `snipwright render` puts the slice boundaries on material with known
note-ons, against the regular grid and aubio's nearest-onset pick, as markdown tables.

A render with source_bpm equal to tempo and pitch 0 does not stretch, so the slices' lengths
(the render's JSON summary lists them) add up to boundaries in the material's own frames. Each
inner boundary i of N has a nominal position floor(F*i/N) and a search radius
floor(floor(F/N)/4), as the slicing step has. A boundary "should snap" when a true onset lies
within the radius of its nominal position; those are scored by the signed distance from the
boundary to the nearest true onset (negative: the cut is before the attack). The others are
counted apart: they should stay on the grid.

aubio's pick: `aubioonset` with its defaults (hfc, 512/256, threshold 0.3, minimum interval 12 ms,
silence -90 dB) on the same file; for each nominal boundary the aubio onset nearest to it within
the radius, else the nominal position.

Usage: cuts.py BUILD_DIR MATERIAL_DIR [--pieces]   (--pieces: a line per piece as well)
"""
import json
import os
import shutil
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from runs import median_ms, parallel, percent, render, scratch_dir  # noqa: E402
from wavio import RATE  # noqa: E402

SLICE_INDEX = {4: 0, 8: 1, 16: 2}
COUNTS = (8, 16)
TOLERANCE = RATE // 100  # 10 ms
CLASSES = [("midi", "MIDI renders (fluidsynth, GM sound font)"),
           ("drums", "Drum hits over sustained bass and pads (synthesised)")]
METHODS = ("ours", "aubio", "grid")
HARD_CASES = ["drums-snare300-bass55", "drums-snare300-dry", "drums-hats-pad-120", "drums-hats16-pad-100",
              "drums-hats-loudpad-112"]


def our_boundaries(build, material, name, piece, count):
    out = os.path.join(scratch_dir(), "render")
    try:
        summary = render(build, os.path.join(material, "wav", name + ".wav"), out, start=0, end=piece["seconds"],
                         source_bpm=120, tempo=120, pitch=0, slices=SLICE_INDEX[count])
    finally:
        shutil.rmtree(os.path.dirname(out), ignore_errors=True)
    lengths = summary["slices"]
    if len(lengths) != count or sum(lengths) != summary["frames"]:
        raise RuntimeError(f"{name}: the slices do not add up to the fragment")
    return summary["frames"], list(np.cumsum(lengths)[:-1])


def aubio_onsets(path):
    done = subprocess.run(["aubioonset", "-i", path, "-T", "samples"], capture_output=True, text=True, check=True)
    return np.array(sorted(int(round(float(v))) for v in done.stdout.split()), dtype=np.int64)


def nearest_within(candidates, target, radius):
    if len(candidates) == 0:
        return None
    k = np.searchsorted(candidates, target)
    best = None
    for c in candidates[max(k - 1, 0):k + 1]:
        if abs(int(c) - target) <= radius and (best is None or abs(int(c) - target) < abs(best - target)):
            best = int(c)
    return best


def score(onsets, frames, count, boundaries):
    """Per inner boundary: (signed offset to the nearest true onset, or None when no onset is
    within reach of the nominal position, and whether it stayed on the grid)."""
    radius = frames // count // 4
    rows = []
    for i, b in enumerate(boundaries, start=1):
        nominal = frames * i // count
        if nearest_within(onsets, nominal, radius) is None:
            rows.append((None, b == nominal))
            continue
        k = np.searchsorted(onsets, b)
        near = [int(o) for o in onsets[max(k - 1, 0):k + 1]]
        offset = min((b - o for o in near), key=lambda d: (abs(d), d))
        rows.append((offset, b == nominal))
    return rows


def measure(build, material, name, piece):
    onsets = np.array(piece["onsets"], dtype=np.int64)
    aubio = aubio_onsets(os.path.join(material, "wav", name + ".wav"))
    result = {}
    for count in COUNTS:
        frames, ours = our_boundaries(build, material, name, piece, count)
        radius = frames // count // 4
        grid = [frames * i // count for i in range(1, count)]
        picked = [p if (p := nearest_within(aubio, g, radius)) is not None else g for g in grid]
        for method, bounds in (("ours", ours), ("aubio", picked), ("grid", grid)):
            result[(count, method)] = score(onsets, frames, count, bounds)
    return result


def summary(rows):
    """(boundaries that should snap, within 10 ms, before of those, signed ms of those within)."""
    snap = [r[0] for r in rows if r[0] is not None]
    within = [d for d in snap if abs(d) <= TOLERANCE]
    before = [d for d in within if d <= 0]
    return snap, within, before, [d * 1000.0 / RATE for d in within]


def pieces_table(title, results, names):
    lines = [f"**{title}** (within 10 ms / of those before / median offset of those)", "",
             "| piece | slices | ours | aubio |", "|---|---|---|---|"]
    for name in names:
        for count in COUNTS:
            cells = []
            for method in ("ours", "aubio"):
                snap, within, before, ms = summary(results[name][(count, method)])
                cells.append(f"{len(within)} of {len(snap)} / {len(before)} / {median_ms(ms)}")
            lines.append(f"| {name} | {count} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def table(title, rows_by_key, pieces):
    lines = [f"**{title}** ({pieces} pieces)", "",
             "| slices | cut | should snap | within 10 ms of an onset | of those 0-10 ms before it | "
             "median offset of those | median distance, all | no onset in reach: kept on the grid |",
             "|---|---|---|---|---|---|---|---|"]
    for count in COUNTS:
        for method in METHODS:
            rows = rows_by_key.get((count, method), [])
            snap, within, before, ms = summary(rows)
            alone = [r for r in rows if r[0] is None]
            kept = sum(1 for r in alone if r[1])
            distance = f"{np.median(np.abs(snap)) * 1000.0 / RATE:.1f} ms" if snap else "-"
            lines.append(f"| {count} | {method} | {len(snap)} | {percent(len(within), len(snap))} | "
                         f"{percent(len(before), len(within))} | {median_ms(ms)} | {distance} | "
                         f"{kept} of {len(alone)} |")
    return "\n".join(lines)


def main():
    build, material = sys.argv[1], sys.argv[2]
    with open(os.path.join(material, "truth.json")) as f:
        pieces = json.load(f)["pieces"]
    names = sorted(pieces)
    results = dict(zip(names, parallel(lambda n: measure(build, material, n, pieces[n]), names)))
    print("Offsets are boundary minus the nearest true onset: negative is before the attack.")
    print("Goals: at least 90 % within 10 ms, at least 80 % of those 0-10 ms before the onset, "
          "ahead of aubio.")
    print()
    for cls, title in CLASSES + [(None, "All material")]:
        chosen = [n for n in names if cls is None or pieces[n]["class"] == cls]
        merged = {}
        for n in chosen:
            for key, rows in results[n].items():
                merged.setdefault(key, []).extend(rows)
        print(table(title, merged, len(chosen)))
        print()
    print(pieces_table("The hard cases, piece by piece", results, HARD_CASES))
    print()
    if "--pieces" in sys.argv[3:]:
        print(pieces_table("Every piece", results, names))
        print()


if __name__ == "__main__":
    main()
