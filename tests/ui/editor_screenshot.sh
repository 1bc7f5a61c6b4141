#!/bin/sh
# Drives the real standalone editor under a private Xvfb and a dummy JACK server: screenshots
# the empty editor, loads a song made here through the load dialog, creates the proposals,
# picks one, and checks pixels that must be there. Leaves the PNGs in OUTDIR.
# Usage: editor_screenshot.sh STANDALONE OUTDIR        Exit 77 (skipped) when a tool is missing.
set -u
app=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=$2

[ -x "$app" ] || { echo "skipped: the standalone $app is not built (cmake --build . --target plugins)"; exit 77; }
for tool in Xvfb jackd xdotool import convert sox; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done

rm -rf "$out"
mkdir -p "$out/song"
work=$(mktemp -d)
xvfb_pid= jack_pid= app_pid=
cleanup() {
    for pid in $app_pid $jack_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Xvfb chooses a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$work/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
DISPLAY=:$(cat "$work/display")
export DISPLAY

server=snipwright-shot-$$
jackd -n "$server" -d dummy -r 48000 -p 512 >"$out/jackd.log" 2>&1 &
jack_pid=$!
if command -v jack_wait >/dev/null 2>&1; then
    jack_wait -s "$server" -w -t 10 >/dev/null 2>&1 || fail "jackd did not start"
else
    sleep 1
fi
export JACK_DEFAULT_SERVER=$server

# Ten seconds of decaying low clicks at 120 BPM; the load dialog opens in the working
# folder, where this is the only file.
sox -n -r 44100 -c 2 "$out/song/beat.wav" synth 0.5 sine 60:40 fade q 0.005 0.5 0.45 repeat 19 ||
    fail "sox could not make the song"

(cd "$out/song" && exec "$app") >"$out/standalone.log" 2>&1 &
app_pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Velmora Snipwright$' | head -n 1)
[ -n "$window" ] || fail "the editor window did not appear"
eval "$(xdotool getwindowgeometry --shell "$window")"
WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT

# Design units (1080 x 820) to screen pixels.
px() { echo $((WX + $1 * WW / 1080)); }
py() { echo $((WY + $1 * WH / 820)); }
click() { xdotool mousemove "$(px "$1")" "$(py "$2")" click 1; }

shoot() {
    import -window root "$work/root.png" && convert "$work/root.png" -crop "${WW}x${WH}+${WX}+${WY}" +repage "$out/$1"
}
# Colour of the screenshot's pixel under a design point, as RRGGBB.
colour() {
    convert "$out/$1" -crop "1x1+$(($2 * WW / 1080))+$(($3 * WH / 820))" +repage -depth 8 -format '%[hex:u.p{0,0}]' info: |
        cut -c1-6
}
expect_colour() { # image x y RRGGBB what
    got=$(colour "$1" "$2" "$3")
    [ "$got" = "$4" ] || fail "$1: $5 at ($2, $3) is #$got, expected #$4"
    echo "ok: $1: $5"
}
# Share of the accent colour along the waveform's centre line between two design x positions.
accent_share() {
    x0=$(($2 * WW / 1080)) x1=$(($3 * WW / 1080)) y=$((222 * WH / 820))
    convert "$out/$1" -crop "$((x1 - x0))x1+${x0}+${y}" +repage -fuzz 12% -fill white -opaque '#FFB96B' \
        -fill black +opaque white -colorspace gray -format '%[fx:int(100*mean)]' info:
}
wait_until() { # seconds check [arguments]: repeats a check on fresh screenshots
    deadline=$(($(date +%s) + $1))
    shift
    while [ "$(date +%s)" -le "$deadline" ]; do
        shoot wait.png
        "$@" && return 0
        sleep 0.25
    done
    return 1
}
shows_colour() { [ "$(colour wait.png "$1" "$2")" = "$3" ]; }
# The accent colour, allowing for the blending at a stroke's edge.
shows_accent() {
    hex=$(colour wait.png "$1" "$2")
    r=$((0x$(echo "$hex" | cut -c1-2))) g=$((0x$(echo "$hex" | cut -c3-4))) b=$((0x$(echo "$hex" | cut -c5-6)))
    [ "$r" -ge 200 ] && [ "$g" -ge 130 ] && [ "$g" -le 220 ] && [ "$b" -le 150 ]
}
shows_waveform() { [ "$(accent_share wait.png 60 1030)" -ge 20 ]; }

BACKGROUND=0C131D PANEL=16202D MESSAGE=1C2C39 BUTTON=232D3A ACTIVE=5B3C21

sleep 1
shoot editor-empty.png
expect_colour editor-empty.png 1060 805 $BACKGROUND "background"
expect_colour editor-empty.png 60 260 $PANEL "empty waveform panel"
expect_colour editor-empty.png 1000 334 $MESSAGE "message panel"
expect_colour editor-empty.png 420 110 $ACTIVE "mode button (always active)"
expect_colour editor-empty.png 50 586 $ACTIVE "ADAPTADO chosen"
expect_colour editor-empty.png 50 686 $BUTTON "pads idle while nothing is generated"

# Creating without a song fails in the engine: the message panel takes its error colour.
click 905 120
wait_until 20 shows_colour 1000 334 552622 || fail "no error colour after creating without a song"
shoot editor-error.png
expect_colour editor-error.png 1060 805 $BACKGROUND "background"

# Load through the editor's own dialog: the button, then the only file in the list, then Open
# (the framework's X11 file browser: list rows from the top left, buttons at the bottom right).
click 130 120
timeout 10 xdotool search --sync --name '^Cargar cancion WAV o MP3$' >/dev/null || fail "the load dialog did not open"
dialog=$(xdotool search --name '^Cargar cancion WAV o MP3$' | head -n 1)
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + 120)) $((Y + 59)) click 1
sleep 0.3
xdotool mousemove $((X + WIDTH - 45)) $((Y + HEIGHT - 17)) click 1
wait_until 30 shows_waveform || fail "the waveform did not appear after loading"
shoot editor-loaded.png
share=$(accent_share editor-loaded.png 60 1030)
[ "$share" -ge 20 ] || fail "waveform centre line is only $share% accent"
echo "ok: waveform drawn ($share% of its centre line)"
expect_colour editor-loaded.png 300 173 503923 "selection highlight over the first 8 s"
expect_colour editor-loaded.png 1000 173 $PANEL "waveform panel after the selection"

