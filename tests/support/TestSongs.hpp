// Songs written at test time, for tests that load them the way a user's song is loaded: through
// the file readers, the plug-in's "source" state or the command-line tool.
#pragma once

#include "audiofile/Audio.hpp"

#include <cstddef>
#include <string>

namespace testsupport {

/** Writes `audio` (stereo) as a 16-bit PCM WAV at its rate. Returns `path`. */
std::string writeSong(const std::string& path, const ensemble::Audio& audio);

/** Stereo audio of `seconds` at `rate`: a 10 ms click every `beatSeconds` (0: a quiet 220 Hz
    tone instead). */
ensemble::Audio beatSong(double seconds, unsigned rate = 44100, double beatSeconds = 0.5);

/** Stereo audio at 44.1 kHz holding `value` in every sample, `frames` frames long: the record of
    export tests, whose files are told apart by their level. */
ensemble::Audio steadyLevel(float value, size_t frames);

/** writeSong() of beatSong(). */
std::string writeTestSong(const std::string& path, double seconds, unsigned rate = 44100,
                          double beatSeconds = 0.5);

} // namespace testsupport
