#include "StretchSplit.hpp"

#include "DspMath.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <vector>

namespace ensemble {

namespace {

// How far the second part starts before the cut and the first ends after it. The second part's
// stretcher needs about 0.2 s to reach the phases a stretcher of the whole input has there; the
// first part's last frames are only shaped by the window that reaches past them.
constexpr double kSecondLeadSeconds = 0.25;
constexpr double kFirstTailSeconds = 0.1;
// The cut may move this far from the balanced point to find a quiet place.
constexpr double kCutSearchSeconds = 0.1;
constexpr double kQuietWindowSeconds = 0.02;
constexpr double kCrossfadeSeconds = 0.005;
// The crossfade's band filters settle over this much before it.
constexpr double kBandWarmUpSeconds = 0.01;

size_t framesOf(double seconds, uint32_t rate) {
    return static_cast<size_t>(std::llround(seconds * rate));
}

size_t stretchedLength(size_t frames, double ratio) {
    return static_cast<size_t>(std::llround(static_cast<double>(frames) * ratio));
}

// Where the crossfade's bands meet: the bass moves together in both parts, the top does not,
// and the middle goes either way.
constexpr double kBandEdgesHz[] = {500.0, 4000.0};
constexpr size_t kBands = std::size(kBandEdgesHz) + 1;

/** One band of both channels of a part over the crossfade. */
using Band = std::array<std::vector<double>, 2>;

/** Frames [from, to) of `left` and `right` in kBands bands that add up to them, each edge's
    low-pass (two one-pole stages) settled from `warmStart` on. */
std::array<Band, kBands> bandsOf(const float* left, const float* right, size_t warmStart, size_t from,
                                 size_t to, uint32_t rate) {
    std::array<Band, kBands> bands;
    const float* channels[2] = {left, right};
    for (size_t ch = 0; ch < 2; ++ch) {
        std::vector<double> below(to - from, 0.0); // what the lower edge has taken so far
        for (size_t edge = 0; edge <= std::size(kBandEdgesHz); ++edge) {
            std::vector<double> lowPassed(to - from);
            if (edge < std::size(kBandEdgesHz)) {
                const double alpha = 1.0 - std::exp(-2.0 * kPi * kBandEdgesHz[edge] / rate);
                double stage1 = channels[ch][warmStart], stage2 = stage1;
                for (size_t k = warmStart; k < to; ++k) {
                    stage1 += alpha * (channels[ch][k] - stage1);
                    stage2 += alpha * (stage1 - stage2);
                    if (k >= from)
                        lowPassed[k - from] = stage2;
                }
            } else {
                for (size_t k = from; k < to; ++k)
                    lowPassed[k - from] = channels[ch][k];
            }
            bands[edge][ch].resize(to - from);
            for (size_t i = 0; i < to - from; ++i)
                bands[edge][ch][i] = lowPassed[i] - below[i];
            below = std::move(lowPassed);
        }
    }
    return bands;
}

/** How alike two signals are, 0 (unrelated or opposed) to 1 (the same up to a gain). */
double likeness(const Band& a, const Band& b) {
    double both = 0.0, powerA = 0.0, powerB = 0.0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < a[ch].size(); ++i) {
            both += a[ch][i] * b[ch][i];
            powerA += a[ch][i] * a[ch][i];
            powerB += b[ch][i] * b[ch][i];
        }
    if (powerA <= 0.0 || powerB <= 0.0)
        return 0.0;
    return std::clamp(both / std::sqrt(powerA * powerB), 0.0, 1.0);
}

} // namespace

