// Writing Audio records as 24-bit stereo WAV files, safely: a temporary file beside the target
// is renamed over it only once every byte is on disk.
#pragma once

#include "Audio.hpp"
#include "SystemFiles.hpp"

#include <string>

namespace ensemble {

/** Writes `audio` scaled by `gain` (clamped to +-0.999999 of full scale, no dither) to `target`.
    On any failure an existing file at `target` is left as it was and no temporary file remains;
    the file and its folder entry are flushed to the disk before it returns. Temporaries that a
    killed export left in the target's folder are removed first. Throws std::runtime_error with
    the user-facing message. */
void writeWavFile(const std::string& target, const Audio& audio, float gain);

/** Throws the refusal of writeWavFile for an empty, odd or oversized record, a bad gain or a
    non-finite sample; touches no file. */
void checkWavExportable(const Audio& audio, float gain);

/** Writes the header and samples of a checked record to the new file `file`, in large blocks.
    With a `marker` (kFileMarkerBytes long), the file carries it in the header's place until
    every sample is written, and only then its header. Returns why a write failed, if one did. */
FileError writeWavContent(SystemFile& file, const Audio& audio, float gain, const std::string* marker);

} // namespace ensemble
