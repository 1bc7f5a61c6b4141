#!/usr/bin/env bash
# Builds the cross-thread tests under ThreadSanitizer and runs them: the stress test for a bounded
# time (the audio thread, the command senders and the worker share one instance while the worker
# loads, estimates, generates, publishes and exports), the edit that lands while results are
# published, stretches run on several threads at once, and the stretch the worker makes ahead of
# CREAR. Any race report fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${TSAN_BUILD_DIR:-$top/build-tsan}
seconds=${SNIPWRIGHT_STRESS_SECONDS:-10}
tests=(snipwright_stress_tests snipwright_publish_race_tests snipwright_stretch_race_tests
  snipwright_stretch_ahead_tests)

cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSNIPWRIGHT_SANITIZE=thread \
  -DSNIPWRIGHT_FORMATS=OFF -DSNIPWRIGHT_TESTS=ON -DSNIPWRIGHT_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${tests[@]}"

# Kernels with high mmap randomisation break the sanitizer's memory layout; run without it.
run=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  run=(setarch "$(uname -m)" -R)
fi
for test in "${tests[@]}"; do
  SNIPWRIGHT_STRESS_SECONDS=$seconds TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    timeout $((seconds * 10 + 300)) "${run[@]}" "$dir/tests/$test"
done