std::optional<StretchSplit> planStretchSplit(const Audio& input) {
    const size_t frames = static_cast<size_t>(input.frames());
    const uint32_t rate = input.rate;
    if (rate == 0 || static_cast<double>(frames) < kSplitMinSeconds * rate)
        return std::nullopt;
    const size_t lead = framesOf(kSecondLeadSeconds, rate);
    const size_t tail = framesOf(kFirstTailSeconds, rate);
    const size_t reach = framesOf(kCutSearchSeconds, rate);
    const size_t window = std::max<size_t>(1, framesOf(kQuietWindowSeconds, rate));
    // cut + tail = frames - cut + lead
    const size_t balanced = (frames + lead - tail) / 2;

    // Energy of every window whose centre lies within reach of the balanced point, from running
    // sums; the first of equally quiet windows wins, so the cut is the same on every run.
    const size_t firstStart = balanced - reach - window / 2;
    const size_t lastStart = balanced + reach - window / 2;
    std::vector<double> running(lastStart + window - firstStart + 1, 0.0);
    for (size_t i = firstStart; i < lastStart + window; ++i) {
        const double l = input.samples[2 * i];
        const double r = input.samples[2 * i + 1];
        running[i - firstStart + 1] = running[i - firstStart] + l * l + r * r;
    }
    size_t quietest = firstStart;
    double least = running[window] - running[0];
    for (size_t start = firstStart + 1; start <= lastStart; ++start) {
        const double energy = running[start - firstStart + window] - running[start - firstStart];
        if (energy < least) {
            least = energy;
            quietest = start;
        }
    }
    StretchSplit split;
    split.cut = quietest + window / 2;
    split.firstEnd = split.cut + tail;
    split.secondStart = split.cut - lead;
    return split;
}

Audio joinStretchParts(const StretchedPart& first, const StretchedPart& second, const StretchSplit& split,
                       double ratio, size_t outFrames, uint32_t rate) {
    const size_t fade = std::max<size_t>(1, framesOf(kCrossfadeSeconds, rate));
    const size_t outCut = stretchedLength(split.cut, ratio);
    const size_t fadeStart = outCut - fade / 2;
    const size_t fadeEnd = fadeStart + fade;
    // The second part ends where the whole does: both lengths are rounded from exact products,
    // so it starts within a frame of where its input starts, stretched.
    const size_t secondOffset = outFrames - second.frames;

    Audio output;
    output.rate = rate;
    output.samples.resize(outFrames * 2);
    float* out = output.samples.data();
    for (size_t k = 0; k < fadeStart; ++k) {
        out[2 * k] = first.left[k];
        out[2 * k + 1] = first.right[k];
    }
    // Equal power, band by band: where the parts are unrelated (the upper band, whose phases
    // each stretcher finds on its own) their powers add, where they move together (the bass)
    // their amplitudes do, and a plain equal-power fade would swell there.
    const size_t warmStart = fadeStart - framesOf(kBandWarmUpSeconds, rate);
    const size_t warm = fadeStart - warmStart;
    const auto a = bandsOf(first.left, first.right, warmStart, fadeStart, fadeEnd, rate);
    const size_t secondWarm = fadeStart - secondOffset - warm;
    const auto b = bandsOf(second.left + secondWarm, second.right + secondWarm, 0, warm, warm + fade, rate);
    std::array<double, kBands> alike{};
    for (size_t band = 0; band < kBands; ++band)
        alike[band] = likeness(a[band], b[band]);
    for (size_t k = fadeStart; k < fadeEnd; ++k) {
        const double t = (static_cast<double>(k - fadeStart) + 0.5) / static_cast<double>(fade);
        const double c = std::cos(0.5 * kPi * t), s = std::sin(0.5 * kPi * t);
        const size_t i = k - fadeStart;
        for (size_t ch = 0; ch < 2; ++ch) {
            double sum = 0.0;
            for (size_t band = 0; band < kBands; ++band)
                sum += (c * a[band][ch][i] + s * b[band][ch][i]) / std::sqrt(1.0 + 2.0 * c * s * alike[band]);
            out[2 * k + ch] = static_cast<float>(sum);
        }
    }
    for (size_t k = fadeEnd; k < outFrames; ++k) {
        const size_t j = k - secondOffset;
        out[2 * k] = second.left[j];
        out[2 * k + 1] = second.right[j];
    }
    return output;
}

} // namespace ensemble
