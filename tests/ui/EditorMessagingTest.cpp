/*
 * Feeds the editor the inputs it meets in use (state texts, host parameter changes, idle polls of
 * the plug-in, commands and file dialogs) and checks two things: the values mirrored in its state
 * and the calls the recording host collects. Tests of the info text build a record with `info()`
 * and send it through `feed()`, while polling tests change the fields of a stub between calls to
 * `idle()`. Host calls add up over a test, so many tests clear them before the step they measure.
 * `actions()` leaves repaints out, which lets a test demand that nothing was sent to the host
 * while a repaint still took place.
 */
#include "RecordingHost.hpp"
#include "support/CaseNames.hpp"
#include "support/CommaLocale.hpp"
#include "ui/EditorTexts.hpp"

#include "engine/Messages.hpp"
#include "engine/SavedSongPath.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace editor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace ensemble;

/** What the plug-in reports as finished along with `status`, when a test does not say. */
Outcome usualOutcome(int status) {
    // Statuses without a case, such as 2 while proposals are being generated, finish nothing and
    // give `Outcome::None`.
    switch (status) {
    case 1:
        return Outcome::Loaded;
    case 3:
        return Outcome::Generated;
    case 5:
        return Outcome::ExportedWav;
    case 6:
        return Outcome::Failed;
    case 9:
        return Outcome::Cancelled;
    default:
        return Outcome::None;
    }
}

/** An info text as the plug-in writes it. */
std::string info(int status, int dirty, float start, float end, float bpm, unsigned counter, int applied,
                 const std::string& message, float duration = 100.0f, std::optional<Outcome> outcome = {}) {
    // Progress and position are fixed at 50 and 12.5 for every record; the first test below checks
    // that these very numbers reach the mirrors.
    InfoRecord record;
    record.status = status;
    record.progress = 50.0f;
    record.duration = duration;
    record.position = 12.5f;
    record.dirty = dirty;
    record.start = start;
    record.end = end;
    record.sourceBpm = bpm;
    record.estimateCounter = counter;
    record.estimateApplied = applied;
    record.message = message;
    // An explicit outcome wins over the one derived from the status. Status 5 alone would give
    // `ExportedWav`, so a cuts export has to be passed in by the caller.
    record.outcome = outcome.value_or(usualOutcome(status));
    return formatInfoRecord(record);
}

// The parameterized suites for estimates and export confirmations derive from this class to get
// `feed()` together with the editor, its state and the recording host.
class InfoTextTest : public ::testing::Test, public EditorFixture {
protected:
    void feed(const std::string& text) { editor.stateChanged("info", text.c_str()); }
};

TEST_F(InfoTextTest, FullTextUpdatesTheMirrorsWithoutTellingTheHost) {
    feed(info(3, 0, 1.5f, 3.25f, 120.0f, 0, 0, "Listo: compara Adaptado y tres propuestas."));
    EXPECT_EQ(state.statusCode(), 3);
    EXPECT_FLOAT_EQ(state.param(kProgress), 50.0f);
    EXPECT_FLOAT_EQ(state.param(kDuration), 100.0f);
    EXPECT_FLOAT_EQ(state.param(kPosition), 12.5f);
    EXPECT_FLOAT_EQ(state.param(kStart), 1.5f);
    EXPECT_FLOAT_EQ(state.param(kEnd), 3.25f);
    EXPECT_FLOAT_EQ(state.param(kSourceBpm), 120.0f);
    // `pending` follows the record's dirty flag, which is 0 here.
    EXPECT_FALSE(state.pending);
    EXPECT_EQ(state.statusText, "Listo: compara Adaptado y tres propuestas.");
    EXPECT_THAT(host.actions(), IsEmpty());
    EXPECT_EQ(host.repaints(), 1u);
}

// A record needs ten numbers, from the status to the applied flag, before its message. Nine are
// refused as a whole instead of being applied as far as they go.
TEST_F(InfoTextTest, TextWithOnlyNineNumbersChangesNothingButRepaints) {
    state.analysing = true;
    state.statusText = "mine";
    // `pending` is true in a fresh state and the text carries a dirty flag of 0, so applying even
    // part of the record would show up against this copy.
    const EditorState before = state;
    feed("3 100 12 40 0 1 2 120 7");
    EXPECT_EQ(state.params, before.params);
    EXPECT_TRUE(state.pending);
    EXPECT_TRUE(state.analysing);
    EXPECT_EQ(state.estimateSerial, 0u);
    EXPECT_EQ(state.statusText, "mine");
    EXPECT_EQ(host.repaints(), 1u);
}

