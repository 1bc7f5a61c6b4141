/*
 * Builds each proposal in two stages: it first plans which slice sounds in which slot and for how
 * many frames, then copies samples by that plan. arrangeProposals runs renderProposal three times;
 * each run takes its plan from soundingSlots, which asks slotOrder for the slice order. A slice
 * shorter than its slot is first lengthened by fillSlot into a scratch buffer, and renderSlot then
 * writes the slot with its fades. Nothing is kept between proposals.
 */
#include "Arrangement.hpp"

#include "Cancellation.hpp"
#include "DspMath.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace ensemble {

namespace {

// A slice shorter than its slot goes on with its own last part: crossfaded over this long, and
// never reaching back into its attack.
constexpr double kTailCrossfadeSeconds = 0.010;
constexpr double kAttackGuardSeconds = 0.030;

uint64_t framesOf(double seconds, uint32_t rate) {
    return static_cast<uint64_t>(seconds * rate);
}

/** Slice `j` made `slotLen` frames long, into `content`: its frames as cut (faded in as the slice
    is), then its last part again, from the unfaded fragment, until the slot is full. */
void fillSlot(const SlicedFragment& material, uint32_t j, uint64_t slotLen, float fadeMs,
              std::vector<float>& content) {
    const Audio& slice = material.slices[j];
    const uint64_t length = slice.frames();
    const uint32_t rate = material.fragment.rate;
    const float* fragment = material.fragment.samples.data() + 2 * material.bounds[j];
    content.assign(2 * slotLen, 0.0f);
    if (length == 0)
        return;
    // Up to its fade-out the slice is the fragment faded in (the slices' own fade rule); its
    // fade-out would be a dip here.
    const uint64_t fadeIn =
        std::min(length / 2, static_cast<uint64_t>(static_cast<double>(fadeMs) * 0.001 * rate));
    std::copy(slice.samples.begin(), slice.samples.begin() + 2 * fadeIn, content.begin());
    std::copy(fragment + 2 * fadeIn, fragment + 2 * length, content.begin() + 2 * fadeIn);

    // The caller must pass a slice shorter than the slot: a longer one would wrap this unsigned
    // difference and overrun `content` in the copies above.
    const uint64_t need = slotLen - length;
    const uint64_t guard = std::min(length / 2, framesOf(kAttackGuardSeconds, rate));
    uint64_t crossfade = framesOf(kTailCrossfadeSeconds, rate);
    // Each pass below adds `loop` frames. At 48 kHz, a 10000-frame slice in a 12000-frame slot
    // needs 2000 more, so loop = 2000 + 480 = 2480 and loopStart = 7520; writing resumes at 9520
    // and one pass ends exactly at 12000. The guard is at most half the slice, so `loop` is at
    // least 1 and the filling ends.
    const uint64_t loop = std::min(need + crossfade, length - guard);
    const uint64_t loopStart = length - loop;
    // The entering side reads the `crossfade` frames before loopStart, so the cap at loopStart
    // keeps it from reading ahead of the slice.
    crossfade = std::min({crossfade, loop / 2, loopStart});
    uint64_t out = length - crossfade;
    while (out < slotLen) {
        for (uint64_t k = 0; k < crossfade && out < slotLen; ++k, ++out) {
            // Cosine and sine keep the summed power of the two sides constant through the join.
            const double t = 0.5 * kPi * (static_cast<double>(k) + 0.5) / static_cast<double>(crossfade);
            const float leaving = static_cast<float>(std::cos(t));
            const float entering = static_cast<float>(std::sin(t));
            for (int c = 0; c < 2; ++c)
                content[2 * out + c] = fragment[2 * (length - crossfade + k) + c] * leaving +
                                       fragment[2 * (loopStart - crossfade + k) + c] * entering;
        }
        // Stops `crossfade` frames before the slice's end, because the next pass blends those
        // frames itself.
        for (uint64_t frame = loopStart; frame < length - crossfade && out < slotLen; ++frame, ++out) {
            content[2 * out] = fragment[2 * frame];
            content[2 * out + 1] = fragment[2 * frame + 1];
        }
    }
}

/** Writes the first `slot.length` frames of `in` at `slot.start`, faded in and out. */
void renderSlot(const float* in, const SoundingSlot& slot, float fadeMs, uint32_t rate, Audio& proposal) {
    const uint64_t m = slot.length;
    if (m == 0)
        return;
    // Half the length is the cap, so the two ramps never overlap. With ff = 240 the gain is 0 at
    // frame 0, 0.5 at 120 and 1 from 240; a single frame gives ff = 0 and passes unfaded.
    const uint64_t ff = std::min(m / 2, static_cast<uint64_t>(static_cast<double>(fadeMs) * 0.001 * rate));
    float* out = proposal.samples.data() + 2 * slot.start;
    for (uint64_t k = 0; k < m; ++k) {
        float gain = 1.0f;
        if (ff != 0)
            gain = std::min(static_cast<float>(std::min(k, m - 1 - k)) / static_cast<float>(ff), 1.0f);
        out[2 * k] = in[2 * k] * gain;
        out[2 * k + 1] = in[2 * k + 1] * gain;
    }
}

} // namespace

