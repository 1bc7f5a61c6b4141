// MP3 decoding through libmpg123.
#pragma once

#include "Audio.hpp"
#include "SongBytes.hpp"
#include "SongSource.hpp"

#include <cstddef>
#include <cstdint>

namespace ensemble {

/** Decodes an MP3 stream to 16-bit-accurate stereo floats, reading the bytes piece by piece.
    Throws std::runtime_error with the user-facing message. */
Audio decodeMp3(SongBytes& bytes);

/** The stream's channels (from its first frame), sample format "mp3". Throws what `decodeMp3`
    throws for a stream it cannot start. */
SongSource describeMp3(SongBytes& bytes);

/** Decodes an MP3 held in memory to 16-bit-accurate stereo floats. Throws std::runtime_error. */
Audio decodeMp3(const uint8_t* bytes, size_t size);

} // namespace ensemble
