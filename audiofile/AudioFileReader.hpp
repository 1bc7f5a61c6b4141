// Reading songs into Audio records. The type is decided by content: RIFF/WAVE is read as WAV;
// FLAC, AIFF/AIFF-C, Ogg, CAF and Wave64 go through libsndfile; MP4 containers are refused;
// anything else is handed to the MP3 decoder.
#pragma once

#include "engine/Audio.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ensemble {

/** Reads the song at `path` (UTF-8) and returns it at its own rate, as stereo. Only regular
    files are read, and opening never blocks. Throws std::runtime_error with the user-facing
    message on any failure. */
Audio loadAudioFile(const std::string& path);

/** Decodes an MP3 held in memory to 16-bit-accurate stereo floats. Throws std::runtime_error. */
Audio decodeMp3(const uint8_t* bytes, size_t size);

} // namespace ensemble
