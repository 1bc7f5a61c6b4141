#include "EditorRequests.hpp"

#include "engine/StatusCode.hpp"

#include <algorithm>

namespace editor {

using namespace ensemble;

namespace {

bool failedOrCancelled(const InfoRecord& f) {
    return isStatus(f.status, StatusCode::Failed) || isStatus(f.status, StatusCode::Cancelled);
}

} // namespace

bool answersReplacedCommand(const InfoRecord& f) {
    return f.outcome != Outcome::None && isStatus(f.status, StatusCode::Busy);
}

Reply replyTo(uint32_t serial, const InfoRecord& f) {
    if (f.requestSerial == serial)
        return Reply::Own;
    if (static_cast<int32_t>(f.requestSerial - serial) < 0)
        return Reply::Earlier;
    return f.outcome != Outcome::None && !answersReplacedCommand(f) ? Reply::Superseded : Reply::Later;
}

void RequestSerials::serialSeen(uint32_t serial) {
    requestSerial = std::max(requestSerial, serial);
}

bool OutcomeNews::takeOutcome(const InfoRecord& f) {
    const bool news = f.outcome != Outcome::None && !answersReplacedCommand(f) &&
                      (f.requestSerial != lastOutcomeSerial || f.outcome != lastOutcome);
    lastOutcomeSerial = f.requestSerial;
    lastOutcome = f.outcome;
    return news;
}

void SongLoadRequest::startLoad(std::string waveNow) {
    songLoading = true;
    loadSerial = 0;
    waveBeforeLoad = std::move(waveNow);
}

void SongLoadRequest::loadSentAs(uint32_t serial) {
    if (songLoading)
        loadSerial = serial;
}

SongLoadRequest::End SongLoadRequest::loadAnswer(const InfoRecord& f) const {
    if (!songLoading)
        return End::Waiting;
    switch (replyTo(loadSerial, f)) {
    case Reply::Own:
        // A load is never replaced while it waits, only by a newer load or "cancel".
        if (f.outcome == Outcome::None || answersReplacedCommand(f))
            return End::Waiting;
        return f.outcome == Outcome::Loaded ? End::Loaded : End::NotLoaded;
    case Reply::Superseded:
        // The host's loads are no requests of this editor: only their own record ends them.
        return loadSerial != 0 ? End::NotLoaded : End::Waiting;
    case Reply::Earlier:
    case Reply::Later:
        break;
    }
    return End::Waiting;
}

SongLoadRequest::End SongLoadRequest::waveAnswer(const std::string& wave) const {
    // The wave text changes only when a song loads: a new one means the song is in.
    return songLoading && wave != waveBeforeLoad ? End::Loaded : End::Waiting;
}

void ExportRequest::exportSent(DialogKind kind, const std::string& place, uint32_t serial) {
    // A cuts export writes a folder, no file to drag: a WAV file still awaiting its
    // confirmation stays as it is.
    if (kind == DialogKind::ExportWav)
        pendingExportPath = place;
    exportPlace = place;
    exportKind = kind;
    exportSerial = serial;
}

ExportRequest::End ExportRequest::exportAnswer(const InfoRecord& f) const {
    if (!exportWaiting())
        return End::Waiting;
    switch (replyTo(exportSerial, f)) {
    case Reply::Own:
        if (isStatus(f.status, StatusCode::Exported) && f.outcome == Outcome::ExportedWav)
            return End::WavExported;
        if (isStatus(f.status, StatusCode::Exported) && f.outcome == Outcome::ExportedCuts)
            return End::CutsExported;
        return failedOrCancelled(f) || f.outcome == Outcome::Cancelled ? End::GivenUp : End::Waiting;
    case Reply::Later:
        // A replaced command's echo ends only its own waits; a failure or cancel reported for a
        // later request ends this one too.
        return !answersReplacedCommand(f) && failedOrCancelled(f) ? End::GivenUp : End::Waiting;
    case Reply::Superseded:
        return End::GivenUp;
    case Reply::Earlier:
        break;
    }
    return End::Waiting;
}

void ExportRequest::endExport() {
    exportSerial = 0;
    exportPlace.clear();
    exportKind = DialogKind::None;
}

bool GenerateForExport::startGenerateForExport() {
    if (exportAfterGenerate)
        return false;
    exportAfterGenerate = true;
    exportGenerateSerial = 0;
    return true;
}

void GenerateForExport::generateSentAs(uint32_t serial) {
    if (exportAfterGenerate)
        exportGenerateSerial = serial;
}

GenerateForExport::End GenerateForExport::generateAnswer(const InfoRecord& f, bool pending) const {
    if (!exportAfterGenerate)
        return End::Waiting;
    // What the export waits for is answered by its own "generate", not by an earlier result;
    // a later request's outcome means that "generate" was replaced.
    switch (replyTo(exportGenerateSerial, f)) {
    case Reply::Own:
        if (failedOrCancelled(f) || f.outcome == Outcome::Cancelled)
            return End::GivenUp;
        return f.outcome == Outcome::Generated && !pending ? End::Ready : End::Waiting;
    case Reply::Superseded:
        return End::GivenUp;
    case Reply::Earlier:
    case Reply::Later:
        break;
    }
    return End::Waiting;
}

bool EstimateRequest::estimateArrived(uint32_t counter) {
    if (counter == estimateSerial)
        return false;
    estimateSerial = counter;
    analysing = false;
    return true;
}

} // namespace editor
