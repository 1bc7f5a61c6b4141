// The command channel: state keys carry the editor's commands in, and the song path and the
// status texts out.
#include "VelmoraPlugin.hpp"

#include "engine/Messages.hpp"
#include "engine/StateKeys.hpp"
#include "engine/StatusText.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

START_NAMESPACE_DISTRHO

using namespace ensemble;

namespace {

/** Reads a pad index as strtol does (" 3x" is 3); false when no number fits a 32-bit integer. */
bool parsePadIndex(const char* text, int32_t& pad) {
    // strtol reports overflow through errno but never clears it, so a stale ERANGE would reject a
    // valid number.
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // No digits leave end at text. The 32-bit bounds matter where long has 64 bits and strtol
    // accepts larger numbers.
    if (end == text || errno == ERANGE || number < INT32_MIN || number > INT32_MAX)
        return false;
    pad = static_cast<int32_t>(number);
    return true;
}

} // namespace

String VelmoraPlugin::getState(const char* key) const {
    // Answered before the lock below because buildInfoText takes stateMutex itself, and locking a
    // std::mutex twice on one thread would deadlock.
    if (isStateKey(key, StateKey::Info))
        return String(buildInfoText(engine).c_str());
    std::lock_guard<std::mutex> lock(engine.stateMutex);
    if (isStateKey(key, StateKey::Wave))
        return String(engine.waveOverview.c_str());
    if (isStateKey(key, StateKey::Source))
        return String(engine.songPath.c_str());
    return String();
}

void VelmoraPlugin::setState(const char* key, const char* value) {
    if (key == nullptr || value == nullptr || value[0] == '\0')
        return;
    std::lock_guard<std::mutex> lock(engine.stateMutex);

    // Actions return before the superseding steps below, so stopping the preview or playing a pad
    // leaves a running job alone.
    if (isStateKey(key, StateKey::Action)) {
        if (std::strcmp(value, kActionStop) == 0) {
            stopPreview(engine);
            engine.padRequest.store(-2);
        } else if (std::strcmp(value, kActionCancel) == 0) {
            engine.cancelFlag.store(true);
            // A job that finishes despite cancelFlag still carries the old generation, which marks
            // its outcome as outdated.
            engine.generation.fetch_add(1);
            ++engine.songRequest;
            engine.pendingJob = JobKind::None;
            engine.dirtyFlag.store(true);
            engine.setStatus(StatusCode::Cancelled);
        } else {
            int32_t pad = -1;
            if (parsePadIndex(value, pad) && pad >= 0 && pad <= 15)
                engine.padRequest.store(pad);
        }
        return;
    }

    // The worker clears cancelFlag in takeJob under this same mutex, so the flag stays set for the
    // running job until the worker comes back for the next one.
    engine.cancelFlag.store(true);
    engine.generation.fetch_add(1);
    stopPreview(engine);

    if (isStateKey(key, StateKey::Source)) {
        engine.songPath = value;
        ++engine.songRequest;
        engine.sourceAudio.reset();
        engine.dirtyFlag.store(true);
        // There is one pending slot, so a newer command replaces a job still waiting.
        engine.pendingJob = JobKind::Load;
    } else if (isStateKey(key, StateKey::Generate)) {
        engine.pendingJob = JobKind::Generate;
        engine.dirtyFlag.store(true);
    } else if (isStateKey(key, StateKey::Analyze)) {
        engine.pendingJob = JobKind::Analyze;
        engine.statusMessage = kMsgAnalysing;
    } else if (isStateKey(key, StateKey::Export)) {
        engine.exportTarget = value;
        engine.pendingJob = JobKind::ExportWav;
    } else if (isStateKey(key, StateKey::Cuts)) {
        engine.exportTarget = value;
        engine.pendingJob = JobKind::ExportCuts;
    } else {
        return;
    }
    // Busy is set while the mutex is held, so the worker cannot take the job and publish its own
    // status first.
    engine.setStatus(StatusCode::Busy);
    engine.progressValue.store(0.0f);
    engine.jobSignal.notify_one();
}

END_NAMESPACE_DISTRHO
