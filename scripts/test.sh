#!/usr/bin/env bash
# Installs the dependencies, checks with clang that every lock-guarded field is touched under its
# lock (scripts/check-thread-safety.sh, compile only), builds everything and runs the whole test
# suite twice: a normal build, which also runs every fuzz harness for a minute (scripts/fuzz.sh,
# ctest label fuzz), and a build with AddressSanitizer + UndefinedBehaviorSanitizer, plug-in
# formats included so the standalone editor and the CLAP module run instrumented too. The
# cross-thread tests run a third time under ThreadSanitizer. Last, the Windows build is
# cross-built and tested under Wine (scripts/test-windows.sh). Any failure or sanitizer report
# fails the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$top/scripts/install-deps.sh" test

# The groups of tests (ctest labels, tests/CMakeLists.txt), quickest and most basic first: a
# failure stops the run at the group that broke. A build leaves out what it cannot run (the
# sanitizer builds have no real hosts and no checkers, the fuzz test is in the normal build).
groups="unit plugin hosts conformance fuzz"

run_suite() { # build-dir cmake-args...
  local dir=$1 group unlabelled; shift
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  # A test in none of the groups would never run.
  unlabelled=$(cd "$dir" && ctest -N -LE "^($(echo $groups | tr ' ' '|'))\$" | grep -E '^ *Test +#' || true)
  if [ -n "$unlabelled" ]; then
    echo "$unlabelled"
    echo "FAILED: these tests are in none of the groups ($groups)"
    exit 1
  fi
  for group in $groups; do
    echo "-- $group tests"
    (cd "$dir" && ctest --output-on-failure -j"$jobs" -L "^$group\$" --no-tests=ignore ${CTEST_ARGS:-}) ||
      { echo "FAILED: the $group tests of $(basename "$dir")"; exit 1; }
  done
}

echo "== Clang thread-safety analysis (compile only)"
"$top/scripts/check-thread-safety.sh"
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
