// The fragment the user marked on the song, as the analysis and the generator see it.
#pragma once

#include "Parameters.hpp"
#include "audiofile/Audio.hpp"

namespace ensemble {

/** Copies the frames between the snapshot's `start` and `end` (seconds) out of `song`, at the
    song's rate. `end` is first cut to the song's length; the fragment must then hold at least a
    quarter of a second and at most 32 seconds, otherwise a runtime_error carries the message. */
Audio extractSelection(const Audio& song, const ParameterSnapshot& params);

/** The message extractSelection fails with for these parameters, or nullptr when it succeeds. */
const char* selectionProblem(const Audio& song, const ParameterSnapshot& params);

} // namespace ensemble
