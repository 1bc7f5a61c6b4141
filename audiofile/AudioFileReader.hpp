// Reading songs into Audio records. The type is decided by content: RIFF/WAVE is read as WAV,
// anything else is handed to the MP3 decoder.
#pragma once

#include "engine/Audio.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ensemble {

/** Reads the whole file at `path` (UTF-8) and returns the song at its own rate, as stereo.
    Throws std::runtime_error with the user-facing message on any failure. */
Audio loadAudioFile(const std::string& path);

/** Decodes an MP3 held in memory to 16-bit-accurate stereo floats. Throws std::runtime_error. */
Audio decodeMp3(const uint8_t* bytes, size_t size);

} // namespace ensemble
