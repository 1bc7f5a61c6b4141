#include "SliceBoundaries.hpp"

#include "Cancellation.hpp"
#include "DspMath.hpp"
#include "Fft.hpp"
#include "SpectralBands.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace ensemble {

namespace {

constexpr double kWindowSeconds = 0.020; // rounded up to a power of two: 1024 at 44.1 and 48 kHz
constexpr double kHopSeconds = 0.005;
constexpr int kLagHops = 2; // rises are measured against the spectrum 10 ms before
constexpr double kLowestHz = 40.0;
constexpr double kHighestHz = 16000.0;
constexpr double kBandsPerOctave = 4.0;
// Band powers are compressed as log(1 + power / floor) with the floor 40 dB under the mean band
// power of the searched audio: the flux then does not depend on the gain, and faint noise
// between notes rises by almost nothing.
constexpr double kFloorBelowMean = 1e-4;
// A peak is an attack when its flux (summed log rises) is above this and three times the median flux
// of its range: noise flickers, a steady tone not at all, a note rises by several units in
// several bands at once.
constexpr double kMinimumFlux = 20.0;
constexpr double kFluxOverMedian = 3.0;
// At the edge of the range a peak keeps this share of its weight, so of two equal attacks the
// one nearer the regular position wins and the slices stay close to their nominal length.
constexpr double kEdgeWeight = 0.7;
constexpr double kAudibleEnergy = 1e-4; // mean left² + right² over the 10 ms after a cut
constexpr double kAudibleSeconds = 0.010;
constexpr int kMaxTries = 4;

// Placing an attack in time.
constexpr int kRegions = 3;
constexpr double kRegionEdgesHz[kRegions - 1] = {200.0, 2000.0};
// Envelope smoothing per region: at least half a cycle of the region's lowest notes, so a bass
// tone's own ripple is not a rise; short where attacks are sharp.
constexpr double kSmoothingSeconds[kRegions] = {0.008, 0.002, 0.001};
constexpr double kRegionShare = 0.25;           // regions carrying this share of the flux are followed
constexpr double kClearRise = 4.0;              // the envelope's peak over what came before it
constexpr double kStartOfRise = 0.02;           // where the rise starts: this share of the way up
constexpr double kEarliestStartSeconds = 0.012; // half the analysis window before the flux peak
constexpr double kFluxPeakAfterAttackSeconds = 0.004;
constexpr double kValleySeconds = 0.003; // how far before that a soft attack's rise is followed
constexpr double kCutBeforeSeconds = 0.005;
constexpr double kPeakBeforeSeconds = 0.025; // where the envelope's peak is looked for, around
constexpr double kPeakAfterSeconds = 0.015;  // the flux peak's window centre
constexpr double kQuietBeforeSeconds = 0.050;
constexpr double kSegmentBeforeSeconds = 0.090;
constexpr double kSegmentAfterSeconds = 0.040;

uint64_t secondsToFrames(double seconds, uint32_t rate) {
    return static_cast<uint64_t>(seconds * rate);
}

double monoAt(const Audio& audio, int64_t frame) {
    if (frame < 0 || frame >= static_cast<int64_t>(audio.frames()))
        return 0.0;
    const size_t i = 2 * static_cast<size_t>(frame);
    return 0.5 * (static_cast<double>(audio.samples[i]) + static_cast<double>(audio.samples[i + 1]));
}

/** The spectral analysis every boundary shares: window, transform and bands. */
struct Analysis {
    const Audio& audio;
    uint64_t hop;
    size_t window;
    Fft fft;
    std::vector<double> hann;
    std::vector<size_t> edges;
    std::vector<int> regionOf; // per band
    std::vector<std::complex<double>> spectrum;

    explicit Analysis(const Audio& source)
        : audio(source), hop(std::max<uint64_t>(secondsToFrames(kHopSeconds, source.rate), 1)),
          window(nextPowerOfTwo(std::max<size_t>(secondsToFrames(kWindowSeconds, source.rate), 16))),
          fft(window), hann(window), spectrum(window) {
        for (size_t i = 0; i < window; ++i)
            hann[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * (static_cast<double>(i) + 0.5) /
                                           static_cast<double>(window));
        const double binHz = static_cast<double>(source.rate) / static_cast<double>(window);
        const double highestHz = std::min(kHighestHz, 0.5 * source.rate);
        const int bands = static_cast<int>(std::ceil(std::log2(highestHz / kLowestHz) * kBandsPerOctave));
        edges = logBandEdges(binHz, window / 2, kLowestHz, highestHz, bands);
        for (size_t b = 0; b + 1 < edges.size(); ++b) {
            const double centreHz = 0.5 * static_cast<double>(edges[b] + edges[b + 1]) * binHz;
            regionOf.push_back(centreHz < kRegionEdgesHz[0] ? 0 : centreHz < kRegionEdgesHz[1] ? 1 : 2);
        }
    }

