#!/usr/bin/env bash
# What the standalone editor costs while a result is previewed: the process's CPU time over a
# window of WINDOW seconds (default 20), as a share of one core, with software OpenGL (Mesa
# llvmpipe, as on machines without a GPU driver) under a private Xvfb and a dummy JACK server.
# It loads a song through the framework's own file browser, creates the proposals, plays the
# adapted result on repeat and reads utime + stime from /proc.
# Prints one line: "preview cpu: P % of a core over W s". With SHOT=FILE.png it also saves a
# screenshot of the screen taken during the window, to see that the preview was playing.
# Usage: bench/editor-preview-cpu.sh STANDALONE [WINDOW]
set -euo pipefail
app=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
window_seconds=${2:-20}
for tool in Xvfb jackd xdotool sox; do
    command -v "$tool" >/dev/null || { echo "editor-preview-cpu: $tool missing" >&2; exit 77; }
done

work=$(mktemp -d)
xvfb_pid= jack_pid= app_pid=
cleanup() {
    for pid in $app_pid $jack_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
server=snipwright-cpu-$$
jackd -n "$server" -d dummy -r 48000 -p 512 >/dev/null 2>&1 &
jack_pid=$!
sleep 1
export JACK_DEFAULT_SERVER=$server

# Ten seconds of clicks at 120 BPM, the only file in the folder the browser opens in.
mkdir "$work/song"
sox -n -r 44100 -c 2 "$work/song/beat.wav" synth 0.5 sine 60:40 fade q 0.005 0.5 0.45 repeat 19

# No session bus and no helper dialog program: the framework's own browser opens, in the user's
# folder, here the song's.
(cd "$work/song" && exec env -u DBUS_SESSION_BUS_ADDRESS PATH=/usr/bin/nonexistent HOME="$work/song" \
    XDG_CONFIG_HOME="$work/song/.config" \
    LIBGL_ALWAYS_SOFTWARE=1 VELMORA_NO_AUTOCONNECT=1 "$app") >"$work/app.log" 2>&1 &
app_pid=$!
win=
for _ in $(seq 300); do
    win=$(xdotool search --onlyvisible --name '^Velmora Snipwright$' 2>/dev/null | head -n 1) || true
    [ -n "$win" ] && break
    sleep 0.2
done
[ -n "$win" ] || { echo "editor-preview-cpu: the editor window did not appear" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
click() { xdotool mousemove $((WX + $1 * WW / 1080)) $((WY + $2 * WH / 820)) click 1; }

sleep 2
click 130 120 # CARGAR
dialog=
for _ in $(seq 100); do
    dialog=$(xdotool search --name '^Cargar cancion WAV o MP3$' 2>/dev/null | head -n 1) || true
    [ -n "$dialog" ] && break
    sleep 0.2
done
[ -n "$dialog" ] || { echo "editor-preview-cpu: the load dialog did not open" >&2; exit 1; }
sleep 1
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + 120)) $((Y + 59)) click 1
sleep 0.5
xdotool mousemove $((X + WIDTH - 45)) $((Y + HEIGHT - 17)) click 1
sleep 4
click 905 120 # CREAR 3 PROPUESTAS
sleep 8
# Whether the preview is playing: ESCUCHAR reads PAUSAR on the active colour.
playing() {
    import -window root "$work/shot.png"
    [ "$(convert "$work/shot.png" -crop "1x1+$((WX + 50 * WW / 1080))+$((WY + 630 * WH / 820))" +repage \
        -depth 8 -format '%[hex:u.p{0,0}]' info: | cut -c1-6)" = 5B3C21 ]
}
# REPETIR keeps the 9.6 s result playing through the window; the button flips it, so it is
# pressed until a preview outlasts the result.
click 82 640 # ESCUCHAR
for attempt in 1 2 3; do
    sleep 11
    playing && break
    [ "$attempt" = 3 ] && { echo "editor-preview-cpu: the preview does not repeat" >&2; exit 1; }
    click 340 640 # REPETIR
    sleep 0.5
    click 82 640
done
ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
start=$(date +%s.%N)
if [ -n "${SHOT:-}" ]; then
    sleep 2
    import -window root "$SHOT"
    sleep "$((window_seconds - 2))"
else
    sleep "$window_seconds"
fi
after=$(ticks)
end=$(date +%s.%N)
playing || { echo "editor-preview-cpu: the preview stopped during the window" >&2; exit 1; }
awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" \
    'BEGIN { printf "preview cpu: %.1f %% of a core over %.1f s\n", 100 * t / hz / (e - s), e - s }'
