/*
 * Lays the slices of a fragment out again as three new pieces of equal length. For each proposal a
 * slot order is computed first, then each slot of a silent buffer is filled with the slice that
 * order names, shortened, delayed and faded as the settings ask. Randomness comes only from a
 * generator seeded by the seed and the proposal number, so the same input gives the same order.
 * Cancellation is checked between proposals, not inside one.
 */
#include "Arrangement.hpp"

#include "Cancellation.hpp"
#include "Parameters.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace ensemble {

namespace {

/** Copies `n` (the slot is shorter or the slice is) frames of a slice into its slot, cut to the
    `length` share, delayed by a quarter in the off-beat mode, and faded in and out. */
void renderSlot(const Audio& slice, const ArrangementSettings& settings, uint64_t slotStart, uint64_t slotLen,
                uint32_t rate, Audio& proposal) {
    const uint64_t n = std::min(slice.frames(), slotLen);
    // length is a percentage: 1000 frames at 50 keep 500.
    const uint64_t keep = static_cast<uint64_t>(static_cast<float>(n) * settings.length * 0.01f);
    const uint64_t offset = settings.mode == kModeOffBeat ? n / 4 : 0;
    // A delayed slice loses its tail instead of running into the next slot. With n = 1000 in the
    // off-beat mode the offset is 250, so at most 750 frames are written.
    const uint64_t m = std::min(n - offset, keep);
    if (m == 0)
        return;
    // Converts milliseconds to frames, 5 ms at 48000 giving 240, and caps them at half of m so the
    // two fades never overlap.
    const uint64_t ff =
        std::min(m / 2, static_cast<uint64_t>(static_cast<double>(settings.fade) * 0.001 * rate));
    // Samples are interleaved stereo, hence the factor of two on frame positions.
    float* out = proposal.samples.data() + 2 * (slotStart + offset);
    const float* in = slice.samples.data();
    for (uint64_t k = 0; k < m; ++k) {
        float gain = 1.0f;
        // The distance to the nearer end sets the gain, so the first and last frames are silent.
        // Without a fade the division by zero is skipped.
        if (ff != 0)
            gain = std::min(static_cast<float>(std::min(k, m - 1 - k)) / static_cast<float>(ff), 1.0f);
        out[2 * k] = in[2 * k] * gain;
        out[2 * k + 1] = in[2 * k + 1] * gain;
    }
}

} // namespace

// Nothing is clamped here. The snapshot must already be in range, since converting a negative
// float to uint32_t is undefined.
ArrangementSettings arrangementSettings(const ParameterSnapshot& params) {
    ArrangementSettings settings;
    settings.mode = static_cast<int>(params[kMode]);
    settings.seed = static_cast<uint32_t>(params[kSeed]);
    settings.length = params[kLength];
    settings.fade = params[kFade];
    return settings;
}

uint32_t drawUpTo(std::mt19937& generator, uint32_t d) {
    // 64 bits wide, so the largest d does not wrap to a range of 0.
    const uint64_t range = uint64_t(d) + 1;
    int bits = 0;
    while ((uint64_t(1) << bits) < range)
        ++bits;
    // For d = 5 the range is 6, which needs 3 bits and the mask 7; draws of 6 and 7 are repeated,
    // where a modulo would favour the low values. Shifting a 32-bit one by 32 is undefined, hence
    // the separate case.
    const uint32_t mask = bits >= 32 ? 0xffffffffu : (uint32_t(1) << bits) - 1;
    for (;;) {
        const uint32_t value = static_cast<uint32_t>(generator()) & mask;
        if (value < range)
            return value;
    }
}

void shuffleSlots(std::vector<uint32_t>& order, std::mt19937& generator) {
    const size_t n = order.size();
    // Position i swaps with itself or a later one. Stopping before the last keeps d at 1 or more,
    // and an empty or single-entry order draws nothing.
    for (size_t i = 0; i + 1 < n; ++i) {
        const uint32_t j = drawUpTo(generator, static_cast<uint32_t>(n - 1 - i));
        if (j != 0)
            std::swap(order[i], order[i + j]);
    }
}

std::vector<uint32_t> slotOrder(int mode, uint32_t seed, int proposal, uint32_t sliceCount) {
    std::vector<uint32_t> order(sliceCount);
    for (uint32_t i = 0; i < sliceCount; ++i)
        order[i] = i;
    // A fresh generator per proposal, seeded even where the mode draws nothing, so a proposal's
    // order depends only on the seed and its own number.
    std::mt19937 generator(seed * 7919u + static_cast<uint32_t>(proposal) * 104729u);
    const uint32_t p = static_cast<uint32_t>(proposal);
    if (mode == kModeOffBeat) {
        // Rotates by the proposal number, then repeats a slice in every fourth slot: four slices
        // in proposal 1 give 1,2,3,0 and then 1,2,2,0.
        for (uint32_t i = 0; i < sliceCount; ++i)
            order[i] = (i + p) % sliceCount;
        for (uint32_t k = 2; k < sliceCount; k += 4)
            order[k] = order[k - 1];
    } else if (mode == kModeCuts && proposal == 1) {
        // Swaps the middle pair of each group of four: 0,1,2,3 becomes 0,2,1,3.
        for (uint32_t k = 2; k < sliceCount; k += 4)
            std::swap(order[k - 1], order[k]);
    } else if (mode == kModeCuts) {
        shuffleSlots(order, generator);
    } else if (proposal != 1) {
        // Any other mode value lands here. Proposal 1 keeps the original order, 2 gives 0,1,1,3
        // and 3 gives 0,1,2,2.
        for (uint32_t k = p; k < sliceCount; k += 4)
            order[k] = order[k - 1];
    }
    return order;
}

Audio renderProposal(const std::vector<Audio>& slices, const ArrangementSettings& settings, int proposal,
                     uint64_t frames, uint32_t rate) {
    Audio out;
    out.rate = rate;
    // Starts silent, because short slices, a reduced length or the off-beat delay leave parts of a
    // slot unwritten.
    out.samples.assign(frames * 2, 0.0f);
    const uint64_t n = slices.size();
    if (n == 0)
        return out;
    const std::vector<uint32_t> order =
        slotOrder(settings.mode, settings.seed, proposal, static_cast<uint32_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
        // Multiplying before dividing spreads the remainder and leaves no gaps: 10 frames in 4
        // slots start at 0, 2, 5 and 7, and the last ends at 10.
        const uint64_t slotStart = frames * i / n;
        const uint64_t slotEnd = frames * (i + 1) / n;
        renderSlot(slices[order[i]], settings, slotStart, slotEnd - slotStart, rate, out);
    }
    return out;
}

std::array<Audio, 3> arrangeProposals(const std::vector<Audio>& slices, const ArrangementSettings& settings,
                                      uint64_t frames, uint32_t rate, const std::atomic<bool>& cancelFlag,
                                      std::atomic<float>* progressValue) {
    std::array<Audio, 3> proposals;
    for (int p = 1; p <= 3; ++p) {
        throwIfCancelled(cancelFlag);
        proposals[p - 1] = renderProposal(slices, settings, p, frames, rate);
        if (progressValue)
            progressValue->exchange(25.0f * p + 25.0f);
    }
    return proposals;
}

} // namespace ensemble
