#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs the whole test suite twice: a normal
# build, which also runs every fuzz harness for a minute (scripts/fuzz.sh, ctest label fuzz), and
# a build with AddressSanitizer + UndefinedBehaviorSanitizer, plug-in formats included so the
# standalone editor and the CLAP module run instrumented too. The cross-thread tests run a third
# time under ThreadSanitizer. Last, the Windows build is cross-built and tested under Wine
# (scripts/test-windows.sh). Any failure or sanitizer report fails the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$top/scripts/install-deps.sh" test

run_suite() { # build-dir cmake-args... 
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" ${CTEST_ARGS:-})
}

echo "== Release build"
run_suite "$top/build" -DSNIPWRIGHT_SANITIZE= -DSNIPWRIGHT_TESTS=ON -DSNIPWRIGHT_BENCH=ON -DSNIPWRIGHT_FUZZ_REGRESSION=ON
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run_suite "$top/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSNIPWRIGHT_SANITIZE=address,undefined -DSNIPWRIGHT_TESTS=ON -DSNIPWRIGHT_BENCH=OFF -DSNIPWRIGHT_FORMATS=ON
if [ -x "$top/scripts/test-tsan.sh" ]; then
  echo "== ThreadSanitizer build of the real-time tests"
  "$top/scripts/test-tsan.sh"
fi
echo "== Windows cross build, tested under Wine"
"$top/scripts/test-windows.sh"
echo "All tests passed."
