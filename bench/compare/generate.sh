#!/usr/bin/env bash
# Cold generation against the stretch alone: `snipwright render` (load, stretch, slices, three
# proposals, normalisation, twelve 24-bit WAV files) against `rubberband -3` (Debian's
# rubberband-cli, the same R3 engine, offline) and `sox tempo ... pitch` (time-domain WSOLA, a
# cheaper and rougher reference), all on the same fragment file: a synthesised 44.1 kHz drum-and-
# chord loop at 100 BPM brought to 120 BPM and up 3 semitones. Whole-process wall time, median
# of 3 runs (and the child's CPU time, steadier on a busy machine). From snipwright_bench: cold
# against the stretch call alone in one process, and warm (another seed, cached stretch) against cold.
set -euo pipefail
cli="$SNIPWRIGHT_BUILD/bin/snipwright"
bench="$SNIPWRIGHT_BUILD/bin/snipwright_bench"
dir="$SNIPWRIGHT_BENCH_TMP/generate"
mkdir -p "$dir"
if ! command -v rubberband >/dev/null; then
  echo "| generate vs rubberband -3 | skipped: rubberband not installed (apt-get install rubberband-cli) | | | |"
  exit 0
fi

python3 - "$dir" "$cli" "$bench" <<'PY'
import array, json, math, os, random, shutil, statistics, subprocess, sys, time, wave

dir, cli, bench = sys.argv[1:4]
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

def median_time(command, cleanup=None, runs=3):
    """Median wall time and median CPU time (user + system) of the child, in seconds."""
    walls, cpus = [], []
    for _ in range(runs):
        if cleanup:
            cleanup()
        before = os.times()
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        walls.append(time.perf_counter() - start)
        after = os.times()
        cpus.append(after.children_user - before.children_user + after.children_system - before.children_system)
    return statistics.median(walls), statistics.median(cpus)

def row(what, ours, reference, goal):
    print(f"| {what} | {ours:.3f} s | {reference:.3f} s | {ours / reference:.2f} | {goal} |")

for seconds in (8, 32):
    song = os.path.join(dir, f"loop{seconds}.wav")
    write_loop(song, seconds)
    out = os.path.join(dir, f"render{seconds}")
    ours = median_time([cli, "render", song, "--out", out, "--end", str(seconds), "--source_bpm", "100",
                        "--tempo", "120", "--pitch", "3", "--mode", "1"],
                       cleanup=lambda: shutil.rmtree(out, ignore_errors=True))
    rb = median_time(["rubberband", "-3", "-q", "-T", "100:120", "-p", "3", song, os.path.join(dir, "rb.wav")])
    sox = median_time(["sox", song, os.path.join(dir, "sox.wav"), "tempo", "-m", "1.2", "pitch", "300"])
    row(f"cold generate {seconds} s (render, wall) vs rubberband -3 (stretch alone)", ours[0], rb[0], "<= 1.15")
    row(f"cold generate {seconds} s (render, CPU) vs rubberband -3 (stretch alone)", ours[1], rb[1], "<= 1.15")
    row(f"cold generate {seconds} s (render, wall) vs sox tempo+pitch", ours[0], sox[0], "reference only")

if os.path.exists(bench):
    result = subprocess.run([bench, "--benchmark_filter=BM_(Generate_8s_(Cold|Warm)|Stretch_8s)", "--benchmark_format=json",
                             "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
                            check=True, capture_output=True, text=True)
    medians = {b["run_name"]: b["real_time"] for b in json.loads(result.stdout)["benchmarks"]
               if b.get("aggregate_name") == "median"}
    warm, cold = medians["BM_Generate_8s_Warm"], medians["BM_Generate_8s_Cold"]
    stretch = medians["BM_Stretch_8s"]
    print(f"| cold generate 8 s vs its own stretch (in process) | {cold:.1f} ms | {stretch:.1f} ms | {cold / stretch:.3f} | <= 1.15 |")
    print(f"| warm generate 8 s (cached stretch) vs cold | {warm:.1f} ms | {cold:.1f} ms | {warm / cold:.3f} | <= 0.05 |")
PY