# Estimate the fragment's tempo: 120 BPM clicks move the BPM DEL SAMPLE knob's accent arc
# from a third of its sweep (100 BPM) past two fifths, where the arc was only track before.
shoot wait.png
shows_accent 136 361 && fail "the BPM knob's arc already reaches 0.4 of its sweep"
click 315 120
wait_until 30 shows_accent 136 361 || fail "the estimated tempo never reached the BPM knob"
echo "ok: estimated tempo shown on BPM DEL SAMPLE"

# Create the proposals; the pads light up once results are ready and nothing is pending.
click 905 120
wait_until 90 shows_colour 50 686 $ACTIVE || fail "no results: pads never became active"
sleep 0.5
shoot editor-results.png
expect_colour editor-results.png 1060 805 $BACKGROUND "background"
expect_colour editor-results.png 50 586 $ACTIVE "ADAPTADO chosen"
expect_colour editor-results.png 1000 334 $MESSAGE "message panel"
share=$(accent_share editor-results.png 60 1030)
[ "$share" -ge 20 ] || fail "waveform centre line is only $share% accent after generating"

# Pick the first proposal: its button becomes the active one.
click 400 596
sleep 0.5
shoot editor-proposal.png
expect_colour editor-proposal.png 303 586 $ACTIVE "1 / CERCANA chosen"
expect_colour editor-proposal.png 50 586 $BUTTON "ADAPTADO no longer chosen"

rm -f "$out/wait.png"
echo "screenshots in $out"
