// Songs written at test time for tests that load through the plug-in's real "source" path.
#pragma once

#include <string>
#include <vector>

namespace testhost {

/** A fresh, empty scratch folder under the build tree for the named test. */
std::string scratchDir(const std::string& name);

/** Writes a 16-bit stereo PCM WAV of `seconds` at `rate`: a click every `beatSeconds`
    (0: a quiet 220 Hz tone instead). Returns the path. */
std::string writeTestSong(const std::string& path, double seconds, unsigned rate = 44100,
                          double beatSeconds = 0.5);

} // namespace testhost
