// The editor takes the outcome of its own request: each info text names the request it answers
// and what finished, so a load, a generation or an export is recognised as done even when the
// plug-in words it as it did the last time, and a record left over from an earlier request is
// never taken for the answer. A song that fails to load gives way to the one the plug-in kept.
#include "RecordingHost.hpp"
#include "ui/EditorFaces.hpp"
#include "ui/EditorTexts.hpp"

#include "audiofile/FileMessages.hpp"
#include "engine/CommandValue.hpp"
#include "engine/InfoRecord.hpp"
#include "engine/Messages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace editor::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace ensemble;

constexpr const char* kAudioReady = kMsgAudioReady;
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

/** The plug-in as the editor polls it, its texts set by the test. */
class ScriptedPlugin : public StatusQueries {
public:
    InfoRecord record;
    std::string wave;
    int playState() override { return 0; }
    std::string infoText() override { return formatInfoRecord(record); }
    std::string waveText() override { return wave; }
    std::string requestToken() override { return kToken; }
    uint32_t newestSerial = 0;
    uint32_t newestRequestSerial() override { return newestSerial; }

    /** The record after request `serial`: busy, nothing finished yet, the message unchanged. */
    void busyWith(uint32_t serial) {
        record.status = static_cast<int32_t>(StatusCode::Busy);
        record.requestSerial = serial;
        record.outcome = Outcome::None;
    }
    void answer(uint32_t serial, StatusCode status, Outcome outcome, const std::string& message) {
        record.status = static_cast<int32_t>(status);
        record.requestSerial = serial;
        record.outcome = outcome;
        record.message = message;
    }
};

class OutcomeTest : public ::testing::Test, public EditorFixture {
protected:
    OutcomeTest() { host.portal = true; }

    void poll() { editor.idle(&plugin); }

    /** The serial the editor gave its last request of `key`, read from what it sent. */
    uint32_t sentSerial(const std::string& key) {
        for (auto call = host.calls.rbegin(); call != host.calls.rend(); ++call) {
            const std::string prefix = "state " + key + " ";
            CommandValue command;
            if (call->rfind(prefix, 0) == 0 && parseCommandValue(call->c_str() + prefix.size(), command))
                return command.serial;
        }
        ADD_FAILURE() << "no " << key << " request was sent";
        return 0;
    }

    /** Chooses a song in the load dialog, as the user does. */
    uint32_t chooseSong(const char* path) {
        editor.openDialog(DialogKind::Load);
        editor.fileBrowserSelected(path);
        return sentSerial("source");
    }

    /** The plug-in loads `path`'s song: its waveform and the ready message. */
    void songLoaded(uint32_t serial, const char* wave, float duration) {
        plugin.wave = wave;
        plugin.record.duration = duration;
        plugin.answer(serial, StatusCode::Ready, Outcome::Loaded, kAudioReady);
    }

    /** A song of 10 s loaded from a.wav, shown. */
    void withFirstSong() {
        poll();
        const uint32_t serial = chooseSong("/songs/a.wav");
        plugin.busyWith(serial);
        poll();
        songLoaded(serial, "0.5 0.5 ", 10.0f);
        poll();
        ASSERT_EQ(fileLineText(state.sourcePath), "a.wav");
        ASSERT_THAT(state.peaks, ElementsAre(0.5f, 0.5f));
    }

    ScriptedPlugin plugin;
};

TEST_F(OutcomeTest, ASecondSongIsReportedLoadedThoughTheMessageReadsAsBefore) {
    withFirstSong();
    const uint32_t serial = chooseSong("/songs/b.wav");
    EXPECT_EQ(state.statusText, kTextLoading);
    plugin.busyWith(serial);
    poll();
    EXPECT_EQ(state.statusText, kTextLoading);
    EXPECT_THAT(state.peaks, IsEmpty()) << "the first song's waveform under the second song's name";

    songLoaded(serial, "0.25 0.75 ", 12.0f);
    poll();
    EXPECT_EQ(state.statusText, kAudioReady);
    EXPECT_EQ(fileLineText(state.sourcePath), "b.wav");
    EXPECT_THAT(state.peaks, ElementsAre(0.25f, 0.75f));
}

