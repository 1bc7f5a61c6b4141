// The sample list of a song being decoded: sized once, filled a block at a time.
#pragma once

#include "Audio.hpp"

#include <cstdint>
#include <utility>

namespace ensemble {

/** Builds a song's `Audio` while a decoder appends blocks of stereo frames.

    A song's list is new memory, and the faults that bring its pages in cost about as much as
    the decoding; a large list asks for transparent huge pages, which need 512 times fewer.
    Blocks are appended one at a time, so the fill the list does on growing stays in cache and
    is written over while it is still there, instead of the whole song being zeroed first and
    then written again. */
class SampleBuffer {
public:
    /** Starts a song at `rate` with room for `frames` frames (0 when the length is unknown;
        the list grows past it if needed). */
    SampleBuffer(uint32_t rate, uint64_t frames);

    /** Lengthens the list by `frames` frames and returns where they go. */
    float* append(uint64_t frames);

    uint64_t frames() const { return audio_.frames(); }

    /** Keeps only the first `frames` frames, for a last block that came back short. */
    void keepFirst(uint64_t frames) { audio_.samples.resize(2 * frames); }

    /** The finished song. */
    Audio finish() { return std::move(audio_); }

private:
    Audio audio_;
};

/** Brings in the pages of [begin, begin + bytes) ready for writing, so the thread that calls it
    pays for clearing them, not the one that writes there later. Only pages wholly inside the
    range are touched; where the kernel cannot do this, nothing happens and the first write pays. */
void populatePages(void* begin, uint64_t bytes);

} // namespace ensemble
