#!/usr/bin/env bash
# Loads the built plug-in into Ardour 7 (headless, Dummy backend) and runs the phases of
# ardour_session.lua: create a session with the plug-in on a MIDI track, reopen it, reopen it
# with a song path in the saved plug-in state, reopen what the plug-in then saved itself. Then a
# bounce: a second session whose MIDI region plays the pads, exported with ardour7-export right
# after it opens, while the plug-in is still making its results again; the file must sound.
# Usage: run_ardour_test.sh vst3|lv2 BIN_DIR [WORK_DIR]
# Exit status: 0 passed, 1 failed, 77 skipped (Ardour's Lua host is not installed).
set -euo pipefail
format=$1
bin=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=${3:-$(mktemp -d)}
mkdir -p "$work"
work=$(cd "$work" && pwd)

if ! command -v ardour7-lua >/dev/null; then
  echo "SKIP: ardour7-lua not found; install Debian's 'ardour' package to run this test"
  exit 77
fi
case $format in
  vst3) bundle="$bin/VelmoraSnipwright.vst3" ;;
  lv2) bundle="$bin/VelmoraSnipwright.lv2" ;;
  *) echo "unknown format $format" >&2; exit 2 ;;
esac
[ -e "$bundle" ] || { echo "FAIL: $bundle was not built" >&2; exit 1; }
command -v sox >/dev/null || { echo "FAIL: sox is needed to write the test song (Debian's 'sox')"; exit 1; }

# A private home: Ardour's configuration and plug-in caches, and the only plug-ins it sees.
home="$work/home"
rm -rf "$home" "$work/lv2"
mkdir -p "$home/.config/ardour7" "$home/.vst3" "$work/lv2"
cat >"$home/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
EOF
export HOME="$home"
export LV2_PATH="$work/lv2"
unset JACK_DEFAULT_SERVER DISPLAY WAYLAND_DISPLAY
if [ "$format" = vst3 ]; then
  # A copy dated in the past: Ardour ignores a scan result that is not newer than the module,
  # and right after a build both fall in the same second.
  cp -R "$bundle" "$home/.vst3/VelmoraSnipwright.vst3"
  find "$home/.vst3" -exec touch -h -d '2020-01-01 00:00' {} +
  # Ardour only offers VST3 plug-ins its scanner has indexed.
  LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner \
    -f "$home/.vst3/VelmoraSnipwright.vst3" >"$work/vst3-scan.log" 2>&1 ||
    { cat "$work/vst3-scan.log"; echo "FAIL: the VST3 scanner rejected the plug-in"; exit 1; }
else
  ln -s "$bundle" "$work/lv2/VelmoraSnipwright.lv2"
fi

# The song: 3.25 s of stereo noise bursts at 44100 Hz, written as a 16-bit WAV.
song="$work/song with spaces.wav"
seconds=3.25
sox -q -n -r 44100 -c 2 -b 16 "$song" synth "$seconds" pinknoise tremolo 2 90 gain -6

export SNIP_FORMAT=$format SNIP_SESSION="$work/session-$format" SNIP_SONG="$song" SNIP_SONG_SECONDS=$seconds

# Runs one phase of ardour_session.lua; its status is the phase's.
run_phase() {
  local phase=$1 rc=0
  echo "== $format: $phase"
  SNIP_PHASE=$phase timeout 120 ardour7-lua "$here/ardour_session.lua" >"$work/$phase.log" 2>&1 || rc=$?
  # Headless Ardour 7.3 now and then aborts inside its own track-port registration ("Port already
  # exists", then a logic_error) before the plug-in is involved. That one failure is retried once,
  # and said; any other failure, or the same one twice, fails the test.
  if [ $rc -ne 0 ] && grep -q 'Port already exists' "$work/$phase.log"; then
    echo "info  Ardour aborted registering its own ports; retrying $phase once"
    cp "$work/$phase.log" "$work/$phase.first-try.log"
    rc=0
    SNIP_PHASE=$phase timeout 120 ardour7-lua "$here/ardour_session.lua" >"$work/$phase.log" 2>&1 || rc=$?
  fi
  # Ardour's own chatter is noise here; the script's lines are what tell.
  grep -E '^(ok|FAIL|info|phase|Error|[0-9]+ check)' "$work/$phase.log" || true
  if [ $rc -ne 0 ]; then
    grep -q '^[0-9]* check(s) failed' "$work/$phase.log" ||
      { echo "-- Ardour ended with status $rc; end of its log ($work/$phase.log):"; tail -n 30 "$work/$phase.log"; }
  fi
  return $rc
}

status=0
for phase in create reopen-plain reopen-song reopen-again; do
  if ! run_phase $phase; then
    status=1
    # Later phases need the session this one leaves behind.
    [ "$phase" = create ] && break
  fi
done

# The bounce: ardour7-export opens the session and renders it at once, free-wheeling. The plug-in
# is then still loading the song and making its results again, and must wait for them: the first
# pad, on the first beat, has to be in the file.
bounce="$work/bounce-$format.wav"
if SNIP_SESSION="$work/bounce-$format" run_phase bounce-create; then
  echo "== $format: bounce"
  export_bounce() {
    rc=0
    rm -f "$bounce"
    timeout 120 ardour7-export -o "$bounce" "$work/bounce-$format" "snipwright-$format" \
      >"$work/bounce.log" 2>&1 || rc=$?
  }
  export_bounce
  # Ardour 7.3's export now and then aborts on a damaged heap while it tears down its own export
  # graph at the end (ExportGraphBuilder::reset, in the VST3 runs here about 1 in 30, also when
  # the plug-in plays nothing). That abort is retried once, and said; twice fails the test.
  if [ $rc -eq 134 ] && grep -qE '(free|corruption)' "$work/bounce.log"; then
    echo "info  ardour7-export aborted in its own export teardown; retrying the bounce once"
    cp "$work/bounce.log" "$work/bounce.first-try.log"
    export_bounce
  fi
  if [ $rc -ne 0 ] || [ ! -s "$bounce" ]; then
    echo "-- ardour7-export ended with status $rc; end of its log ($work/bounce.log):"
    tail -n 30 "$work/bounce.log"
    echo "FAIL  ardour7-export wrote no file"
    status=1
  else
    # The loudest sample of the first beat (the first pad) and of the whole file.
    first=$(sox "$bounce" -n trim 0 0.5 stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
    whole=$(sox "$bounce" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
    echo "info  bounce peaks: first beat $first, whole file $whole"
    if awk -v p="$first" 'BEGIN { exit !(p > 0.01) }'; then
      echo "ok    the bounce plays the first pad from its start"
    else
      echo "FAIL  the bounce right after opening is silent on its first pad (peak $first)"
      status=1
    fi
  fi
else
  status=1
fi
exit $status