TEST_F(OutcomeTest, AMessageTheEditorSetGivesWayToTheOutcomeOfItsRequestWordedAsTheLastOne) {
    withFirstSong();
    plugin.answer(7, StatusCode::ResultsReady, Outcome::Generated, "Listo.");
    plugin.record.dirty = 0;
    poll();
    editor.mouseEvent(1, true, 670, 488); // OTRA VARIANTE
    EXPECT_EQ(state.statusText, kTextNewVariant);
    const uint32_t serial = sentSerial("generate");
    plugin.busyWith(serial);
    poll();
    EXPECT_EQ(state.statusText, kTextNewVariant);
    plugin.answer(serial, StatusCode::ResultsReady, Outcome::Generated, "Listo.");
    poll();
    EXPECT_EQ(state.statusText, "Listo.");
}

/** A load that fails, with and without a song loaded before it. */
struct FailedLoadCase {
    const char* name;
    bool songBefore;
    const char* fileLine;
    std::vector<float> peaks;
};

class FailedLoadTest : public OutcomeTest, public ::testing::WithParamInterface<FailedLoadCase> {};

TEST_P(FailedLoadTest, TheScreenShowsTheSongThePluginKept) {
    const FailedLoadCase c = GetParam();
    if (c.songBefore)
        withFirstSong();
    else
        poll();
    const uint32_t serial = chooseSong("/songs/noise.mp3");
    plugin.busyWith(serial);
    poll();
    EXPECT_EQ(fileLineText(state.sourcePath), "noise.mp3") << "the chosen song is named while it loads";
    // The plug-in keeps what it had: the same waveform, the same duration.
    plugin.answer(serial, StatusCode::Failed, Outcome::Failed, kMsgNotASong);
    poll();
    EXPECT_EQ(fileLineText(state.sourcePath), c.fileLine);
    EXPECT_EQ(state.peaks, c.peaks);
    EXPECT_EQ(state.statusText, kMsgNotASong);
    EXPECT_TRUE(messageIsError(state));
}

