#!/usr/bin/env bash
# The Windows phase of the test suite: cross-builds the plug-ins, the command-line tool and the
# engine and audio-file tests with mingw-w64 (into build-windows/), and checks them under Wine in a
# prefix of their own (build-windows/wine):
#  - every engine and audio-file test case of the Linux build runs and passes, except those of the
#    files that are not built for Windows (tests/CMakeLists.txt);
#  - snipwright.exe renders the same files as the Linux build from the same songs, of the same
#    lengths, with samples within $render_tolerance of each other;
#  - the VST 3 validator and the CLAP validator, cross-built too, find no failure in the Windows
#    bundle and module;
#  - the drag-out's COM objects live until a drop target releases its last reference, and the
#    editor's drop target takes the first file of a CF_HDROP drop on the waveform and refuses the
#    rest;
#  - the framework's save dialog, driven on a private X server, proposes, asks and answers as
#    the editor needs;
#  - the CLAP editor, opened under Wine on a private X server, shows its whole first frame;
#  - the zip of the Windows download is built, with the licence texts of everything in it and
#    stripped binaries (scripts/check-windows-zip.sh).
# Usage: scripts/test-windows.sh   (scripts/test.sh runs it after the Linux phases)
# Env:   SNIPWRIGHT_LINUX_BUILD  the Linux build folder holding bin/snipwright (default: build/;
#                                the tool is built there when missing)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
build=$top/build-windows
linux=${SNIPWRIGHT_LINUX_BUILD:-$top/build}
# Sample values of the written 24-bit files are compared as numbers in -1..1. Both builds run the
# same Rubber Band code and resampler, but with different FFTs: Debian's FFTW on Linux, the
# library's built-in FFT on Windows. Their stretches differ by about -150 dB, under one step of
# the 24-bit files (the three songs' files measured identical), and the last bits of the C
# library's sin, cos and exp differ between glibc and Windows' runtime; the tolerance of about
# 8 steps of 24 bits leaves room for that and nothing more.
render_tolerance=0.000001

export WINEPREFIX=$build/wine
export WINEDEBUG=-all
started=$(date +%s)
phase() { echo "== Windows: $* ($(($(date +%s) - started)) s)"; }

phase "cross build"
cmake -S "$top" -B "$build" --toolchain "$top/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DSNIPWRIGHT_TESTS=ON -DSNIPWRIGHT_BENCH=OFF -DSNIPWRIGHT_FUZZ_REGRESSION=OFF >/dev/null
# Wine starts faster with its server kept running; it is stopped again on the way out.
"$top/scripts/wine-run.sh" cmd /c exit 0
wineserver -p 2>/dev/null || true # a server may be running already
trap 'wineserver -k 2>/dev/null || true' EXIT
cmake --build "$build" -j"$jobs" --target snipwright_tests snipwright_windows_dialog_tests \
  snipwright_windows_drag_tests windows-zip

phase "engine and audio-file tests under Wine"
# One process for all cases: Wine's start-up, paid once per process, would otherwise dominate.
"$top/scripts/wine-run.sh" "$build/tests/snipwright_tests.exe" >"$build/tests.log" 2>&1 && rc=0 || rc=$?
tr -d '\r' <"$build/tests.log" | grep -E '^\[(==========|  PASSED  |  SKIPPED  |  FAILED  )\] [0-9]+ test' || true
if [ $rc -ne 0 ]; then
  tr -d '\r' <"$build/tests.log" | grep -E -A8 '^\[ RUN      \]' | grep -E -B8 '^\[  FAILED  \]' | tail -n 80
  exit 1
