#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, address and undefined-behaviour sanitizers) in a build
# folder of their own and runs each for SECONDS over its seeds and its growing corpus, at most
# FUZZ_PARALLEL (default 2) at a time, niced. Fails when a harness finds a crash, a leak, a hang or
# a broken property; the input that did it is kept under the build folder's artifacts/.
# Usage: scripts/fuzz.sh [SECONDS] [HARNESS...]     (default: 60 seconds, every harness)
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_PARALLEL, FUZZ_SEED (default 1; 0 for random).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
dir=${FUZZ_BUILD_DIR:-$top/build-fuzz}
parallel=${FUZZ_PARALLEL:-2}
# A fixed seed keeps the regression run repeatable; FUZZ_SEED=0 picks a new one each run.
seed=${FUZZ_SEED:-1}
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] &&
  harnesses=(fuzz_wav_decoder fuzz_mp3_decoder fuzz_song_reader fuzz_editor_intake fuzz_command_channel)

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
if ! command -v clang++ >/dev/null || ! clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
  echo "SKIP: clang++ with libFuzzer is missing (Debian: clang, libclang-rt-14-dev)" >&2
  exit 77
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DSNIPWRIGHT_SANITIZE=address,undefined \
  -DSNIPWRIGHT_FUZZ=ON -DSNIPWRIGHT_TESTS=ON -DSNIPWRIGHT_FORMATS=OFF -DSNIPWRIGHT_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${harnesses[@]}"
"$top/tests/fuzz/make-seeds.sh" "$dir/seeds"
mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/logs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/fuzz/lsan.supp}
run_one() {
  local name=$1 max_len=4096
  case $name in fuzz_*_decoder | fuzz_song_reader) max_len=32768 ;; esac
  mkdir -p "$dir/corpus/$name"
  nice -n 10 "$dir/tests/fuzz/$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
    -max_len="$max_len" -seed="$seed" -print_final_stats=1 -artifact_prefix="$dir/artifacts/$name-" \
    "$dir/corpus/$name" "$dir/seeds/$name" >"$dir/logs/$name.log" 2>&1
}

pids=() names=() failed=()
for name in "${harnesses[@]}"; do
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || failed+=("${names[0]}")
    pids=("${pids[@]:1}") names=("${names[@]:1}")
  fi
  run_one "$name" &
  pids+=($!) names+=("$name")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed+=("${names[$i]}")
done

for name in "${harnesses[@]}"; do
  log=$dir/logs/$name.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  corpus=$(find "$dir/corpus/$name" -type f | wc -l)
  echo "$name: ${execs:-?} runs in ${seconds} s, ${cov:-cov: ?}, corpus $corpus"
done
for name in "${failed[@]}"; do
  echo "== $name failed; end of $dir/logs/$name.log:" >&2
  tail -n 60 "$dir/logs/$name.log" >&2
done
[ ${#failed[@]} -eq 0 ]