INSTANTIATE_TEST_SUITE_P(Songs, FailedLoadTest,
                         ::testing::Values(FailedLoadCase{"AfterASong", true, "a.wav", {0.5f, 0.5f}},
                                           FailedLoadCase{"WithNoSongBefore", false, kFileLineEmpty, {}}),
                         [](const ::testing::TestParamInfo<FailedLoadCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(OutcomeTest, ARestoredProjectWhoseSongIsMissingShowsNoNameAndNoWaveform) {
    // The framework gives the editor the saved path; the plug-in could not load it.
    editor.stateChanged("source", "/gone/song.wav");
    plugin.answer(0, StatusCode::Failed, Outcome::Failed, "No se encuentra /gone/song.wav.");
    poll();
    EXPECT_EQ(fileLineText(state.sourcePath), kFileLineEmpty);
    EXPECT_THAT(state.peaks, IsEmpty());
}

TEST_F(OutcomeTest, ASongTheHostRestoresIsShownOnceItHasLoadedOrTheKeptOneIfItFails) {
    withFirstSong();
    editor.stateChanged("source", "/songs/a.wav"); // the host hands the path it has back
    poll();
    EXPECT_THAT(state.peaks, ElementsAre(0.5f, 0.5f));
    editor.stateChanged("source", "/gone/other.wav"); // a project or preset applied
    plugin.busyWith(0);
    poll();
    EXPECT_THAT(state.peaks, IsEmpty());
    plugin.answer(0, StatusCode::Failed, Outcome::Failed, "No se encuentra /gone/other.wav.");
    poll();
    EXPECT_EQ(fileLineText(state.sourcePath), "a.wav");
    EXPECT_THAT(state.peaks, ElementsAre(0.5f, 0.5f));

    editor.stateChanged("source", "/songs/c.wav");
    plugin.busyWith(0);
    poll();
    songLoaded(0, "0.125 ", 4.0f);
    poll();
    EXPECT_EQ(fileLineText(state.sourcePath), "c.wav");
    EXPECT_THAT(state.peaks, ElementsAre(0.125f));
}

/** The export buttons while the results are out of date: generate, then the save dialog once
    that generation (not an earlier one) has finished. */
struct StaleExportCase {
    const char* name;
    float x, y;
};

class StaleExportTest : public OutcomeTest, public ::testing::WithParamInterface<StaleExportCase> {};

TEST_P(StaleExportTest, GeneratesFirstAndOpensTheDialogOnItsOwnResults) {
    withFirstSong();
    // Earlier results, then an edit: out of date.
    plugin.answer(3, StatusCode::ResultsReady, Outcome::Generated, "Listo.");
    plugin.record.dirty = 1;
    poll();
    host.calls.clear();
    editor.mouseEvent(1, true, GetParam().x, GetParam().y);
    EXPECT_THAT(host.actions(), ElementsAre(::testing::StartsWith("state generate ")));
    EXPECT_EQ(state.statusText, kTextPreparingExport);
    const uint32_t serial = sentSerial("generate");

    // A record from before the request took effect: the old results, reported current.
    plugin.record.dirty = 0;
    poll();
    EXPECT_THAT(host.actions(), Not(Contains(::testing::StartsWith("dialog"))))
        << "the save dialog opened on results that were not made for this export";

    plugin.busyWith(serial);
    poll();
    plugin.answer(serial, StatusCode::ResultsReady, Outcome::Generated, "Listo.");
    poll();
    EXPECT_THAT(host.actions(),
                Contains("dialog Exportar propuesta WAV | save | Velmora-Snipwright.wav" + inStartFolder()));
    EXPECT_FALSE(state.exportAfterGenerate);
}

INSTANTIATE_TEST_SUITE_P(Buttons, StaleExportTest,
                         ::testing::Values(StaleExportCase{"ExportarParaArrastrar", 670, 530},
                                           StaleExportCase{"ExportarWav", 650, 641}),
                         [](const ::testing::TestParamInfo<StaleExportCase>& info) {
                             return std::string(info.param.name);
                         });

/** What an earlier request left in the info text when a WAV export is chosen. */
struct LeftoverCase {
    const char* name;
    StatusCode status;
    Outcome outcome;
    const char* message;
};

class LeftoverTest : public OutcomeTest, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverTest, AnExportIsConfirmedByItsOwnOutcomeAndTheMessageNamesTheFile) {
    const LeftoverCase c = GetParam();
    withFirstSong();
    plugin.answer(4, c.status, c.outcome, c.message);
    plugin.record.dirty = 0;
    poll();
    editor.openDialog(DialogKind::ExportWav);
    editor.fileBrowserSelected("/out/mix.wav");
    const uint32_t serial = sentSerial("export");
    poll(); // the leftover, before the request took effect: not this export's outcome
    EXPECT_TRUE(state.exportedWavPath.empty()) << "offered for dragging before it was written";
    EXPECT_EQ(state.pendingExportPath, "/out/mix.wav") << "the export was given up";

    plugin.busyWith(serial);
    poll();
    plugin.answer(serial, StatusCode::Exported, Outcome::ExportedWav, kMsgWavExported);
    poll();
    EXPECT_EQ(state.exportedWavPath, "/out/mix.wav");
    EXPECT_EQ(state.statusText, "WAV exportado en /out/mix.wav. Arrastralo a tu proyecto.");
}

INSTANTIATE_TEST_SUITE_P(Leftovers, LeftoverTest,
                         ::testing::Values(LeftoverCase{"AnEarlierExport", StatusCode::Exported,
                                                        Outcome::ExportedWav, kMsgWavExported},
                                           LeftoverCase{"AnEarlierFailure", StatusCode::Failed,
                                                        Outcome::Failed, kMsgSelectionTooShort}),
                         [](const ::testing::TestParamInfo<LeftoverCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(OutcomeTest, ACutsExportThroughADialogNamesItsFolder) {
    withFirstSong();
    editor.openDialog(DialogKind::ExportCuts);
    editor.fileBrowserSelected("/out/Cortes nuevos");
    const uint32_t serial = sentSerial("cuts");
    plugin.answer(serial, StatusCode::Exported, Outcome::ExportedCuts, kMsgCutsExported);
    poll();
    EXPECT_EQ(state.statusText, "Cortes exportados en la carpeta nueva /out/Cortes nuevos.");
    EXPECT_TRUE(state.exportedWavPath.empty());
}

TEST_F(OutcomeTest, RequestsOfANewEditorNeverReuseTheSerialsOfAnEarlierOne) {
    plugin.answer(41, StatusCode::Ready, Outcome::Loaded, kAudioReady);
    plugin.wave = "0.5 ";
    plugin.record.duration = 3.0f;
    poll();
    editor.mouseEvent(1, true, 905, 120); // CREAR 3 PROPUESTAS
    EXPECT_GT(sentSerial("generate"), 41u);
}

// Stop and pad requests leave no trace in the info text, yet the plug-in ignores a request not
// newer than the last it took: a reopened editor numbers its requests above that.
TEST_F(OutcomeTest, RequestsOfANewEditorAreNewerThanEveryRequestThePluginTook) {
    plugin.answer(41, StatusCode::Ready, Outcome::Loaded, kAudioReady);
    plugin.newestSerial = 57;
    plugin.wave = "0.5 ";
    plugin.record.duration = 3.0f;
    poll();
    editor.mouseEvent(1, true, 905, 120); // CREAR 3 PROPUESTAS
    EXPECT_GT(sentSerial("generate"), 57u);
}

/** What follows the "generate" an export waits for, before it answers. */
struct ReplacedCase {
    const char* name;
    int serialAfter; // added to the generate's serial
    StatusCode status;
    Outcome outcome;
};

class ReplacedGenerateTest : public OutcomeTest, public ::testing::WithParamInterface<ReplacedCase> {};

// The generation an export waits for is replaced by a newer command: the export stops waiting
// (its button no longer says it is preparing) and never opens its dialog on other results,
// while the text is the newer request's.
TEST_P(ReplacedGenerateTest, TheExportStopsWaitingForAReplacedGeneration) {
    const ReplacedCase c = GetParam();
    withFirstSong();
    plugin.record.dirty = 1;
    poll();
    host.calls.clear();
    editor.mouseEvent(1, true, 670, 530); // EXPORTAR PARA ARRASTRAR, results out of date
    const uint32_t generate = sentSerial("generate");
    ASSERT_TRUE(state.exportAfterGenerate);
    editor.sendCommand("analyze");
    EXPECT_EQ(state.statusText, kTextAnalysing);
    plugin.answer(generate + static_cast<uint32_t>(c.serialAfter), c.status, c.outcome, kMsgAnalysing);
    poll();
    EXPECT_FALSE(state.exportAfterGenerate);
    plugin.answer(generate + 1, StatusCode::Ready, Outcome::Estimated, "BPM estimado: 120.");
    plugin.record.dirty = 0;
    poll();
    EXPECT_THAT(host.actions(), Not(Contains(::testing::StartsWith("dialog"))));
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, ReplacedGenerateTest,
    ::testing::Values(ReplacedCase{"AnsweredAsReplacedWhileTheNewerWaits", 0, StatusCode::Busy,
                                   Outcome::Cancelled},
                      ReplacedCase{"TheNewerAnsweredFirst", 1, StatusCode::Ready, Outcome::Estimated}),
    [](const ::testing::TestParamInfo<ReplacedCase>& info) { return std::string(info.param.name); });

// Commands sent while a song loads wait behind it, each replacing the one before. A replaced
// command's answer arrives while the newer one is still busy: the load goes on, an export goes
// on until it is itself the one replaced, and the words the editor set for the newest stay.
TEST_F(OutcomeTest, AReplacedCommandsAnswerEndsOnlyTheWaitForThatCommand) {
    withFirstSong();
    const uint32_t load = chooseSong("/songs/b.wav");
    const uint32_t generate = editor.sendCommand("generate");
    editor.openDialog(DialogKind::ExportWav);
    editor.fileBrowserSelected("/out/mix.wav");
    const uint32_t exportSerial = sentSerial("export");
    ASSERT_GT(exportSerial, generate);
    plugin.answer(generate, StatusCode::Busy, Outcome::Cancelled, kAudioReady);
    poll();
    EXPECT_TRUE(state.songLoading) << "the load of b.wav, serial " << load << ", was given up";
    EXPECT_EQ(state.pendingExportPath, "/out/mix.wav");

    editor.sendCommand("analyze");
    plugin.answer(exportSerial, StatusCode::Busy, Outcome::Cancelled, kAudioReady);
    poll();
    EXPECT_TRUE(state.pendingExportPath.empty()) << "the replaced export is still awaited";
    EXPECT_TRUE(state.songLoading);
    EXPECT_EQ(state.statusText, kTextAnalysing);
}

} // namespace
} // namespace editor::testing
