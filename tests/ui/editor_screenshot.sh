#!/bin/sh
# Drives the real standalone editor under a private Xvfb and a dummy JACK server, twice:
#  1. with a private D-Bus session and the desktop file-chooser portal (GTK): screenshots of the
#     empty editor, load a song made here through the portal's open dialog, estimate, create,
#     pick a proposal, export through the portal's save dialog; the outputs connect themselves.
#     Then a second and a third song (the third worded as ready as the second was), a file that
#     is no song (the one before stays loaded and shown), and EXPORTAR WAV with stale results.
#  2. with no D-Bus and no helper dialog program on PATH, and VELMORA_NO_AUTOCONNECT=1: load
#     through the framework's own browser, create, press EXPORTAR PARA ARRASTRAR; the WAV goes to
#     the default export folder, the message names it and the button offers it for dragging.
#  3. with a portal that has no file chooser and no helper dialog program: an export is still
#     answered, and loading goes through the framework's own browser.
# Every check polls fresh screenshots until it holds or a generous deadline passes, so a slow
# machine (or a sanitizer build) only takes longer. Leaves the PNGs and logs in OUTDIR.
# Usage: editor_screenshot.sh STANDALONE OUTDIR        Exit 77 (skipped) when a tool is missing.
set -u
app=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=$2

[ -x "$app" ] || { echo "skipped: the standalone $app is not built (cmake --build . --target plugins)"; exit 77; }
for tool in Xvfb jackd jack_lsp xdotool import convert sox soxi dbus-daemon dbus-send; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
for service in org.freedesktop.portal.Desktop org.freedesktop.impl.portal.desktop.gtk; do
    [ -e "/usr/share/dbus-1/services/$service.service" ] ||
        { echo "skipped: the D-Bus service $service is not installed (xdg-desktop-portal-gtk)"; exit 77; }
done

# Deadlines in seconds: long, since the machine may be busy or the build instrumented.
SHORT=60 LONG=240

