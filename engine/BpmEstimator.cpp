#include "BpmEstimator.hpp"

#include "Messages.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace ensemble {

namespace {

constexpr double kPi = 3.14159265358979323846;

/** Filter states below this are set to 0. In digital silence the low-pass states decay towards
    zero and would otherwise spend thousands of samples as subnormal numbers, which the FPU
    handles a hundred times slower. Such a state changes no result: its square (below 1e-300) is
    lost in any block that holds sound (a nonzero 32-bit sample is at least 1.4e-45, so its band
    powers are at least ~1e-94), in a silent block it only moves a log envelope that rounds to
    0 either way, and the state itself vanishes next to any nonzero input sample. */
constexpr double kFilterFloor = 1e-150;

inline double flushTiny(double state) {
    return std::fabs(state) < kFilterFloor ? 0.0 : state;
}

void throwIfCancelled(const std::atomic<bool>& cancelFlag) {
    if (cancelFlag.load(std::memory_order_relaxed))
        throw std::runtime_error(kMsgCancelled);
}

/** Onset strength per hop: the positive rises of three log band envelopes (below 180 Hz,
    180-2400 Hz, above 2400 Hz), the low band weighted up and the high band down so kicks lead
    and hats follow. `sumSquares` receives the energy of the whole fragment. */
std::vector<double> onsetCurve(const Audio& fragment, uint64_t hop, const std::atomic<bool>& cancelFlag,
                               double& sumSquares) {
    const double alphaLow = 1.0 - std::exp(-2.0 * kPi * 180.0 / fragment.rate);
    const double alphaHigh = 1.0 - std::exp(-2.0 * kPi * 2400.0 / fragment.rate);
    const uint64_t frames = fragment.frames();
    const float* samples = fragment.samples.data();

    // The two low-passes run side by side on the input (not in series); the bands are their
    // differences, so the three bands add up to the input exactly.
    double lp180[2] = {0.0, 0.0};
    double lp2400[2] = {0.0, 0.0};
    double envelope[3] = {0.0, 0.0, 0.0};
    double previousLog[3] = {0.0, 0.0, 0.0};
    sumSquares = 0.0;

    std::vector<double> onsets;
    onsets.reserve(static_cast<size_t>(frames / hop + 1));
    for (uint64_t position = 0; position < frames; position += hop) {
        throwIfCancelled(cancelFlag);
        const uint64_t count = std::min(hop, frames - position);
        double bandSum[3] = {0.0, 0.0, 0.0};
        for (uint64_t frame = position; frame < position + count; ++frame) {
            for (int channel = 0; channel < 2; ++channel) {
                const double x = samples[2 * frame + channel];
                lp180[channel] = flushTiny(lp180[channel] + alphaLow * (x - lp180[channel]));
                lp2400[channel] = flushTiny(lp2400[channel] + alphaHigh * (x - lp2400[channel]));
                const double low = lp180[channel];
                const double mid = lp2400[channel] - lp180[channel];
                const double high = x - lp2400[channel];
                bandSum[0] += low * low;
                bandSum[1] += mid * mid;
                bandSum[2] += high * high;
                sumSquares += x * x;
            }
        }
        double rise[3];
        for (int band = 0; band < 3; ++band) {
            const double mean = bandSum[band] / (2.0 * static_cast<double>(count));
            envelope[band] += 0.22 * (mean - envelope[band]);
            const double logValue = std::log(1.0 + 1000.0 * envelope[band]);
            rise[band] = std::max(logValue - previousLog[band], 0.0);
            previousLog[band] = logValue;
        }
        onsets.push_back(1.1 * rise[0] + rise[1] + 0.7 * rise[2]);
    }
    return onsets;
}

/** Keeps only the part of each clear onset that stands above its ±100 ms neighbourhood; weak
    values (below 6 % of the strongest) are dropped entirely. Windows read the raw curve. */
std::vector<double> thresholdOnsets(const std::vector<double>& onsets) {
    const size_t n = onsets.size();
    const double strongest = n ? *std::max_element(onsets.begin(), onsets.end()) : 0.0;
    std::vector<double> thresholded(n, 0.0);
    for (size_t j = 0; j < n; ++j) {
        if (!(onsets[j] >= 0.06 * strongest))
            continue;
        const size_t from = j >= 20 ? j - 20 : 0;
        const size_t to = std::min(j + 21, n);
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += onsets[i];
        const double mean = sum / static_cast<double>(to - from);
        thresholded[j] = std::max(onsets[j] - 0.6 * mean, 0.0);
    }
    return thresholded;
}

double normalisedAutocorrelation(const std::vector<double>& curve, size_t lag) {
    double cross = 0.0;
    double earlier = 0.0;
    double later = 0.0;
    for (size_t i = lag; i < curve.size(); ++i) {
        cross += curve[i] * curve[i - lag];
        earlier += curve[i - lag] * curve[i - lag];
        later += curve[i] * curve[i];
    }
    return cross / std::max(std::sqrt(earlier * later), 1e-12);
}

} // namespace

