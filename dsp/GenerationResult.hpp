// What one generation hands to preview and export.
#pragma once

#include "audiofile/Audio.hpp"

#include <array>
#include <vector>

namespace ensemble {

/** The outcome of one generation: results[0] is the adapted fragment, results[1..3] the three
    proposals (all of one rate and length), and 4, 8 or 16 slices in time order. */
struct GenerationResult {
    std::array<Audio, 4> results;
    std::vector<Audio> slices;
};

} // namespace ensemble