TEST_F(InfoTextTest, NumbersWrittenWithAPointAreReadUnderACommaLocale) {
    // The name is copied because the buffer `setlocale` returns may be overwritten by the next
    // call that changes the locale.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!testsupport::useCommaDecimalLocale())
        GTEST_SKIP() << "no locale with a decimal comma, and localedef could not build one";
    // A parser that obeyed the locale would stop at the point and read 1.5 as 1 and 184.322 as
    // 184.
    feed(info(1, 1, 1.5f, 3.25f, 184.322f, 0, 0, "x"));
    const std::vector<float> peaks = parseWavePeaks("0.25 0.5 ");
    // Restored before the checks, since the locale belongs to the whole process and would
    // otherwise carry over into later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_FLOAT_EQ(state.param(kStart), 1.5f);
    EXPECT_FLOAT_EQ(state.param(kEnd), 3.25f);
    EXPECT_FLOAT_EQ(state.param(kSourceBpm), 184.322f);
    EXPECT_THAT(peaks, ElementsAre(0.25f, 0.5f));
}

// A counter that differs from the stored serial says that an estimate ended, and the applied flag
// says whether it produced a BPM. With 0 to 1 and a flag of 0, the serial moves on but no
// parameter edit goes to the host.
TEST_F(InfoTextTest, CounterChangeWithoutAnAppliedEstimateOnlyEndsAnalysing) {
    state.analysing = true;
    feed(info(1, 1, 0, 8, 100, 1, 0, "No se pudo estimar el BPM."));
    EXPECT_FALSE(state.analysing);
    EXPECT_EQ(state.estimateSerial, 1u);
    EXPECT_THAT(host.actions(), IsEmpty());
}

// One reported BPM with the text the host must receive and the value the mirror must keep. Both
// are limited to 30 to 240, so 250 is sent and stored as 240.
struct BpmPushCase {
    float reported;
    const char* pushed;
    float stored;
};

class EstimatePushTest : public InfoTextTest, public ::testing::WithParamInterface<BpmPushCase> {};

