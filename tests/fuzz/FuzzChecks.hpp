// What every decoded song and every refusal must look like, whatever the input was. A broken
// property aborts, so the fuzzer keeps the input that broke it.
#pragma once

#include "audiofile/Audio.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace fuzzcheck {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

/** A song is interleaved stereo at a plausible rate and holds at least one frame. */
inline void checkSong(const ensemble::Audio& song) {
    if (song.samples.size() % 2 != 0)
        fail("odd sample count for a stereo record");
    if (song.samples.empty())
        fail("a decoded song without frames");
    if (song.rate < 1000 || song.rate > 768000)
        fail("implausible sample rate");
}

/** Refusals carry the user-facing text, never an empty one. */
inline void checkMessage(const std::runtime_error& refused) {
    if (std::strlen(refused.what()) == 0)
        fail("a refusal without a message");
}

} // namespace fuzzcheck
