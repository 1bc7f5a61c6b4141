// The three proposals: the slices laid out again in the slots their own cuts make, in an order
// chosen by the arrangement mode (0 loop, 1 cuts, 2 off-beat) and, for the shuffles, by the seed.
#pragma once

#include "audiofile/Audio.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

namespace ensemble {

/** The arrangement modes. */
enum ArrangementMode : int {
    kModeLoop = 0,
    kModeCuts = 1,
    kModeOffBeat = 2,
};

/** Settings of the arrangement (the engine takes them from its parameters). */
struct ArrangementSettings {
    int mode = kModeLoop;  // an ArrangementMode
    uint32_t seed = 0;     // the shuffles' seed
    float length = 100.0f; // percent of each slot that sounds
    float fade = 5.0f;     // milliseconds of each slot's fades
};

/** A uniform integer in 0..d (d ≥ 1): the lowest bits of one generator output, rejected and
    redrawn while out of range. Portable, unlike the standard distributions. */
uint32_t drawUpTo(std::mt19937& generator, uint32_t d);

/** Front-to-back shuffle with drawUpTo. */
void shuffleSlots(std::vector<uint32_t>& order, std::mt19937& generator);

/** Which slice plays in each of the `sliceCount` slots of proposal `proposal` (1..3). */
std::vector<uint32_t> slotOrder(int mode, uint32_t seed, int proposal, uint32_t sliceCount);

/** What the proposals are made of: the adapted fragment before its end fades, the N + 1 slice
    boundaries in it (0, the cuts, its frame count) and the N slices cut there, each with its
    own fades. */
struct SlicedFragment {
    const Audio& fragment;
    const std::vector<uint64_t>& bounds;
    const std::vector<Audio>& slices;
};

/** Where one slot sounds: the slice it plays, the frame its sound starts at in the result and
    how many frames it sounds (0: the slot stays silent). */
struct SoundingSlot {
    uint32_t slice = 0;
    uint64_t start = 0;
    uint64_t length = 0;
};

/** The slots of result `proposal` over the N + 1 slice `bounds`: 1..3 the proposals, each slot
    cut to its `length` share and, in the off-beat mode, starting a quarter of the slot late;
    0 the adapted fragment, slot i playing slice i over its whole span. renderProposal writes
    exactly these frames, and the MIDI clips place their notes by them. */
std::vector<SoundingSlot> soundingSlots(const std::vector<uint64_t>& bounds,
                                        const ArrangementSettings& settings, int proposal);

/** Proposal `proposal` (1..3): as long as the fragment and at its rate. Slot i spans the frames
    slice i spans in the fragment, so the proposals keep the fragment's own timing (with the
    slices in their order it plays the fragment again); it receives slice order[i].

    Every slot sounds to its end unless the settings ask otherwise: a slice longer than its slot
    is cut at the slot's end, and a shorter one goes on with its own last part played again
    (crossfaded over up to 10 ms, never reaching back into its first 30 ms or its first half,
    whichever is shorter), so no slot holds silence the arrangement did not ask for and no slot
    hears the attack that follows its slice in the fragment. Then the slot is cut to `length`
    percent, delayed by a quarter in the off-beat mode, and faded in and out over `fade` ms.
    Linear in the fragment's length. */
Audio renderProposal(const SlicedFragment& material, const ArrangementSettings& settings, int proposal);

/** Proposals 1, 2 and 3 in order; checks `cancelFlag` before each and writes 50, 75, 100 to
    `progressValue` (when given) after each. Throws DspFailure(DspError::Cancelled). */
std::array<Audio, 3> arrangeProposals(const SlicedFragment& material, const ArrangementSettings& settings,
                                      const std::atomic<bool>& cancelFlag, std::atomic<float>* progressValue);

} // namespace ensemble
