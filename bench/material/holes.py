"""Silence measure: digital silence inside the proposals of `snipwright render` where the adapted
fragment sounds, in LOOP, CORTES and CONTRATIEMPO, at 8 and 16 slices, LENGTH 100 %, on the
material with known note-ons and on real songs of Debian packages, as markdown tables.

A proposal frame is silent when both of its samples are 0 in the file (the render writes 24-bit
PCM, so anything under about 1e-7 is 0 there). It is a hole when the adapted fragment sounds at
the same frame: the adapted file is taken as silent only in runs of zeros longer than 2 ms, so a
frame where both of its channels cross zero together does not excuse a hole. What the
arrangement asks for is not counted: in CONTRATIEMPO the quarter of each slot that the delay
leaves empty, taken for slots on the regular grid and for slots that follow the slice
boundaries alike, so the measure holds for either slot rule. The fades' single zero frames at
the slots' edges are counted in the raw figure and drop out of the figure for runs over 2 ms.
A fragment whose adapted file itself holds digital silence (over 2 ms) is left out and counted:
there a slice brings its own silence to another place, which is the music's and not a hole.

Every fragment is stretched: source_bpm is what `snipwright bpm` estimates, the target tempo is
100-130 BPM (fixed per fragment by a hash of its name), pitch 0 and +2 on real songs and one of
them per piece on the material.

Usage: holes.py BUILD_DIR MATERIAL_DIR SONG...
A SONG is PATH@START:END (seconds), or PATH for two 8 s fragments from a quarter and from a
little past the middle of the song (none from a song under 20 s).
"""
import json
import os
import shutil
import subprocess
import sys
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from runs import parallel, render, scratch_dir  # noqa: E402
from wavio import read_wav  # noqa: E402

MODES = [(0, "LOOP"), (1, "CORTES"), (2, "CONTRATIEMPO")]
PROPOSALS = ["1 / CERCANA", "2 / ALTERNATIVA", "3 / EXPLORAR"]
COUNTS = [(8, 1), (16, 2)]
SHORT_MS = 2.0


def estimated_bpm(build, path, start, end):
    done = subprocess.run([os.path.join(build, "bin", "snipwright"), "bpm", path, "--start", str(start),
                           "--end", str(end)], capture_output=True, text=True, check=True)
    return float(json.loads(done.stdout)["bpm"])


def song_seconds(build, path):
    done = subprocess.run([os.path.join(build, "bin", "snipwright"), "info", path], capture_output=True, text=True,
                          check=True)
    return float(json.loads(done.stdout)["seconds"])


def song_fragments(build, song):
    path, _, span = song.partition("@")
    if span:
        return [(path, *(float(v) for v in span.split(":")))]
    seconds = song_seconds(build, path)
    if seconds < 20:
        return []  # a jingle, not a song to take fragments from
    starts = sorted({max(0, min(int(seconds * share), int(seconds) - 8)) for share in (0.25, 0.55)})
    return [(path, start, min(start + 8, seconds)) for start in starts]


def target_tempo(name, source_bpm):
    tempo = 100 + zlib.crc32(name.encode()) % 31
    # The stretch takes ratios 0.5-2; a tempo estimate far from the target is taken an octave over.
    while source_bpm / tempo > 2.0:
        source_bpm /= 2
    while source_bpm / tempo < 0.5:
        source_bpm *= 2
    return source_bpm, tempo


def runs_of(mask):
    """(start, length) of every run of True."""
    padded = np.concatenate([[False], mask, [False]])
    edges = np.flatnonzero(padded[1:] != padded[:-1])
    return edges[0::2], edges[1::2] - edges[0::2]


def long_zero_runs(silent, shortest):
    starts, lengths = runs_of(silent)
    out = np.zeros_like(silent)
    for s, n in zip(starts, lengths):
        if n > shortest:
            out[s:s + n] = True
    return out