TEST_P(EstimatePushTest, AppliedEstimateReachesTheHostAsOneGestureWithinRange) {
    const BpmPushCase c = GetParam();
    // Counter 4 differs from the fresh serial 0 and the applied flag is 1, which together trigger
    // the push.
    feed(info(1, 0, 0, 8, c.reported, 4, 1, "BPM estimado."));
    EXPECT_THAT(host.actions(), ElementsAre("edit 2 begin", std::string("set 2 ") + c.pushed, "edit 2 end"));
    EXPECT_FLOAT_EQ(state.param(kSourceBpm), c.stored);
    // The record says dirty 0, which by itself would clear `pending`; the pushed BPM sets it
    // again, because results made with the old tempo no longer match.
    EXPECT_TRUE(state.pending);
    // The same counter again pushes nothing more.
    host.calls.clear();
    // The serial is now 4, so the record no longer counts as a new estimate. Without that check, a
    // poll repeating the same text would send another gesture each time.
    feed(info(1, 0, 0, 8, c.reported, 4, 1, "BPM estimado."));
    EXPECT_THAT(host.actions(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Limits, EstimatePushTest,
                         ::testing::Values(BpmPushCase{250.0f, "240", 240.0f},
                                           BpmPushCase{20.0f, "30", 30.0f},
                                           BpmPushCase{128.5f, "128.5", 128.5f}),
                         [](const ::testing::TestParamInfo<BpmPushCase>& info) {
                             // Inside this lambda `info` is the test parameter and hides the
                             // record-building function of the same name.
                             return testsupport::nameOf("reported", info.param.reported);
                         });

// A new message is recognised by comparing it with the last one from the plug-in, not with the
// text on display. The second "Listo." is therefore no news and leaves the editor's own caption,
// while "Generando propuestas..." replaces it.
TEST_F(InfoTextTest, RepeatedPluginMessageKeepsAMessageTheEditorSetInBetween) {
    feed(info(3, 0, 0, 8, 100, 0, 0, "Listo."));
    state.statusText = kTextNewVariant;
    feed(info(3, 0, 0, 8, 100, 0, 0, "Listo."));
    EXPECT_EQ(state.statusText, kTextNewVariant);
    feed(info(2, 1, 0, 8, 100, 0, 0, "Generando propuestas..."));
    EXPECT_EQ(state.statusText, "Generando propuestas...");
}

TEST_F(InfoTextTest, CancelledStatusAlwaysShowsTheCancelMessage) {
    state.analysing = true;
    state.exportAfterGenerate = true;
    state.pendingExportPath = "/tmp/x.wav";
    feed(info(9, 1, 0, 8, 100, 0, 0, kMsgCancelled));
    EXPECT_EQ(state.statusText, kTextCancelledByChanges);
    // The next record repeats the message already received, which for other statuses would leave
    // "mine" standing. Status 9 writes its caption regardless.
    state.statusText = "mine";
    feed(info(9, 1, 0, 8, 100, 0, 0, kMsgCancelled));
    EXPECT_EQ(state.statusText, kTextCancelledByChanges);
    EXPECT_FALSE(state.analysing);
    EXPECT_FALSE(state.exportAfterGenerate);
    EXPECT_TRUE(state.pendingExportPath.empty());
}

// An export waiting for results that failed must not start later, so both the flag and the path
// are dropped. The failure message itself is shown as received.
TEST_F(InfoTextTest, FailureEndsAnalysingAndDropsWaitingExports) {
    state.analysing = true;
    state.exportAfterGenerate = true;
    state.pendingExportPath = "/tmp/x.wav";
    feed(info(6, 1, 0, 8, 100, 0, 0, "No se pudo leer el archivo."));
    EXPECT_FALSE(state.analysing);
    EXPECT_FALSE(state.exportAfterGenerate);
    EXPECT_TRUE(state.pendingExportPath.empty());
    EXPECT_EQ(state.statusText, "No se pudo leer el archivo.");
}

TEST_F(InfoTextTest, MessageIsCutTo142Bytes) {
    feed(info(1, 1, 0, 8, 100, 0, 0, std::string(200, 'a')));
    EXPECT_EQ(state.statusText, std::string(142, 'a'));
}

// An empty message is still a message: it differs from "Audio listo." and so replaces it, rather
// than being taken as nothing to report.
TEST_F(InfoTextTest, EmptyMessageAfterTheNumbersClearsAnOldPluginMessage) {
    feed(info(1, 1, 0, 8, 100, 0, 0, "Audio listo."));
    feed(info(1, 1, 0, 8, 100, 0, 0, ""));
    EXPECT_EQ(state.statusText, "");
}

// The dirty flag is 1 although the status is 3, so the flag is what withdraws the file: it no
// longer matches the current settings.
TEST_F(InfoTextTest, PendingResultsWithdrawTheExportedFile) {
    state.exportedWavPath = "/tmp/done.wav";
    feed(info(3, 1, 0, 8, 100, 0, 0, "x"));
    EXPECT_TRUE(state.exportedWavPath.empty());
}

struct ExportConfirmCase {
    const char* pendingPath;
    const char* message;
    Outcome outcome;
    const char* exported;
};

class ExportConfirmTest : public InfoTextTest, public ::testing::WithParamInterface<ExportConfirmCase> {};

// On a confirmed WAV export the waiting path becomes the exported one, which is what makes it
// draggable. The path is taken from the state; the message is not the source of the decision.
TEST_P(ExportConfirmTest, OnlyAConfirmedSingleWavBecomesDraggable) {
    const ExportConfirmCase c = GetParam();
    state.pendingExportPath = c.pendingPath;
    // Status 5 is the same for all rows, leaving the outcome to tell them apart. The dirty flag
    // stays 0 because a set flag would withdraw the exported file by itself.
    feed(info(5, 0, 0, 8, 100, 0, 0, c.message, 100.0f, c.outcome));
    EXPECT_EQ(state.exportedWavPath, c.exported);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ExportConfirmTest,
    ::testing::Values(ExportConfirmCase{"/tmp/a.wav", "WAV exportado. /tmp/a.wav", Outcome::ExportedWav,
                                        "/tmp/a.wav"},
                      // A cuts export never sets a waiting path.
                      ExportConfirmCase{"", kMsgCutsExported, Outcome::ExportedCuts, ""},
                      // The outcome decides, whatever the words: a folder of slices is no file to drag.
                      ExportConfirmCase{"/tmp/a.wav", "WAV exportado. Cortes", Outcome::ExportedCuts, ""}),
    testsupport::namedBy(&ExportConfirmCase::message));

TEST_F(InfoTextTest, ResultsReadyOpensTheExportDialogThatWasWaitingForThem) {
    state.exportAfterGenerate = true;
    // Status 2 means the work is still going on, so the request must survive this record without
    // opening anything.
    feed(info(2, 1, 0, 8, 100, 0, 0, "Generando..."));
    EXPECT_THAT(host.actions(), IsEmpty());
    feed(info(3, 0, 0, 8, 100, 0, 0, "Listo."));
    EXPECT_THAT(host.actions(), ElementsAre("dialog Exportar propuesta WAV | save | Velmora-Snipwright.wav" +
                                            inStartFolder()));
    // The flag is cleared once the dialog opens; left set, a later record with finished results
    // could open it again.
    EXPECT_FALSE(state.exportAfterGenerate);
    EXPECT_EQ(state.dialogKind, DialogKind::ExportWav);
}

TEST(WaveText, KeepsAtMost400PeaksLimitedToTheUnitRange) {
    std::string text;
    // The first two entries lie outside 0 to 1 and come back as 1 and 0. Of the 500 entries the
    // last 100 are dropped, making index 399 the final one.
    for (int i = 0; i < 500; ++i)
        text += i == 0 ? "1.7 " : i == 1 ? "-0.2 " : "0.5 ";
    const std::vector<float> peaks = parseWavePeaks(text.c_str());
    ASSERT_EQ(peaks.size(), 400u);
    EXPECT_EQ(peaks[0], 1.0f);
    EXPECT_EQ(peaks[1], 0.0f);
    EXPECT_EQ(peaks[399], 0.5f);
}

TEST(WaveText, StopsAtTheFirstEntryThatIsNotANumber) {
    EXPECT_THAT(parseWavePeaks("0.25 1e-05 x 0.75 "), ElementsAre(0.25f, 1e-05f));
    EXPECT_THAT(parseWavePeaks(""), IsEmpty());
}

// Answers the editor's queries from plain fields, so a test can alter one of them between two
// polls and see what that change alone causes.
class PluginStub : public StatusQueries {
public:
    int play = 0;
    // The numbers follow the order used by `info()`: status, progress, duration, position, dirty,
    // start, end, BPM, counter, applied. The double space encloses an empty message, and two more
    // numbers follow it.
    std::string infoText_ = "0 0 10 0 1 0 8 100 0 0  0 0"; // a song of 10 s
    std::string waveText_;
    int waveReads = 0;
    int tempo = 0;
    int playState() override { return play; }
    int tempoFollow() override { return tempo; }
    std::string infoText() override { return infoText_; }
    std::string waveText() override {
        ++waveReads;
        return waveText_;
    }
};

TEST(IdlePoll, PushesPlaybackChangesAndParsesOnlyANewWaveText) {
    EditorFixture f;
    PluginStub plugin;
    plugin.play = 1;
    plugin.waveText_ = "0.5 0.25 ";
    f.editor.idle(&plugin);
    // The polled play state differs from the mirrored one, so it is sent to the host as a complete
    // gesture on parameter 14. The next poll finds them equal and sends nothing.
    EXPECT_THAT(f.host.actions(), ElementsAre("edit 14 begin", "set 14 1", "edit 14 end"));
    EXPECT_THAT(f.state.peaks, ElementsAre(0.5f, 0.25f));

    // Unchanged text: the peaks are not rebuilt (a marker value survives).
    f.state.peaks[0] = 0.9f;
    f.host.calls.clear();
    f.editor.idle(&plugin);
    EXPECT_THAT(f.host.actions(), IsEmpty());
    EXPECT_FLOAT_EQ(f.state.peaks[0], 0.9f);

    plugin.play = -1; // ignored
    plugin.waveText_ = "0.75 ";
    f.editor.idle(&plugin);
    EXPECT_THAT(f.host.actions(), IsEmpty());
    EXPECT_THAT(f.state.peaks, ElementsAre(0.75f));
}

// The mark beside BPM DE TU BEAT shows only while the plug-in follows the project's tempo, and
// a change of it is a new frame.
TEST(IdlePoll, ShowsWhetherTheTempoFollowsTheProject) {
    EditorFixture f;
    PluginStub plugin;
    // Of these three values only 2 shows the mark. Ending on 2 again checks that it returns after
    // having been away, and leaves it visible for the step after the loop.
    for (const auto& [follow, mark] : {std::pair{2, kTempoFollowMark}, std::pair{1, ""}, std::pair{0, ""},
                                       std::pair{2, kTempoFollowMark}}) {
        plugin.tempo = follow;
        f.editor.frameDrawn();
        f.host.calls.clear();
        f.editor.idle(&plugin);
        EXPECT_EQ(f.state.tempoFollow, follow);
        EXPECT_EQ(frameOf(f.state).tempoFollow, mark) << follow;
    }
    plugin.tempo = 1;
    // `frameDrawn()` records the picture with the mark as painted. The switch from 2 to 1 then
    // makes the shown state differ from it, which is what has to ask for a repaint.
    f.editor.frameDrawn();
    f.host.calls.clear();
    f.editor.idle(&plugin);
    EXPECT_GE(f.host.repaints(), 1u) << "the mark went away unpainted";
}

TEST(IdlePoll, AsksForAFrameOnlyWhileWhatItShowsDiffersFromTheLastOnePainted) {
    EditorFixture f;
    PluginStub plugin;
    plugin.infoText_ = "1 0 10 0 1 0 8 100 0 0 Audio listo. 0 1";
    plugin.waveText_ = "0.5 0.25 ";
    f.editor.idle(&plugin);
    EXPECT_GE(f.host.repaints(), 1u);
    f.host.calls.clear();
    f.editor.idle(&plugin); // not painted yet: still asked for
    EXPECT_GE(f.host.repaints(), 1u);

    // From here on the current picture counts as painted, and polls without a visible change must
    // stay silent.
    f.editor.frameDrawn();
    f.host.calls.clear();
    for (int tick = 0; tick < 5; ++tick)
        f.editor.idle(&plugin);
    EXPECT_EQ(f.host.repaints(), 0u) << "an idle editor painted the same picture again";

    // Position and progress are not drawn.
    plugin.infoText_ = "1 40 10 55.5 1 0 8 100 0 0 Audio listo. 0 1";
    f.editor.idle(&plugin);
    EXPECT_EQ(f.host.repaints(), 0u);

    // Status, dirty flag and message all change here, unlike the record before, which moved just
    // progress and position.
    plugin.infoText_ = "3 100 10 0 0 0 8 100 0 0 Listo. 0 3";
    f.editor.idle(&plugin);
    EXPECT_GE(f.host.repaints(), 1u);
    f.editor.frameDrawn();
    f.host.calls.clear();
    // The info text stays the same this time, so the new peaks alone must cause the repaint.
    plugin.waveText_ = "0.75 ";
    f.editor.idle(&plugin);
    EXPECT_GE(f.host.repaints(), 1u);
}

// While a result plays the host reports the position (and with it progress and duration) many
// times a second. None of them is drawn, so once a frame is painted they ask for no other; a
// change that shows still does.
TEST(HostChange, AsksForAFrameOnlyWhenWhatTheyChangeIsShown) {
    EditorFixture f;
    f.editor.frameDrawn();
    for (float percent = 1.0f; percent <= 30.0f; ++percent) {
        f.editor.parameterChanged(kPosition, percent);
        f.editor.parameterChanged(kProgress, percent);
        f.editor.parameterChanged(kDuration, 9.6f + percent);
    }
    EXPECT_EQ(f.host.repaints(), 0u) << "the playback position repainted a picture that does not show it";

    for (const auto& [index, value] :
         {std::pair{kPlay, 1.0f}, std::pair{kTempo, 120.0f}, std::pair{kLoop, 0.0f}}) {
        SCOPED_TRACE(index);
        f.host.calls.clear();
        f.editor.parameterChanged(static_cast<uint32_t>(index), value);
        EXPECT_EQ(f.host.repaints(), 1u);
        // Marks the change as painted so that the next parameter starts from a clean comparison
        // and its single repaint can be counted.
        f.editor.frameDrawn();
    }
}

TEST(IdlePoll, WithoutAPluginNothingHappens) {
    EditorFixture f;
    f.editor.idle(nullptr);
    EXPECT_THAT(f.host.calls, IsEmpty());
}

TEST(SourceState, SetsThePathAndWithdrawsExports) {
    EditorFixture f;
    f.state.exportedWavPath = "/a.wav";
    f.state.pendingExportPath = "/b.wav";
    f.editor.stateChanged("source", "/songs/c.mp3");
    EXPECT_EQ(f.state.sourcePath, "/songs/c.mp3");
    EXPECT_TRUE(f.state.exportedWavPath.empty());
    EXPECT_TRUE(f.state.pendingExportPath.empty());
    f.editor.stateChanged("unknown", "x");
    // One repaint comes from the source and one from the unknown key, which asks for a frame even
    // though it changes none of the paths.
    EXPECT_EQ(f.host.repaints(), 2u);
}

// The path comes as the host saves it: escaped where the host's state text would damage it.
TEST(SourceState, ASavedPathIsShownAsTheSongsOwnPath) {
    EditorFixture f;
    // The byte 0xff cannot occur in valid UTF-8, which makes this a path that plain state text
    // could damage.
    const std::string song = "/songs/mezcla \xff.wav";
    f.editor.stateChanged("source", ensemble::savedSongPath(song).c_str());
    EXPECT_EQ(f.state.sourcePath, song);
    EXPECT_EQ(f.state.loadedPath, song);
    // Having the prefix is not enough to be decoded: "%25" stays as it is instead of turning into
    // "%".
    f.editor.stateChanged("source", "velmora-path:100%25.wav"); // a plain path that only looks escaped
    EXPECT_EQ(f.state.sourcePath, "velmora-path:100%25.wav");
}

// One call to `setParam` with the value text the host must get and the two side effects on the
// state. The value 2.5 must become 3, which rules out rounding halves to the even neighbour.
struct SetParamCase {
    int index;
    float value;
    const char* sent;
    bool clearsExport;
    bool setsPending;
};

class SetParamTest : public ::testing::TestWithParam<SetParamCase>, public EditorFixture {};

TEST_P(SetParamTest, IsOneGestureWithRangeRoundingAndSideEffects) {
    const SetParamCase c = GetParam();
    state.pending = false;
    state.exportedWavPath = "/x.wav";
    editor.setParam(c.index, c.value);
    const std::string index = std::to_string(c.index);
    // Compares `calls` instead of `actions()` so that the repaint is included: it falls after the
    // value is set and before the gesture ends.
    EXPECT_THAT(host.calls, ElementsAre("edit " + index + " begin", "set " + index + " " + c.sent, "repaint",
                                        "edit " + index + " end"));
    EXPECT_EQ(state.exportedWavPath.empty(), c.clearsExport);
    EXPECT_EQ(state.pending, c.setsPending);
}

INSTANTIATE_TEST_SUITE_P(Parameters, SetParamTest,
                         ::testing::Values(SetParamCase{kTempo, 250.0f, "240", true, true},
                                           SetParamCase{kSourceBpm, 100.0f, "100", false,
                                                        true}, // unchanged still pends
                                           SetParamCase{kVariation, 2.5f, "3", true, false},
                                           SetParamCase{kSlices, 1.5f, "2", true, true},
                                           SetParamCase{kOutput, -6.0f, "-6", true, false},
                                           SetParamCase{kPlay, 0.6f, "1", false, false},
                                           SetParamCase{kBypass, 7.0f, "1", false, false}),
                         [](const ::testing::TestParamInfo<SetParamCase>& info) {
                             return testsupport::nameOf("param", info.param.index, "to", info.param.value);
                         });

TEST(Commands, CounterStartsAtOneForEveryEditorAndAnalyzeShowsItsCaption) {
    EditorFixture first;
    first.editor.sendCommand("generate");
    first.editor.sendCommand("analyze");
    // Both commands share one counter, so the number differs even when the same command is sent
    // twice in a row. A second editor counts from 1 again.
    EXPECT_THAT(first.host.actions(), ElementsAre("state generate 1", "state analyze 2"));
    EXPECT_TRUE(first.state.analysing);
    EXPECT_EQ(first.state.statusText, kTextAnalysing);

    EditorFixture second;
    second.editor.sendCommand("generate");
    EXPECT_THAT(second.host.actions(), ElementsAre("state generate 1"));
    EXPECT_FALSE(second.state.analysing);
}

struct HostChangeCase {
    uint32_t index;
    float value;
    bool clearsExport;
};

class HostChangeTest : public ::testing::TestWithParam<HostChangeCase>, public EditorFixture {};

// Whether an export is withdrawn depends on the value as well as the parameter: `kOutput` at -6
// withdraws it and at -12 does not. Play and loop leave it in place.
TEST_P(HostChangeTest, ChangedSettingsUpToOutputWithdrawTheExportedFile) {
    const HostChangeCase c = GetParam();
    state.exportedWavPath = "/x.wav";
    editor.parameterChanged(c.index, c.value);
    EXPECT_EQ(state.exportedWavPath.empty(), c.clearsExport);
    EXPECT_FLOAT_EQ(state.param(static_cast<int>(c.index)), c.value);
    // A change that came from the host is mirrored and repainted but not sent back as an edit.
    EXPECT_THAT(host.calls, ElementsAre("repaint"));
}

INSTANTIATE_TEST_SUITE_P(Parameters, HostChangeTest,
                         ::testing::Values(HostChangeCase{kOutput, -6.0f, true},
                                           HostChangeCase{kOutput, -12.0f, false},
                                           HostChangeCase{kPlay, 1.0f, false},
                                           HostChangeCase{kStart, 2.0f, true},
                                           HostChangeCase{kLoop, 0.0f, false}),
                         [](const ::testing::TestParamInfo<HostChangeCase>& info) {
                             return testsupport::nameOf("param", info.param.index, "to", info.param.value);
                         });

TEST(HostChange, DirtyDecidesPendingAndIndicesBeyondTheTableAreIgnored) {
    EditorFixture f;
    f.editor.parameterChanged(kDirty, 0.0f);
    EXPECT_FALSE(f.state.pending);
    f.editor.parameterChanged(kDirty, 1.0f);
    EXPECT_TRUE(f.state.pending);
    f.host.calls.clear();
    // `kParameterCount` is the first index past the table, so this is the nearest one that must be
    // refused, without even a repaint.
    f.editor.parameterChanged(kParameterCount, 5.0f);
    EXPECT_THAT(f.host.calls, IsEmpty());
}

// The fragment is the plug-in's to mark once the new song is in: a file that does not load must
// leave the song's fragment and results as they were.
TEST(FileDialogs, LoadStopsPlaybackAndSendsThePathLeavingTheFragment) {
    EditorFixture f;
    // Playback is running at the start, so stopping it has something to send; the stop must reach
    // the host before the new path does.
    f.state.params[kPlay] = 1.0f;
    f.state.params[kStart] = 60.4f;
    f.state.params[kEnd] = 67.7f;
    f.state.pending = false;
    f.state.peaks = {0.5f};
    f.state.lastWaveText = "0.5 ";
    f.state.exportedWavPath = "/x.wav";
    f.editor.openDialog(DialogKind::Load);
    f.editor.fileBrowserSelected("/songs/new.wav");
    EXPECT_THAT(
        f.host.actions(),
        ElementsAre("dialog Cargar cancion WAV o MP3 | open | Velmora-Snipwright.wav" + inStartFolder(),
                    "edit 14 begin", "set 14 0", "edit 14 end", "state source /songs/new.wav"));
    EXPECT_EQ(f.state.param(kStart), 60.4f);
    EXPECT_EQ(f.state.param(kEnd), 67.7f);
    EXPECT_FALSE(f.state.pending) << "the results still belong to the song loaded";
    EXPECT_EQ(f.state.sourcePath, "/songs/new.wav");
    EXPECT_TRUE(f.state.peaks.empty());
    // The remembered text goes together with the peaks. If it stayed, an identical wave text from
    // the next poll would count as unchanged and the peaks would remain empty.
    EXPECT_TRUE(f.state.lastWaveText.empty());
    EXPECT_TRUE(f.state.exportedWavPath.empty());
    EXPECT_EQ(f.state.statusText, kTextLoading);
}

struct ExportNameCase {
    const char* chosen;
    const char* sent;
};

class ExportNameTest : public ::testing::TestWithParam<ExportNameCase>, public EditorFixture {};

// The ending is compared without regard to case and kept as typed. The name "wav" has no dot
// before it, so it is not an ending and becomes "wav.wav".
TEST_P(ExportNameTest, ChosenNameIsSentEndingInWavOfAnyCase) {
    const ExportNameCase c = GetParam();
    state.exportedWavPath = "/old.wav";
    editor.openDialog(DialogKind::ExportWav);
    editor.fileBrowserSelected(c.chosen);
    EXPECT_THAT(host.actions(),
                ElementsAre("dialog Exportar propuesta WAV | save | Velmora-Snipwright.wav" + inStartFolder(),
                            std::string("state export ") + c.sent));
    // The waiting path must be the completed name, since that is the one later offered as the
    // exported file.
    EXPECT_EQ(state.pendingExportPath, c.sent);
    EXPECT_TRUE(state.exportedWavPath.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, ExportNameTest,
                         ::testing::Values(ExportNameCase{"/out/x", "/out/x.wav"},
                                           ExportNameCase{"/out/x.WAV", "/out/x.WAV"},
                                           ExportNameCase{"/out/Mix.Wav", "/out/Mix.Wav"},
                                           ExportNameCase{"/out/x.wav", "/out/x.wav"},
                                           ExportNameCase{"wav", "wav.wav"}),
                         testsupport::namedBy(&ExportNameCase::chosen));

TEST(FileDialogs, CutsSendTheFolderAsChosenAndACancelledDialogDoesNothing) {
    EditorFixture f;
    f.editor.openDialog(DialogKind::ExportCuts);
    f.editor.fileBrowserSelected("/out/Cortes");
    EXPECT_THAT(f.host.actions(), ElementsAre("dialog Exportar cortes a una carpeta NUEVA | save | "
                                              "Velmora-Snipwright-Cortes" +
                                                  inStartFolder(),
                                              "state cuts /out/Cortes"));
    // A cuts export writes a folder, so no path waits to become a draggable file and no ".wav" is
    // added to the name.
    EXPECT_TRUE(f.state.pendingExportPath.empty());
    f.host.calls.clear();
    // A null path is how a cancelled dialog arrives.
    f.editor.fileBrowserSelected(nullptr);
    EXPECT_THAT(f.host.calls, IsEmpty());
}

} // namespace
} // namespace editor::testing

namespace editor::testing {
namespace {

// Values from the host or the plug-in's texts are not trusted: NaN, infinities and huge numbers
// must neither reach the host nor be converted to integers.
TEST_F(InfoTextTest, NonFiniteNumbersInTheInfoTextAreRejectedWhole) {
    state.params[kSourceBpm] = 100.0f;
    for (const char* bad : {"nan", "inf", "-inf"}) {
        host.calls.clear();
        std::string text = info(1, 0, 0.0f, 8.0f, 1.0f, 7, 1, "Estimado.");
        // The search finds BPM 1, counter 7 and applied 1 in a row, and the three characters
        // replaced are the BPM with its spaces. The counter and flag stay valid, so only the bad
        // BPM keeps an estimate from being pushed.
        text.replace(text.find(" 1 7 1 "), 3, std::string(" ") + bad + " ");
        feed(text);
        EXPECT_FLOAT_EQ(state.param(kSourceBpm), 100.0f) << bad;
        EXPECT_EQ(state.estimateSerial, 0u) << bad;
        EXPECT_THAT(host.actions(), IsEmpty()) << bad;
    }
}

TEST_F(InfoTextTest, IntegersBeyondTheirFieldsRangeInTheInfoTextAreRejectedWhole) {
    // Fields 0, 4, 8 and 9 are the status, the dirty flag, the estimate counter and whether the
    // estimate was applied. Wrapped or cut, 4294967303 would read as counter 7 and push an estimate.
    const struct {
        // Examples of what wrapping would do: 4294967297 is 2^32 + 1 and would read as dirty 1,
        // 18446744073709551623 is 2^64 + 7 and would read as counter 7, and -1 would become the
        // largest counter.
        int field;
        const char* text;
    } cases[] = {{0, "2147483648"},           {0, "-2147483649"},          {0, "99999999999999999999"},
                 {4, "4294967297"},           {8, "4294967303"},           {8, "-1"},
                 {8, "18446744073709551623"}, {9, "-99999999999999999999"}};
    state.params[kSourceBpm] = 100.0f;
    state.statusText = "mine";
    const EditorState before = state;
    for (const auto& c : cases) {
        // Splitting at spaces numbers the words like the fields, because the ten numbers come
        // before the message. One word is swapped and the rest is joined again unchanged.
        std::istringstream words(info(1, 0, 0.0f, 8.0f, 120.0f, 7, 1, "Estimado."));
        std::string text, word;
        for (int field = 0; words >> word; ++field)
            text += (field == 0 ? "" : " ") + (field == c.field ? std::string(c.text) : word);
        host.calls.clear();
        feed(text);
        EXPECT_EQ(state.params, before.params) << text;
        EXPECT_EQ(state.estimateSerial, 0u) << text;
        EXPECT_EQ(state.statusText, "mine") << text;
        EXPECT_THAT(host.actions(), IsEmpty()) << text;
    }
    // The largest counter the plug-in can write still reads.
    feed(info(1, 0, 0.0f, 8.0f, 120.0f, 4294967295u, 0, "Estimado."));
    // This is 2^32 - 1, so the limit lies exactly between a value that is stored and one that is
    // refused.
    EXPECT_EQ(state.estimateSerial, 4294967295u);
    EXPECT_EQ(state.statusText, "Estimado.");
}

TEST(UntrustedValues, HostValuesThatAreNotNumbersLeaveTheMirrorAlone) {
    EditorFixture f;
    f.editor.parameterChanged(kTempo, std::nanf(""));
    f.editor.parameterChanged(kMode, std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(f.state.param(kTempo), 100.0f);
    EXPECT_FLOAT_EQ(f.state.param(kMode), 0.0f);
    f.editor.setParam(kTempo, std::nanf(""));
    // Parameter 3 is the tempo. The check rules out a value being set and leaves open whether a
    // gesture is begun and ended.
    EXPECT_THAT(f.host.calls, ::testing::Not(::testing::Contains(::testing::HasSubstr("set 3"))));
}

TEST(UntrustedValues, APointerPositionThatIsNotANumberSendsNothing) {
    EditorFixture f;
    f.editor.mouseEvent(1, true, 410, 390); // press on BPM DE TU BEAT
    f.host.calls.clear();
    EXPECT_FALSE(f.editor.motion(std::nanf(""), std::nanf("")));
    // One coordinate that is not finite is enough to refuse the movement, even when the other is
    // valid.
    EXPECT_FALSE(f.editor.motion(410, std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(f.editor.scroll(410, 390, std::nanf("")));
    EXPECT_THAT(f.host.calls, IsEmpty());
    EXPECT_FLOAT_EQ(f.state.param(kTempo), 100.0f);
    EXPECT_FALSE(f.editor.mouseEvent(1, true, std::nanf(""), 390));
    f.editor.mouseEvent(1, false, std::nanf(""), std::nanf("")); // a release still ends the drag
    // The value -1 stands for no parameter being dragged. Refusing the release because of its
    // coordinates would leave the drag started above active.
    EXPECT_EQ(f.state.dragParam, -1);
}

TEST(UntrustedValues, WaveTextStopsAtTheFirstValueThatIsNotFinite) {
    // 1e39 is well formed but exceeds the largest float, about 3.4e38. It ends the reading just as
    // a word would, and 0.25 is dropped with it.
    EXPECT_THAT(parseWavePeaks("0.5 1e39 0.25"), ElementsAre(0.5f));
}

} // namespace
} // namespace editor::testing
