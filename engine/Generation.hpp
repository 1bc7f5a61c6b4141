// One generation as the jobs and the command-line tool run it: the marked fragment cut from the
// song, the parameters turned into the generator's settings, and its failures worded for the user.
#pragma once

#include "Parameters.hpp"
#include "audiofile/Audio.hpp"
#include "dsp/GenerationResult.hpp"
#include "dsp/StretchCache.hpp"

#include <atomic>

namespace ensemble {

/** generateFromFragment (dsp/ProposalGenerator.hpp) on the fragment `params` marks on `song`.
    Throws std::runtime_error with the user-facing message: the selection's, the generator's
    (engine/DspWording.hpp), "Operacion cancelada." when `cancelFlag` is seen set. */
GenerationResult generateProposals(const Audio& song, const ParameterSnapshot& params,
                                   const std::atomic<bool>& cancelFlag,
                                   std::atomic<float>* progressValue = nullptr,
                                   StretchCache* cache = nullptr);

} // namespace ensemble
