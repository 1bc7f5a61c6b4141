#include "BpmEstimator.hpp"

#include "Cancellation.hpp"
#include "DspError.hpp"
#include "Fft.hpp"
#include "OnsetStrength.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace ensemble {

namespace {

// The preference that picks the tempo octave: a log-normal weight around 120 BPM.
constexpr double kPreferredBpm = 120.0;
constexpr double kPreferenceWidth = 0.65; // natural-log units
// Below this best score nothing repeats: a held tone or noise scores near 0, while rhythmic
// music scores from about 0.25 up (the autocorrelation here is normalised to 1 at lag 0).
constexpr double kAmbiguityThreshold = 0.1;
// Noise has no rhythm however its autocorrelation peaks: a period is only believed where the best
// repetition stands this far above the typical one (see repetitionContrast), or where the onsets
// come and go at least this much (see onsetUnsteadiness). Steady white, pink or brown noise, the
// dither of 16-bit near-silence and a hiss at -95 dB reach up to about 0.1 and 0.035; music whose
// repetition stands that low, legato strings or organ without drums, changes 0.065 and more.
constexpr double kRepetitionContrast = 0.11;
constexpr double kOnsetUnsteadiness = 0.05;
// Multiples of the beat period read: up to the bar of 4/4 (and past the bar of 3/4).
constexpr int kMultiples = 4;
// How much a period loses when its half falls between the onsets nearby (see subdivisionSupport).
constexpr double kSubdivisionWeight = 0.2;
// Below this, nothing repeats between a third and two thirds of the period: no evidence either way.
constexpr double kSubdivisionFloor = 0.05;
// A period's subdivision may be in threes (see subdivisionSupport) where it repeats this much
// better than the pulse of two of its thirds: a slow groove in triplets (a 12/8 ballad, a slow
// shuffle) repeats far better at its beat than at two triplets, while a pulse of 1.5 beats in music
// of eighth notes, whose third is an eighth too, repeats worse than the beat two thirds of it away.
constexpr double kThreesMargin = 1.3;
// The share of the summed regions' autocorrelation in the one that scores periods (see below).
constexpr double kSummedShare = 0.5;
// Where the bar (or two bars) is looked for: from 1.2 s (a bar of 4/4 at 200 BPM) to 3.2 s.
constexpr double kShortestBarSeconds = 1.2;
constexpr double kLongestBarSeconds = 3.2;
// How much a period loses when a whole number of it does not fill that bar (see meterFit), and
// how far from a whole number the count may be before it loses all of that.
constexpr double kMeterWeight = 0.3;
constexpr double kMeterTolerance = 0.25;
// How much a period gains where the kick and the rest take turns at it (see turnTaking).
constexpr double kTurnWeight = 4.0;
// The tatum, the fastest steady pulse (see tatumPeriod), is looked for from 60 ms to 1 s, at the
// first peak that reaches this share of the strongest repetition there.
constexpr double kShortestTatumSeconds = 0.06;
constexpr double kLongestTatumSeconds = 1.0;
constexpr double kTatumShare = 0.2;
// How many tatums a beat holds at most before it looks like a slower pulse (two eighth notes), and
// how much a period loses, at most, the further its count passes that (see tatumFit; the width
// is in natural-log units).
constexpr double kTatumsPerBeat = 2.0;
constexpr double kTatumWeight = 0.5;
constexpr double kTatumWidth = 0.7;
// The tatums count only where a period's half scores at least this share of the period itself
// and the kick and the rest take turns at that half (see estimateBpm).
constexpr double kHalfContender = 0.8;
// The beat level's votes between a period and its double (see octaveVote): the weights of the
// logarithms of what the faster period scores against the slower one, component by component, and
// the fast tempo's preference (x is the natural log of its tempo over 120 BPM). One vote weighs the
// search's period against its half, the other against its double: the search has already leant
// towards tempos near 120 BPM, so what tells a fast groove from its half is not what tells a slow
// ballad from its eighth notes, and the vote for the half leans harder on the tempo (a fast beat
// is rarely above 200). Both fitted by logistic regression on the octave pairs of the tuning part
// of the evaluation set (bench/tempo-set.sh), the part set aside left out.
struct OctaveWeights {
    double bias, x, xSquared, comb, subdivision, meter, combined, together, regions, turns, tatums;
};
constexpr OctaveWeights kFasterVote{1.2215,  0.3447,  -13.1306, 7.6819, 4.6151, -2.5037,
                                    -0.2151, -0.9894, 0.2692,   5.9583, 6.3121};
constexpr OctaveWeights kSlowerVote{1.8277, -4.3946, -5.0084, 1.3461, 4.4673, 2.1932,
                                    0.5374, 0.6022,  0.4123,  6.5383, 4.727};
// Components below this count as this in the vote's logarithms.
constexpr double kOctaveFloor = 1e-6;
// The vote moves to the faster period without the kick and the rest taking turns at it only
// where the slower would hold more tatums than this: a slow beat holds four sixteenth notes (hats
// in sixteenths over a backbeat at 85 BPM), hardly more, while a fast groove read at its half
// holds eight.
constexpr double kSlowBeatTatums = 5.0;

/** Keeps what stands above its ±100 ms neighbourhood, so steady textures (a held chord, dense
    hats) do not lift every lag of the autocorrelation alike. */
std::vector<double> aboveLocalMean(const std::vector<double>& curve) {
    const size_t n = curve.size();
    std::vector<double> prefix(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + curve[i];
    std::vector<double> result(n, 0.0);
    for (size_t j = 0; j < n; ++j) {
        const size_t from = j >= 20 ? j - 20 : 0;
        const size_t to = std::min(j + 21, n);
        const double mean = (prefix[to] - prefix[from]) / static_cast<double>(to - from);
        result[j] = std::max(curve[j] - mean, 0.0);
    }
    return result;
}

/** The mean of the curves' autocorrelations at lags 0..n-1, each curve's divided by its value
    at lag 0 (so every region counts alike and a silent one adds nothing) and each lag's by the
    number of products it sums (so long lags are not penalised for their shorter overlap). Costs
    one transform per two curves and one more, of twice the curves' length rounded up to a power
    of two. */
template <size_t Count>
std::vector<double> meanAutocorrelation(const std::array<std::vector<double>, Count>& curves) {
    const size_t n = curves[0].size();
    const Fft fft(nextPowerOfTwo(2 * n));
    const size_t size = fft.size();
    std::vector<double> power(size, 0.0);
    std::vector<std::complex<double>> spectrum(size);
    // Two real curves share one transform (one as the real part, one as the imaginary part);
    // scaled to unit energy first, their power spectra simply add up.
    for (size_t first = 0; first < Count; first += 2) {
        const bool pair = first + 1 < Count;
        double energy[2] = {0.0, 0.0};
        for (size_t c = 0; c < (pair ? 2 : 1); ++c)
            for (double v : curves[first + c])
                energy[c] += v * v;
        const double scale[2] = {energy[0] > 0.0 ? 1.0 / std::sqrt(energy[0]) : 0.0,
                                 energy[1] > 0.0 ? 1.0 / std::sqrt(energy[1]) : 0.0};
        std::fill(spectrum.begin(), spectrum.end(), 0.0);
        for (size_t i = 0; i < n; ++i)
            spectrum[i] = {curves[first][i] * scale[0], pair ? curves[first + 1][i] * scale[1] : 0.0};
        fft.forward(spectrum.data());
        for (size_t k = 0; k < size; ++k) {
            const std::complex<double> z = spectrum[k];
            const std::complex<double> mirror = std::conj(spectrum[(size - k) % size]);
            power[k] += std::norm(0.5 * (z + mirror)) + std::norm(0.5 * (z - mirror));
        }
    }
    // The inverse of the power spectrum: power is real and even, so a forward transform of it
    // gives the same as the inverse, up to a factor removed below.
    for (size_t k = 0; k < size; ++k)
        spectrum[k] = power[k];
    fft.forward(spectrum.data());
    std::vector<double> result(n, 0.0);
    const double zero = spectrum[0].real() / static_cast<double>(n);
    if (!(zero > 0.0))
        return result;
    for (size_t lag = 0; lag < n; ++lag)
        result[lag] = spectrum[lag].real() / static_cast<double>(n - lag) / zero;
    return result;
}

/** Highest autocorrelation within `reach` lags of `centre` and where it lies, refined by a
    parabola through its neighbours. */
struct Peak {
    double value = 0.0;
    double position = 0.0;
};

Peak peakNear(const std::vector<double>& r, double centre, size_t reach, size_t last) {
    const size_t middle = static_cast<size_t>(std::lround(centre));
    const size_t from = middle > reach ? middle - reach : 1;
    const size_t to = std::min(middle + reach, last);
    size_t best = std::min(middle, to);
    for (size_t lag = from; lag <= to; ++lag)
        if (r[lag] > r[best])
            best = lag;
    Peak peak{r[best], static_cast<double>(best)};
    if (best > 1 && best + 1 <= last) {
        const double y0 = r[best - 1];
        const double y1 = r[best];
        const double y2 = r[best + 1];
        const double d = y0 - 2.0 * y1 + y2;
        if (d < -1e-12)
            peak.position += std::clamp(0.5 * (y0 - y2) / d, -0.5, 0.5);
    }
    return peak;
}

/** Calls visit(m, centre, reach) for the multiples m of `lag` up to kMultiples whose search
    window, which widens with m because a longer multiple drifts further, stays within the
    trusted lags. */
template <typename Visit> void forEachTrustedMultiple(size_t lag, size_t lastTrusted, Visit visit) {
    for (int m = 1; m <= kMultiples; ++m) {
        const double centre = static_cast<double>(m * lag);
        const size_t reach = static_cast<size_t>(m / 2);
        if (centre + static_cast<double>(reach) > static_cast<double>(lastTrusted))
            return;
        visit(m, centre, reach);
    }
}

/** A factor from 1 - kSubdivisionWeight to 1 for a beat period: how well its half repeats,
    against the best repetition between a third and two thirds of it, on the autocorrelation
    of all regions together. A beat of music with an onset on every eighth note has its half on
    an eighth; a pulse of 1.5 beats has its half 0.75 beats away, between the eighth notes, while
    the eighths and the beat nearby repeat strongly. A steady click has nothing there at all, so
    its beat loses nothing. `inThrees` lets a beat divided in three (triplets) count its third
    and two thirds, which both repeat, instead of its half, which falls between the triplets. */
double subdivisionSupport(const std::vector<double>& together, size_t lag, size_t last, bool inThrees) {
    double strongest = 0.0;
    for (size_t l = std::max<size_t>(1, lag / 3); l <= 2 * lag / 3; ++l)
        strongest = std::max(strongest, together[l]);
    if (strongest < kSubdivisionFloor)
        return 1.0;
    double subdivided = peakNear(together, 0.5 * static_cast<double>(lag), 1, last).value;
    if (inThrees) {
        const double third = peakNear(together, static_cast<double>(lag) / 3.0, 1, last).value;
        const double twoThirds = peakNear(together, 2.0 * static_cast<double>(lag) / 3.0, 1, last).value;
        subdivided = std::max(subdivided, std::min(third, twoThirds));
    }
    return 1.0 - kSubdivisionWeight + kSubdivisionWeight * std::clamp(subdivided / strongest, 0.0, 1.0);
}

/** The period of the longest clear repetition, the bar or two bars: the highest autocorrelation
    between kShortestBarSeconds and kLongestBarSeconds, refined; 0 when the fragment is too short
    to compare two of them. */
double barPeriod(const std::vector<double>& r, size_t last) {
    const size_t from = static_cast<size_t>(kShortestBarSeconds * kOnsetRate);
    const size_t to = std::min(static_cast<size_t>(kLongestBarSeconds * kOnsetRate), last - 1);
    if (from > to)
        return 0.0;
    size_t best = from;
    for (size_t lag = from + 1; lag <= to; ++lag)
        if (r[lag] > r[best])
            best = lag;
    return peakNear(r, static_cast<double>(best), 0, last).position;
}

/** A factor from 1 - kMeterWeight to 1 for a beat period: whether a whole number of beats fills
    the bar. A beat does (four to a bar of 4/4, three to a bar of 3/4, or the bar itself); a pulse
    of 1.5 or 0.75 beats in 4/4 does not (2.67 or 5.33 to the bar), however well it repeats on
    its own in music with an onset on every eighth note. Periods longer than the bar lose nothing. */
double meterFit(double bar, size_t lag) {
    if (bar <= 0.0)
        return 1.0;
    const double count = bar / static_cast<double>(lag);
    if (count < 0.9)
        return 1.0;
    const double offWhole = std::fabs(count - std::round(count));
    return 1.0 - kMeterWeight * std::min(1.0, offWhole / kMeterTolerance);
}

/** The kick against the rest, and how far apart the two are. */
struct TurnCurve {
    std::vector<double> r; // autocorrelation of the kick's accents minus the rest's, 1 at lag 0
    double apart = 0.0;    // 1 minus the cosine of the two curves: 0 where they always coincide
};

/** The kick's accents minus the rest's (the two higher regions, each scaled to unit energy,
    summed), kick and rest each scaled to unit energy: positive where the kick plays, negative
    where the snare, chords or hats do. */
TurnCurve kickAgainstTheRest(const std::vector<double>& kick,
                             const std::array<std::vector<double>, kOnsetRegions>& accents) {
    const size_t n = kick.size();
    auto unitScale = [](const std::vector<double>& curve) {
        double energy = 0.0;
        for (double v : curve)
            energy += v * v;
        return energy > 0.0 ? 1.0 / std::sqrt(energy) : 0.0;
    };
    const double middleScale = unitScale(accents[1]);
    const double highScale = unitScale(accents[2]);
    std::vector<double> rest(n);
    for (size_t i = 0; i < n; ++i)
        rest[i] = accents[1][i] * middleScale + accents[2][i] * highScale;
    const double kickScale = unitScale(kick);
    const double restScale = unitScale(rest);
    std::array<std::vector<double>, 1> signedCurve{std::vector<double>(n)};
    double cosine = 0.0;
    for (size_t i = 0; i < n; ++i) {
        signedCurve[0][i] = kick[i] * kickScale - rest[i] * restScale;
        cosine += kick[i] * kickScale * rest[i] * restScale;
    }
    return {meanAutocorrelation(signedCurve), std::clamp(1.0 - cosine, 0.0, 1.0)};
}

/** A factor of 1 or more for a beat period: how strongly the kick and the rest take turns at it.
    Where the kick and the snare alternate on the beat (the kick on 1 and 3, the snare on 2 and 4)
    the kick-against-the-rest curve turns over at one beat and comes back at two; at half that
    tempo it comes back at both and gains nothing. A fast backbeat, which otherwise repeats as
    well at its half tempo, is then read at its beat. The evidence counts as much as kick and
    rest are apart: where every onset reaches both (a click, a full-band hit), a small imbalance
    between two hits is no turn-taking. */
double turnTaking(const TurnCurve& turns, size_t lag, size_t last) {
    if (2 * lag + 1 > last)
        return 1.0;
    // Both read the same way, the highest value within a lag, so a sharp peak that falls between
    // two whole lags counts alike at one period and at two.
    const double atOne = peakNear(turns.r, static_cast<double>(lag), 1, last).value;
    const double atTwo = peakNear(turns.r, 2.0 * static_cast<double>(lag), 1, last).value;
    if (!(atTwo > atOne))
        return 1.0;
    return 1.0 + kTurnWeight * turns.apart * std::max(0.0, -atOne);
}

/** The tatum: the period of the fastest steady pulse, the first peak of the regions summed between
    kShortestTatumSeconds and kLongestTatumSeconds that reaches kTatumShare of the strongest
    there, refined; 0 when nothing repeats in that range. Eighth notes on the hats give it, and so
    do eighth-note arpeggios, a walking bass or a ride's swung figure, whatever the instrument. */
double tatumPeriod(const std::vector<double>& together, size_t last) {
    const size_t from = static_cast<size_t>(kShortestTatumSeconds * kOnsetRate);
    const size_t to = std::min(static_cast<size_t>(kLongestTatumSeconds * kOnsetRate), last - 1);
    double strongest = 0.0;
    for (size_t lag = from; lag <= to; ++lag)
        strongest = std::max(strongest, together[lag]);
    if (strongest <= 0.0)
        return 0.0;
    for (size_t lag = from; lag <= to; ++lag)
        if (together[lag] >= kTatumShare * strongest && together[lag] >= together[lag - 1] &&
            together[lag] >= together[lag + 1])
            return peakNear(together, static_cast<double>(lag), 0, last).position;
    return 0.0;
}

/** A factor from 1 - kTatumWeight to 1 for a beat period: 1 while it holds at most
    kTatumsPerBeat tatums, less the more it holds past that. This is what tells a fast beat from
    its half, which repeat about as well: a punk beat at 180 BPM holds two eighth notes, its half
    four. A beat that holds one tatum or none loses nothing: music with an onset on the beat alone
    (a click, a waltz of quarter notes) has no subdivision to count. */
double tatumFit(double tatum, size_t lag) {
    if (tatum <= 0.0)
        return 1.0;
    const double count = static_cast<double>(lag) / tatum;
    if (count <= kTatumsPerBeat)
        return 1.0;
    const double off = std::log(count / kTatumsPerBeat) / kTatumWidth;
    return 1.0 - kTatumWeight + kTatumWeight * std::exp(-0.5 * off * off);
}

/** How far the best repetition of `r` between `minLag` and `maxLag` stands above its median there,
    as a share of what lies between that median and 1. Noise lifts every lag alike: the curves it
    is read on are clipped at zero, so their autocorrelation has a floor, and its peaks stand
    barely above it. */
double repetitionContrast(const std::vector<double>& r, size_t minLag, size_t maxLag) {
    std::vector<double> values(r.begin() + static_cast<std::ptrdiff_t>(minLag),
                               r.begin() + static_cast<std::ptrdiff_t>(maxLag) + 1);
    const double best = *std::max_element(values.begin(), values.end());
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle < 1.0 ? (best - *middle) / (1.0 - *middle) : 0.0;
}

/** How much the middle region's onset strength (200 Hz - 2 kHz, where most bands lie) changes
    from one half second to the next: the standard deviation of its half-second sums, the first
    100 ms left out, against their mean. Notes come and go, even held ones played legato; the rises
    of steady noise sum to about the same in every half second. */
double onsetUnsteadiness(const std::vector<double>& middle) {
    const size_t skip = static_cast<size_t>(0.1 * kOnsetRate);
    const size_t block = static_cast<size_t>(0.5 * kOnsetRate);
    std::vector<double> sums;
    for (size_t from = skip; from + block <= middle.size(); from += block) {
        double sum = 0.0;
        for (size_t i = from; i < from + block; ++i)
            sum += middle[i];
        sums.push_back(sum);
    }
    if (sums.size() < 2)
        return 1.0;
    double mean = 0.0;
    for (double sum : sums)
        mean += sum;
    mean /= static_cast<double>(sums.size());
    double variance = 0.0;
    for (double sum : sums)
        variance += (sum - mean) * (sum - mean);
    variance /= static_cast<double>(sums.size());
    return mean > 0.0 ? std::sqrt(variance) / mean : 0.0;
}

using PeriodScore = BpmPeriodScore;

/** Above 0 where the beat is the faster of two periods an octave apart (`fast` and about twice
    it, `slow`), below 0 where it is the slower: how the components of the score compare at the
    two, each weighed apart, with the preference for tempos near 120 BPM. The search's own product
    weighs them all alike and leans on the preference to pick the octave, which reads slow ballads
    at their eighth notes and fast grooves at their half; here a clear subdivision, turn-taking or
    tatum count at one of the two outweighs the preference. */
double octaveVote(const OctaveWeights& w, const PeriodScore& fast, const PeriodScore& slow, size_t fastLag) {
    auto ratio = [](double a, double b) {
        return std::log(std::max(a, kOctaveFloor)) - std::log(std::max(b, kOctaveFloor));
    };
    const double x = std::log(kOnsetRate * 60.0 / static_cast<double>(fastLag) / kPreferredBpm);
    return w.bias + w.x * x + w.xSquared * x * x + w.comb * ratio(fast.comb, slow.comb) +
           w.subdivision * ratio(fast.subdivision, slow.subdivision) +
           w.meter * ratio(fast.meter, slow.meter) + w.combined * ratio(fast.combined, slow.combined) +
           w.together * ratio(fast.together, slow.together) + w.regions * ratio(fast.regions, slow.regions) +
           w.turns * ratio(fast.turns, slow.turns) + w.tatums * ratio(fast.tatums, slow.tatums);
}

/** The period scored best within two lags of `target`, between `minLag` and `maxLag`; 0 when
    none lies there. */
size_t bestNear(const std::vector<double>& evidence, double target, size_t minLag, size_t maxLag) {
    const double from = std::max(std::ceil(target - 2.0), static_cast<double>(minLag));
    const double to = std::min(std::floor(target + 2.0), static_cast<double>(maxLag));
    size_t best = 0;
    for (double at = from; at <= to; at += 1.0) {
        const size_t lag = static_cast<size_t>(at);
        if (best == 0 || evidence[lag] > evidence[best])
            best = lag;
    }
    return best;
}

/** The search's period and the periods an octave either side of it, and the beat level's votes
    between them. */
struct BeatLevel {
    size_t half = 0;  // 0: none in range
    size_t twice = 0; // 0: none in range
    double fasterVote = 0.0;
    double slowerVote = 0.0;
    size_t beat = 0;
};

/** The beat among the search's period and the periods an octave either side of it: the faster
    where its vote says so (and the kick and the rest take turns at it, or the search's period holds
    more than kSlowBeatTatums tatums), else the slower where its vote says so, else the search's
    own. */
BeatLevel beatLevel(const std::vector<double>& evidence, const std::vector<PeriodScore>& parts, double tatum,
                    size_t found, size_t minLag, size_t maxLag) {
    BeatLevel level;
    level.half = bestNear(evidence, 0.5 * static_cast<double>(found), minLag, maxLag);
    level.twice = bestNear(evidence, 2.0 * static_cast<double>(found), minLag, maxLag);
    if (level.half != 0)
        level.fasterVote = octaveVote(kFasterVote, parts[level.half], parts[found], level.half);
    if (level.twice != 0)
        level.slowerVote = octaveVote(kSlowerVote, parts[found], parts[level.twice], found);
    const bool fastBeatHeard =
        level.half != 0 && (parts[level.half].turns > 1.0 ||
                            (tatum > 0.0 && static_cast<double>(found) / tatum > kSlowBeatTatums));
    if (fastBeatHeard && level.fasterVote > 0.0)
        level.beat = level.half;
    else if (level.twice != 0 && level.slowerVote < 0.0)
        level.beat = level.twice;
    else
        level.beat = found;
    return level;
}

/** Whether `lag` is `beat` times 1/3, 1/2, 1, 2 or 3, within 4 %. */
bool inOctaveFamily(size_t lag, size_t beat) {
    const double ratio = static_cast<double>(lag) / static_cast<double>(beat);
    for (double factor : {1.0 / 3.0, 0.5, 1.0, 2.0, 3.0})
        if (std::fabs(ratio - factor) <= 0.04 * factor)
            return true;
    return false;
}

/** BpmEvidence::confidence: the best score in the beat's octave family against the best outside
    it. */
double familyConfidence(const std::vector<double>& evidence, size_t beat, size_t minLag, size_t maxLag) {
    double own = 0.0;
    double rival = 0.0;
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
        double& best = inOctaveFamily(lag, beat) ? own : rival;
        best = std::max(best, evidence[lag]);
    }
    return own > 0.0 ? std::clamp(1.0 - rival / own, 0.0, 1.0) : 0.0;
}

} // namespace

