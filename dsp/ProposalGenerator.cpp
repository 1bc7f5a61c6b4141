/*
 * Turns a cut selection into the adapted fragment, its slices and three proposals, all sharing one
 * gain. The selection is stretched first, or taken from the cache, then reversed and toned in
 * place. Slices are copied out of that buffer, the proposals are arranged from it, and only then
 * is it faded and moved into the result. Normalising comes last because it needs the peak of every
 * buffer.
 */
#include "ProposalGenerator.hpp"

#include "Adaptation.hpp"
#include "Arrangement.hpp"
#include "Cancellation.hpp"
#include "DspError.hpp"
#include "DspMath.hpp"
#include "Resampler.hpp"
#include "audiofile/SampleScan.hpp"

#include <algorithm>
#include <cmath>

namespace ensemble {

namespace {

constexpr uint32_t kMaxWorkingRate = 48000;

// Copies the half-open frame range [first, last). Samples are interleaved stereo, hence the factor
// 2; equal bounds give an empty buffer.
Audio copyFrames(const Audio& source, uint64_t first, uint64_t last) {
    Audio out;
    out.rate = source.rate;
    out.samples.assign(source.samples.begin() + 2 * first, source.samples.begin() + 2 * last);
    return out;
}

/** Largest magnitude in `audio`; clears `finite` when a sample is infinite or NaN. */
float peakOf(const Audio& audio, bool& finite) {
    const uint32_t bits = largestMagnitudeBits(audio.samples.data(), audio.samples.size());
    if (bits >= kNonFiniteBits)
        finite = false;
    return magnitudeOfBits(std::min(bits, kNonFiniteBits));
}

void scale(Audio& audio, float gain) {
    for (float& x : audio.samples)
        x *= gain;
}

/** The stretched selection, from the cache when its inputs are unchanged. */
Audio stretchSelection(Audio fragment, double ratio, float semitones, const std::atomic<bool>& cancelFlag,
                       StretchCache* cache) {
    // A hit is returned as a copy, so the in-place reversing, toning and fading that follow leave
    // the cached stretch untouched. Those settings are not part of the key, so changing them alone
    // needs no new stretch.
    if (cache) {
        if (const Audio* hit = cache->find(fragment, ratio, semitones))
            return *hit;
    }
    // The fragment must be stretched before it is moved into the cache as the key. If this call
    // throws, for instance on cancellation, nothing is stored.
    Audio stretched = stretchFragment(fragment, ratio, semitones, cancelFlag);
    if (cache)
        cache->store(std::move(fragment), ratio, semitones, stretched);
    return stretched;
}

} // namespace

Audio stretchFragment(const Audio& fragment, double ratio, float semitones,
                      const std::atomic<bool>& cancelFlag) {
    if (fragment.rate <= kMaxWorkingRate) // no copy when the rate is kept
        return adaptTempoAndPitch(fragment, cancelFlag, ratio, semitones);
    // A 96 kHz fragment is brought down to 48 kHz before the stretch, while 44.1 kHz takes the
    // branch above unchanged.
    return adaptTempoAndPitch(resampleAudio(fragment, kMaxWorkingRate), cancelFlag, ratio, semitones);
}

void reverseFrames(Audio& audio) {
    const uint64_t frames = audio.frames();
    // Each pass swaps two frames, so half the count is enough: with 5 frames, 0 and 4 swap, then 1
    // and 3, and frame 2 stays. With no frames the loop never runs.
    for (uint64_t k = 0; k < frames / 2; ++k) {
        const uint64_t mirror = frames - 1 - k;
        std::swap(audio.samples[2 * k], audio.samples[2 * mirror]);
        std::swap(audio.samples[2 * k + 1], audio.samples[2 * mirror + 1]);
    }
}

void applyTone(Audio& audio, float tone) {
    const float c = tone * 0.01f;
    if (c == 0.0f)
        return; // the formula gives every sample back unchanged; skip the pass
    const double alpha = 1.0 - std::exp(-2.0 * kPi * 1800.0 / audio.rate);
    // One filter state per channel; the low bit of the sample index picks left or right.
    double lowPass[2] = {0.0, 0.0};
    const uint64_t count = audio.frames() * 2;
    for (uint64_t i = 0; i < count; ++i) {
        const float x = audio.samples[i];
        double& lp = lowPass[i & 1];
        lp = lp + alpha * (static_cast<double>(x) - lp);
        double y;
        // At tone -100, c is -1 and only the low-pass remains; at -50 it is half input, half
        // low-pass. At +100, half of what lies above the low-pass is added.
        if (c < 0.0f)
            y = static_cast<double>(x * (1.0f + c)) + lp * static_cast<double>(-c);
        else
            y = static_cast<double>(x) + (static_cast<double>(x) - lp) * static_cast<double>(c * 0.5f);
        audio.samples[i] = static_cast<float>(y);
    }
}

void applyEndFades(Audio& audio, float fadeMs) {
    const uint64_t n = audio.frames();
    const uint64_t nf =
        std::min(n / 2, static_cast<uint64_t>(static_cast<double>(fadeMs) * 0.001 * audio.rate));
    for (uint64_t i = 0; i < nf; ++i) {
        // The gain starts at 0 and stops one step short of 1: with nf = 4 it runs 0, 0.25, 0.5,
        // 0.75. The mirrored frame gets the same gain. A one-frame buffer has nf = 0 and is left
        // alone.
        const float gain = static_cast<float>(i) / static_cast<float>(nf);
        const uint64_t mirror = n - 1 - i;
        audio.samples[2 * i] *= gain;
        audio.samples[2 * i + 1] *= gain;
        audio.samples[2 * mirror] *= gain;
        audio.samples[2 * mirror + 1] *= gain;
    }
}

void normaliseResult(GenerationResult& result) {
    bool finite = true;
    float peak = 0.0f;
    for (const Audio& audio : result.results)
        peak = std::max(peak, peakOf(audio, finite));
    if (!finite)
        throw DspFailure(DspError::InvalidResult);
    // Slices are cut from the checked audio before the proposals; their peak only joins the max.
    for (const Audio& slice : result.slices)
        peak = std::max(peak, peakOf(slice, finite));
    if (!(peak > kPeakLimit))
        return;
    // One shared gain keeps the relative levels of results and slices: a peak of 1.96 halves them
    // all. Quieter material is never raised.
    const float gain = kPeakLimit / peak;
    for (Audio& audio : result.results)
        scale(audio, gain);
    for (Audio& slice : result.slices)
        scale(slice, gain);
}

GenerationResult generateFromFragment(Audio fragment, const ProposalSettings& settings,
                                      const std::atomic<bool>& cancelFlag, std::atomic<float>* progressValue,
                                      StretchCache* cache) {
    throwIfCancelled(cancelFlag);
    Audio processed =
        stretchSelection(std::move(fragment), settings.ratio, settings.semitones, cancelFlag, cache);
    // Read from the stretched audio, since both rate and length can differ from the fragment's.
    const uint32_t rate = processed.rate;
    const uint64_t frames = processed.frames();
    // The limit is 64 seconds after stretching, so a short selection with a large ratio can exceed
    // it; exactly 64 seconds passes.
    if (frames > 64ull * rate)
        throw DspFailure(DspError::ResultTooLong);

    if (settings.reverse && frames >= 2)
        reverseFrames(processed);
    // The tone filter runs after the reversal, so its state follows playback order.
    if (frames >= 1)
        applyTone(processed, settings.tone);

    GenerationResult result;
    // The slices and the proposals come from the unfaded fragment; after them it becomes the faded
    // adapted result.
    const uint32_t sliceCount = settings.sliceCount;
    const std::vector<uint64_t> bounds = sliceBoundaries(processed, sliceCount, &cancelFlag);
    result.slices.reserve(sliceCount);
    for (uint32_t j = 0; j < sliceCount; ++j) {
        throwIfCancelled(cancelFlag);
        // `bounds` holds sliceCount + 1 entries, so j + 1 is valid for the last slice too.
        result.slices.push_back(copyFrames(processed, bounds[j], bounds[j + 1]));
        applyEndFades(result.slices.back(), settings.fadeMs);
    }
    std::array<Audio, 3> proposals =
        arrangeProposals({processed, bounds, result.slices}, settings.arrangement, cancelFlag, progressValue);
    // `processed` may be moved only now, because slicing and arranging both read it.
    result.results[0] = std::move(processed);
    applyEndFades(result.results[0], settings.fadeMs);
    for (int p = 0; p < 3; ++p)
        result.results[p + 1] = std::move(proposals[p]);

    normaliseResult(result);
    return result;
}

} // namespace ensemble
