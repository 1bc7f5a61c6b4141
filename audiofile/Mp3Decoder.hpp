// MP3 decoding through libmpg123.
#pragma once

#include "SongBytes.hpp"
#include "engine/Audio.hpp"

namespace ensemble {

/** Decodes an MP3 stream to 16-bit-accurate stereo floats, reading the bytes piece by piece.
    Throws std::runtime_error with the user-facing message. */
Audio decodeMp3(SongBytes& bytes);

} // namespace ensemble
