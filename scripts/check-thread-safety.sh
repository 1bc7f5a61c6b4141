#!/usr/bin/env bash
# Compiles our own code with clang, whose thread-safety analysis CMakeLists.txt turns on as an
# error (engine/ThreadSafety.hpp): a field touched without the lock that guards it, or a function
# called without the lock it requires, fails. Only compiles: every object of the engine, the
# plug-in, the editor, the CLI, the tests, the benchmarks and the fuzz harnesses, unoptimised;
# nothing is linked or run, and the libraries we bundle (Rubber Band, the framework) are skipped.
# Then tests/threadsafety/ is compiled with clang's -verify: faults planted there must be reported.
# Environment: THREAD_SAFETY_BUILD_DIR (default build-clang), THREAD_SAFETY_JOBS (default nproc).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${THREAD_SAFETY_BUILD_DIR:-$top/build-clang}
jobs=${THREAD_SAFETY_JOBS:-$(nproc)}

cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DSNIPWRIGHT_FORMATS=OFF -DSNIPWRIGHT_TESTS=ON -DSNIPWRIGHT_BENCH=ON -DSNIPWRIGHT_FUZZ=ON >/dev/null
mapfile -t objects < <(ninja -C "$dir" -t targets all | sed -n 's/^\(.*\.o\): .*/\1/p' |
  grep -v -E 'snipwright_rubberband|dgl-opengl|dpf-src')
[ ${#objects[@]} -gt 0 ] || { echo "no objects to compile in $dir" >&2; exit 1; }
ninja -C "$dir" -j"$jobs" "${objects[@]}"
# And the analysis still sees the annotations: faults written on purpose must each be reported.
clang++ -std=c++17 -fsyntax-only -Wthread-safety -Werror=thread-safety -I"$top" -I"$dir/generated" \
  -Xclang -verify "$top/tests/threadsafety/UnlockedStateAccess.cpp"
echo "Thread-safety analysis: ${#objects[@]} files clean, every planted fault reported."
