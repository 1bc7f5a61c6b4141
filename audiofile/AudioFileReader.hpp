// Reading songs into Audio records. The type is decided by content: RIFF/WAVE is read as WAV;
// FLAC, AIFF/AIFF-C, Ogg, CAF and Wave64 go through libsndfile; MP4 containers are refused;
// anything else is handed to the MP3 decoder.
#pragma once

#include "Audio.hpp"
#include "SongSource.hpp"

#include <string>

namespace ensemble {

/** Reads the song at `path` (UTF-8) and returns it at its own rate, as stereo. Only regular
    files are read, and opening never blocks. Throws std::runtime_error with the user-facing
    message on any failure. */
Audio loadAudioFile(const std::string& path);

/** The same, also telling what the file holds. */
Audio loadAudioFile(const std::string& path, SongSource& source);

} // namespace ensemble