BpmEvidence bpmEvidence(const Audio& fragment, const std::atomic<bool>& cancelFlag) {
    BpmEvidence result;
    const uint32_t rate = fragment.rate;
    if (fragment.frames() < 2 * static_cast<uint64_t>(rate))
        throw DspFailure(DspError::BpmTooShort);

    const OnsetStrength onsets = onsetStrength(fragment, cancelFlag);
    if (onsets.meanSquare < 1e-10)
        throw DspFailure(DspError::BpmSilent);
    const size_t n = onsets.curves[0].size();

    // Beat periods from 240 BPM down to 30 BPM, and never longer than half the fragment so at
    // least two periods are compared.
    const double lagsPerMinute = kOnsetRate * 60.0;
    const size_t maxLag = std::min(static_cast<size_t>(std::floor(lagsPerMinute / 30.0)), n / 2);
    const size_t minLag = static_cast<size_t>(std::ceil(lagsPerMinute / 240.0));
    if (maxLag < minLag) {
        result.ambiguous = true;
        return result;
    }

    // Each region is correlated with itself only, so a kick lines up with kicks and a snare
    // with snares: a syncopated kick and a snare on the beat then no longer make one pattern
    // that repeats every 1.5 beats. A silent region adds nothing.
    std::array<std::vector<double>, kOnsetRegions> accents;
    for (int region = 0; region < kOnsetRegions; ++region)
        accents[region] = aboveLocalMean(onsets.curves[region]);
    const std::vector<double> regions = meanAutocorrelation(accents);
    // The regions summed, so a kick on the beat and a hat between the beats make one grid of
    // eighth notes (the regions' own autocorrelations see each part alone).
    std::array<std::vector<double>, 1> summed{std::vector<double>(n, 0.0)};
    for (const std::vector<double>& accent : accents)
        for (size_t i = 0; i < n; ++i)
            summed[0][i] += accent[i];
    const std::vector<double> together = meanAutocorrelation(summed);
    // Periods are scored on both, half and half. The regions alone hide a beat where the kick and
    // the snare take turns (each repeats only every two beats, so the half tempo wins); the sum
    // alone lets a syncopated kick and the snare make one pattern that repeats every 1.5 beats.
    std::vector<double> r(n);
    for (size_t lag = 0; lag < n; ++lag)
        r[lag] = (1.0 - kSummedShare) * regions[lag] + kSummedShare * together[lag];
    // Multiples are read only up to half the fragment, like the periods themselves.
    const size_t lastTrusted = std::max(maxLag, n / 2);

    // A beat period is scored by the autocorrelation at the period and its multiples: the beat
    // repeats at two beats and at the bar, while a pulse of 1.5 or 0.75 beats, which can
    // correlate as well on its own, falls between the beats at its multiples. Its half then
    // tells a beat from a pulse of 1.5 beats in music dense enough for the multiples to agree,
    // and so does the bar, which a whole number of beats fills and a whole number of pulses not.
    auto combScore = [&](size_t lag) {
        const double own = std::max(r[lag], 0.0);
        double sum = 0.0;
        int multiples = 0;
        forEachTrustedMultiple(lag, lastTrusted, [&](int, double centre, size_t reach) {
            sum += peakNear(r, centre, reach, lastTrusted).value;
            ++multiples;
        });
        // A period must repeat at itself: a lag that only its multiples support is a fraction
        // of the real period.
        const double mean = sum / multiples;
        return mean > 0.0 ? mean * std::min(1.0, 2.0 * own / mean) : 0.0;
    };

    const double bar = barPeriod(r, lastTrusted);
    const TurnCurve turns = kickAgainstTheRest(aboveLocalMean(onsets.kick), accents);

    const double tatum = tatumPeriod(together, lastTrusted);

    std::vector<double> combs(maxLag + 1, 0.0);
    for (size_t lag = minLag; lag <= maxLag; ++lag)
        combs[lag] = combScore(lag);
    auto dividesInThrees = [&](size_t lag) {
        const double twoThirds = 2.0 * static_cast<double>(lag) / 3.0;
        if (twoThirds < static_cast<double>(minLag) + 1.0)
            return false;
        const size_t near = static_cast<size_t>(std::lround(twoThirds));
        const double pulse = std::max({combs[near - 1], combs[near], combs[near + 1]});
        return combs[lag] > kThreesMargin * pulse;
    };
    std::vector<double> evidence(maxLag + 1, 0.0);
    std::vector<PeriodScore> parts(maxLag + 1);
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
        throwIfCancelled(cancelFlag);
        const double octaves =
            std::log(lagsPerMinute / static_cast<double>(lag) / kPreferredBpm) / kPreferenceWidth;
        PeriodScore& part = parts[lag];
        part.comb = combs[lag];
        part.subdivision = subdivisionSupport(together, lag, lastTrusted, dividesInThrees(lag));
        part.meter = meterFit(bar, lag);
        part.combined = r[lag];
        part.together = together[lag];
        part.regions = regions[lag];
        part.turns = turnTaking(turns, lag, lastTrusted);
        part.tatums = tatumFit(tatum, lag);
        part.bpm = lagsPerMinute / static_cast<double>(lag);
        part.preference = std::exp(-0.5 * octaves * octaves);
        evidence[lag] = part.preference * part.comb * part.subdivision * part.meter * part.turns;
        part.score = evidence[lag];
    }
    // The tatums only choose between a period and its half, and only where the two score about
    // alike (the half read within a lag either way) and the kick and the rest take turns at the
    // half: a fast backbeat read at its half holds four eighth notes. Elsewhere they would count
    // against a slower beat that holds sixteenth notes (hats in sixteenths over a backbeat at 90
    // BPM) and lift its double, or a pulse of 2/3 or 4/3 of it, which holds fewer.
    auto halfContends = [&](size_t lag) {
        const size_t middle = lag / 2;
        const size_t from = std::max(middle > 0 ? middle - 1 : 0, minLag);
        const size_t to = std::min(middle + 1, maxLag);
        bool takeTurns = false;
        double best = 0.0;
        for (size_t half = from; half <= to; ++half) {
            best = std::max(best, evidence[half]);
            takeTurns = takeTurns || parts[half].turns > 1.0;
        }
        return takeTurns && best >= kHalfContender * evidence[lag];
    };
    double bestScore = 0.0;
    size_t bestLag = 0;
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
        const double fit = parts[lag].tatums;
        const double score = evidence[lag] * (fit < 1.0 && halfContends(lag) ? fit : 1.0);
        // Strictly greater: among equal scores the shortest lag (fastest tempo) stays.
        if (score > bestScore) {
            bestScore = score;
            bestLag = lag;
        }
    }
    if (bestLag == 0) {
        result.ambiguous = true;
        return result;
    }
    // Whether anything repeats is judged without the tatum's count, which only chooses between
    // periods that do.
    result.repetitionContrast = repetitionContrast(r, minLag, maxLag);
    result.onsetUnsteadiness = onsetUnsteadiness(onsets.curves[1]);
    result.ambiguous =
        evidence[bestLag] < kAmbiguityThreshold ||
        (result.repetitionContrast < kRepetitionContrast && result.onsetUnsteadiness < kOnsetUnsteadiness);
    result.tatumSeconds = tatum / kOnsetRate;
    result.barSeconds = bar / kOnsetRate;
    const BeatLevel level = beatLevel(evidence, parts, tatum, bestLag, minLag, maxLag);
    result.found = parts[bestLag];
    if (level.half != 0)
        result.half = parts[level.half];
    if (level.twice != 0)
        result.twice = parts[level.twice];
    result.fasterVote = level.fasterVote;
    result.slowerVote = level.slowerVote;
    result.beat = parts[level.beat];
    result.confidence = familyConfidence(evidence, level.beat, minLag, maxLag);
    bestLag = level.beat;

    // The period between whole lags: a least-squares line through the origin and the refined
    // peaks at each multiple, so longer multiples, which are measured more finely, count more.
    double weighted = 0.0;
    double norm = 0.0;
    forEachTrustedMultiple(bestLag, lastTrusted, [&](int m, double centre, size_t reach) {
        const Peak peak = peakNear(regions, centre, std::max<size_t>(reach, 1), lastTrusted);
        weighted += m * peak.position;
        norm += static_cast<double>(m * m);
    });
    const double lag = norm > 0.0 ? weighted / norm : static_cast<double>(bestLag);
    result.bpm = static_cast<float>(lagsPerMinute / lag);
    return result;
}

float estimateBpm(const Audio& fragment, const std::atomic<bool>& cancelFlag) {
    const BpmEvidence evidence = bpmEvidence(fragment, cancelFlag);
    if (evidence.ambiguous)
        throw DspFailure(DspError::BpmAmbiguous);
    return evidence.bpm;
}

float storedSourceBpm(float estimate) {
    // Upper limit first, so a non-numeric estimate ends at the upper limit rather than escaping.
    double value = std::fmax(std::fmin(static_cast<double>(estimate), 240.0), 30.0);
    value = std::round(value * 10.0) / 10.0; // std::round: halves away from zero
    return static_cast<float>(value);
}

} // namespace ensemble