def asked_silence(mode, frames, slices):
    """Frames the arrangement leaves empty on purpose: CONTRATIEMPO's quarter delay per slot."""
    asked = np.zeros(frames, dtype=bool)
    if mode != 2:
        return asked
    n = len(slices)
    grid = [(frames * i // n, frames * (i + 1) // n) for i in range(n)]
    bounds = np.concatenate([[0], np.cumsum(slices)])
    snapped = [(int(bounds[i]), int(bounds[i + 1])) for i in range(n)]
    for start, end in grid + snapped:
        asked[start:start + (end - start) // 4 + 1] = True
    return asked


def measure_render(folder, mode, slices, rate):
    adapted, _ = read_wav(os.path.join(folder, "Adaptado.wav"))
    frames = len(adapted)
    shortest = int(rate * SHORT_MS / 1000)
    sounding = ~long_zero_runs(np.all(adapted == 0, axis=1), shortest)
    if not sounding.all():
        return None
    allowed = asked_silence(mode, frames, slices)
    figures = []
    for p in range(1, 4):
        proposal, _ = read_wav(os.path.join(folder, f"Propuesta-{p}.wav"))
        if len(proposal) != frames:
            raise RuntimeError(f"{folder}: proposal {p} is {len(proposal)} frames, the adapted {frames}")
        hole = np.all(proposal == 0, axis=1) & sounding & ~allowed
        _, lengths = runs_of(hole)
        longer = lengths[lengths > shortest]
        figures.append((hole.sum() / frames, longer.sum() / frames, (lengths.max() if len(lengths) else 0) / rate * 1000))
    return figures


def job_list(build, material, songs):
    """(class, name, path, start, end, source bpm, tempo, pitches) for every fragment."""
    with open(os.path.join(material, "truth.json")) as f:
        pieces = json.load(f)["pieces"]
    fragments = []
    for k, name in enumerate(sorted(pieces)):
        path = os.path.join(material, "wav", name + ".wav")
        fragments.append(("material", name, path, 0, pieces[name]["seconds"], [0 if k % 2 == 0 else 2]))
    for song_parts in parallel(lambda song: song_fragments(build, song), songs):
        for path, start, end in song_parts:
            fragments.append(("songs", f"{os.path.basename(path)}@{start:g}", path, start, end, [0, 2]))

    def with_tempo(fragment):
        cls, name, path, start, end, pitches = fragment
        source, tempo = target_tempo(name, estimated_bpm(build, path, start, end))
        return [(cls, name, path, start, end, source, tempo, pitch) for pitch in pitches]

    return [job for group in parallel(with_tempo, fragments) for job in group]


def run_job(build, material, job):
    cls, name, path, start, end, source, tempo, pitch = job
    results = {}
    for mode, _ in MODES:
        for count, index in COUNTS:
            folder = os.path.join(scratch_dir(), "render")
            try:
                summary = render(build, path, folder, start=start, end=end, source_bpm=f"{source:.3f}", tempo=tempo,
                                 pitch=pitch, mode=mode, slices=index, length=100)
                figures = measure_render(folder, mode, summary["slices"], summary["rate"])
            finally:
                shutil.rmtree(os.path.dirname(folder), ignore_errors=True)
            if figures is None:
                return cls, name, None
            results[(mode, count)] = figures
    return cls, name, results


def cell(figures):
    raw = 100 * np.mean([f[0] for f in figures])
    longer = 100 * np.mean([f[1] for f in figures])
    longest = max(f[2] for f in figures)
    return f"{raw:.2f} % / {longer:.2f} % / {longest:.1f} ms"


def main():
    build, material, songs = sys.argv[1], sys.argv[2], sys.argv[3:]
    jobs = job_list(build, material, songs)
    done = parallel(lambda job: run_job(build, material, job), jobs)
    print("Each cell: mean share of the proposal that is a hole, all of it / in runs over 2 ms, and "
          "the longest run. Goal on real songs: at most 0.5 % and no run over 20 ms.")
    print()
    for cls, title in (("material", "Material with known note-ons"), ("songs", "Real songs")):
        chosen = [r for c, _, r in done if c == cls and r is not None]
        fragments = {n for c, n, _ in done if c == cls}
        left_out = sorted({n for c, n, r in done if c == cls and r is None})
        if not chosen:
            continue
        print(f"**{title}** ({len(fragments) - len(left_out)} fragments, {len(chosen)} renders per mode and "
              f"slice count" + (f"; left out, silent in places: {', '.join(left_out)}" if left_out else "") + ")")
        print()
        print("| mode | slices | " + " | ".join(PROPOSALS) + " |")
        print("|---|---|" + "---|" * len(PROPOSALS))
        for mode, mode_name in MODES:
            for count, _ in COUNTS:
                row = [cell([r[(mode, count)][p] for r in chosen]) for p in range(3)]
                print(f"| {mode_name} | {count} | " + " | ".join(row) + " |")
        print()


if __name__ == "__main__":
    main()
