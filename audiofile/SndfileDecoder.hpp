// Decoding FLAC, AIFF/AIFF-C, Ogg (Vorbis, Opus, FLAC), CAF and Wave64 songs through libsndfile.
#pragma once

#include "Audio.hpp"
#include "DecodePath.hpp"
#include "SongBytes.hpp"
#include "SongSource.hpp"

#include <cstddef>
#include <cstdint>

namespace ensemble {

/** True when the file's first bytes carry the signature of one of the containers libsndfile
    decodes for us. `head` holds the first `size` bytes (at least 28 are needed). */
bool isSndfileSong(const uint8_t* head, size_t size);

/** Decodes the song to stereo floats at its own rate, with the limits and messages of a WAV
    import. Throws std::runtime_error with the user-facing message. */
Audio decodeWithSndfile(SongBytes& bytes);

/** The same with the way chosen, telling in `taken` which way the samples were decoded: an Ogg
    Vorbis song of a minute or more is decoded as two halves at once, which give exactly the
    samples of one pass. */
Audio decodeWithSndfile(SongBytes& bytes, DecodeThreads threads, DecodePath& taken);

/** The file's channels and sample format as libsndfile reads them from its header. Throws
    std::runtime_error when libsndfile cannot open it. */
SongSource describeWithSndfile(SongBytes& bytes);

} // namespace ensemble
