/*
 * Runs the command-line program's `render` as a separate process and judges it by its exit code,
 * its two streams and the files left in the output folder. A fixture writes a four-second song to
 * a scratch folder before each test and assembles the command line from the current song and
 * output paths, so a test can redirect either one first. Where sound or notes are checked, the
 * expected values come from calling the engine in-process with the same settings. Exit code 2
 * stands for refused usage or values, and 1 for work that could not be done.
 */
#include "CliRun.hpp"
#include "audiofile/AudioFileReader.hpp"
#include "audiofile/FileMessages.hpp"
#include "dsp/BpmEstimator.hpp"
#include "engine/DspSettings.hpp"
#include "engine/Generation.hpp"
#include "engine/Messages.hpp"
#include "engine/MidiClip.hpp"
#include "engine/Parameters.hpp"
#include "engine/Selection.hpp"
#include "engine/StatusText.hpp"
#include "support/MidiFileReader.hpp"
#include "support/SmallFilesystem.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"
#include "synth/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using testsupport::ScratchDir;

class RenderCommand : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the path and the song already exist when
    // the file is written.
    RenderCommand() { testsupport::writeSong(songPath, song); }

    /** Runs `render SONG --out DIR` with `options`, capturing both streams. */
    testsupport::CliRun render(const std::string& options) {
        using testsupport::shellQuoted;
        // `options` stays unquoted so that it splits into several arguments, while the two paths
        // are quoted to remain one argument each.
        return testsupport::runCli(dir, "render " + shellQuoted(songPath) + " --out " + shellQuoted(outDir) +
                                            " " + options);
    }

    // Must stay declared before `songPath` and `outDir`, whose initialisers call it: members are
    // initialised in order of declaration.
    ScratchDir dir{"render-command"};
    std::string songPath = dir.file("song.wav");
    // Only a path at this point. `render` has to create the folder itself, and refuses one that
    // already exists.
    std::string outDir = dir.file("out");
    // The 4 s length is relied on by the tests below, both in the refusal messages ("from 0 to 4
    // s") and in the summary's `"end":4`.
    ensemble::Audio song = synth::drumLoop(44100, 4.0, 120.0, 3);
};