float estimateBpm(const Audio& fragment, const std::atomic<bool>& cancelFlag) {
    const uint32_t rate = fragment.rate;
    if (fragment.frames() < 2 * static_cast<uint64_t>(rate))
        throw std::runtime_error(kMsgBpmTooShort);
    const uint64_t hop = std::max<uint64_t>(rate / 200, 1);

    double sumSquares = 0.0;
    const std::vector<double> onsets = onsetCurve(fragment, hop, cancelFlag, sumSquares);
    if (sumSquares / static_cast<double>(fragment.samples.size()) < 1e-10)
        throw std::runtime_error(kMsgBpmSilent);
    const std::vector<double> curve = thresholdOnsets(onsets);
    const size_t n = curve.size();

    // Lags from 240 BPM down to 30 BPM, and never longer than half the curve so at least two
    // periods are compared.
    const double hopsPerMinute = static_cast<double>(rate) / static_cast<double>(hop) * 60.0;
    const size_t maxLag = std::min(static_cast<size_t>(std::floor(hopsPerMinute / 30.0)), n / 2);
    const size_t minLag = static_cast<size_t>(std::ceil(hopsPerMinute / 240.0));
    if (maxLag < minLag)
        throw std::runtime_error(kMsgBpmAmbiguous);

    std::vector<double> correlation(maxLag + 1, 0.0);
    double bestScore = 0.0;
    size_t bestLag = 0;
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
        throwIfCancelled(cancelFlag);
        correlation[lag] = normalisedAutocorrelation(curve, lag);
        const double octaves = std::log(hopsPerMinute / static_cast<double>(lag) / 110.0) / 0.65;
        const double score = std::exp(-0.5 * octaves * octaves) * correlation[lag];
        // Strictly greater: among equal scores the shortest lag (fastest tempo) stays.
        if (score > bestScore) {
            bestScore = score;
            bestLag = lag;
        }
    }
    if (bestLag == 0 || bestScore < 0.2)
        throw std::runtime_error(kMsgBpmAmbiguous);

    // A parabola through the unweighted neighbours places the peak between whole hops.
    double lag = static_cast<double>(bestLag);
    if (bestLag > minLag && bestLag < maxLag) {
        const double y0 = correlation[bestLag - 1];
        const double y1 = correlation[bestLag];
        const double y2 = correlation[bestLag + 1];
        const double d = y0 - 2.0 * y1 + y2;
        if (std::fabs(d) > 1e-9)
            lag += std::clamp(0.5 * (y0 - y2) / d, -0.5, 0.5);
    }
    return static_cast<float>(hopsPerMinute / lag);
}

float storedSourceBpm(float estimate) {
    // Upper limit first, so a non-numeric estimate ends at the upper limit rather than escaping.
    double value = std::fmax(std::fmin(static_cast<double>(estimate), 240.0), 30.0);
    value = std::round(value * 10.0) / 10.0; // std::round: halves away from zero
    return static_cast<float>(value);
}

} // namespace ensemble
