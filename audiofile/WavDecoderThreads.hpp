// Decoding a large WAV as two halves at once, one per core.
#pragma once

#include "Audio.hpp"
#include "DecodePath.hpp"
#include "SongBytes.hpp"

#include <optional>

namespace ensemble {

/** `decodeWav` converts the samples of a file of a few megabytes or more as two halves at once.
    Both ways refuse the same files with the same message. */
using WavThreads = DecodeThreads;

/** `decodeWav` with the way of converting chosen. */
Audio decodeWav(SongBytes& bytes, WavThreads threads);

/** The same, telling in `taken` which way the samples were converted. */
Audio decodeWav(SongBytes& bytes, WavThreads threads, DecodePath& taken);

/** The samples converted as two halves on two threads, whatever the file's size, or nothing when
    they fit in one piece of the file (there is no second half) or no thread could be started.
    Throws std::runtime_error as `decodeWav` does. */
std::optional<Audio> decodeWavInHalves(SongBytes& bytes);

} // namespace ensemble
