// Frequency bands of an FFT spectrum, spaced evenly in log frequency, as the analysis code
// groups its bins.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ensemble {

/** First bin of each of `bands` bands from `lowestHz` to `highestHz`, plus one past the last
    band's end, for bins `binHz` apart of which `bins` are usable. A band narrower than a bin
    still gets a bin of its own; bands beyond the last bin are dropped. */
inline std::vector<size_t> logBandEdges(double binHz, size_t bins, double lowestHz, double highestHz,
                                        int bands) {
    std::vector<size_t> edges;
    for (int b = 0; b <= bands; ++b) {
        const double hz = lowestHz * std::pow(highestHz / lowestHz, static_cast<double>(b) / bands);
        size_t bin = std::min(static_cast<size_t>(std::lround(hz / binHz)), bins);
        if (!edges.empty() && bin <= edges.back())
            bin = edges.back() + 1;
        if (bin > bins)
            break;
        edges.push_back(bin);
    }
    return edges;
}

} // namespace ensemble
