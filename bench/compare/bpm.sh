#!/usr/bin/env bash
# Tempo estimate against `aubio tempo` on synthesised drum loops of known tempo: four grooves at
# twelve tempos from 70 to 180 BPM, 8 s and 24 s long, over a -60 dBFS noise floor, 44.1 kHz
# 16-bit stereo WAV. aubio's beat
# tracker needs a few seconds to lock on, so the 8 s set (the length the plug-in suggests) is
# hard for it; the 24 s set shows it settled.
# Accuracy1: within 4 % of the true tempo. Accuracy2: also counting x2, x1/2, x3 and x1/3 of it.
# Time: whole process per file (start-up and decoding included) for both tools.
set -euo pipefail
cli="$SNIPWRIGHT_BUILD/bin/snipwright"
dir="$SNIPWRIGHT_BENCH_TMP/bpm"
mkdir -p "$dir/8s" "$dir/24s"
if ! command -v aubio >/dev/null; then
  echo "| BPM estimate vs aubio tempo | skipped: aubio not installed (apt-get install aubio-tools) | | | |"
  exit 0
fi

python3 - "$dir" <<'PY'
import array, math, random, sys, wave

rate = 44100
lengths = (8, 24)  # seconds: the fragment the plug-in suggests, and a longer one
frames = max(lengths) * rate

def hit(kind, rng):
    if kind == "kick":
        out, phase = [], 0.0
        for i in range(int(0.30 * rate)):
            t = i / rate
            phase += 2 * math.pi * (50 + 60 * math.exp(-t / 0.03)) / rate
            out.append(0.9 * math.exp(-t / 0.08) * math.sin(phase))
        return out
    if kind == "snare":
        return [math.exp(-i / rate / 0.05) * (0.3 * math.sin(2 * math.pi * 190 * i / rate) + 0.4 * rng.uniform(-1, 1))
                for i in range(int(0.20 * rate))]
    length = 0.05 if kind == "hat" else 0.18  # closed or open hat
    out, previous = [], 0.0
    for i in range(int(length * rate)):
        n = rng.uniform(-1, 1)
        out.append(0.25 * math.exp(-i / rate / (length / 4)) * (n - previous))
        previous = n
    return out

# Steps on a 16th-note grid of one 4/4 bar; "swing" delays the odd 16ths by a third of a step.
grooves = {
    "rock": {"kick": [0, 8, 10], "snare": [4, 12], "hat": [0, 2, 4, 6, 8, 10, 12, 14]},
    "house": {"kick": [0, 4, 8, 12], "snare": [4, 12], "open": [2, 6, 10, 14]},
    "halftime": {"kick": [0, 6, 10], "snare": [8], "hat": list(range(16))},
    "swing": {"kick": [0, 7, 10], "snare": [4, 12], "hat": [0, 3, 4, 7, 8, 11, 12, 15], "swing": True},
}
rng = random.Random(5)
sounds = {kind: hit(kind, rng) for kind in ("kick", "snare", "hat", "open")}
for name, groove in grooves.items():
    for bpm in (70, 80, 90, 100, 110, 120, 128, 140, 150, 160, 174, 180):
        mix = [0.0] * frames
        step = 15.0 * rate / bpm
        for bar in range(int(frames / (16 * step)) + 1):
            for kind in ("kick", "snare", "hat", "open"):
                for s in groove.get(kind, []):
                    first = int((bar * 16 + s + (1 / 3 if groove.get("swing") and s % 2 else 0)) * step)
                    if first >= frames:
                        continue
                    sound = sounds[kind][: frames - first]
                    mix[first : first + len(sound)] = [a + b for a, b in zip(mix[first : first + len(sound)], sound)]
        # A noise floor at about -60 dBFS, as recorded loops have: aubio's tracker skips frames
        # of digital silence and then drops beats, which would be unfair to it.
        floor = array.array("h", rng.randbytes(2 * frames))
        mono = array.array("h", (int(max(-1.0, min(1.0, v)) * 32700) + (f >> 10) for v, f in zip(mix, floor)))
        for seconds in lengths:
            n = seconds * rate
            pcm = array.array("h", bytes(4 * n))
            pcm[0::2] = mono[:n]
            pcm[1::2] = mono[:n]
            with wave.open(f"{sys.argv[1]}/{seconds}s/{name}-{bpm}.wav", "wb") as w:
                w.setnchannels(2)
                w.setsampwidth(2)
                w.setframerate(rate)
                w.writeframes(pcm.tobytes())
PY

now() { date +%s.%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
score() { # results file (truth estimate per line), 1 or 2 -> percentage counted correct
  awk -v mode="$2" 'BEGIN { split("1 2 0.5 3 0.3333333333", factor, " ") }
    {
      ok = 0
      for (i = 1; i <= (mode == 1 ? 1 : 5); i++) {
        want = $1 * factor[i]; diff = $2 - want; if (diff < 0) diff = -diff
        if ($2 > 0 && diff <= 0.04 * want) ok = 1
      }
      good += ok; all++
    } END { printf "%.1f", 100 * good / all }' "$1"
}

for seconds in 8 24; do
  files=("$dir/${seconds}s"/*.wav)
  ours="$dir/ours-$seconds.txt"
  theirs="$dir/aubio-$seconds.txt"
  : >"$ours"
  : >"$theirs"
  t0=$(now)
  for f in "${files[@]}"; do
    bpm=$(basename "$f" .wav); bpm=${bpm##*-}
    raw=$("$cli" bpm "$f" --start 0 --end "$seconds" 2>/dev/null | sed -n 's/.*"raw":\([0-9.eE+-]*\).*/\1/p' || true)
    echo "$bpm ${raw:-0}" >>"$ours"
  done
  t1=$(now)
  for f in "${files[@]}"; do
    bpm=$(basename "$f" .wav); bpm=${bpm##*-}
    est=$(aubio tempo "$f" 2>/dev/null | awk '/bpm/ {print $1}' || true)
    echo "$bpm ${est:-0}" >>"$theirs"
  done
  t2=$(now)
  n=${#files[@]}
  a1o=$(score "$ours" 1); a1t=$(score "$theirs" 1)
  a2o=$(score "$ours" 2); a2t=$(score "$theirs" 2)
  mso=$(awk -v a="$t0" -v b="$t1" -v n="$n" 'BEGIN { printf "%.1f", (b - a) * 1000 / n }')
  mst=$(awk -v a="$t1" -v b="$t2" -v n="$n" 'BEGIN { printf "%.1f", (b - a) * 1000 / n }')
  echo "| BPM Accuracy1 (within 4 %), $n drum loops 70-180 BPM, $seconds s | $a1o % | $a1t % (aubio tempo) | $(ratio "$a1o" "$a1t") | - |"
  echo "| BPM Accuracy2 (also x2, x1/2, x3, x1/3), $seconds s | $a2o % | $a2t % (aubio tempo) | $(ratio "$a2o" "$a2t") | - |"
  echo "| BPM time per $seconds s fragment, whole process incl. start-up and decoding | $mso ms | $mst ms (aubio tempo) | $(ratio "$mso" "$mst") | - |"
done