    size_t bands() const { return regionOf.size(); }

    /** Band powers of the windows centred on frames `centre` and `centre + hop`, appended to
        `out` in that order (the second only when `both`). The two real frames share one complex
        transform, one in the real part and one in the imaginary. */
    void bandPowers(int64_t centre, bool both, std::vector<double>& out) {
        const int64_t first = centre - static_cast<int64_t>(window / 2);
        const int64_t second = first + static_cast<int64_t>(hop);
        for (size_t i = 0; i < window; ++i) {
            const int64_t at = static_cast<int64_t>(i);
            spectrum[i] = {hann[i] * monoAt(audio, first + at),
                           both ? hann[i] * monoAt(audio, second + at) : 0.0};
        }
        fft.forward(spectrum.data());
        const size_t offset = out.size();
        out.resize(offset + (both ? 2 : 1) * bands(), 0.0);
        for (size_t b = 0; b < bands(); ++b) {
            for (size_t bin = edges[b]; bin < edges[b + 1]; ++bin) {
                const std::complex<double> z = spectrum[bin];
                const std::complex<double> mirror = std::conj(spectrum[(window - bin) % window]);
                out[offset + b] += std::norm(0.5 * (z + mirror));
                if (both)
                    out[offset + bands() + b] += 0.25 * std::norm(z - mirror);
            }
        }
    }
};

/** The flux of one search range: frames on the global 5 ms grid whose centres lie in
    [lo, hi], with the log band powers they rose from. */
struct RangeFlux {
    int64_t firstFrame = 0; // grid index of flux[0]
    std::vector<double> flux;
    std::vector<double> logPower; // kLagHops + flux.size() frames of bands() values
};

RangeFlux rangeFlux(Analysis& analysis, uint64_t lo, uint64_t hi) {
    RangeFlux range;
    const int64_t hop = static_cast<int64_t>(analysis.hop);
    range.firstFrame = (static_cast<int64_t>(lo) + hop - 1) / hop;
    const int64_t lastFrame = static_cast<int64_t>(hi) / hop;
    if (lastFrame < range.firstFrame)
        return range;
    const size_t bands = analysis.bands();
    const size_t count = static_cast<size_t>(lastFrame - range.firstFrame + 1);
    std::vector<double>& power = range.logPower;
    power.reserve((count + kLagHops) * bands);
    for (int64_t k = range.firstFrame - kLagHops; k <= lastFrame; k += 2)
        analysis.bandPowers(k * hop, k + 1 <= lastFrame, power);
    double mean = 0.0;
    for (double p : power)
        mean += p;
    mean /= static_cast<double>(power.size());
    const double floor = std::max(kFloorBelowMean * mean, 1e-30);
    for (double& p : power)
        p = std::log1p(p / floor);
    range.flux.assign(count, 0.0);
    for (size_t k = 0; k < count; ++k) {
        const double* now = &power[(k + kLagHops) * bands];
        const double* before = &power[k * bands];
        for (size_t b = 0; b < bands; ++b)
            range.flux[k] += std::max(now[b] - before[b], 0.0);
    }
    return range;
}

/** How much of flux frame `k`'s rise lies in each region. */
std::array<double, kRegions> regionRises(const Analysis& analysis, const RangeFlux& range, size_t k) {
    std::array<double, kRegions> rises{};
    const size_t bands = analysis.bands();
    const double* now = &range.logPower[(k + kLagHops) * bands];
    const double* before = &range.logPower[k * bands];
    for (size_t b = 0; b < bands; ++b)
        rises[analysis.regionOf[b]] += std::max(now[b] - before[b], 0.0);
    return rises;
}

double medianOf(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    return values[middle];
}

/** A second-order Butterworth section (the audio cookbook's low- and high-pass). */
struct Biquad {
    double b0, b1, b2, a1, a2;

