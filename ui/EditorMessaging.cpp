#include "Editor.hpp"
#include "EditorExportFolder.hpp"
#include "EditorTexts.hpp"

#include "audiofile/ExportPaths.hpp"
#include "audiofile/SystemFiles.hpp"

#include "engine/CommandValue.hpp"
#include "engine/SavedSongPath.hpp"
#include "engine/StateKeys.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>

namespace editor {

namespace {

using namespace ensemble;

const char* orEmpty(const char* text) {
    return text ? text : "";
}

} // namespace

std::vector<float> parseWavePeaks(const char* text) {
    std::vector<float> peaks;
    std::istringstream stream(orEmpty(text));
    stream.imbue(std::locale::classic());
    float value = 0.0f;
    while (peaks.size() < kMaxPeaks && stream >> value && std::isfinite(value))
        peaks.push_back(std::clamp(value, 0.0f, 1.0f));
    return peaks;
}

std::string exportWavPath(const std::string& chosen) {
    const std::string suffix = ".wav";
    const bool hasSuffix =
        chosen.size() >= suffix.size() &&
        std::equal(suffix.begin(), suffix.end(), chosen.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    return hasSuffix ? chosen : chosen + suffix;
}

void Editor::setParam(int index, float value) {
    if (!std::isfinite(value))
        return;
    host_.editParameter(static_cast<uint32_t>(index), true);
    value = normaliseParameterValue(index, value);
    if (value != state.param(index) && changesExportedSound(index))
        state.exportedWavPath.clear();
    state.params[static_cast<size_t>(index)] = value;
    host_.setParameterValue(static_cast<uint32_t>(index), value);
    if (isInvalidatingParameter(index))
        state.pending = true;
    host_.repaint();
    host_.editParameter(static_cast<uint32_t>(index), false);
}

uint32_t Editor::sendCommand(const char* name) {
    const StateKey key = isStateKey(name, StateKey::Analyze) ? StateKey::Analyze : StateKey::Generate;
    if (key == StateKey::Analyze) {
        state.estimateSent();
        state.statusText = kTextAnalysing;
        host_.repaint();
    }
    ++state.commandCounter;
    return sendRequest(key, std::to_string(state.commandCounter));
}

uint32_t Editor::sendRequest(StateKey key, const std::string& payload) {
    const uint32_t serial = state.nextSerial();
    if (requestToken_.empty())
        host_.setState(stateKeyName(key), payload.c_str());
    else
        host_.setState(stateKeyName(key), formatCommandValue(requestToken_, serial, payload).c_str());
    return serial;
}

FileDialogRequest dialogRequest(DialogKind kind) {
    switch (kind) {
    case DialogKind::Load:
        return {kLoadDialogTitle, false, kDefaultWavName};
    case DialogKind::ExportWav:
        return {kExportWavDialogTitle, true, kDefaultWavName};
    case DialogKind::ExportCuts:
        return {kExportCutsDialogTitle, true, kDefaultCutsName};
    case DialogKind::None:
        break;
    }
    return {"", false, ""};
}

FileDialogRequest startingIn(FileDialogRequest request, const std::string& folder) {
    request.folder = folder.empty() ? nullptr : folder.c_str();
    return request;
}

void Editor::openDialog(DialogKind kind) {
    if (kind != DialogKind::None)
        showDialog(kind, dialogRequest(kind));
}

void Editor::showDialog(DialogKind kind, const FileDialogRequest& asked) {
    state.dialogKind = kind;
    // Every dialog opens where the user keeps songs and exports unless told otherwise, never in
    // the host's working folder: on Windows that may be the host's own install folder, where
    // nothing can be written.
    const std::string start = asked.folder ? asked.folder : dialogStartFolder();
    const FileDialogRequest request = startingIn(asked, start);
    // The first of: the desktop portal, a helper program, our own answer. Each either shows a
    // dialog or says why not, so a press never goes unanswered.
    // Probing the portal waits on the session bus in the host's interface thread, so a portal
    // once found is trusted for the editor's lifetime; one that fails to open a dialog is probed
    // again on the next press.
    portalFound_ = portalFound_ || host_.hasDesktopPortal();
    if (portalFound_ && host_.openFileBrowser(request)) {
        dialogProcess_.stop();
        return;
    }
    portalFound_ = false;
    if (dialogProcess_.start(request, start))
        return;
    openFallbackDialog(request);
}

void Editor::openFallbackDialog(const FileDialogRequest& request) {
    if (!request.saving) {
        if (!host_.openFileBrowser(request)) {
            state.statusText = kTextNoOpenDialog;
            host_.repaint();
        }
        return;
    }
    DefaultExport target = defaultExportTarget(request.defaultName);
    if (target.path.empty()) {
        state.statusText = target.error;
        host_.repaint();
        return;
    }
    fileBrowserSelected(target.path.c_str());
    state.statusText = kTextSavingToDefaultFolder + shownPath(target.path);
    host_.repaint();
}

void Editor::askAgainToReplace(const std::string& target) {
    // Split as the system separates a path: on Windows a chosen path has backslashes.
    const std::string name = baseNameOf(target);
    const std::string folder = name == target ? "" : parentFolderOf(target);
    state.statusText = kTextExportNameTaken + name + kTextExportNameTakenEnd;
    FileDialogRequest request = dialogRequest(DialogKind::ExportWav);
    request.defaultName = name.c_str();
    request.folder = folder.empty() ? nullptr : folder.c_str();
    showDialog(DialogKind::ExportWav, request);
}

void Editor::pollDialog() {
    switch (dialogProcess_.poll()) {
    case DialogProcess::Outcome::Chosen:
        fileBrowserSelected(dialogProcess_.chosenPath().c_str());
        break;
    case DialogProcess::Outcome::Failed: {
        const std::string start = dialogStartFolder();
        openFallbackDialog(startingIn(dialogRequest(state.dialogKind), start));
        break;
    }
    case DialogProcess::Outcome::Idle:
    case DialogProcess::Outcome::Running:
    case DialogProcess::Outcome::Cancelled:
        break;
    }
}

void Editor::stateChanged(const char* key, const char* value) {
    key = orEmpty(key);
    value = orEmpty(value);
    if (isStateKey(key, StateKey::Source)) {
        // The framework may hand back the editor's own load request as it sent it: that load
        // is under way already.
        CommandValue request;
        if (!parseCommandValue(value, request)) {
            // Before the first info text this is the song the plug-in holds; later, the host
            // asks for a song of its own (a project or preset restored). Either way it is the
            // path as the host saves it, escaped where the host would damage it.
            const std::string path = songPathFromSaved(value);
            if (!state.infoSeen)
                state.sourcePath = state.loadedPath = path;
            else if (path != state.sourcePath) // hosts may hand the same path back again
                startLoading(path);
        }
        state.exportedWavPath.clear();
        state.pendingExportPath.clear();
    } else if (isStateKey(key, StateKey::Wave)) {
        applyWaveText(value);
    } else if (isStateKey(key, StateKey::Info)) {
        applyInfoText(value);
    }
    repaintIfChanged();
}

void Editor::repaintIfChanged() {
    // The idle poll runs many times a second; painting each time kept a core busy for a picture
    // that had not changed.
    if (!frameShown_ || frameOf(state) != drawnFrame_)
        host_.repaint();
}

void Editor::startLoading(const std::string& path) {
    state.sourcePath = path;
    state.startLoad(state.songWave);
    state.peaks.clear();
}

void Editor::finishLoading(bool loaded) {
    state.endLoad();
    // A failed load leaves the plug-in with the song it had: its name and waveform come back.
    if (loaded)
        state.loadedPath = state.sourcePath;
    else
        state.sourcePath = state.loadedPath;
    state.peaks = parseWavePeaks(state.songWave.c_str());
}

void Editor::applyWaveText(const char* text) {
    state.songWave = text;
    // While a song loads, the old song's text is not its waveform.
    if (!state.songLoading)
        state.peaks = parseWavePeaks(text);
    else if (state.waveAnswer(state.songWave) == SongLoadRequest::End::Loaded)
        finishLoading(true);
}

void Editor::applyInfoText(const char* text) {
    InfoRecord f;
    if (!parseInfoRecord(text, f))
        return;

    state.params[kStatus] = static_cast<float>(f.status);
    state.params[kProgress] = f.progress;
    state.params[kDuration] = f.duration;
    state.params[kPosition] = f.position;
    state.pending = f.dirty != 0;
    state.params[kStart] = f.start;
    state.params[kEnd] = f.end;
    state.params[kSourceBpm] = f.sourceBpm;
    state.infoSeen = true;
    state.serialSeen(f.requestSerial);

    // The host learns an applied estimate as a user edit, limited to the parameter's range.
    if (state.estimateArrived(f.estimateCounter) && f.estimateApplied != 0)
        setParam(kSourceBpm, f.sourceBpm);
    if (isStatus(f.status, StatusCode::Cancelled) || isStatus(f.status, StatusCode::Failed))
        state.estimateEnded();

    const bool news = state.takeOutcome(f);

    std::string message = std::move(f.message);
    if (message.size() > kMaxMessageBytes)
        message.resize(kMaxMessageBytes);
    // An unchanged plug-in message leaves a message the editor set itself in place ("Cargando
    // audio...", "Creando una alternativa nueva..."), until an outcome answers.
    if (message != state.lastPluginMessage || news) {
        state.statusText = message;
        state.lastPluginMessage = message;
    }
    if (isStatus(f.status, StatusCode::Cancelled))
        state.statusText = kTextCancelledByChanges;
    if (state.pending)
        state.exportedWavPath.clear();

    followLoad(f);
    // No song, and none on its way: no name either (a project whose song is missing).
    if (!state.songLoading && !(f.duration > 0.0f))
        state.sourcePath.clear(), state.loadedPath.clear(), state.peaks.clear();

    followExport(f);
    switch (state.generateAnswer(f, state.pending)) {
    case GenerateForExport::End::Ready:
        state.endGenerateForExport();
        openDialog(DialogKind::ExportWav);
        break;
    case GenerateForExport::End::GivenUp:
        state.endGenerateForExport();
        break;
    case GenerateForExport::End::Waiting:
        break;
    }
}

void Editor::followLoad(const InfoRecord& f) {
    switch (state.loadAnswer(f)) {
    case SongLoadRequest::End::Loaded:
        finishLoading(true);
        break;
    case SongLoadRequest::End::NotLoaded:
        // Failed, cancelled, or a later request of this editor finished while the song's
        // waveform never came: the song did not load.
        finishLoading(false);
        break;
    case SongLoadRequest::End::Waiting:
        break;
    }
}

void Editor::followExport(const InfoRecord& f) {
    switch (state.exportAnswer(f)) {
    case ExportRequest::End::WavExported:
        if (!state.pendingExportPath.empty())
            state.exportedWavPath = std::move(state.pendingExportPath);
        state.pendingExportPath.clear();
        if (state.exportKind == DialogKind::ExportWav)
            state.statusText = kTextWavExportedTo + shownPath(state.exportPlace) + kTextWavExportedToEnd;
        break;
    case ExportRequest::End::CutsExported:
        if (state.exportKind == DialogKind::ExportCuts)
            state.statusText = kTextCutsExportedTo + shownPath(state.exportPlace) + ".";
        break;
    case ExportRequest::End::GivenUp:
        state.pendingExportPath.clear();
        break;
    case ExportRequest::End::Waiting:
        return;
    }
    state.endExport();
}

void Editor::parameterChanged(uint32_t index, float value) {
    if (index >= static_cast<uint32_t>(kParameterCount) || !std::isfinite(value))
        return;
    float& mirror = state.params[index];
    if (value != mirror && changesExportedSound(static_cast<int>(index))) {
        state.exportedWavPath.clear();
        mirror = value;
    } else {
        mirror = value;
        if (index == static_cast<uint32_t>(kDirty))
            state.pending = value > 0.5f;
    }
    // While a result plays, the host reports the playback position many times a second; nothing
    // shows it, and painting the whole window for each report kept most of a core busy under
    // software OpenGL.
    repaintIfChanged();
}

void Editor::programLoaded(uint32_t index) {
    // A program only selects the mode; its value arrives like any host change of `mode`.
    if (index < static_cast<uint32_t>(kModeCount))
        parameterChanged(kMode, static_cast<float>(index));
}

void Editor::idle(StatusQueries* plugin) {
    if (plugin == nullptr)
        return;
    requestToken_ = plugin->requestToken();
    // The plug-in ignores a request not newer than the last it took, an earlier editor's too.
    state.serialSeen(plugin->newestRequestSerial());
    state.tempoFollow = plugin->tempoFollow();
    const int playing = plugin->playState();
    // Playback the plug-in started or stopped itself is pushed to the host as a user edit.
    if (playing >= 0 && static_cast<float>(playing) != state.param(kPlay))
        setParam(kPlay, static_cast<float>(playing));
    // The wave text first: it changes only when a song loads, so an info text read after it
    // never reports a finished load whose waveform the editor has not seen.
    std::string wave = plugin->waveText();
    if (wave != state.lastWaveText) {
        state.lastWaveText = std::move(wave);
        stateChanged(stateKeyName(StateKey::Wave), state.lastWaveText.c_str());
    }
    stateChanged(stateKeyName(StateKey::Info), plugin->infoText().c_str());
}

void Editor::fileBrowserSelected(const char* path) {
    if (path == nullptr)
        return;
    switch (state.dialogKind) {
    case DialogKind::Load:
        startLoading(path);
        state.lastWaveText.clear();
        state.exportedWavPath.clear();
        state.pendingExportPath.clear();
        state.statusText = kTextLoading;
        setParam(kPlay, 0.0f);
        // The plug-in marks the new song's fragment once the song is in: a file that does not
        // load leaves the song, its fragment and its results as they were.
        state.loadSentAs(sendRequest(StateKey::Source, path));
        break;
    case DialogKind::ExportWav: {
        // "beat.wav." and "beat.wav " name beat.wav on Windows: ask about that file.
        std::string target = exportWavPath(ensemble::pathAsTheSystemNamesIt(path));
        // The dialog asked before replacing the name typed; with ".wav" added it is another name,
        // which the user was never asked about.
        if (target != path && pathIsTaken(target)) {
            askAgainToReplace(target);
            break;
        }
        state.exportedWavPath.clear();
        state.exportSent(DialogKind::ExportWav, target, sendRequest(StateKey::Export, target));
        break;
    }
    case DialogKind::ExportCuts: {
        const std::string place = ensemble::pathAsTheSystemNamesIt(path);
        state.exportSent(DialogKind::ExportCuts, place, sendRequest(StateKey::Cuts, place));
        break;
    }
    case DialogKind::None:
        break;
    }
    host_.repaint();
}

} // namespace editor
