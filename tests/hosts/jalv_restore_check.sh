#!/usr/bin/env bash
# jalv (an LV2 host, console front end) restores saved states of the plug-in under a dummy JACK
# server: the saved song loads (the "Duracion audio" output is set) and the restore leaves jalv
# quiet (no "out of space" line). Both halves of that are checked: the bundle
# asks for an event buffer large enough for the wave text of a real song (rsz:minimumSize), and a
# restored wave text larger than that whole buffer is dropped instead of being retried, with a
# print, on every cycle. The two restores run side by side in the same server.
# Usage: jalv_restore_check.sh BIN_DIR WORK_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (jalv or jackd is not installed).
set -uo pipefail
bin=$(cd "$1" && pwd)
work=$2
. "$(dirname "$0")/jalv_session.sh"

require_jalv_tools
command -v sordi >/dev/null || { echo "FAIL: sordi is needed to read the bundle's data (Debian's 'sordi')"; exit 1; }

rm -rf "$work" && mkdir -p "$work/lv2"
ln -sfn "$bin/VelmoraSnipwright.lv2" "$work/lv2/VelmoraSnipwright.lv2"
song=$work/song.wav
sox -n -r 44100 -c 2 -b 16 "$song" synth 3 sine 220 vol 0.5

failures=0

# The buffer the bundle asks hosts for on its event output, which carries the messages to the
# editor: the wave text of a real song (400 values, about 3.7 kB) must fit with room to spare.
min_buffer=8192
declared=$(sordi "$bin/VelmoraSnipwright.lv2/VelmoraSnipwright.ttl" 2>/dev/null | awk '
  $2 == "<http://lv2plug.in/ns/lv2core#symbol>" && $3 == "\"lv2_events_out\"" { port = $1 }
  $2 == "<http://lv2plug.in/ns/ext/resize-port#minimumSize>" { split($3, v, "\""); size[$1] = v[2] }
  END { if (port != "") print size[port] }')
if [ -n "$declared" ] && [ "$declared" -ge "$min_buffer" ]; then
  echo "ok    the event output asks for a buffer of $declared bytes"
else
  echo "FAIL: the event output asks for a buffer of ${declared:-unstated} bytes, not at least $min_buffer"
  failures=$((failures + 1))
fi

# The state a host saves after a song was loaded: the song path, the status text and the wave
# text, in lilv's state format. "song" has 400 wave values, as for a real song; "oversized" has a
# wave text larger than the whole buffer asked for, as a damaged or foreign state may hold.
write_state() { # folder, number of wave values; prints the wave text's size
  local wave
  wave=$(awk -v n="$2" 'BEGIN { for (i = 0; i < n; ++i) printf "%.6f ", 0.5 + (i % 97) / 1000.0 }')
  mkdir -p "$1"
  cat >"$1/state.ttl" <<EOF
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
  echo "${#wave}"
}
restores="song oversized"
song_wave=$(write_state "$work/song" 400)
oversized_wave=$(write_state "$work/oversized" 1200)
echo "wave texts: song $song_wave bytes, oversized $oversized_wave bytes"
[ "$oversized_wave" -gt "$min_buffer" ] || { echo "FAIL: the oversized wave text fits the buffer"; exit 1; }

start_jack_server "snipwright-jalv-$$"

# Each jalv is asked for its output controls until the song's duration shows (at most 60 s).
for name in $restores; do
  start_jalv "$name" "$work/$name"
done
for name in $restores; do
  wait_for 60 jalv_monitors_show "$name" 'duration = 3\.0+'
done
# A wave text that does not fit would be retried, with a print, on every cycle (about 10 ms):
# two seconds more after the load show whether any is there.
sleep 2
stop_jalvs

for name in $restores; do
  log=$work/$name.log
  lines=$(wc -l <"$log")
  spam=$(grep -c "out of space" "$log")
  echo "$name: jalv wrote $lines lines, $spam of them about a full event buffer"
  failed=0
  if [ "$spam" -ne 0 ]; then
    grep -m 3 "out of space" "$log"
    echo "FAIL: $name: the plug-in's messages to its editor overflow jalv's event buffer"
    failed=1
  fi
  if grep -Eq '(^|> )duration = 3\.0+$' "$log"; then
    echo "ok    $name: the saved song loaded (Duracion audio = 3 s)"
  else
    grep -E '(^|> )(duration|status) = ' "$log" | tail -n 5
    echo "FAIL: $name: the saved song did not load"
    failed=1
  fi
  if [ $failed -ne 0 ]; then
    echo "--- $name: jalv output (first 40 lines)"
    head -n 40 "$log"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || exit 1
echo "ok"