uint32_t drawUpTo(std::mt19937& generator, uint32_t d) {
    // 64 bits, so the largest `d` does not wrap to 0. For d = 5 the range is 6 and the mask 7, so
    // 6 and 7 are redrawn; more than half the masked values are accepted.
    const uint64_t range = uint64_t(d) + 1;
    int bits = 0;
    while ((uint64_t(1) << bits) < range)
        ++bits;
    const uint32_t mask = bits >= 32 ? 0xffffffffu : (uint32_t(1) << bits) - 1;
    for (;;) {
        const uint32_t value = static_cast<uint32_t>(generator()) & mask;
        if (value < range)
            return value;
    }
}

void shuffleSlots(std::vector<uint32_t>& order, std::mt19937& generator) {
    const size_t n = order.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        // The last slot draws nothing, which keeps the bound at 1 or more.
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
        for (uint32_t i = 0; i < sliceCount; ++i)
            order[i] = (i + p) % sliceCount;
        // Eight slices in proposal 1 rotate to 1 2 3 4 5 6 7 0, then become 1 2 2 4 5 6 6 0.
        for (uint32_t k = 2; k < sliceCount; k += 4)
            order[k] = order[k - 1];
    } else if (mode == kModeCuts && proposal == 1) {
        // Swaps the middle two of each four: 0 2 1 3 4 6 5 7. An incomplete last group is swapped
        // only if it has a third slot.
        for (uint32_t k = 2; k < sliceCount; k += 4)
            std::swap(order[k - 1], order[k]);
    } else if (mode == kModeCuts) {
        shuffleSlots(order, generator);
    } else if (proposal != 1) {
        // Proposal 2 gives 0 1 1 3 4 5 5 7 and proposal 3 gives 0 1 2 2 4 5 6 6. `p` must not be 0
        // here, as order[k - 1] would then index before the start; soundingSlots returns earlier
        // for proposal 0.
        for (uint32_t k = p; k < sliceCount; k += 4)
            order[k] = order[k - 1];
    }
    return order;
}

std::vector<SoundingSlot> soundingSlots(const std::vector<uint64_t>& bounds,
                                        const ArrangementSettings& settings, int proposal) {
    const uint32_t n = bounds.empty() ? 0 : static_cast<uint32_t>(bounds.size() - 1);
    std::vector<SoundingSlot> slots(n);
    if (n == 0)
        return slots;
    if (proposal == 0) {
        for (uint32_t i = 0; i < n; ++i)
            slots[i] = {i, bounds[i], bounds[i + 1] - bounds[i]};
        return slots;
    }
    const std::vector<uint32_t> order = slotOrder(settings.mode, settings.seed, proposal, n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t slotLen = bounds[i + 1] - bounds[i];
        const uint64_t keep = static_cast<uint64_t>(static_cast<float>(slotLen) * settings.length * 0.01f);
        const uint64_t offset = settings.mode == kModeOffBeat ? slotLen / 4 : 0;
        // The smaller of the two keeps the sound inside its own slot even if `keep` exceeds the
        // slot, so renderSlot can overwrite instead of mixing. An off-beat slot of 8000 frames
        // starts 2000 late and sounds 6000 at 100 percent, 4000 at 50.
        slots[i] = {order[i], bounds[i] + offset, std::min(slotLen - offset, keep)};
    }
    return slots;
}

Audio renderProposal(const SlicedFragment& material, const ArrangementSettings& settings, int proposal) {
    Audio out;
    out.rate = material.fragment.rate;
    out.samples.assign(material.fragment.samples.size(), 0.0f);
    std::vector<float> content;
    const std::vector<SoundingSlot> slots = soundingSlots(material.bounds, settings, proposal);
    for (size_t i = 0; i < slots.size(); ++i) {
        const uint64_t slotLen = material.bounds[i + 1] - material.bounds[i];
        const Audio& slice = material.slices[slots[i].slice];
        const float* in = slice.samples.data();
        // A slice at least as long as the slot is read directly, since renderSlot takes only its
        // first frames. The scratch buffer is refilled for each short slice, so `in` must be used
        // before the next one.
        if (slice.frames() < slotLen) {
            fillSlot(material, slots[i].slice, slotLen, settings.fade, content);
            in = content.data();
        }
        renderSlot(in, slots[i], settings.fade, out.rate, out);
    }
    return out;
}

std::array<Audio, 3> arrangeProposals(const SlicedFragment& material, const ArrangementSettings& settings,
                                      const std::atomic<bool>& cancelFlag,
                                      std::atomic<float>* progressValue) {
    std::array<Audio, 3> proposals;
    for (int p = 1; p <= 3; ++p) {
        // Cancellation is seen only here, so a proposal already being rendered runs to its end,
        // and a flag set during the third no longer stops the call.
        throwIfCancelled(cancelFlag);
        proposals[p - 1] = renderProposal(material, settings, p);
        if (progressValue)
            progressValue->exchange(25.0f * p + 25.0f);
    }
    return proposals;
}

} // namespace ensemble
