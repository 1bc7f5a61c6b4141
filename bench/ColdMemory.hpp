// A new process starts with no freed memory to reuse: every buffer it allocates is fresh pages,
// and their page faults are part of what the user waits for. Between iterations the benchmarks
// that stand for such a process hand freed memory back to the system, so the next iteration
// pays those faults too instead of reusing warm pages.
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>

inline void returnFreedMemory(benchmark::State& state) {
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
}
