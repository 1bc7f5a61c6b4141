// VelmoraPlugin's state operations, the command channel: state keys carry the editor's commands
// in, each translated into one engine request, and the song path and the status texts out.
#include "VelmoraPlugin.hpp"

#include "DistrhoPluginUtils.hpp"
#include "engine/CommandValue.hpp"
#include "engine/HostTempo.hpp"
#include "engine/Requests.hpp"
#include "engine/SavedSongPath.hpp"
#include "engine/StateKeys.hpp"
#include "engine/StatusText.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

START_NAMESPACE_DISTRHO

using namespace ensemble;

namespace {

/** The song path as this format's host saves it. The CLAP and VST3 state text damages the bytes
    0xFE and 0xFF, so a path holding them is saved escaped there; an LV2 host stores the path as
    a path, byte for byte, and may rewrite it (a project's own folder), so it gets it plain. */
std::string pathForState(const std::string& path) {
    static const bool storedAsPath = std::strcmp(getPluginFormatName(), "LV2") == 0;
    return storedAsPath ? path : savedSongPath(path);
}

/** Reads a pad index as strtol does (" 3x" is 3); false when no number fits a 32-bit integer. */
bool parsePadIndex(const char* text, int32_t& pad) {
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || number < INT32_MIN || number > INT32_MAX)
        return false;
    pad = static_cast<int32_t>(number);
    return true;
}

} // namespace

String VelmoraPlugin::getState(const char* key) const {
    if (isStateKey(key, StateKey::Info))
        return String(buildInfoText(engine).c_str());
    MutexLock lock(engine.stateMutex);
    if (isStateKey(key, StateKey::Wave))
        return String(engine.waveOverview.c_str());
    if (isStateKey(key, StateKey::Source))
        return String(pathForState(engine.songPath).c_str());
    if (isStateKey(key, StateKey::TempoSource))
        return String(tempoSourceText(engine).c_str());
    return String();
}

void VelmoraPlugin::setState(const char* key, const char* value) {
    if (key == nullptr || value == nullptr || value[0] == '\0')
        return;
    // Hosts apply every key a project or preset holds. Only the song path may come from there;
    // every other key acts only on a request of this instance's editor, which carries the token.
    CommandValue request;
    const bool fromEditor = parseCommandValue(value, request) && request.token == requestToken_;
    if (!fromEditor) {
        if (isStateKey(key, StateKey::Source) && !parseCommandValue(value, request)) {
            const std::string path = songPathFromSaved(value);
            MutexLock lock(engine.stateMutex);
            restoreSong(engine, path.c_str());
        } else if (isStateKey(key, StateKey::Info)) {
            MutexLock lock(engine.stateMutex);
            noteRestoredInfo(engine, value);
        }
        if (isStateKey(key, StateKey::TempoSource))
            restoreTempoSource(engine, value);
        return;
    }
    const char* const payload = request.payload.c_str();
    const uint32_t serial = request.serial;
    if (payload[0] == '\0')
        return;
    MutexLock lock(engine.stateMutex);
    // A host may hand the editor's value back (a restore of what it recorded, a replay): each
    // request acts once, and never after a newer one.
    if (!takeEditorSerial(engine, serial))
        return;

    if (isStateKey(key, StateKey::Action)) {
        if (std::strcmp(payload, kActionStop) == 0) {
            stopPlayback(engine);
        } else if (std::strcmp(payload, kActionCancel) == 0) {
            cancelJobs(engine, serial);
        } else {
            int32_t pad = -1;
            if (parsePadIndex(payload, pad))
                requestPad(engine, pad);
        }
    } else if (isStateKey(key, StateKey::Source)) {
        requestLoad(engine, payload, serial);
    } else if (isStateKey(key, StateKey::Generate)) {
        requestGenerate(engine, serial);
    } else if (isStateKey(key, StateKey::Analyze)) {
        requestAnalyze(engine, serial);
    } else if (isStateKey(key, StateKey::Export)) {
        requestExport(engine, JobKind::ExportWav, payload, serial);
    } else if (isStateKey(key, StateKey::Cuts)) {
        requestExport(engine, JobKind::ExportCuts, payload, serial);
    } else if (isStateKey(key, StateKey::TempoSource)) {
        if (std::strcmp(payload, kTempoSourceProject) == 0)
            followProjectTempoAgain(engine);
    } else {
        supersedeJobs(engine);
    }
}

END_NAMESPACE_DISTRHO
