#!/usr/bin/env bash
# What the Windows build costs under Wine while a result is previewed with the editor open: the
# CLAP module of a cross build (scripts/test-windows.sh or scripts/build-windows.sh make one)
# loaded by a small Windows host of our own (bench/tools/preview_clap_host_windows.cpp, built
# here with mingw-w64), which restores a state naming a song, lets the restore make the
# results, starts the preview on repeat, opens the editor in a floating window and calls
# process() in real time, 512 frames every 10.7 ms at 48 kHz. Wine runs on a private Xvfb with
# Mesa's software OpenGL (llvmpipe, LIBGL_ALWAYS_SOFTWARE=1), in a prefix of its own kept in the
# build folder. Over WINDOW seconds (default 20) it prints the frames the editor presented, the
# process's CPU time as Windows reports it (GetProcessTimes), the CPU time of the whole Unix
# process (with the software renderer's threads, which Wine does not count) and the X server's,
# each as a share of one core.
# With SHOT=FILE.png it also saves a screenshot of the screen taken during the window, to see
# what the editor showed. With NO_EDITOR=1 the editor stays closed: what the host and the audio thread cost alone.
# Usage: bench/editor-preview-cpu-wine.sh BUILD_WINDOWS_FOLDER [WINDOW]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
window_seconds=${2:-20}
module=$build/bin/VelmoraSnipwright.clap
headers=$build/dpf-src/distrho/src
for tool in Xvfb wine wineserver x86_64-w64-mingw32-g++-posix sox; do
    command -v "$tool" >/dev/null || { echo "editor-preview-cpu-wine: $tool missing" >&2; exit 77; }
done
[ -f "$module" ] || { echo "editor-preview-cpu-wine: no $module" >&2; exit 1; }

work=$(mktemp -d)
export WINEPREFIX=$build/wine-preview
xvfb_pid= host_pid=
# Every step runs whatever the one before returned: a failed run must not leave its X server.
cleanup() {
    if [ -n "$host_pid" ]; then kill "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; fi
    wineserver -k 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -I"$top" -isystem "$headers" \
    -static -static-libgcc -static-libstdc++ "$top/bench/tools/preview_clap_host_windows.cpp" \
    -o "$work/preview-host.exe" -lgdi32 -lwinmm

# Ten seconds of clicks at 120 BPM, as the Linux benchmark plays.
sox -n -r 44100 -c 2 "$work/beat.wav" synth 0.5 sine 60:40 fade q 0.005 0.5 0.45 repeat 19

# The prefix is made without a display; its server then starts with the private one, whose
# desktop the editor's window belongs to.
"$top/scripts/wine-run.sh" cmd /c exit 0
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

windows_path() { echo "Z:$1" | tr / '\\'; }
LIBGL_ALWAYS_SOFTWARE=1 "$top/scripts/wine-run.sh" "$work/preview-host.exe" "$(windows_path "$module")" \
    "$(windows_path "$work/beat.wav")" "$window_seconds" ${NO_EDITOR:+no-editor} >"$work/host.log" 2>&1 &
host_pid=$!
# The whole Unix process (Wine's own threads and the software renderer's) and the X server over
# the same window, from the host's start line to its figures.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
wait_for() {
    while kill -0 "$host_pid" 2>/dev/null && ! grep -qsE "^$1" "$work/host.log"; do sleep 0.02; done
}
# Wine names the Unix process after the program; it is looked for while the editor settles.
wait_for "(editor shown|no editor)"
unix_pid=
for cmdline in /proc/[0-9]*/cmdline; do
    if tr '\0' ' ' 2>/dev/null <"$cmdline" | grep -q "$(basename "$work").preview-host\.exe"; then
        pid=${cmdline#/proc/}
        pid=${pid%/cmdline}
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = preview-host.ex ] && unix_pid=$pid
    fi
done
wait_for "window starts"
start=$(date +%s.%N)
x_before=$(ticks "$xvfb_pid")
[ -n "$unix_pid" ] && unix_before=$(ticks "$unix_pid")
if [ -n "${SHOT:-}" ]; then
    sleep 2
    import -window root "$SHOT"
fi
wait_for "process cpu"
x_after=$(ticks "$xvfb_pid")
[ -n "$unix_pid" ] && unix_after=$(ticks "$unix_pid")
end=$(date +%s.%N)
wait "$host_pid" && rc=0 || rc=$?
host_pid=
tr -d '\r' <"$work/host.log" | grep -vE '^(editor shown|no editor|window starts)' || true
[ "$rc" = 0 ] || { echo "editor-preview-cpu-wine: the host failed (exit $rc)" >&2; exit 1; }
share() {
    awk -v t="$2" -v hz="$(getconf CLK_TCK)" -v s="$start" -v e="$end" \
        "BEGIN { printf \"$1 cpu: %.1f %% of a core over %.1f s\\n\", 100 * t / hz / (e - s), e - s }"
}
if [ -n "$unix_pid" ]; then share "unix process" $((unix_after - unix_before)); else
    echo "unix process cpu: not found"; fi
share "x server" $((x_after - x_before))
