// The signal processing's settings read from the parameters: the one place where a parameter's
// index and units become a field of a settings record.
#pragma once

#include "Parameters.hpp"
#include "dsp/Arrangement.hpp"
#include "dsp/ProposalGenerator.hpp"

namespace ensemble {

/** `mode` and `seed` (integer parts), `length` and `fade`. */
ArrangementSettings arrangementSettings(const ParameterSnapshot& params);

/** The ratio source_bpm / tempo, `pitch`, `reverse`, `tone`, the slice count `slices` chooses,
    `fade` and the arrangement. */
ProposalSettings proposalSettings(const ParameterSnapshot& params);

} // namespace ensemble