TEST_F(RenderCommand, WritesWhatTheGeneratorBuildsAndDescribesIt) {
    // These options and the `params` set below describe the same render, so a change to one needs
    // the same change in the other. Only `--output` has no counterpart there.
    const testsupport::CliRun run =
        render("--end 1.5 --source_bpm 120 --tempo 100 --pitch 2 --slices 0 --mode 1 --seed 5 "
               "--tone -30 --output 0");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no progress bar when stderr is not a terminal";
    // Whole vectors are compared, so an unexpected extra file fails as surely as a missing one,
    // and the names must come in this order.
    EXPECT_EQ(
        testsupport::entriesOf(outDir),
        (std::vector<std::string>{"Adaptado.mid", "Adaptado.wav", "Corte-1.wav", "Corte-2.wav", "Corte-3.wav",
                                  "Corte-4.wav", "Propuesta-1.mid", "Propuesta-1.wav", "Propuesta-2.mid",
                                  "Propuesta-2.wav", "Propuesta-3.mid", "Propuesta-3.wav"}));

    ensemble::ParameterSnapshot params = ensemble::defaultParameterSnapshot();
    params[ensemble::kEnd] = 1.5f;
    params[ensemble::kSourceBpm] = 120.0f;
    params[ensemble::kTempo] = 100.0f;
    params[ensemble::kPitch] = 2.0f;
    params[ensemble::kSlices] = 0.0f;
    params[ensemble::kMode] = 1.0f;
    params[ensemble::kSeed] = 5.0f;
    params[ensemble::kTone] = -30.0f;
    const std::atomic<bool> notCancelled{false};
    const ensemble::GenerationResult expected =
        ensemble::generateProposals(ensemble::loadAudioFile(songPath), params, notCancelled);

    // The position in this list is also the index into `expected.results` and the variation number
    // given to `soundingSlots`, so the order matters: 0 is the adapted fragment, 1 to 3 the
    // proposals.
    const char* names[] = {"Adaptado", "Propuesta-1", "Propuesta-2", "Propuesta-3"};
    for (int i = 0; i < 4; ++i) {
        const ensemble::Audio written = ensemble::loadAudioFile(outDir + "/" + names[i] + ".wav");
        // Has to be an ASSERT: the loop below indexes the expected samples by the written file's
        // length.
        ASSERT_EQ(written.samples.size(), expected.results[i].samples.size()) << names[i];
        for (size_t s = 0; s < written.samples.size(); ++s)
            ASSERT_NEAR(written.samples[s], expected.results[i].samples[s], 2e-7) << names[i] << " " << s;
        // Its clip: the notes where the result sounds its slices, at the target tempo.
        const testsupport::MidiFile clip =
            testsupport::parseMidi(testsupport::readFileBytes(outDir + "/" + names[i] + ".mid"));
        EXPECT_NEAR(clip.bpm(), 100.0, 1e-4);
        const std::vector<ensemble::SoundingSlot> slots = ensemble::soundingSlots(
            ensemble::sliceBoundsOf(expected.slices), ensemble::arrangementSettings(params), i);
        // A note can only start or end on a whole MIDI tick, so rounding moves it by at most half
        // a tick. `frameOf(1, 44100)` is one tick in frames, and the 1e-6 absorbs floating-point
        // error.
        const double halfTick = clip.frameOf(1, 44100) / 2 + 1e-6; // where a note may land
        ASSERT_EQ(clip.notes.size(), slots.size()) << names[i];
        for (size_t k = 0; k < slots.size(); ++k) {
            // Slices map to consecutive notes from 36: slice 0 is note 36, slice 3 is note 39.
            EXPECT_EQ(clip.notes[k].note, 36 + static_cast<int>(slots[k].slice)) << names[i];
            EXPECT_NEAR(clip.frameOf(clip.notes[k].on, 44100), double(slots[k].start), halfTick) << names[i];
            EXPECT_NEAR(clip.frameOf(clip.notes[k].off, 44100), double(slots[k].start + slots[k].length),
                        halfTick)
                << names[i];
        }
    }
    std::string slices;
    // File names count from 1 and the vector from 0, so `Corte-1.wav` holds `slices[0]`. The loop
    // also builds the comma-separated list of lengths expected in the summary.
    for (size_t k = 0; k < expected.slices.size(); ++k) {
        const auto frames = expected.slices[k].frames();
        EXPECT_EQ(ensemble::loadAudioFile(outDir + "/Corte-" + std::to_string(k + 1) + ".wav").frames(),
                  frames);
        slices += (k ? "," : "") + std::to_string(frames);
    }
    // 1.5 s at 120 BPM played at 100: 66150 × 1.2 frames.
    EXPECT_EQ(run.out, "{\"start\":0,\"end\":1.5,\"source_bpm\":120,\"tempo\":100,\"rate\":44100,"
                       "\"frames\":79380,\"slices\":[" +
                           slices + "]}\n");
}

TEST_F(RenderCommand, EstimatesTheSourceTempoWhenNotGivenAndEchoesTheFragmentUsed) {
    // Without --end the fragment ends at 8 s, cut to this 4 s song's end: the summary gives the
    // start and end used. The same selection gives the same estimate as "ESTIMAR BPM".
    const testsupport::CliRun run = render("--start 0.5 --tempo 240 --slices 2");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ensemble::ParameterSnapshot params = ensemble::defaultParameterSnapshot();
    params[ensemble::kStart] = 0.5f;
    const std::atomic<bool> notCancelled{false};
    const float stored = ensemble::storedSourceBpm(ensemble::estimateBpm(
        ensemble::extractSelection(ensemble::loadAudioFile(songPath), params), notCancelled));
    // Guards the comparison below, which would also pass if the program and the engine shared the
    // same wrong estimate.
    EXPECT_NEAR(stored, 120.0f, 1.0f);
    // Stops after the rate, leaving the frame count and slice lengths unchecked here.
    const std::string head = "{\"start\":0.5,\"end\":4,\"source_bpm\":" + ensemble::formatFloat(stored) +
                             ",\"tempo\":240,\"rate\":44100,";
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    // Four WAV results, sixteen slices for `--slices 2`, and four MIDI clips: 24 files.
    EXPECT_EQ(testsupport::entriesOf(outDir).size(), 4u + 16u + 4u);
}

