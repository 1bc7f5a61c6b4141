// Shared records of the engine: audio buffers, generation results, parameter snapshots.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ensemble {

/** One audio buffer: interleaved stereo 32-bit float frames (L, R, L, R ...) at `rate` Hz.
    Mono sources are stored as two equal channels. */
struct Audio {
    uint32_t rate = 44100;
    std::vector<float> samples;

    uint64_t frames() const { return samples.size() / 2; }
};

/** The outcome of one generation: results[0] is the adapted fragment, results[1..3] the three
    proposals (all of one rate and length), and 4, 8 or 16 slices in time order. */
struct GenerationResult {
    std::array<Audio, 4> results;
    std::vector<Audio> slices;
};

constexpr int kParameterCount = 23;

/** All 23 parameter values in index order, copied when a job starts. */
using ParameterSnapshot = std::array<float, kParameterCount>;

enum class JobKind : int { None = 0, Load = 1, Generate = 2, Analyze = 3, ExportWav = 4, ExportCuts = 5 };

enum class StatusCode : int32_t {
    Idle = 0,
    Ready = 1,
    Busy = 2,
    ResultsReady = 3,
    Exported = 5,
    Failed = 6,
    Cancelled = 9,
};

} // namespace ensemble
