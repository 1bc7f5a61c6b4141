#!/usr/bin/env bash
# Runs a Windows program under Wine, for the cross build's tests (the toolchain file names this
# script as the emulator, so ctest and test discovery go through it too).
# The Wine prefix is $WINEPREFIX when set, else one of the project's own beside the cached Windows
# libraries; it is created on first use. No display is needed for console programs.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-${SNIPWRIGHT_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-snipwright}/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing here needs .NET or a browser, and their installers would ask.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64
# Wine turns the command line into UTF-16 by the locale's encoding: a C locale would garble names
# with accents.
export LC_ALL=C.UTF-8
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      DISPLAY= wineboot --init >/dev/null 2>&1 || { echo "wine-run: cannot create the Wine prefix $WINEPREFIX" >&2; exit 1; }
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