// Every option, the folder included, reads the same joined with '=': the same files, the same
// summary.
TEST_F(RenderCommand, JoinedValuesReadAsSeparateOnes) {
    const testsupport::CliRun separate = render("--end 1.5 --source_bpm 120 --tempo 100 --pitch 2");
    ASSERT_EQ(separate.exitCode, 0) << separate.err;
    // The second run needs its own folder, since an existing one is refused.
    const std::string joinedDir = dir.file("joined");
    const testsupport::CliRun joined =
        testsupport::runCli(dir, "render " + testsupport::shellQuoted(songPath) +
                                     " --out=" + testsupport::shellQuoted(joinedDir) +
                                     " --end=1.5 --source_bpm=120 --tempo=100 --pitch=2");
    ASSERT_EQ(joined.exitCode, 0) << joined.err;
    EXPECT_EQ(joined.out, separate.out);
    EXPECT_EQ(testsupport::entriesOf(joinedDir), testsupport::entriesOf(outDir));
    for (const std::string& name : testsupport::entriesOf(outDir)) {
        // The length test comes first because `size() - 4` would wrap around for a shorter name
        // and make `compare` throw. Clips must match byte for byte, whereas WAV files are compared
        // by their decoded samples.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mid") == 0)
            EXPECT_EQ(testsupport::readFileBytes(joinedDir + "/" + name),
                      testsupport::readFileBytes(outDir + "/" + name))
                << name;
        else
            EXPECT_EQ(ensemble::loadAudioFile(joinedDir + "/" + name).samples,
                      ensemble::loadAudioFile(outDir + "/" + name).samples)
                << name;
    }
}

// On a terminal the bar is one line redrawn in place, once for each new whole percentage.
TEST_F(RenderCommand, ProgressRedrawsOneLineOnlyWhenTheFigureChanges) {
    const testsupport::CliRun run = testsupport::runCliOnTerminal(
        {"render", songPath, "--out", outDir, "--end", "3", "--source_bpm", "120"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<int> figures;
    size_t at = 0;
    while ((at = run.err.find("\r[", at)) != std::string::npos) {
        const size_t close = run.err.find("] ", at);
        ASSERT_NE(close, std::string::npos) << run.err;
        // The figure is read from the three characters after the bar's closing bracket. `stoi`
        // skips leading blanks, so a padded "  7" reads as 7.
        figures.push_back(std::stoi(run.err.substr(close + 2, 3)));
        // Steps past this carriage return; otherwise `find` would return the same draw forever.
        ++at;
    }
    ASSERT_FALSE(figures.empty()) << "no progress bar on a terminal";
    for (size_t i = 1; i < figures.size(); ++i)
        EXPECT_GT(figures[i], figures[i - 1]) << "drawn again without a change, draw " << i;
    EXPECT_EQ(figures.back(), 100);
    // One line: the bar is redrawn after carriage returns and ends with the only line feed.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

struct RefusedCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores, as GoogleTest requires.
    const char* name;
    const char* options;
    // The expected first line of stderr without the program's prefix. The limit quoted depends on
    // the check that failed: `--start -5` breaks the option's own range (0 to 600 s), while
    // `--start 4.5` is within it but past this song's 4 s.
    const char* problem;
};

// Values are never clamped or rounded: each is refused with what is allowed, before any file is
// written (the song here is 4 s long).
const RefusedCase kRefusedCases[] = {
    {"EndPastTheSong", "--end 295 --source_bpm 120", "--end 295 is past the end of the song: from 0 to 4 s"},
    {"StartPastTheSong", "--start 4.5 --source_bpm 120",
     "--start 4.5 is past the end of the song: from 0 to 4 s"},
    {"NegativeStart", "--start -5", "--start -5 is not allowed: from 0 to 600 s"},
    {"SlicesAboveTheChoices", "--slices 3", "--slices 3 is not allowed: a whole number from 0 to 2"},
    {"SlicesBetweenChoices", "--slices 1.6", "--slices 1.6 is not allowed: a whole number from 0 to 2"},
    {"TempoTooFast", "--tempo 500", "--tempo 500 is not allowed: from 30 to 240 BPM"},
    {"OutputAboveZero", "--output 3", "--output 3 is not allowed: from -36 to 0 dB"},
};

class RenderRefused : public RenderCommand, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RenderRefused, NamesTheAllowedValuesAndWritesNothing) {
    const testsupport::CliRun run = render(GetParam().options);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // Only the first line is compared; any text after it is left unchecked.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), std::string("snipwright: ") + GetParam().problem);
    EXPECT_FALSE(std::filesystem::exists(outDir));
    // Looks beside the output folder for a leftover temporary one, recognised by this word in its
    // name.
    for (const std::string& name : testsupport::entriesOf(dir.path()))
        EXPECT_EQ(name.find("velmora"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Values, RenderRefused, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(RenderCommand, FailuresLeaveNoFolderBehindAndNeverReuseOne) {
    // Too short to estimate a tempo: the estimate's own message, exit 1, no folder.
    testsupport::CliRun run = render("--end 1.5");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, std::string(ensemble::kMsgBpmTooShort) + "\n");
    EXPECT_FALSE(std::filesystem::exists(outDir));
    // Both tempos are accepted singly, but 200 / 50 asks for a fourfold speed-up, so it is the
    // ratio that fails, with exit 1 rather than 2.
    run = render("--end 1.5 --source_bpm 50 --tempo 200");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, std::string(ensemble::kMsgTempoRatio) + "\n");
    EXPECT_FALSE(std::filesystem::exists(outDir));
    // Not even a hidden temporary folder is left beside it.
    for (const std::string& name : testsupport::entriesOf(dir.path()))
        EXPECT_EQ(name.find("velmora"), std::string::npos) << name;

    // Even an empty existing folder is refused, and it must still be empty afterwards.
    std::filesystem::create_directory(outDir);
    run = render("--end 1 --source_bpm 120");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, std::string(ensemble::kMsgNewFolder) + "\n");
    EXPECT_TRUE(testsupport::entriesOf(outDir).empty());
}

// The output folder is checked before the song is read and the fragment generated, so a folder
// that cannot be made fails at once with its own reason.
TEST_F(RenderCommand, ChecksTheOutputFolderBeforeTheSlowPart) {
    outDir = dir.file("missing/out");
    // Both paths are now bad, so the message shows which check ran first: the folder's error must
    // win over the missing song's.
    songPath = dir.file("no-such-song.wav");
    const testsupport::CliRun run = render("--end 1 --source_bpm 120");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, std::string(ensemble::kMsgFolderMissing) + "\n");
}

