/*
 * Builds the texts the editor reads from engine state and song samples. The info record is copied
 * under stateMutex and formatted after the lock is released, so text building does not hold up
 * other threads. The wave text uses only the song passed in and takes no lock.
 */
#include "StatusText.hpp"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

namespace ensemble {

namespace {

// The classic locale keeps the decimal point a '.', whatever global locale the process has set.
std::ostringstream classicStream() {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    return out;
}

} // namespace

InfoRecord currentInfoRecord(EngineState& state) {
    InfoRecord record;
    MutexLock lock(state.stateMutex);
    // Read once: the outcome below is judged from this copy, so the two agree even if an edit
    // changes statusCode meanwhile.
    record.status = state.statusCode.load();
    record.progress = state.progressValue.load();
    record.duration = state.param(kDuration);
    record.position = state.param(kPosition);
    record.dirty = state.dirtyFlag.load() ? 1 : 0;
    record.start = state.param(kStart);
    record.end = state.param(kEnd);
    record.sourceBpm = state.param(kSourceBpm);
    record.estimateCounter = state.estimateCounter;
    record.estimateApplied = state.estimateApplied ? 1 : 0;
    record.message = state.statusMessage;
    record.requestSerial = state.requestSerial;
    // A parameter edit cancels a running job without the lock (it only turns Busy into
    // Cancelled), so the outcome follows the status here.
    record.outcome = isStatus(record.status, StatusCode::Cancelled) ? Outcome::Cancelled : state.outcome;
    return record;
}

std::string buildInfoText(EngineState& state) {
    return formatInfoRecord(currentInfoRecord(state));
}

std::string buildWaveText(const Audio& song) {
    constexpr uint64_t kColumns = 400;
    const uint64_t frames = song.frames();
    const float* samples = song.samples.data();
    std::ostringstream out = classicStream();
    for (uint64_t column = 0; column < kColumns; ++column) {
        // With 1000 frames, column 0 covers frames 0 to 1 and column 1 covers 2 to 4. Songs under
        // 400 frames leave some columns empty, with peak 0.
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
