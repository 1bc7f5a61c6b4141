// The editor's requests as state machines, each kind apart from the editor: which info records
// end a request (its own answer, or a later request that finished) and which leave it waiting
// (an older request's record, a replaced command's echo), and the transitions that keep a
// request from being sent twice or moved on while idle.
#include "ui/EditorRequests.hpp"

#include "engine/StatusCode.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace editor::testing {
namespace {

using namespace ensemble;

// Only the three fields the cases vary are set. Message, duration and the rest keep InfoRecord's
// defaults, so the cases turn on serial, status and outcome alone.
InfoRecord record(uint32_t serial, StatusCode status, Outcome outcome) {
    InfoRecord f;
    f.requestSerial = serial;
    f.status = static_cast<int32_t>(status);
    f.outcome = outcome;
    return f;
}

/** The echo of a command replaced while it waited: cancelled, the status busy for what replaced it. */
InfoRecord echo(uint32_t serial) {
    // Busy is what makes this an echo. For a load sent as 7, echo(7) leaves it waiting, while the
    // same Cancelled outcome under a Cancelled status ends it as NotLoaded.
    return record(serial, StatusCode::Busy, Outcome::Cancelled);
}

// Lets a failed comparison print the reply's name instead of a bare enum value. A Reply added
// later needs its own case here: without one it comes out as "?", and two such values would
// compare as equal.
const char* name(Reply r) {
    switch (r) {
    case Reply::Earlier:
        return "Earlier";
    case Reply::Own:
        return "Own";
    case Reply::Later:
        return "Later";
    case Reply::Superseded:
        return "Superseded";
    }
    return "?";
}

TEST(RequestReply, PlacesARecordAgainstTheRequestsSerial) {
    // A later serial alone does not supersede the request: the record must also report something
    // finished, so a running request or an echo under serial 6 stays Later for a request sent as
    // 5. Order is judged across the 32-bit wrap. From 0xFFFFFFFF to 2 is a step of 3 forward,
    // hence later, though 2 is the smaller number; from 2 to 0xFFFFFFF0 is 18 back, hence earlier.
    struct Case {
        const char* what;
        uint32_t sent;
        InfoRecord answer;
        Reply expected;
    };
    const Case cases[] = {
        {"its own answer", 5, record(5, StatusCode::ResultsReady, Outcome::Generated), Reply::Own},
        {"its own record, nothing finished", 5, record(5, StatusCode::Busy, Outcome::None), Reply::Own},
        {"an older request's outcome", 5, record(4, StatusCode::ResultsReady, Outcome::Generated),
         Reply::Earlier},
        {"a later request still running", 5, record(6, StatusCode::Busy, Outcome::None), Reply::Later},
        {"a later request's replaced-command echo", 5, echo(6), Reply::Later},
        {"a later request finished", 5, record(6, StatusCode::Ready, Outcome::Loaded), Reply::Superseded},
        {"a later request failed", 5, record(9, StatusCode::Failed, Outcome::Failed), Reply::Superseded},
        {"later across the wrap", 0xFFFFFFFFu, record(2, StatusCode::Exported, Outcome::ExportedWav),
         Reply::Superseded},
        {"earlier across the wrap", 2, record(0xFFFFFFF0u, StatusCode::Exported, Outcome::ExportedWav),
         Reply::Earlier},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(name(replyTo(c.sent, c.answer)), name(c.expected)) << c.what;
}

// Serial 0 sets the host's load apart. A finished request 8 ends a load sent as 7, but not one
// with serial 0, even though 8 is the higher number; that load waits for a record that carries 0
// itself.
TEST(SongLoadRequest, EndsOnItsOwnOutcomeOrWhenALaterRequestOfThisEditorFinished) {
    using End = SongLoadRequest::End;
    struct Case {
        const char* what;
        uint32_t sent; // 0: a load the host asked for
        InfoRecord answer;
        End expected;
    };
    const Case cases[] = {
        {"loaded", 7, record(7, StatusCode::Ready, Outcome::Loaded), End::Loaded},
        {"failed", 7, record(7, StatusCode::Failed, Outcome::Failed), End::NotLoaded},
        {"cancelled", 7, record(7, StatusCode::Cancelled, Outcome::Cancelled), End::NotLoaded},
        {"still reading", 7, record(7, StatusCode::Busy, Outcome::None), End::Waiting},
        {"its own echo: a load is only replaced by a load", 7, echo(7), End::Waiting},
        {"an older load's outcome", 7, record(6, StatusCode::Ready, Outcome::Loaded), End::Waiting},
        {"a later request finished first", 7, record(8, StatusCode::ResultsReady, Outcome::Generated),
         End::NotLoaded},
        {"a later request's echo", 7, echo(8), End::Waiting},
        {"the host's load, a request of this editor finished", 0,
         record(8, StatusCode::ResultsReady, Outcome::Generated), End::Waiting},
        {"the host's load, loaded", 0, record(0, StatusCode::Ready, Outcome::Loaded), End::Loaded},
    };
    for (const Case& c : cases) {
        SongLoadRequest load;
        // The load has to be started before it gets its serial, because loadSentAs on an idle
        // request is ignored. Each case takes a fresh request, so an answer cannot affect the next
        // row.
        load.startLoad("old wave");
        load.loadSentAs(c.sent);
        EXPECT_EQ(load.loadAnswer(c.answer), c.expected) << c.what;
    }
}

TEST(SongLoadRequest, TransitionsFromIdleChangeNothing) {
    SongLoadRequest load;
    load.loadSentAs(7);
    EXPECT_FALSE(load.songLoading);
    EXPECT_EQ(load.loadSerial, 0u) << "a serial given to no load";
    // An idle request holds serial 0, the same number a host's load is answered under. The serials
    // match here, so it is the idle state that must keep this record from counting as a finished
    // load.
    EXPECT_EQ(load.loadAnswer(record(0, StatusCode::Ready, Outcome::Loaded)), SongLoadRequest::End::Waiting);
    EXPECT_EQ(load.waveAnswer("new wave"), SongLoadRequest::End::Waiting);

    // The text given to startLoad is the waveform to compare against: seeing it again means the
    // old song is still there, and a different one means the new song has arrived. This route
    // needs no serial, as none has been given to this load yet.
    load.startLoad("old wave");
    EXPECT_EQ(load.waveAnswer("old wave"), SongLoadRequest::End::Waiting) << "the old song's waveform";
    EXPECT_EQ(load.waveAnswer("new wave"), SongLoadRequest::End::Loaded);
    load.loadSentAs(7);
    load.startLoad("old wave");
    EXPECT_EQ(load.loadSerial, 0u) << "a new load kept the serial of the one it replaced";
}

// Unlike a load, an export ends on its own echo, since any newer command can replace it while it
// waits. A confirmation needs the Exported status and an exported outcome together, and the
// outcome in the record picks WavExported or CutsExported, whatever kind was sent. In the last row
// the Cancelled status under serial 8 is enough to give the export up, although its outcome is
// None.
TEST(ExportRequest, EndsOnItsOwnConfirmationOrWhenALaterRequestEnded) {
    using End = ExportRequest::End;
    struct Case {
        const char* what;
        InfoRecord answer;
        End expected;
    };
    // A WAV export sent under serial 7.
    const Case cases[] = {
        {"written", record(7, StatusCode::Exported, Outcome::ExportedWav), End::WavExported},
        {"slices written", record(7, StatusCode::Exported, Outcome::ExportedCuts), End::CutsExported},
        {"written words, no exported status", record(7, StatusCode::Ready, Outcome::ExportedWav),
         End::Waiting},
        {"failed", record(7, StatusCode::Failed, Outcome::Failed), End::GivenUp},
        {"replaced while it waited", echo(7), End::GivenUp},
        {"still writing", record(7, StatusCode::Busy, Outcome::None), End::Waiting},
        {"an older export's confirmation", record(6, StatusCode::Exported, Outcome::ExportedWav),
         End::Waiting},
        {"a later request finished", record(8, StatusCode::ResultsReady, Outcome::Generated), End::GivenUp},
        {"a later request's echo", echo(8), End::Waiting},
        {"a later request running", record(8, StatusCode::Busy, Outcome::None), End::Waiting},
        {"cancelled while a later request runs", record(8, StatusCode::Cancelled, Outcome::None),
         End::GivenUp},
    };
    for (const Case& c : cases) {
        ExportRequest exporting;
        exporting.exportSent(DialogKind::ExportWav, "/out/a.wav", 7);
        EXPECT_EQ(exporting.exportAnswer(c.answer), c.expected) << c.what;
    }
}

TEST(ExportRequest, OnlyAWavExportHasAFileToConfirm) {
    ExportRequest exporting;
    EXPECT_FALSE(exporting.exportWaiting());
    EXPECT_EQ(exporting.exportAnswer(record(0, StatusCode::Exported, Outcome::ExportedWav)),
              ExportRequest::End::Waiting)
        << "an idle export answered";

    // A cuts export waits without a pending path, so an empty pendingExportPath does not mean that
    // no export is under way; exportWaiting is the test for that.
    exporting.exportSent(DialogKind::ExportCuts, "/out/kit", 3);
    EXPECT_TRUE(exporting.exportWaiting());
    EXPECT_TRUE(exporting.pendingExportPath.empty());
    exporting.endExport();
    EXPECT_FALSE(exporting.exportWaiting());

    exporting.exportSent(DialogKind::ExportWav, "/out/a.wav", 4);
    EXPECT_EQ(exporting.pendingExportPath, "/out/a.wav");
    // Sent without endExport in between: path and serial move on together, from a.wav under 4 to
    // b.wav under 5. A record for 4 is then an older request's and confirms nothing.
    exporting.exportSent(DialogKind::ExportWav, "/out/b.wav", 5);
    EXPECT_EQ(exporting.pendingExportPath, "/out/b.wav") << "the newer export replaces the older";
    EXPECT_EQ(exporting.exportAnswer(record(4, StatusCode::Exported, Outcome::ExportedWav)),
              ExportRequest::End::Waiting)
        << "the replaced export's confirmation taken for the newer";
}

TEST(GenerateForExport, OpensTheExportOnlyForItsOwnFreshResults) {
    using End = GenerateForExport::End;
    struct Case {
        const char* what;
        InfoRecord answer;
        // True while the results are out of date. It only holds back a success: with serial 7 and
        // Generated, false gives Ready and true gives Waiting, while a failure, an echo of 7 or a
        // cancelled status gives the export up even when it is true.
        bool pending;
        End expected;
    };
    // The "generate" sent under serial 7.
    const Case cases[] = {
        {"made", record(7, StatusCode::ResultsReady, Outcome::Generated), false, End::Ready},
        {"made, but stale again since", record(7, StatusCode::ResultsReady, Outcome::Generated), true,
         End::Waiting},
        {"still making", record(7, StatusCode::Busy, Outcome::None), true, End::Waiting},
        {"failed", record(7, StatusCode::Failed, Outcome::Failed), true, End::GivenUp},
        {"replaced while it waited", echo(7), true, End::GivenUp},
        {"cancelled status", record(7, StatusCode::Cancelled, Outcome::None), true, End::GivenUp},
        {"an older generate's results", record(6, StatusCode::ResultsReady, Outcome::Generated), false,
         End::Waiting},
        {"a later request finished", record(8, StatusCode::ResultsReady, Outcome::Generated), false,
         End::GivenUp},
        {"a later request's echo", echo(8), false, End::Waiting},
    };
    for (const Case& c : cases) {
        GenerateForExport wait;
        // A refused start would leave an idle wait, and the answers below would then say nothing
        // about the case, so the test stops here.
        ASSERT_TRUE(wait.startGenerateForExport());
        wait.generateSentAs(7);
        EXPECT_EQ(wait.generateAnswer(c.answer, c.pending), c.expected) << c.what;
    }
}

TEST(GenerateForExport, OneGenerateIsAwaitedAtATime) {
    GenerateForExport wait;
    EXPECT_EQ(wait.generateAnswer(record(0, StatusCode::ResultsReady, Outcome::Generated), false),
              GenerateForExport::End::Waiting)
        << "an idle wait opened the export";
    wait.generateSentAs(4);
    EXPECT_EQ(wait.exportGenerateSerial, 0u) << "a serial given to no wait";

    ASSERT_TRUE(wait.startGenerateForExport());
    wait.generateSentAs(4);
    // The refused start leaves the running wait as it was, still under serial 4. Only
    // endGenerateForExport makes room for another.
    EXPECT_FALSE(wait.startGenerateForExport()) << "a second generate for the same export";
    EXPECT_EQ(wait.exportGenerateSerial, 4u);
    wait.endGenerateForExport();
    EXPECT_TRUE(wait.startGenerateForExport());
}

// The calls share one OutcomeNews and build on each other, so their order matters. The last record
// has a new serial and a new outcome, yet is not news: announcing it would overwrite the text set
// for the newer command that is still busy.
TEST(OutcomeNews, AnOutcomeIsNewsOnceAndAReplacedCommandsNever) {
    OutcomeNews news;
    EXPECT_FALSE(news.takeOutcome(record(1, StatusCode::Busy, Outcome::None))) << "nothing finished";
    EXPECT_TRUE(news.takeOutcome(record(1, StatusCode::Ready, Outcome::Loaded)));
    EXPECT_FALSE(news.takeOutcome(record(1, StatusCode::Ready, Outcome::Loaded))) << "the same record again";
    EXPECT_TRUE(news.takeOutcome(record(2, StatusCode::Ready, Outcome::Loaded)))
        << "a second song, same words";
    EXPECT_TRUE(news.takeOutcome(record(2, StatusCode::Failed, Outcome::Failed)))
        << "same request, new outcome";
    EXPECT_FALSE(news.takeOutcome(echo(3)));
}

// Numbering starts at 1, which leaves 0 for loads the host asks for. Seeing 12 after 40 must not
// lower the mark, or the next request would be 13 and count as older than one already taken.
TEST(RequestSerials, ANewRequestIsNewerThanEverySerialSeen) {
    RequestSerials serials;
    EXPECT_EQ(serials.nextSerial(), 1u);
    serials.serialSeen(40);
    serials.serialSeen(12);
    EXPECT_EQ(serials.nextSerial(), 41u);
}

// An estimate is recognised by a changed count, not by a serial. Once 1 has arrived it becomes the
// known count, so the second wait does not end on 1 again; estimateEnded closes that wait without
// a new count.
TEST(EstimateRequest, ANewCountEndsTheWaitOnce) {
    EstimateRequest estimate;
    estimate.estimateSent();
    EXPECT_FALSE(estimate.estimateArrived(0)) << "the count the editor knew";
    EXPECT_TRUE(estimate.analysing);
    EXPECT_TRUE(estimate.estimateArrived(1));
    EXPECT_FALSE(estimate.analysing);
    estimate.estimateSent();
    EXPECT_FALSE(estimate.estimateArrived(1));
    estimate.estimateEnded();
    EXPECT_FALSE(estimate.analysing);
}

} // namespace
} // namespace editor::testing
