// Decoding a RIFF/WAVE file.
#pragma once

#include "Audio.hpp"
#include "SongBytes.hpp"
#include "SongSource.hpp"

#include <cstddef>
#include <cstdint>

namespace ensemble {

/** True when the first twelve bytes read "RIFF" .... "WAVE". */
bool isRiffWave(const uint8_t* bytes, size_t size);

/** Decodes uncompressed PCM (16/24/32-bit) or float (32/64-bit), mono or stereo, 16-96 kHz,
    0.1-600 s, to stereo floats at the file's own rate. Throws std::runtime_error. */
Audio decodeWav(SongBytes& bytes);

/** The channels and sample format of a WAV `decodeWav` accepts, from its header alone. Throws
    what `decodeWav` throws for the header. */
SongSource describeWav(SongBytes& bytes);

} // namespace ensemble
