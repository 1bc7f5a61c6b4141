#!/usr/bin/env bash
# Writes the fuzzers' starting inputs into OUT/<harness>/: short songs in every format the reader
# takes (made with sox and lame; a format a tool cannot write is left out), and small scripts of
# editor events and plug-in commands. Usage: tests/fuzz/make-seeds.sh OUT
set -euo pipefail
out=${1:?usage: make-seeds.sh OUT}
rm -rf "$out"
mkdir -p "$out"/{fuzz_wav_decoder,fuzz_mp3_decoder,fuzz_song_reader,fuzz_editor_intake,fuzz_command_channel}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Songs: a tenth of a second and a little more (the shortest song taken), low rates to stay small.
tone() { sox -q -n -r "$1" -c "$2" "${@:3}" synth 0.11 sine 440 gain -6; }
wav=$out/fuzz_wav_decoder
tone 16000 1 -b 16 "$wav/mono16.wav"
tone 16000 2 -b 24 "$wav/stereo24.wav"
tone 16000 1 -b 32 -e signed-integer "$wav/mono32.wav"
tone 16000 1 -b 32 -e floating-point "$wav/float32.wav"
tone 16000 1 -b 64 -e floating-point "$wav/float64.wav"
tone 16000 1 -b 8 "$wav/unsigned8.wav"               # refused: 8-bit
tone 16000 3 -b 16 "$wav/threechannels.wav"          # refused: more than two channels, extensible header
tone 16000 1 -b 16 -t wavpcm "$wav/plainheader.wav"
tone 8000 1 -b 16 "$wav/lowrate.wav"                 # refused: rate below 16 kHz

mp3=$out/fuzz_mp3_decoder
tone 16000 1 -b 16 "$work/mono16k.wav"
sox -q -n -r 44100 -c 2 -b 16 "$work/stereo44k.wav" synth 0.2 sine 440 sine 660 gain -6
lame --quiet -b 32 "$work/mono16k.wav" "$mp3/cbr-mpeg2.mp3"
lame --quiet -V 6 "$work/stereo44k.wav" "$mp3/vbr-xing.mp3"
lame --quiet -b 64 --tt title --ta artist --add-id3v2 "$work/stereo44k.wav" "$mp3/id3v2.mp3"
lame --quiet -b 8 --resample 8 "$work/mono16k.wav" "$mp3/mpeg25.mp3"
lame --quiet -b 32 -t "$work/mono16k.wav" "$mp3/no-info-tag.mp3"

reader=$out/fuzz_song_reader
cp "$wav/stereo24.wav" "$wav/float32.wav" "$mp3/vbr-xing.mp3" "$mp3/id3v2.mp3" "$reader/"
for type in flac aiff ogg opus caf w64; do
  tone 16000 1 -b 16 -t "$type" "$reader/song.$type" 2>/dev/null || rm -f "$reader/song.$type"
done
printf 'not a song at all, just text long enough to pass the size check' >"$reader/text.txt"

# Editor events, one per line (see EditorIntakeFuzz.cpp).
ed=$out/fuzz_editor_intake
wave=$(for i in $(seq 0 399); do printf '%s ' "0.$((i % 10))"; done)
printf '%s\n' "info 1 0 30 0 1 0 8 100 0 0 Audio listo. Marca un fragmento. 0 1" "wave $wave" \
  "param 0 2" "param 1 6.5" "param 19 3" "param 22 0" >"$ed/loaded"
printf '%s\n' "idle 0 2 50 30 10 1 0 8 100 0 0 Generando... 1 0" "idle 1 3 100 30 10 0 0 8 120 1 1 Listo: compara 1 3" \
  "program 2" "param 5 2" "press 1 540 300" "motion 600 300" "release 1 600 300" >"$ed/generated"
printf '%s\n' "info 6 0 0 0 1 0 8 100 3 0 No se pudo abrir el audio. 2 6" "dialog 2" "file /tmp/cortes" \
  "scroll 100 700 1" "param 7 3" "info 9 0 0 0 1 0 0 0 0 0  3 7" >"$ed/failed"

# Values no well-behaved host or plug-in sends: non-finite and huge numbers everywhere.
printf '%s\n' "param 5 1e30" "param 6 -1e30" "param 7 nan" "param 19 inf" "program 7" \
  "info 2 nan 30 0 1 0 8 nan 1 1 Listo 1 0" "idle 1 3 100 30 10 0 0 8 nan 2 1 x 1 3" "motion nan nan" \
  "press 1 1e30 -1e30" "scroll nan 700 inf" >"$ed/hostile"

# Plug-in commands, one per line (see CommandChannelFuzz.cpp).
cc=$out/fuzz_command_channel
printf '%s\n' "source=song" "run" "@3=120" "generate=1" "action=3" "run" "action=stop" >"$cc/load-generate"
printf '%s\n' "action= 3x" "action=16" "action=-1" "action=cancel" "info=1" "generate=" "#2" "run" >"$cc/actions"
printf '%s\n' "source=missing" "analyze=1" "export=out.wav" "cuts=folder" "@14=1" "run" >"$cc/failures"
printf '%s\n' "source=song" "wait" "source=na"$'\xff'"me" "wait" "source=en"$'\xfe'"d" "source=velmora-path:%FF" "wait" \
  "action=stop" >"$cc/damaged-bytes"
printf '%s\n' "source=song" "wait" "source=missing" "wait" "generate=1" "source=missing" "action=cancel" \
  "wait" "action=stop" >"$cc/failed-load-keeps-song"
printf '%s\n' "source=song" "@3=nan" "@0=1e30" "@1=-inf" "#99" "action=2147483648" "run" >"$cc/hostile"
