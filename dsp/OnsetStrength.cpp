#include "OnsetStrength.hpp"

#include "Cancellation.hpp"
#include "DspMath.hpp"
#include "Fft.hpp"
#include "SpectralBands.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ensemble {

namespace {

constexpr double kAnalysisRate = 11025.0; // near enough: the decimation factor is whole
constexpr double kWindowSeconds = 0.021;
constexpr double kLowestHz = 40.0;
constexpr double kHighestHz = 5000.0;
constexpr int kBands = 36;
// Spectra are taken every 10 ms (half the window, plenty for onsets) and compared with the one
// before; the rises are then placed on the 5 ms grid, halfway values interpolated.
constexpr double kFrameRate = kOnsetRate / 2.0;
constexpr double kRegionEdgesHz[kOnsetRegions - 1] = {200.0, 2000.0};

/** Mono mix averaged over `factor` frames at a time. The box average is a weak anti-alias
    filter, but its nulls sit on multiples of the output rate, so the same music gives the same
    curve at 44.1 and 88.2 kHz (or 48 and 96 kHz). */
std::vector<double> decimatedMono(const Audio& fragment, uint64_t factor, const std::atomic<bool>& cancelFlag,
                                  double& sumSquares) {
    const uint64_t frames = fragment.frames();
    const float* samples = fragment.samples.data();
    const uint64_t block = std::max<uint64_t>(fragment.rate / 200, 1);
    std::vector<double> mono;
    mono.reserve(static_cast<size_t>(frames / factor + 1));
    double accumulated = 0.0;
    uint64_t inAccumulator = 0;
    sumSquares = 0.0;
    for (uint64_t position = 0; position < frames; position += block) {
        throwIfCancelled(cancelFlag);
        const uint64_t end = std::min(position + block, frames);
        for (uint64_t frame = position; frame < end; ++frame) {
            const double left = samples[2 * frame];
            const double right = samples[2 * frame + 1];
            sumSquares += left * left + right * right;
            accumulated += left + right;
            if (++inAccumulator == factor) {
                mono.push_back(accumulated / (2.0 * static_cast<double>(factor)));
                accumulated = 0.0;
                inAccumulator = 0;
            }
        }
    }
    if (inAccumulator > 0)
        mono.push_back(accumulated / (2.0 * static_cast<double>(inAccumulator)));
    return mono;
}

} // namespace

