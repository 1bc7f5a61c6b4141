#!/usr/bin/env bash
# Song import and WAV writing against reference tools on the very same files, every run a fresh
# process (bench/lib/wholeprocess.py): CPU time, wall time and peak memory, medians of 3; the
# rows with a goal take 5 runs of each side in turn, so load from other work falls on both.
#   MP3 load  (10 min, 44.1 kHz stereo, 192 kbps)  `snipwright info`  vs  mpg123 -s, ffmpeg
#   Ogg Vorbis load (10 min, 44.1 kHz stereo, sox's default quality)  `snipwright info`  vs
#             oggdec -o - (when vorbis-tools is installed)
#   WAV load  (250 MB, 24-bit and 32-bit float, 96 kHz stereo)  `snipwright info`  vs  cat
#   WAV write (64 s, 48 kHz stereo, 24-bit; and the twelve files of an 8 s render)  vs  dd of the
#             same bytes. The writer flushes every file to the disk before it takes its name, so
#             dd flushes too (conv=fsync); a plain dd row shows what the flush costs. The write
#             rows time the write phase inside a fresh process (the audio already in memory).
set -euo pipefail
cli="$SNIPWRIGHT_BUILD/bin/snipwright"
writer="$SNIPWRIGHT_BUILD/bin/snipwright_write_wav"
dir="$SNIPWRIGHT_BENCH_TMP/audiofile"
mkdir -p "$dir"
for tool in sox lame mpg123; do
  if ! command -v "$tool" >/dev/null; then
    echo "| audio files | skipped: $tool not installed | | | |"
    exit 0
  fi
done

mp3="$dir/song-10min.mp3"
[ -e "$mp3" ] || sox -r 44100 -c 2 -n -b 16 -t wav - synth 600 sine 110-1760 sine 3000 tremolo 5 60 gain -6 \
  2>/dev/null | lame --quiet -b 192 - "$mp3"
ogg="$dir/song-10min.ogg"
[ -e "$ogg" ] || sox -r 44100 -c 2 -n -b 16 -t wav - synth 600 sine 110-1760 sine 3000 tremolo 5 60 gain -6 \
  2>/dev/null | sox -t wav - -t vorbis "$ogg"

python3 - "$dir" "$cli" "$writer" <<'PY'
import os, shutil, struct, sys

sys.path.insert(0, os.environ["SNIPWRIGHT_BENCH_LIB"])
from wholeprocess import measure, measure_pair, measure_reported, row

folder, cli, writer = sys.argv[1:4]

def make_wav(path, tag, bits, rate, size):
    """About `size` bytes of noise-like stereo samples (a repeated random block), 96 kHz."""
    if os.path.exists(path):
        return
    align = 2 * bits // 8
    data = (size - 44) // align * align
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + data) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, tag, 2, rate, rate * align, align, bits) +
                b"data" + struct.pack("<I", data))
        block = os.urandom(1 << 20)
        if tag == 3:  # floats in -0.5..0.5: random bytes would hold NaNs
            block = struct.pack(f"<{len(block) // 4}f", *((b / 512.0) - 0.25 for b in block[: len(block) // 4]))
        for start in range(0, data, len(block)):
            f.write(block[: min(len(block), data - start)])

mp3 = os.path.join(folder, "song-10min.mp3")
wav24 = os.path.join(folder, "song-250MB-24bit.wav")
wav32 = os.path.join(folder, "song-250MB-float.wav")
make_wav(wav24, 1, 24, 96000, 250_000_000)
make_wav(wav32, 3, 32, 96000, 250_000_000)

ours, mpg123 = measure_pair([cli, "info", mp3], ["mpg123", "-q", "-s", mp3])
row("MP3 load, 10 min 44.1 kHz stereo 192 kbps (`snipwright info`)", ours, mpg123, "mpg123 -s", "<= 1.10x")
if shutil.which("ffmpeg"):
    row("MP3 load, same file", ours,
        measure(["ffmpeg", "-v", "quiet", "-i", mp3, "-f", "s16le", "-y", "/dev/null"]), "ffmpeg to s16le", "-")
ogg = os.path.join(folder, "song-10min.ogg")
if shutil.which("oggdec"):
    row("Ogg Vorbis load, 10 min 44.1 kHz stereo (`snipwright info`)",
        *measure_pair([cli, "info", ogg], ["oggdec", "-Q", "-o", "-", ogg]), "oggdec -o -", "<= 1.10x")
else:
    print("| Ogg Vorbis load | skipped: oggdec not installed (vorbis-tools) | | | |")
for name, path in (("24-bit", wav24), ("32-bit float", wav32)):
    row(f"WAV load, 250 MB {name} stereo 96 kHz (`snipwright info`)",
        *measure_pair([cli, "info", path], ["cat", path]), "cat", "<= 4x")

def remove(path):
    return lambda: shutil.rmtree(path, ignore_errors=True) if os.path.isdir(path) else \
        (os.remove(path) if os.path.exists(path) else None)

def dd(path, count, flush):
    return ["dd", "if=/dev/zero", f"of={path}", "bs=1M", f"count={count}", "iflag=count_bytes", "status=none"] + \
        (["conv=fsync"] if flush else [])

one = os.path.join(folder, "written-64s.wav")
write64 = measure_reported([writer, "file", "64", one], before=remove(one))
bytes64 = 44 + 64 * 48000 * 6
row("WAV write, 64 s 48 kHz stereo 24-bit, write phase", write64,
    measure(dd(os.path.join(folder, "dd-64s"), bytes64, True)), "dd conv=fsync, same bytes", "<= 1.5x")
row("WAV write, same, against an unflushed copy", write64,
    measure(dd(os.path.join(folder, "dd-64s"), bytes64, False)), "dd, same bytes, no flush", "-")
rendered = os.path.join(folder, "written-render")
render = measure_reported([writer, "render", "8", rendered], before=remove(rendered))
files = sum(os.path.getsize(os.path.join(rendered, f)) for f in os.listdir(rendered))
row("render write phase, the 12 files of an 8 s fragment", render,
    measure(dd(os.path.join(folder, "dd-render"), files, True)), "dd conv=fsync, same bytes", "<= 1.5x")
PY