// A failure part-way leaves nothing that looks like a finished render, and the name free.
TEST_F(RenderCommand, FullDiskLeavesNoFolderAndTheNameFree) {
    testsupport::SmallFilesystem disk(dir.file("disk"), 512);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a 512 KB tmpfs (needs root) to fill a disk";
    outDir = disk.file("out");
    // At 44100 Hz, 2 s make 88200 frames per result. Even at two bytes a frame the four results
    // need 705600 bytes, more than the disk's 524288.
    testsupport::CliRun run = render("--end 2 --source_bpm 120 --tempo 120 --pitch 1");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, std::string(ensemble::kMsgDiskFullNothingSaved) + "\n");
    EXPECT_TRUE(disk.entries().empty());
    // Uses the same `outDir`, which proves the failed run left the name free; a fragment eight
    // times shorter fits the disk.
    run = render("--end 0.25 --source_bpm 120 --tempo 120 --pitch 1 --slices 0");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(testsupport::entriesOf(outDir).size(), 8u + 4u);
}

TEST_F(RenderCommand, BadUsageExitsWithTwo) {
    for (const char* options :
         {"--tempo", "--tempo fast", "--tempo nan", "--variation 2", "--bogus 1", "extra"})
        EXPECT_EQ(render(options).exitCode, 2) << options;
    // Built by hand because `render()` always adds `--out`, the very option left out here.
    const std::string noOut = std::string("'") + SNIPWRIGHT_CLI + "' render '" + songPath + "' 2>/dev/null";
    // `std::system` returns a wait status, not the exit code: on Linux an exit of 2 comes back as
    // 512, which `WEXITSTATUS` turns into 2.
    EXPECT_EQ(WEXITSTATUS(std::system(noOut.c_str())), 2);
    EXPECT_FALSE(std::filesystem::exists(outDir));
}

} // namespace
