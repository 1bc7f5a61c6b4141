// Filling a new folder of WAV files with generated audio: the slices a "cuts" export writes, or
// everything a command-line render writes.
#pragma once

#include "Parameters.hpp"
#include "audiofile/WavFolder.hpp"

#include <vector>

namespace ensemble {

/** Writes `files` into the reserved `folder` at the `output` level of `params`, then gives the
    folder its final name. Throws std::runtime_error with the user-facing message; the folder
    then never appears. */
void fillAndPublish(NewWavFolder& folder, const std::vector<WavFolderFile>& files,
                    const ParameterSnapshot& params);

} // namespace ensemble