fi
# Every case of the Linux program must be in the Windows program, except those of the files not
# built for Windows (tests/CMakeLists.txt names them).
if [ -x "$linux/tests/snipwright_tests" ]; then
  list() { sed -e 's/ *#.*//' | awk '/^[^ ]/ { suite = $1; next } { print suite $1 }' | sort; }
  "$linux/tests/snipwright_tests" --gtest_list_tests | list >"$build/linux-cases.txt"
  "$top/scripts/wine-run.sh" "$build/tests/snipwright_tests.exe" --gtest_list_tests | tr -d '\r' | list >"$build/windows-cases.txt"
  not_built=$(grep -ohE '^(TEST|TEST_F|TEST_P)\(\s*[A-Za-z0-9_]+' "$top"/tests/cli/*.cpp \
    "$top"/tests/audiofile/WavWriterTest.cpp "$top"/tests/audiofile/WavFolderTest.cpp | sed -E 's/.*\(\s*//' | sort -u)
  # Single cases that test what only POSIX has (a process killed mid-export, the umask).
  posix_only='TemporarySweep\.RemovesWhatKilledExportsLeft|NewWavFolderPermissions\.FollowTheUmaskOncePublished'
  comm -23 "$build/linux-cases.txt" "$build/windows-cases.txt" >"$build/cases-not-on-windows.txt"
  missing=$(grep -vE "^([A-Za-z0-9_]+/)?($(echo $not_built | tr ' ' '|'))\." "$build/cases-not-on-windows.txt" |
    grep -vxE "$posix_only" || true)
  if [ -n "$missing" ]; then
    echo "Cases of the Linux build missing from the Windows build:"
    echo "$missing"
    exit 1
  fi
  echo "Linux cases: $(wc -l <"$build/linux-cases.txt"); on Windows: $(wc -l <"$build/windows-cases.txt");" \
    "not built for Windows (command-line and POSIX-only file tests): $(wc -l <"$build/cases-not-on-windows.txt")"
else
  echo "No Linux test program in $linux: the case lists were not compared." >&2
fi

phase "the drag-out's and the drop target's COM objects under Wine"
(cd "$build" && ctest --output-on-failure -R '^snipwright_windows_drag_tests$')

phase "the framework's save dialog under Wine"
# Wine's desktop belongs to the display its server started with: the server kept running so far
# has none, so the dialog gets a server of its own on the private X server, ended after it.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
(cd "$build" && ctest --output-on-failure -R '^snipwright_windows_dialog_tests$')
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

phase "the editor's opening picture under Wine"
# The editor repaints only what changes, so the first frame must reach the screen whole: opened
# on a private X server by the preview benchmark's host, the editor's window on the screenshot
# (everything that is not the black screen) must be the editor's whole size.
SHOT="$build/editor-opening.png" "$top/bench/editor-preview-cpu-wine.sh" "$build" 3 >"$build/editor-opening.log" 2>&1 ||
  { tail -n 20 "$build/editor-opening.log"; exit 1; }
opening=$(sed -n 's/^editor size: //p' "$build/editor-opening.log" | tr -d '\r')
shown=$(convert "$build/editor-opening.png" -format '%@' info: | cut -d+ -f1)
echo "editor size: ${opening:-?}; on the screen: $shown"
if [ -z "$opening" ] || [ "$shown" != "$opening" ]; then
  tail -n 20 "$build/editor-opening.log"
  exit 1
fi

phase "renders against the Linux build"
if [ ! -x "$linux/bin/snipwright" ]; then
  cmake -S "$top" -B "$linux" -DCMAKE_BUILD_TYPE=Release -DSNIPWRIGHT_TESTS=ON >/dev/null
  cmake --build "$linux" -j"$jobs" --target snipwright
fi
"$top/scripts/compare-renders.sh" "$linux/bin/snipwright" "$build/bin/snipwright.exe" "$build/render-compare" \
  "$render_tolerance"

phase "plug-in validators under Wine"
checkers=$("$top/scripts/windows-checkers.sh") || {
  rc=$?
  [ $rc -eq 77 ] && echo "SKIP: plug-in checkers not found; the Windows formats were not validated" && checkers=
  [ $rc -eq 77 ] || exit $rc
}
if [ -n "$checkers" ]; then
  log=$build/vst3-validator.log
  "$top/scripts/wine-run.sh" "$checkers/vst3-validator.exe" -e "$build/bin/VelmoraSnipwright.vst3" >"$log" 2>&1 &&
    rc=0 || rc=$?
  result=$(tr -d '\r' <"$log" | grep -Eo '[0-9]+ tests passed, [0-9]+ tests failed' | tail -n 1)
  echo "VST3 validator: ${result:-no result} (exit $rc)"
  if [ $rc -ne 0 ] || ! echo "$result" | grep -q ' 0 tests failed'; then
    tail -n 60 "$log"
    exit 1
  fi
  log=$build/clap-validator.log
  "$top/scripts/wine-run.sh" "$checkers/clap-validator.exe" validate "$build/bin/VelmoraSnipwright.clap" >"$log" 2>&1 &&
    rc=0 || rc=$?
  passed=$(tr -d '\r' <"$log" | grep -Eo '^ *Passed: *[0-9]+' | grep -Eo '[0-9]+' | tail -n 1)
  failed=$(tr -d '\r' <"$log" | grep -Eo '^ *Failed: *[0-9]+' | grep -Eo '[0-9]+' | tail -n 1)
  echo "CLAP validator: ${passed:-?} passed, ${failed:-?} failed (exit $rc)"
  if [ $rc -ne 0 ] || [ "${failed:-1}" != 0 ] || [ "${passed:-0}" -eq 0 ]; then
    tail -n 60 "$log"
    exit 1
  fi
fi

phase "the zip's licences and stripped binaries"
zip=$(ls "$build"/VelmoraSnipwright-*-windows-x64.zip)
"$top/scripts/check-windows-zip.sh" "$zip"
phase "done: $(basename "$zip"), $(($(stat -c %s "$zip") / 1024)) KiB"
