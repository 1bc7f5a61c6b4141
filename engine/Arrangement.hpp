// The three proposals: the slices laid out again on a regular grid of slots, in an order chosen
// by the arrangement mode (0 loop, 1 cuts, 2 off-beat) and, for the shuffles, by the seed.
#pragma once

#include "Parameters.hpp"
#include "audiofile/Audio.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

namespace ensemble {

/** Settings of the arrangement, taken from the parameter snapshot. */
struct ArrangementSettings {
    int mode = 0;      // integer part of `mode`
    uint32_t seed = 0; // integer part of `seed`
    float length = 100.0f;
    float fade = 5.0f;
};

ArrangementSettings arrangementSettings(const ParameterSnapshot& params);

/** A uniform integer in 0..d (d ≥ 1): the lowest bits of one generator output, rejected and
    redrawn while out of range. Portable, unlike the standard distributions. */
uint32_t drawUpTo(std::mt19937& generator, uint32_t d);

/** Front-to-back shuffle with drawUpTo. */
void shuffleSlots(std::vector<uint32_t>& order, std::mt19937& generator);

/** Which slice plays in each of the `sliceCount` slots of proposal `proposal` (1..3). */
std::vector<uint32_t> slotOrder(int mode, uint32_t seed, int proposal, uint32_t sliceCount);

/** Proposal `proposal` (1..3): `frames` frames at `rate`, one slice per slot of the regular grid. */
Audio renderProposal(const std::vector<Audio>& slices, const ArrangementSettings& settings, int proposal,
                     uint64_t frames, uint32_t rate);

/** Proposals 1, 2 and 3 in order; checks `cancelFlag` before each and writes 50, 75, 100 to
    `progressValue` (when given) after each. Throws "Operacion cancelada.". */
std::array<Audio, 3> arrangeProposals(const std::vector<Audio>& slices, const ArrangementSettings& settings,
                                      uint64_t frames, uint32_t rate, const std::atomic<bool>& cancelFlag,
                                      std::atomic<float>* progressValue);

} // namespace ensemble