rm -rf "$out"
mkdir -p "$out/song" "$out/export"
work=$(mktemp -d)
mkdir -p "$work/empty-bin"
xvfb_pid= jack_pid= app_pid= bus_pid=
stop_app() {
    [ -n "$app_pid" ] || return 0
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=
}
cleanup() {
    stop_app
    for pid in $bus_pid $jack_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Xvfb chooses a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$work/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
DISPLAY=:$(cat "$work/display")
export DISPLAY

server=snipwright-shot-$$
jackd -n "$server" -d dummy -r 48000 -p 512 >"$out/jackd.log" 2>&1 &
jack_pid=$!
if command -v jack_wait >/dev/null 2>&1; then
    jack_wait -s "$server" -w -t $SHORT >/dev/null 2>&1 || fail "jackd did not start"
else
    sleep 1
fi
export JACK_DEFAULT_SERVER=$server

# Ten seconds of decaying low clicks at 120 BPM; the framework's load dialog opens in the
# working folder, where this is the only file.
sox -n -r 44100 -c 2 "$out/song/beat.wav" synth 0.5 sine 60:40 fade q 0.005 0.5 0.45 repeat 19 ||
    fail "sox could not make the song"

# ---- Helpers -------------------------------------------------------------------------------

# Prints the id of the first window titled exactly $1, or nothing after SHORT seconds. It searches
# again and again rather than once with --sync: a window of another program (the portal's, closing
# with its bus) can vanish mid-search, and xdotool then exits on the X error.
find_window() { # title [more xdotool search options]
    local title=$1 found= deadline=$(($(date +%s) + SHORT))
    shift
    while [ -z "$found" ] && [ "$(date +%s)" -le "$deadline" ]; do
        found=$(xdotool search "$@" --name "^$title\$" 2>/dev/null | head -n 1)
        [ -n "$found" ] || sleep 0.2
    done
    echo "$found"
}

# Starts the standalone in the song folder with extra environment settings; waits for its window.
start_app() { # log-name VAR=value...
    log=$1
    shift
    (cd "$out/song" && exec env "$@" "$app") >"$out/standalone-$log.log" 2>&1 &
    app_pid=$!
    window=$(find_window 'Velmora Snipwright' --onlyvisible)
    [ -n "$window" ] || fail "the editor window did not appear"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
}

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
    convert "$out/$1" -crop "$((x1 - x0))x1+${x0}+${y}" +repage -fuzz 12% -fill black +opaque '#FFB96B' \
        -fill white -opaque '#FFB96B' -colorspace gray -format '%[fx:int(100*mean)]' info:
}
# Whether any light (text) pixel lies in a design rectangle of an image.
has_text() { # image x0 y0 x1 y1
    x0=$(($2 * WW / 1080)) y0=$(($3 * WH / 820)) x1=$(($4 * WW / 1080)) y1=$(($5 * WH / 820))
    [ "$(convert "$out/$1" -crop "$((x1 - x0))x$((y1 - y0))+${x0}+${y0}" +repage -colorspace gray \
        -threshold 50% -format '%[fx:mean>0]' info:)" = 1 ]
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
# A frame is painted once the background is there (an unpainted window reads black).
wait_painted() { wait_until $SHORT shows_colour 1060 805 $BACKGROUND || fail "the editor never painted a frame"; }

# The connections of our ports, as "our-port peer" lines.
our_connections() {
    jack_lsp -c | awk '/^[^ \t]/ { port = $0; next } port ~ /^Velmora Snipwright:/ { sub(/^[ \t]+/, ""); print port " " $0 }'
}

# Waits for a dialog window with this exact title, types a path into it and presses Return,
# again until it closes: keys sent while GTK is still setting the dialog up can get lost.
answer_dialog() { # title path open|save
    dialog=$(find_window "$1")
    [ -n "$dialog" ] || fail "the dialog \"$1\" did not open"
    deadline=$(($(date +%s) + LONG))
    while xdotool search --name "^$1\$" >/dev/null 2>&1; do
        [ "$(date +%s)" -le "$deadline" ] || { shoot dialog-stuck.png; fail "the dialog \"$1\" did not take the path $2"; }
        sleep 1
        xdotool windowfocus --sync "$dialog" 2>/dev/null
        # The open dialog takes a path in its location field; the save dialog in its name field.
        [ "$3" = open ] && xdotool key ctrl+l
        xdotool key ctrl+a
        xdotool type --delay 30 "$2"
        sleep 1
        xdotool key Return
        for _ in $(seq 10); do
            xdotool search --name "^$1\$" >/dev/null 2>&1 || break
            sleep 0.5
        done
    done
}

# Loads the song through the framework's X11 file browser: CARGAR, then the only file in the
# list, then Open (list rows from the top left, buttons at the bottom right). The browser opens in
# the start folder (the default export folder, else the music folder, else home), given here.
load_through_framework_browser() { # start folder, failure text when no dialog opens
    cp "$out/song/beat.wav" "$1/"
    shift
    click 130 120
    dialog=$(find_window 'Cargar cancion WAV o MP3')
    [ -n "$dialog" ] || fail "$1"
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove $((X + 120)) $((Y + 59)) click 1
    sleep 0.5
    xdotool mousemove $((X + WIDTH - 45)) $((Y + HEIGHT - 17)) click 1
    wait_until $LONG shows_waveform || fail "the waveform did not appear after loading through the framework's browser"
}

# Whether a design rectangle looks the same in two images (a few blended edge pixels aside).
same_region() { # image1 image2 x0 y0 x1 y1
    x0=$(($3 * WW / 1080)) y0=$(($4 * WH / 820)) x1=$(($5 * WW / 1080)) y1=$(($6 * WH / 820))
    geometry="$((x1 - x0))x$((y1 - y0))+${x0}+${y0}"
    convert "$out/$1" -crop "$geometry" +repage "$work/region1.png" &&
        convert "$out/$2" -crop "$geometry" +repage "$work/region2.png" || return 1
    differing=$(compare -metric AE -fuzz 8% "$work/region1.png" "$work/region2.png" null: 2>&1)
    [ "${differing%%.*}" -le 20 ] 2>/dev/null
}
# The waveform panel, the message panel and the file line, in design units.
WAVEFORM="40 170 1040 275" MESSAGE_LINE="40 329 1040 355" FILE_LINE="40 140 700 162"

wait_for_file() { # path
    deadline=$(($(date +%s) + LONG))
    until [ -s "$1" ]; do
        [ "$(date +%s)" -le "$deadline" ] || fail "$1 was never written"
        sleep 0.25
    done
}

# Length of a WAV in thousandths of a second, after checking it is 24-bit stereo.
wav_millis() {
    [ "$(soxi -c "$1")" = 2 ] || fail "$1 is not stereo"
    [ "$(soxi -b "$1")" = 24 ] || fail "$1 is not 24-bit"
    echo $(($(soxi -s "$1") * 1000 / $(soxi -r "$1")))
}

BACKGROUND=0C131D PANEL=16202D MESSAGE=1C2C39 BUTTON=232D3A ACTIVE=5B3C21

# ---- Run 1: desktop portal ------------------------------------------------------------------

mkdir -p "$work/home-portal" "$work/run-portal"
chmod 700 "$work/run-portal"
# The bus starts the portal processes with its own environment.
HOME=$work/home-portal XDG_RUNTIME_DIR=$work/run-portal XDG_CURRENT_DESKTOP=GNOME NO_AT_BRIDGE=1 \
    dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/bus" 2>"$out/dbus.log" ||
    fail "dbus-daemon did not start"
bus=$(sed -n 1p "$work/bus") bus_pid=$(sed -n 2p "$work/bus")
# Start the portal before the editor and ask it for its file chooser, as the editor will.
DBUS_SESSION_BUS_ADDRESS=$bus dbus-send --session --print-reply --reply-timeout=$((SHORT * 1000)) \
    --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get \
    string:org.freedesktop.portal.FileChooser string:version >"$out/portal.log" 2>&1 ||
    fail "the desktop portal offers no file chooser (see $out/portal.log)"

start_app portal DBUS_SESSION_BUS_ADDRESS="$bus" HOME="$work/home-portal" XDG_RUNTIME_DIR="$work/run-portal" \
    XDG_CURRENT_DESKTOP=GNOME NO_AT_BRIDGE=1
wait_painted
shoot editor-empty.png
expect_colour editor-empty.png 1060 805 $BACKGROUND "background"
expect_colour editor-empty.png 60 260 $PANEL "empty waveform panel"
expect_colour editor-empty.png 1000 334 $MESSAGE "message panel"
expect_colour editor-empty.png 420 110 $ACTIVE "mode button (always active)"
expect_colour editor-empty.png 50 586 $ACTIVE "ADAPTADO chosen"
expect_colour editor-empty.png 50 686 $BUTTON "pads idle while nothing is generated"

# Heard at once: both outputs on the first two playback ports, MIDI input left alone.
our_connections >"$work/connections"
grep -qx 'Velmora Snipwright:audio_out_1 system:playback_1' "$work/connections" &&
    grep -qx 'Velmora Snipwright:audio_out_2 system:playback_2' "$work/connections" ||
    fail "the outputs are not connected to the playback ports: $(cat "$work/connections")"
grep -q 'events-in' "$work/connections" && fail "the MIDI input was connected: $(cat "$work/connections")"
echo "ok: outputs connected to system:playback_1 and _2, MIDI input unconnected"

# Creating without a song fails in the engine: the message panel takes its error colour.
click 905 120
wait_until $SHORT shows_colour 1000 334 552622 || fail "no error colour after creating without a song"
shoot editor-error.png
expect_colour editor-error.png 1060 805 $BACKGROUND "background"

# Load through the portal's open dialog: typing a path opens GTK's location field.
click 130 120
answer_dialog 'Cargar cancion WAV o MP3' "$out/song/beat.wav" open
wait_until $LONG shows_waveform || fail "the waveform did not appear after loading through the portal"
shoot editor-loaded.png
share=$(accent_share editor-loaded.png 60 1030)
[ "$share" -ge 20 ] || fail "waveform centre line is only $share% accent"
echo "ok: loaded through the portal; waveform drawn ($share% of its centre line)"
expect_colour editor-loaded.png 300 173 503923 "selection highlight over the first 8 s"
expect_colour editor-loaded.png 1000 173 $PANEL "waveform panel after the selection"

# Estimate the fragment's tempo: 120 BPM clicks move the BPM DEL SAMPLE knob's accent arc
# from a third of its sweep (100 BPM) past two fifths, where the arc was only track before.
shoot wait.png
shows_accent 136 361 && fail "the BPM knob's arc already reaches 0.4 of its sweep"
click 315 120
wait_until $LONG shows_accent 136 361 || fail "the estimated tempo never reached the BPM knob"
echo "ok: estimated tempo shown on BPM DEL SAMPLE"

# Create the proposals; the pads light up once results are ready and nothing is pending.
click 905 120
wait_until $LONG shows_colour 50 686 $ACTIVE || fail "no results: pads never became active"
shoot editor-results.png
expect_colour editor-results.png 1060 805 $BACKGROUND "background"
expect_colour editor-results.png 50 586 $ACTIVE "ADAPTADO chosen"
expect_colour editor-results.png 1000 334 $MESSAGE "message panel"
share=$(accent_share editor-results.png 60 1030)
[ "$share" -ge 20 ] || fail "waveform centre line is only $share% accent after generating"
# The controls added in free space: x2 and /2 beside BPM DEL SAMPLE, MIDI beside the drag button.
expect_colour editor-results.png 212 368 $BUTTON "x2 beside BPM DEL SAMPLE"
expect_colour editor-results.png 212 398 $BUTTON "/2 beside BPM DEL SAMPLE"
expect_colour editor-results.png 796 518 $BUTTON "MIDI beside the drag button"
for area in "208 364 252 386 x2" "208 394 252 416 /2" "790 514 874 546 MIDI"; do
    set -- $area
    has_text editor-results.png "$1" "$2" "$3" "$4" || fail "the $5 control shows no caption"
done
echo "ok: x2, /2 and MIDI drawn with their captions"

# Pick the first proposal: its button becomes the active one.
click 400 596
wait_until $SHORT shows_colour 303 586 $ACTIVE || fail "1 / CERCANA never became the chosen result"
shoot editor-proposal.png
expect_colour editor-proposal.png 303 586 $ACTIVE "1 / CERCANA chosen"
expect_colour editor-proposal.png 50 586 $BUTTON "ADAPTADO no longer chosen"

# Export through the portal's save dialog. The 8 s selection at an estimated 120 BPM, adapted
# to 100 BPM, lasts 9.6 s.
click 650 641
answer_dialog 'Exportar propuesta WAV' "$out/export/portal.wav" save
wait_for_file "$out/export/portal.wav"
millis=$(wav_millis "$out/export/portal.wav")
[ "$millis" -ge 9500 ] && [ "$millis" -le 9700 ] || fail "the portal export lasts $millis ms, expected about 9600"
echo "ok: exported through the portal: $millis ms"

# A second song, then the first again: each time "Cargando audio..." gives way to the plug-in's
# "Audio listo..." and the song's own waveform, also when that message reads as the last one did.
mkdir -p "$out/song2"
sox -n -r 44100 -c 2 "$out/song2/other.wav" synth 0.25 square 220 fade q 0.005 0.25 0.2 repeat 23 ||
    fail "sox could not make the second song"
yes "esto no es audio" | head -c 100000 >"$out/song2/no-audio.mp3"
# Loads a song through the portal and waits for its waveform and the ready message.
load_and_check() { # path waveform-check failure-text
    click 130 120
    answer_dialog 'Cargar cancion WAV o MP3' "$1" open
    wait_until $LONG $2 || fail "$3"
    wait_until $LONG same_region wait.png editor-loaded.png $MESSAGE_LINE ||
        fail "\"Cargando audio...\" stayed after loading $1"
}
second_song() { shows_waveform && ! same_region wait.png editor-loaded.png $WAVEFORM; }
first_song() { same_region wait.png editor-loaded.png $WAVEFORM; }
load_and_check "$out/song2/other.wav" second_song "the second song's waveform did not appear"
shoot editor-second-song.png
echo "ok: a second song loaded and shown"
load_and_check "$out/song/beat.wav" first_song "the first song's waveform did not come back"
shoot editor-third-song.png
echo "ok: a third load, worded as the second, is shown as loaded"

# A file that is no song: the failure in the error colour, and the song before it stays loaded
# and shown (name and waveform) and can still be made into proposals.
click 130 120
answer_dialog 'Cargar cancion WAV o MP3' "$out/song2/no-audio.mp3" open
wait_until $LONG shows_colour 1000 334 552622 || fail "a file that is no song was not refused"
shoot editor-failed-load.png
same_region editor-failed-load.png editor-third-song.png $WAVEFORM || fail "the kept song's waveform is not shown after a failed load"
same_region editor-failed-load.png editor-third-song.png $FILE_LINE || fail "the refused file's name replaced the kept song's"
echo "ok: after a failed load the song before it is still shown"
click 905 120
wait_until $LONG shows_colour 50 686 $ACTIVE || fail "the kept song could not be made into proposals"
echo "ok: the kept song is still loaded: proposals made from it"

# EXPORTAR WAV with stale results (REVERSA changed): the results are made first, then the save
# dialog asks for the name, and the file is written.
click 920 308
wait_until $SHORT shows_colour 50 686 $BUTTON || fail "REVERSA did not make the results stale"
click 650 641
answer_dialog 'Exportar propuesta WAV' "$out/export/stale.wav" save
wait_for_file "$out/export/stale.wav"
millis=$(wav_millis "$out/export/stale.wav")
[ "$millis" -ge 9500 ] && [ "$millis" -le 9700 ] || fail "the export after stale results lasts $millis ms, expected about 9600"
echo "ok: EXPORTAR WAV with stale results made them anew and wrote $millis ms"
stop_app
kill "$bus_pid" 2>/dev/null
bus_pid=

# ---- Run 2: no D-Bus, no helper dialog program, no automatic connections --------------------

home=$work/home-bare
mkdir -p "$home" "$work/run-bare"
chmod 700 "$work/run-bare"
start_app bare DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" PATH="$work/empty-bin" HOME="$home" \
    XDG_RUNTIME_DIR="$work/run-bare" VELMORA_NO_AUTOCONNECT=1
wait_painted
[ -z "$(our_connections)" ] || fail "connected although VELMORA_NO_AUTOCONNECT=1: $(our_connections)"
echo "ok: no connections with VELMORA_NO_AUTOCONNECT=1"

load_through_framework_browser "$home" "the load dialog did not open"
echo "ok: loaded through the framework's browser"

click 905 120
wait_until $LONG shows_colour 50 686 $ACTIVE || fail "no results without a portal: pads never became active"

# EXPORTAR PARA ARRASTRAR with no dialog at all: the default folder, at once. Nobody gave the
# fragment's tempo, so CREAR estimated it (120 BPM): 8 s adapted to 100 BPM last 9.6 s.
click 670 530
target="$home/Music/Velmora Snipwright/Velmora-Snipwright.wav"
wait_for_file "$target"
millis=$(wav_millis "$target")
[ "$millis" -ge 9500 ] && [ "$millis" -le 9700 ] || fail "the default-folder export lasts $millis ms, expected about 9600"
echo "ok: exported to ~/Music/Velmora Snipwright/Velmora-Snipwright.wav without any dialog: $millis ms"
# Confirmed: the button offers the file for dragging, and the message is the long one that
# names the file (the plug-in's own confirmation ends well before x = 440).
wait_until $LONG shows_colour 575 530 $ACTIVE || fail "the exported file was not offered for dragging"
shoot editor-default-folder.png
has_text editor-default-folder.png 440 335 480 349 || fail "the message does not name where the file went"
echo "ok: ARRASTRAR WAV A PLAYLIST offered; the message names the file"

# A second export never replaces the first: it takes the next free name. The engine confirms it
# in the same words as the first, and the new file is offered for dragging all the same.
click 650 641
wait_for_file "$home/Music/Velmora Snipwright/Velmora-Snipwright-2.wav"
[ "$(wav_millis "$target")" = "$millis" ] || fail "the first default-folder export was touched"
echo "ok: a second export went to Velmora-Snipwright-2.wav"
wait_until $LONG shows_colour 575 530 $ACTIVE || fail "the second default-folder export was not offered for dragging"
echo "ok: the second export is offered for dragging"
stop_app

# ---- Run 3: a portal without a file chooser (no back-end installed for it) -----------------
# The portal takes a file-chooser request and never answers it; the editor and the framework's
# browser must notice and answer themselves. EXPORTAR CORTES without a song: the default folder
# is made and the engine reports the missing song in the error colour. Then CARGAR.

home=$work/home-nochooser
mkdir -p "$home" "$work/run-nochooser" "$work/no-portals"
chmod 700 "$work/run-nochooser"
HOME=$home XDG_RUNTIME_DIR=$work/run-nochooser XDG_CURRENT_DESKTOP=GNOME XDG_DESKTOP_PORTAL_DIR=$work/no-portals \
    dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/bus" 2>>"$out/dbus.log" ||
    fail "dbus-daemon did not start"
bus=$(sed -n 1p "$work/bus") bus_pid=$(sed -n 2p "$work/bus")
# Running already, as on a desktop where something else started it.
DBUS_SESSION_BUS_ADDRESS=$bus dbus-send --session --print-reply --reply-timeout=$((SHORT * 1000)) \
    --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop org.freedesktop.DBus.Peer.Ping \
    >>"$out/portal.log" 2>&1 || fail "the desktop portal did not start (see $out/portal.log)"
start_app nochooser DBUS_SESSION_BUS_ADDRESS="$bus" PATH="$work/empty-bin" HOME="$home" \
    XDG_RUNTIME_DIR="$work/run-nochooser" VELMORA_NO_AUTOCONNECT=1
wait_painted
click 850 641
wait_until $LONG shows_colour 1000 334 552622 || fail "EXPORTAR CORTES went unanswered with a portal that has no file chooser"
[ -d "$home/Music/Velmora Snipwright" ] || fail "the default export folder was not made"
echo "ok: a portal without a file chooser is passed over; the default folder answers"

# CARGAR: with no helper program either, the framework's own browser must open instead of
# sending its request to the portal that never answers it.
load_through_framework_browser "$home/Music/Velmora Snipwright" \
    "CARGAR opened no dialog with a portal that has no file chooser"
echo "ok: CARGAR used the framework's browser; the song loaded"
stop_app

rm -f "$out/wait.png"
echo "screenshots in $out"
