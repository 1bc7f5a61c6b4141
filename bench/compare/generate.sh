#!/usr/bin/env bash
# Cold generation against the stretch alone: `snipwright render` (load, stretch, slices, three
# proposals, normalisation, twelve 24-bit WAV files flushed to the disk) against
# `rubberband -3 --centre-focus --ignore-clipping` (Debian's rubberband-cli with its library
# 3.1.2: the same R3 engine, offline, with the channels processed together as ours are and the
# render's pitch factor; one WAV file; without --ignore-clipping it would run the whole stretch
# again, quieter, whenever its output clips) on the same fragment file: a synthesised 44.1 kHz
# drum-and-chord loop at 100 BPM brought to 120 BPM and up 3 semitones, 8 s and 32 s long. Our
# render runs Rubber Band 3.3.0 built with FFTW, which the goal of the 8 s row asks to show. For reference only:
# `rubberband -3` with its default of channels apart (a different, slightly cheaper stretch) and
# `sox tempo ... pitch` (time-domain WSOLA, cheaper and rougher). Every run a fresh process
# (bench/lib/wholeprocess.py): CPU, wall and peak memory, medians of 5 runs of ours and the
# reference taken in turn (3 for the reference-only rows).
set -euo pipefail
cli="$SNIPWRIGHT_BUILD/bin/snipwright"
dir="$SNIPWRIGHT_BENCH_TMP/generate"
mkdir -p "$dir"
if ! command -v rubberband >/dev/null; then
  echo "| generate vs rubberband -3 | skipped: rubberband not installed (apt-get install rubberband-cli) | | | |"
  exit 0
fi

python3 - "$dir" "$cli" <<'PY'
import array, math, os, random, shutil, struct, sys

sys.path.insert(0, os.environ["SNIPWRIGHT_BENCH_LIB"])
import wave
from wholeprocess import measure, measure_pair, row

dir, cli = sys.argv[1:3]
rate, bpm = 44100, 100.0

def write_loop(path, seconds):
    frames = int(seconds * rate)
    mix = [0.0] * frames
    rng = random.Random(3)
    step = 15.0 * rate / bpm
    for s in range(int(frames / step) + 1):
        first = int(s * step)
        kind = "kick" if s % 16 in (0, 8, 10) else "snare" if s % 16 in (4, 12) else "hat" if s % 2 == 0 else None
        length = {"kick": 0.3, "snare": 0.2, "hat": 0.05, None: 0}[kind]
        phase, prev = 0.0, 0.0
        for i in range(min(int(length * rate), frames - first)):
            t = i / rate
            if kind == "kick":
                phase += 2 * math.pi * (50 + 60 * math.exp(-t / 0.03)) / rate
                v = 0.8 * math.exp(-t / 0.08) * math.sin(phase)
            elif kind == "snare":
                v = math.exp(-t / 0.05) * (0.25 * math.sin(2 * math.pi * 190 * t) + 0.35 * rng.uniform(-1, 1))
            else:
                n = rng.uniform(-1, 1)
                v, prev = 0.2 * math.exp(-t / 0.012) * (n - prev), n
            mix[first + i] += v
    chord = (220.0, 277.18, 329.63)  # A major, held under the beat
    for i in range(frames):
        mix[i] += sum(0.06 * math.sin(2 * math.pi * f * i / rate) for f in chord)
    data = array.array("h", (max(-32767, min(32767, int(v * 32767))) for v in mix for _ in (0, 1)))
    with wave.open(path, "wb") as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate); w.writeframes(data.tobytes())

for seconds in (8, 32):
    song = os.path.join(dir, f"loop{seconds}.wav")
    write_loop(song, seconds)
    out = os.path.join(dir, f"render{seconds}")
    stretch = ["rubberband", "-3", "-q", "-T", "100:120", "-p", "3", song, os.path.join(dir, "rb.wav")]
    # A render keeps the pitch factor 2^(3/12) as a 32-bit float; given that value, the tool
    # stretches exactly as the render does.
    factor = struct.unpack("f", struct.pack("f", 2 ** (3 / 12)))[0]
    same = ["rubberband", "-3", "-q", "--centre-focus", "--ignore-clipping", "-T", "100:120", "-f",
            repr(factor), song, os.path.join(dir, "rb.wav")]
    ours, rb = measure_pair([cli, "render", song, "--out", out, "--end", str(seconds), "--source_bpm", "100",
                             "--tempo", "120", "--pitch", "3", "--mode", "1"],
                            same, before=lambda: shutil.rmtree(out, ignore_errors=True))
    row(f"cold generate {seconds} s (`snipwright render`)", ours, rb,
        "rubberband -3 --centre-focus --ignore-clipping, the same stretch alone",
        "<= 0.80x" if seconds == 8 else "<= 1.05x")
    row(f"cold generate {seconds} s (`snipwright render`)", ours, measure(stretch),
        "rubberband -3, channels apart", "reference only")
    # Both on the same two cores, as on a small laptop: the render may stretch in two parts at
    # once, the tool runs one.
    two_cores = ["taskset", "-c", "0,1"]
    ours2, rb2 = measure_pair(two_cores + [cli, "render", song, "--out", out, "--end", str(seconds),
                                           "--source_bpm", "100", "--tempo", "120", "--pitch", "3", "--mode", "1"],
                              two_cores + same, before=lambda: shutil.rmtree(out, ignore_errors=True))
    row(f"cold generate {seconds} s on two cores (`taskset -c 0,1 snipwright render`)", ours2, rb2,
        "taskset -c 0,1 rubberband -3 --centre-focus --ignore-clipping, the same stretch alone", "<= 0.45x")
    if seconds == 8:
        sox = measure(["sox", song, os.path.join(dir, "sox.wav"), "tempo", "-m", "1.2", "pitch", "300"])
        row(f"cold generate {seconds} s (`snipwright render`)", ours, sox, "sox tempo+pitch", "reference only")
PY