    static Biquad make(bool highPass, double hz, uint32_t rate) {
        const double w = 2.0 * kPi * hz / rate;
        const double alpha = std::sin(w) / std::sqrt(2.0);
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha;
        const double gain = highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
        return {gain / a0, (highPass ? -2.0 : 2.0) * gain / a0, gain / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
    }

    /** Filtered forwards and then backwards: no delay, so an attack stays where it is (its
        ringing spreads a little on both sides, which only moves the found start earlier). */
    void applyBothWays(std::vector<double>& x) const {
        auto pass = [&](auto first, auto last) {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (auto it = first; it != last; ++it) {
                const double y = b0 * *it + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = *it;
                y2 = y1;
                y1 = y;
                *it = y;
            }
        };
        pass(x.begin(), x.end());
        pass(x.rbegin(), x.rend());
    }
};

/** The first frame of the attack that region `region` shows around `centre`, or -1 when the
    region shows no clear rise there. `segment` is the mono audio from `segmentStart`. */
int64_t regionAttackStart(const std::vector<double>& segment, int64_t segmentStart, int region,
                          int64_t centre, uint32_t rate) {
    std::vector<double> x = segment;
    if (region > 0)
        Biquad::make(true, kRegionEdgesHz[region - 1], rate).applyBothWays(x);
    if (region < kRegions - 1)
        Biquad::make(false, kRegionEdgesHz[region], rate).applyBothWays(x);

    // Centred moving average of the power.
    const size_t n = x.size();
    const size_t length = std::max<size_t>(secondsToFrames(kSmoothingSeconds[region], rate), 1);
    std::vector<double> prefix(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + x[i] * x[i];
    std::vector<double> envelope(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t from = i >= length / 2 ? i - length / 2 : 0;
        const size_t to = std::min(n, from + length);
        envelope[i] = (prefix[to] - prefix[from]) / static_cast<double>(to - from);
    }

    auto index = [&](int64_t frame) {
        return static_cast<size_t>(std::clamp<int64_t>(frame - segmentStart, 0, static_cast<int64_t>(n) - 1));
    };
    const size_t peakFrom = index(centre - static_cast<int64_t>(secondsToFrames(kPeakBeforeSeconds, rate)));
    const size_t peakTo = index(centre + static_cast<int64_t>(secondsToFrames(kPeakAfterSeconds, rate)));
    size_t peak = peakFrom;
    for (size_t i = peakFrom; i <= peakTo; ++i)
        if (envelope[i] > envelope[peak])
            peak = i;
    const size_t quietFrom = peak > secondsToFrames(kQuietBeforeSeconds, rate)
                                 ? peak - secondsToFrames(kQuietBeforeSeconds, rate)
                                 : 0;
    // A clear attack rises well above everything the region held before the flux peak's window
    // could see it: the pulses of a held low note in its upper bands are not one.
    const size_t seenFrom =
        index(centre - static_cast<int64_t>(secondsToFrames(kEarliestStartSeconds, rate)));
    double loudest = 0.0;
    for (size_t i = std::min(quietFrom, seenFrom); i < seenFrom; ++i)
        loudest = std::max(loudest, envelope[i]);
    if (!(envelope[peak] > kClearRise * loudest) || envelope[peak] <= 0.0)
        return -1;
    // The level the attack rises from: the middle of what the region held before it, so the
    // ripple of a held low note is not taken for the attack's beginning.
    std::vector<double> before(envelope.begin() + static_cast<std::ptrdiff_t>(quietFrom),
                               envelope.begin() + static_cast<std::ptrdiff_t>(peak));
    const double held = before.empty() ? envelope[peak] : medianOf(std::move(before));
    const double threshold = held + kStartOfRise * (envelope[peak] - held);
    size_t start = peak;
    while (start > quietFrom && envelope[start] > threshold)
        --start;
    // A soft attack begins below that level: go on back while the envelope still falls, to
    // where it begins to rise.
    const size_t valleyFrom =
        start > secondsToFrames(kValleySeconds, rate) ? start - secondsToFrames(kValleySeconds, rate) : 0;
    while (start > std::max(valleyFrom, quietFrom) && envelope[start - 1] < envelope[start])
        --start;
    // The centred average starts to rise half its length before the power does.
    return segmentStart + static_cast<int64_t>(start + length / 2);
}

/** Where to cut for the attack whose flux peaks at frame `centre`: 5 ms before the earliest
    start among the regions that carry it. */
int64_t cutBeforeAttack(const Audio& audio, int64_t centre, const std::array<double, kRegions>& rises) {
    const uint32_t rate = audio.rate;
    const int64_t segmentStart = centre - static_cast<int64_t>(secondsToFrames(kSegmentBeforeSeconds, rate));
    const int64_t segmentEnd = centre + static_cast<int64_t>(secondsToFrames(kSegmentAfterSeconds, rate));
    std::vector<double> segment;
    segment.reserve(static_cast<size_t>(segmentEnd - segmentStart));
    for (int64_t f = segmentStart; f < segmentEnd; ++f)
        segment.push_back(monoAt(audio, f));
    double total = 0.0;
    for (double rise : rises)
        total += rise;
    int64_t earliest = -1;
    for (int region = 0; region < kRegions; ++region) {
        if (rises[region] < kRegionShare * total)
            continue;
        const int64_t start = regionAttackStart(segment, segmentStart, region, centre, rate);
        // An earlier start belongs to something the window of the flux peak could not see.
        if (start < centre - static_cast<int64_t>(secondsToFrames(kEarliestStartSeconds, rate)))
            continue;
        if (start >= 0 && (earliest < 0 || start < earliest))
            earliest = start;
    }
    // No region shows where the change began (a new chord at the same level, say): flux peaks
    // sit a few milliseconds after the attack.
    if (earliest < 0)
        earliest = centre - static_cast<int64_t>(secondsToFrames(kFluxPeakAfterAttackSeconds, rate));
    return earliest - static_cast<int64_t>(secondsToFrames(kCutBeforeSeconds, rate));
}

bool audibleAfter(const Audio& audio, uint64_t cut) {
    const uint64_t count = std::max<uint64_t>(secondsToFrames(kAudibleSeconds, audio.rate), 1);
    const uint64_t end = std::min(cut + count, audio.frames());
    if (end <= cut)
        return false;
    double sum = 0.0;
    for (uint64_t f = cut; f < end; ++f) {
        const double left = audio.samples[2 * f];
        const double right = audio.samples[2 * f + 1];
        sum += left * left + right * right;
    }
    return sum / static_cast<double>(end - cut) > kAudibleEnergy;
}

/** Boundary `nominal` moved to just before the strongest attack within `radius`, or left. */
uint64_t snapBoundary(Analysis& analysis, uint64_t nominal, uint64_t radius) {
    const Audio& audio = analysis.audio;
    const uint64_t frames = audio.frames();
    const uint64_t lo = nominal > radius ? nominal - radius : 0;
    const uint64_t hi = std::min(nominal + radius, frames);
    if (radius < 2 * analysis.hop)
        return nominal;
    const RangeFlux range = rangeFlux(analysis, lo, hi);
    const size_t count = range.flux.size();
    if (count < 3)
        return nominal;
    const double threshold = std::max(kMinimumFlux, kFluxOverMedian * medianOf(range.flux));

    struct Candidate {
        double weight;
        size_t k;
    };
    std::vector<Candidate> candidates;
    for (size_t k = 0; k < count; ++k) {
        const double value = range.flux[k];
        const bool peak =
            (k == 0 || value > range.flux[k - 1]) && (k + 1 == count || value >= range.flux[k + 1]);
        if (!peak || value < threshold)
            continue;
        const int64_t centre =
            (range.firstFrame + static_cast<int64_t>(k)) * static_cast<int64_t>(analysis.hop);
        const double distance = std::abs(static_cast<double>(centre) - static_cast<double>(nominal)) /
                                static_cast<double>(radius);
        candidates.push_back({value * (1.0 - (1.0 - kEdgeWeight) * std::min(distance, 1.0)), k});
    }
    // Strongest first; of equals, the earlier.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.weight > b.weight; });
    for (size_t t = 0; t < candidates.size() && t < kMaxTries; ++t) {
        const size_t k = candidates[t].k;
        const int64_t centre =
            (range.firstFrame + static_cast<int64_t>(k)) * static_cast<int64_t>(analysis.hop);
        const int64_t cut = cutBeforeAttack(audio, centre, regionRises(analysis, range, k));
        if (cut < static_cast<int64_t>(lo) || cut > static_cast<int64_t>(hi) || cut <= 0 ||
            cut >= static_cast<int64_t>(frames))
            continue;
        if (audibleAfter(audio, static_cast<uint64_t>(cut)))
            return static_cast<uint64_t>(cut);
    }
    return nominal;
}

} // namespace

std::vector<uint64_t> sliceBoundaries(const Audio& audio, uint32_t sliceCount,
                                      const std::atomic<bool>* cancelFlag) {
    const uint64_t frames = audio.frames();
    std::vector<uint64_t> bounds(sliceCount + 1);
    bounds[0] = 0;
    bounds[sliceCount] = frames;
    // A quarter of a slice: neighbouring search ranges never meet, so the order holds.
    const uint64_t radius = frames / sliceCount / 4;
    Analysis analysis(audio);
    for (uint32_t i = 1; i < sliceCount; ++i) {
        if (cancelFlag)
            throwIfCancelled(*cancelFlag);
        bounds[i] = snapBoundary(analysis, frames * i / sliceCount, radius);
    }
    return bounds;
}

} // namespace ensemble