OnsetStrength onsetStrength(const Audio& fragment, const std::atomic<bool>& cancelFlag) {
    OnsetStrength result;
    const uint64_t factor = std::max<uint64_t>(
        static_cast<uint64_t>(std::lround(static_cast<double>(fragment.rate) / kAnalysisRate)), 1);
    double sumSquares = 0.0;
    const std::vector<double> mono = decimatedMono(fragment, factor, cancelFlag, sumSquares);
    result.meanSquare =
        fragment.samples.empty() ? 0.0 : sumSquares / static_cast<double>(fragment.samples.size());

    const double rate = static_cast<double>(fragment.rate) / static_cast<double>(factor);
    const size_t window = std::max<size_t>(static_cast<size_t>(std::lround(kWindowSeconds * rate)), 16);
    const Fft fft(nextPowerOfTwo(window));
    const size_t size = fft.size();
    std::vector<double> hann(window);
    for (size_t i = 0; i < window; ++i)
        hann[i] =
            0.5 - 0.5 * std::cos(2.0 * kPi * (static_cast<double>(i) + 0.5) / static_cast<double>(window));
    const std::vector<size_t> edges =
        logBandEdges(rate / static_cast<double>(size), size / 2, kLowestHz, kHighestHz, kBands);
    const size_t bands = edges.size() - 1;

    // One frame per 10 ms of the fragment, centred on its grid time.
    const uint64_t frames = fragment.frames();
    const size_t gridCount = static_cast<size_t>((frames * 200 + fragment.rate - 1) / fragment.rate);
    const size_t count = gridCount / 2 + 1;
    std::vector<double> power(count * bands, 0.0);
    std::vector<std::complex<double>> spectrum(size);
    auto frameStart = [&](size_t k) {
        return static_cast<long long>(std::llround(static_cast<double>(k) * rate / kFrameRate)) -
               static_cast<long long>(window / 2);
    };
    auto sampleAt = [&](long long i) {
        return i >= 0 && i < static_cast<long long>(mono.size()) ? mono[static_cast<size_t>(i)] : 0.0;
    };
    // Two real frames share one complex transform: one in the real part, one in the imaginary.
    for (size_t k = 0; k < count; k += 2) {
        throwIfCancelled(cancelFlag);
        const bool pair = k + 1 < count;
        const long long first = frameStart(k);
        const long long second = pair ? frameStart(k + 1) : 0;
        for (size_t i = 0; i < size; ++i) {
            if (i < window) {
                const long long at = static_cast<long long>(i);
                spectrum[i] = {hann[i] * sampleAt(first + at), pair ? hann[i] * sampleAt(second + at) : 0.0};
            } else {
                spectrum[i] = 0.0;
            }
        }
        fft.forward(spectrum.data());
        for (size_t b = 0; b < bands; ++b) {
            double sumFirst = 0.0;
            double sumSecond = 0.0;
            for (size_t bin = edges[b]; bin < edges[b + 1]; ++bin) {
                const std::complex<double> z = spectrum[bin];
                const std::complex<double> mirror = std::conj(spectrum[(size - bin) % size]);
                const std::complex<double> a = 0.5 * (z + mirror);
                const std::complex<double> d = z - mirror;
                sumFirst += std::norm(a);
                sumSecond += 0.25 * std::norm(d);
            }
            power[k * bands + b] = sumFirst;
            if (pair)
                power[(k + 1) * bands + b] = sumSecond;
        }
    }

    // The log floor follows the fragment's own level, so the curve does not depend on gain and
    // faint noise between notes does not count as onsets.
    double meanPower = 0.0;
    for (double p : power)
        meanPower += p;
    meanPower /= std::max<double>(static_cast<double>(power.size()), 1.0);
    const double floor = std::max(1e-3 * meanPower, 1e-30);
    for (double& p : power)
        p = std::log1p(p / floor);

    const double binHz = rate / static_cast<double>(size);
    std::vector<int> regionOf(bands);
    std::vector<bool> kickBand(bands);
    for (size_t b = 0; b < bands; ++b) {
        const double centreHz = 0.5 * static_cast<double>(edges[b] + edges[b + 1]) * binHz;
        regionOf[b] = centreHz < kRegionEdgesHz[0] ? 0 : centreHz < kRegionEdgesHz[1] ? 1 : 2;
        kickBand[b] = centreHz < kKickHz;
    }
    std::array<std::vector<double>, kOnsetRegions> rises;
    for (auto& rise : rises)
        rise.assign(count, 0.0);
    std::vector<double> kickRises(count, 0.0);
    for (size_t k = 0; k < count; ++k) {
        for (size_t b = 0; b < bands; ++b) {
            const double before = k >= 1 ? power[(k - 1) * bands + b] : 0.0;
            const double rise = std::max(power[k * bands + b] - before, 0.0);
            rises[regionOf[b]][k] += rise;
            if (kickBand[b])
                kickRises[k] += rise;
        }
    }
    auto onGrid = [&](const std::vector<double>& rise, std::vector<double>& curve) {
        curve.assign(gridCount, 0.0);
        for (size_t j = 0; j < gridCount; ++j)
            curve[j] = j % 2 == 0 ? rise[j / 2] : 0.5 * (rise[j / 2] + rise[j / 2 + 1]);
    };
    for (int region = 0; region < kOnsetRegions; ++region)
        onGrid(rises[region], result.curves[region]);
    onGrid(kickRises, result.kick);
    return result;
}

} // namespace ensemble
