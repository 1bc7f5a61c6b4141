#!/usr/bin/env bash
# Song import, resampling and WAV writing against reference tools on the very same files.
# Ours: the snipwright_bench cases (in-process, inputs made in $SNIPWRIGHT_BENCH_TMP/audiofile),
# best of 5 repetitions. References: the whole tool process, best of 5 runs.
# Each cell shows CPU time (user + system) and wall time; the ratio is taken on CPU time, which
# stays meaningful when other work shares the machine (wall time then mostly measures waiting).
#   MP3 load  (10 min, 44.1 kHz stereo, 192 kbps)  vs  mpg123 -s FILE > /dev/null  (and ffmpeg)
#   WAV load  (250 MB, 24-bit stereo, 96 kHz)      vs  cat FILE > /dev/null
#   WAV write (64 s, 48 kHz stereo, 24-bit)        vs  dd of the same byte count
set -euo pipefail
bench="$SNIPWRIGHT_BUILD/bin/snipwright_bench"
dir="$SNIPWRIGHT_BENCH_TMP/audiofile"
mkdir -p "$dir"
for tool in sox lame mpg123; do
  if ! command -v "$tool" >/dev/null; then
    echo "| audio files | skipped: $tool not installed | | | |"
    exit 0
  fi
done

"$bench" --benchmark_filter='BM_(LoadMp3_10min|LoadWav_250MB|Resample_32s_96k|WriteWav_64s)' \
  --benchmark_repetitions=5 --benchmark_format=json --benchmark_out="$dir/ours.json" \
  --benchmark_out_format=json >/dev/null

python3 - "$dir" <<'PY'
import json, os, resource, shutil, subprocess, sys, time

folder = sys.argv[1]
runs = [b for b in json.load(open(os.path.join(folder, "ours.json")))["benchmarks"]
        if b.get("run_type") == "iteration"]

def ours(name):
    mine = [b for b in runs if b["name"].startswith(name)]
    best = min(mine, key=lambda b: b["cpu_time"])
    return best["cpu_time"], min(b["real_time"] for b in mine)  # milliseconds

def reference(command, repeat=5):
    best_cpu = best_wall = float("inf")
    for _ in range(repeat):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        best_cpu, best_wall = min(best_cpu, cpu), min(best_wall, wall)
    return best_cpu * 1000.0, best_wall * 1000.0

def cell(times):
    return f"{times[0]:.1f} ms cpu, {times[1]:.1f} ms wall"

def row(what, mine, ref_name, ref, goal):
    if ref is None:
        print(f"| {what} | {cell(mine)} | {ref_name} | | {goal} |")
    else:
        print(f"| {what} | {cell(mine)} | {cell(ref)} ({ref_name}) | {mine[0] / ref[0]:.2f}x | {goal} |")

mp3 = os.path.join(folder, "song-10min.mp3")
wav = os.path.join(folder, "song-250MB.wav")
out = os.path.join(folder, "dd-64s.wav")
write_bytes = 44 + 64 * 48000 * 2 * 3

row("MP3 load, 10 min 44.1 kHz stereo 192 kbps", ours("BM_LoadMp3_10min"),
    "mpg123 -s", reference(f"mpg123 -q -s '{mp3}' > /dev/null"), "<= 1.05x")
if shutil.which("ffmpeg"):
    row("MP3 load, same file", ours("BM_LoadMp3_10min"), "ffmpeg to s16le",
        reference(f"ffmpeg -v quiet -i '{mp3}' -f s16le -y /dev/null"), "<= 1.05x")
else:
    print("| MP3 load, same file | | skipped: ffmpeg not installed | | <= 1.05x |")
row("WAV load, 250 MB 24-bit stereo 96 kHz", ours("BM_LoadWav_250MB"),
    "cat", reference(f"cat '{wav}' > /dev/null"), "<= 1.5x")
row("Resample 32 s stereo 96 -> 48 kHz", ours("BM_Resample_32s_96k"), "none", None, "<= 50 ms")
row("WAV write, 64 s 48 kHz stereo 24-bit", ours("BM_WriteWav_64s"),
    "dd, same bytes",
    reference(f"dd if=/dev/zero of='{out}' bs=12288 count={write_bytes} iflag=count_bytes status=none"),
    "<= 1.5x")
PY
