// The requests whose outcome the editor waits for, one record per kind: a song load, an export,
// the "generate" an export waits for, a tempo estimate. Each is idle or sent under a serial, and
// moves on only through its own transitions; an info text's answer is first placed against the
// serial (replyTo), so that every kind ignores an older request's record and gives up when a
// later request finished in the same way.
#pragma once

#include "engine/InfoRecord.hpp"

#include <cstdint>
#include <string>

namespace editor {

/** Which file dialog was opened last, so its answer can be routed. */
enum class DialogKind { None, Load, ExportWav, ExportCuts };

/** How an info record stands to the request sent under `serial`. */
enum class Reply {
    Earlier,    ///< it names a request sent before this one
    Own,        ///< it names this request
    Later,      ///< a later request's record with nothing of it finished, or the echo of a
                ///< command replaced while it waited (its own waits end, no one else's)
    Superseded, ///< a later request has finished: this one was replaced
};

/** Whether the record answers a command that was replaced while it waited: cancelled under its
    own serial while the status stays busy for the request that replaced it. */
bool answersReplacedCommand(const ensemble::InfoRecord& record);

/** The place of `record` against the request sent under `serial`. Serials only grow within one
    instance and may wrap: "later" is within half the range ahead. */
Reply replyTo(uint32_t serial, const ensemble::InfoRecord& record);

/** The serials this editor gives its requests. */
struct RequestSerials {
    /** Serial of the last request sent to the plug-in; the info text names the request it
        answers by this serial. Kept above every serial the info text named, so that a request of
        this editor is never taken for one of an editor open before it. */
    uint32_t requestSerial = 0;
    /** Payload of the last "generate" or "analyze", which the plug-in tells apart by it. */
    int32_t commandCounter = 0;

    uint32_t nextSerial() { return ++requestSerial; }
    /** A serial seen elsewhere (the info text, the plug-in's newest): never reused. */
    void serialSeen(uint32_t serial);
};

/** The outcome the last info text named, to tell news from the same record read again. */
struct OutcomeNews {
    /** The request and outcome the last info text named: a record naming them again is no news,
        a new one is, even in the words of the last ("Audio listo..." after a second song). */
    uint32_t lastOutcomeSerial = 0;
    ensemble::Outcome lastOutcome = ensemble::Outcome::None;

    /** Whether `record` reports an outcome not taken yet; it is taken. A command replaced while
        it waited is no news: the words shown are the newer request's. */
    bool takeOutcome(const ensemble::InfoRecord& record);
};

/** The song load under way. Idle, or loading: asked for by this editor (its serial) or by the
    host (serial 0, which a later request of this editor does not end). */
struct SongLoadRequest {
    bool songLoading = false;
    uint32_t loadSerial = 0;
    /** The wave text when the load was asked for: the old song's, not to be shown as the new. */
    std::string waveBeforeLoad;

    enum class End { Waiting, Loaded, NotLoaded };

    /** Idle or loading -> loading: a newer load replaces the one under way. The serial follows
        with loadSentAs once the request is sent; the host's loads keep 0. */
    void startLoad(std::string waveNow);
    /** Loading -> loading under `serial`; nothing when idle. */
    void loadSentAs(uint32_t serial);
    /** What `record` means for the load: loaded, not loaded (failed, cancelled, or a later
        request of this editor finished while the waveform never came), or nothing yet. */
    End loadAnswer(const ensemble::InfoRecord& record) const;
    /** What a new wave text means: the waveform of the new song once it differs from the old. */
    End waveAnswer(const std::string& wave) const;
    /** Loading -> idle. */
    void endLoad() { songLoading = false; }
};

/** The "export" or "cuts" request under way. Idle, or sent under a serial: a WAV export with the
    file that becomes draggable once confirmed, or a cuts export; the place it writes is named
    in the message once it is confirmed. */
struct ExportRequest {
    std::string pendingExportPath;
    uint32_t exportSerial = 0;
    std::string exportPlace;
    DialogKind exportKind = DialogKind::None;

    enum class End { Waiting, WavExported, CutsExported, GivenUp };

    bool exportWaiting() const { return !pendingExportPath.empty() || exportKind != DialogKind::None; }
    /** Idle or sent -> sent: `kind` (ExportWav or ExportCuts) writing `place` under `serial`; a
        WAV export's file is `place`. A newer export replaces the one under way. */
    void exportSent(DialogKind kind, const std::string& place, uint32_t serial);
    /** What `record` means for the export: confirmed, given up (failed, cancelled, or replaced by
        a later request that has finished), or nothing yet; Waiting when idle. */
    End exportAnswer(const ensemble::InfoRecord& record) const;
    /** Sent -> idle. The file to confirm is the caller's to take or drop first. */
    void endExport();
};

/** The "generate" an export waits for, made because results were stale: once it has made them,
    the save dialog opens. Idle, or waiting under the serial of that "generate". */
struct GenerateForExport {
    bool exportAfterGenerate = false;
    uint32_t exportGenerateSerial = 0;

    enum class End { Waiting, Ready, GivenUp };

    /** Idle -> waiting for the "generate" about to be sent; false when one is awaited already. */
    bool startGenerateForExport();
    /** Waiting -> waiting under `serial`. */
    void generateSentAs(uint32_t serial);
    /** What `record` means: results ready for the export (its own "generate", made and not
        pending since), given up (its "generate" failed or was cancelled, or a later request
        finished first), or nothing yet; Waiting when idle. */
    End generateAnswer(const ensemble::InfoRecord& record, bool pending) const;
    /** Waiting -> idle. */
    void endGenerateForExport() { exportAfterGenerate = false; }
};

/** The tempo estimate under way ("analyze"): the plug-in counts its estimates, and a new count
    ends the wait. */
struct EstimateRequest {
    bool analysing = false;
    /** The engine's estimateCounter as last read from the info text. */
    uint32_t estimateSerial = 0;

    void estimateSent() { analysing = true; }
    /** Whether `counter` is a new estimate; it ends the wait and is remembered. */
    bool estimateArrived(uint32_t counter);
    /** A failure or a cancel ends the wait without an estimate. */
    void estimateEnded() { analysing = false; }
};

} // namespace editor
