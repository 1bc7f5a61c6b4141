#!/usr/bin/env bash
# jalv (an LV2 host, console front end) restores a saved state of the plug-in under a dummy JACK
# server and runs for 10 s: the saved song loads (the "Duracion audio" output is set) and the
# restore leaves jalv quiet (no "out of space" line: the plug-in's messages to its editor fit the
# event buffer the bundle asks for, and nothing is retried on every cycle).
# Usage: jalv_restore_check.sh BIN_DIR WORK_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (jalv or jackd is not installed).
set -uo pipefail
bin=$(cd "$1" && pwd)
work=$2
uri="https://velmora.example/plugins/snipwright"

command -v jalv >/dev/null || { echo "SKIP: jalv not found; install Debian's 'jalv'"; exit 77; }
command -v jackd >/dev/null || { echo "SKIP: jackd not found; install Debian's 'jackd2'"; exit 77; }
command -v sox >/dev/null || { echo "SKIP: sox not found; install Debian's 'sox'"; exit 77; }
[ -d "$bin/VelmoraSnipwright.lv2" ] || { echo "FAIL: $bin/VelmoraSnipwright.lv2 was not built"; exit 1; }

rm -rf "$work" && mkdir -p "$work/lv2" "$work/state"
ln -sfn "$bin/VelmoraSnipwright.lv2" "$work/lv2/VelmoraSnipwright.lv2"
song=$work/song.wav
sox -n -r 44100 -c 2 -b 16 "$song" synth 3 sine 220 vol 0.5

# The state a host saves after a song was loaded: the song path, the status text and the
# 400-value wave text (about 3.7 kB, as for a real song), in lilv's state format.
wave=$(awk 'BEGIN { for (i = 0; i < 400; ++i) printf "%.6f ", 0.5 + (i % 97) / 1000.0 }')
cat >"$work/state/state.ttl" <<EOF
@prefix atom: <http://lv2plug.in/ns/ext/atom#> .
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
	a pset:Preset ;
	lv2:appliesTo <$uri> ;
	state:state [
		<$uri#source> <file://$song> ;
		<$uri#info> "1 0 3 0 1 0 3 100 0 0 Audio listo." ;
		<$uri#wave> "$wave"
	] .
EOF

server="snipwright-jalv-$$"
export JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER=$server
unset DISPLAY WAYLAND_DISPLAY
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
jalv_pid=""
cleanup() {
  [ -n "$jalv_pid" ] && kill "$jalv_pid" 2>/dev/null
  kill "$jackd_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
sleep 2
kill -0 "$jackd_pid" 2>/dev/null || { cat "$work/jackd.log"; echo "FAIL: the dummy JACK server did not start"; exit 1; }

# The console front end takes commands on stdin: after 9 s, "monitors" prints the output controls.
LV2_PATH="$work/lv2:/usr/lib/lv2" jalv -n snipwright-jalv -l "$work/state" "$uri" \
  < <(sleep 9; echo monitors; sleep 6) >"$work/jalv.log" 2>&1 &
jalv_pid=$!
sleep 10
kill -INT "$jalv_pid" 2>/dev/null
for _ in 1 2 3 4 5; do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 1; done
kill -KILL "$jalv_pid" 2>/dev/null
jalv_pid=""

failures=0
lines=$(wc -l <"$work/jalv.log")
spam=$(grep -c "out of space" "$work/jalv.log")
echo "jalv wrote $lines lines in 10 s, $spam of them about a full event buffer"
if [ "$spam" -ne 0 ]; then
  grep -m 3 "out of space" "$work/jalv.log"
  echo "FAIL: the plug-in's messages to its editor overflow jalv's event buffer"
  failures=$((failures + 1))
fi
if grep -Eq '(^|> )duration = 3\.0+$' "$work/jalv.log"; then
  echo "ok    the saved song loaded (Duracion audio = 3 s)"
else
  grep -E '(^|> )(duration|status) = ' "$work/jalv.log" | tail -n 5
  echo "FAIL: the saved song did not load"
  failures=$((failures + 1))
fi
if [ $failures -ne 0 ]; then
  echo "--- jalv output (first 40 lines)"
  head -n 40 "$work/jalv.log"
  exit 1
fi
echo "ok"
