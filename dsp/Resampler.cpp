#include "Resampler.hpp"

#include "DspMath.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ensemble {

namespace {

constexpr int kHalfTaps = 24;
constexpr int kTaps = 2 * kHalfTaps + 1;

// Above this many distinct fractional positions a weight table costs more memory than it saves.
constexpr uint64_t kMaxPhases = 16384;

double tapWeight(double x, double cutoff) {
    const double window = 0.5 + 0.5 * std::cos(x / 25.0);
    const double arg = x * cutoff;
    const double sinc = std::fabs(arg) < 1e-12 ? 1.0 : std::sin(arg) / arg;
    return window * sinc * cutoff;
}

struct Conversion {
    const float* in;
    int64_t inFrames;
    double step;
    double cutoff;
};

// The literal formula; used where the weights cannot come from a table (edges, odd ratios).
void convertFrameDirect(const Conversion& c, uint64_t i, float* out) {
    const double t = static_cast<double>(i) * c.step;
    const int64_t base = static_cast<int64_t>(t);
    double sumL = 0.0, sumR = 0.0, sumW = 0.0;
    for (int k = -kHalfTaps; k <= kHalfTaps; ++k) {
        const int64_t h = base + k;
        if (h < 0 || h >= c.inFrames)
            continue;
        const double w = tapWeight((t - static_cast<double>(h)) * kPi, c.cutoff);
        sumL += static_cast<double>(c.in[2 * h]) * w;
        sumR += static_cast<double>(c.in[2 * h + 1]) * w;
        sumW += w;
    }
    const double norm = std::max(sumW, 1e-12);
    out[0] = static_cast<float>(sumL / norm);
    out[1] = static_cast<float>(sumR / norm);
}

// Weighted sum of 49 stereo frames (as doubles, interleaved) with weights stored twice each, so
// one (left, right) pair meets one (w, w) pair; divided by `norm`.
void applyTable(const double* frames, const double* pairedWeights, double norm, float* out) {
#if defined(__SSE2__)
    // Four independent accumulators keep the adder pipeline busy; each holds (left, right).
    __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd(), acc2 = _mm_setzero_pd(),
            acc3 = _mm_setzero_pd();
    int k = 0;
    for (; k + 4 <= kTaps; k += 4) {
        acc0 = _mm_add_pd(acc0, _mm_mul_pd(_mm_loadu_pd(frames + 2 * k), _mm_load_pd(pairedWeights + 2 * k)));
        acc1 = _mm_add_pd(
            acc1, _mm_mul_pd(_mm_loadu_pd(frames + 2 * k + 2), _mm_load_pd(pairedWeights + 2 * k + 2)));
        acc2 = _mm_add_pd(
            acc2, _mm_mul_pd(_mm_loadu_pd(frames + 2 * k + 4), _mm_load_pd(pairedWeights + 2 * k + 4)));
        acc3 = _mm_add_pd(
            acc3, _mm_mul_pd(_mm_loadu_pd(frames + 2 * k + 6), _mm_load_pd(pairedWeights + 2 * k + 6)));
    }
    for (; k < kTaps; ++k)
        acc0 = _mm_add_pd(acc0, _mm_mul_pd(_mm_loadu_pd(frames + 2 * k), _mm_load_pd(pairedWeights + 2 * k)));
    const __m128d sum =
        _mm_div_pd(_mm_add_pd(_mm_add_pd(acc0, acc1), _mm_add_pd(acc2, acc3)), _mm_set1_pd(norm));
    _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_cvtpd_ps(sum));
#else
    double sumL = 0.0, sumR = 0.0;
    for (int k = 0; k < kTaps; ++k) {
        sumL += frames[2 * k] * pairedWeights[2 * k];
        sumR += frames[2 * k + 1] * pairedWeights[2 * k + 1];
    }
    out[0] = static_cast<float>(sumL / norm);
    out[1] = static_cast<float>(sumR / norm);
#endif
}

// 16-byte aligned storage for the paired weights.
struct alignas(16) WeightPair {
    double w[2];
};

} // namespace

Audio resampleAudio(const Audio& source, uint32_t targetRate) {
    Audio result;
    result.rate = targetRate;
    if (targetRate == source.rate) {
        result.samples = source.samples;
        return result;
    }
    const int64_t inFrames = static_cast<int64_t>(source.samples.size() / 2);
    // A zero rate has no meaningful conversion; give an empty record rather than divide by zero.
    if (inFrames == 0 || source.rate == 0 || targetRate == 0)
        return result;

    const double src = source.rate, dst = targetRate;
    const uint64_t outFrames = static_cast<uint64_t>(std::round(static_cast<double>(inFrames) * dst / src));
    result.samples.assign(2 * outFrames, 0.0f);

    const double step = src / dst;
    const Conversion c{source.samples.data(), inFrames, step, 0.94 * std::min(1.0, 1.0 / step)};
    float* out = result.samples.data();

    // The position of output frame i is i * p / q source frames; its fractional part takes only
    // q values, so the weights can be worked out once per value instead of once per frame.
    const uint64_t g = std::gcd(static_cast<uint64_t>(source.rate), static_cast<uint64_t>(targetRate));
    const uint64_t p = source.rate / g, q = targetRate / g;
    if (q > kMaxPhases || q >= outFrames) {
        for (uint64_t i = 0; i < outFrames; ++i)
            convertFrameDirect(c, i, out + 2 * i);
        return result;
    }

    std::vector<WeightPair> weights(q * kTaps);
    std::vector<double> norms(q);
    for (uint64_t r = 0; r < q; ++r) {
        const double frac = static_cast<double>(r) / static_cast<double>(q);
        double sumW = 0.0;
        for (int k = -kHalfTaps; k <= kHalfTaps; ++k) {
            const double w = tapWeight((frac - k) * kPi, c.cutoff);
            weights[r * kTaps + (k + kHalfTaps)] = WeightPair{{w, w}};
            sumW += w;
        }
        norms[r] = std::max(sumW, 1e-12);
    }

    // Output frames go in blocks; the source span a block needs is widened to double once, so
    // the inner loop is only multiplies and adds.
    constexpr uint64_t kBlockFrames = 4096;
    std::vector<double> span;
    for (uint64_t first = 0; first < outFrames; first += kBlockFrames) {
        const uint64_t last = std::min(first + kBlockFrames, outFrames) - 1;
        const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(first * p / q) - kHalfTaps);
        const int64_t hi = std::min<int64_t>(inFrames, static_cast<int64_t>(last * p / q) + kHalfTaps + 1);
        span.assign(c.in + 2 * lo, c.in + 2 * hi);
        for (uint64_t i = first; i <= last; ++i) {
            const uint64_t exact = i * p;
            const int64_t base = static_cast<int64_t>(exact / q);
            // The table applies only where all 49 taps exist and the floating-point position
            // lands on the same source frame as the exact one.
            if (base - kHalfTaps < 0 || base + kHalfTaps >= inFrames ||
                static_cast<int64_t>(static_cast<double>(i) * c.step) != base) {
                convertFrameDirect(c, i, out + 2 * i);
                continue;
            }
            const uint64_t r = exact % q;
            applyTable(span.data() + 2 * (base - kHalfTaps - lo), weights[r * kTaps].w, norms[r],
                       out + 2 * i);
        }
    }
    return result;
}

} // namespace ensemble
