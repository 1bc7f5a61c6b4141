#include "StatusText.hpp"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

namespace ensemble {

namespace {

std::ostringstream classicStream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

} // namespace

std::string formatFloat(float value) {
    std::ostringstream out = classicStream();
    out << value;
    return out.str();
}

std::string buildInfoText(EngineState& state) {
    std::ostringstream out = classicStream();
    std::lock_guard<std::mutex> lock(state.stateMutex);
    out << state.statusCode.load() << ' ' << state.progressValue.load() << ' ' << state.param(kDuration)
        << ' ' << state.param(kPosition) << ' ' << (state.dirtyFlag.load() ? 1 : 0) << ' '
        << state.param(kStart) << ' ' << state.param(kEnd) << ' ' << state.param(kSourceBpm) << ' '
        << state.estimateCounter << ' ' << (state.estimateApplied ? 1 : 0) << ' ' << state.statusMessage;
    return out.str();
}

std::string buildWaveText(const Audio& song) {
    constexpr uint64_t kColumns = 400;
    const uint64_t frames = song.frames();
    const float* samples = song.samples.data();
    std::ostringstream out = classicStream();
    for (uint64_t column = 0; column < kColumns; ++column) {
        const uint64_t first = column * frames / kColumns;
        const uint64_t last = (column + 1) * frames / kColumns;
        float peak = 0.0f;
        for (uint64_t frame = first; frame < last; ++frame)
            peak = std::max({peak, std::fabs(samples[2 * frame]), std::fabs(samples[2 * frame + 1])});
        out << std::min(peak, 1.0f) << ' ';
    }
    return out.str();
}

} // namespace ensemble
