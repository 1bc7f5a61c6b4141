// Growing a song's sample list while it is decoded, without a second sweep over memory.
#pragma once

#include "engine/Audio.hpp"

#include <cstdint>

namespace ensemble {

/** Reserves room for `frames` stereo frames once. Large lists ask the kernel for transparent
    huge pages, which cuts the page faults of a fresh song buffer by a factor of 512. */
void reserveFrames(Audio& audio, uint64_t frames);

/** Lengthens the list by `frames` frames and returns where they go. Decoders append one block
    at a time, so the fill the list does on growing stays in cache and the block is written
    over while it is still there, instead of the whole song being zeroed first and then
    written again. */
float* appendFrames(Audio& audio, uint64_t frames);

} // namespace ensemble
