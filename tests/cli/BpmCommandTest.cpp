/*
 * Runs the built tool's `bpm` command on synthesized songs and checks its exit status, stdout and
 * stderr together. An estimate ends with status 0 and one line of JSON, a song or fragment that
 * yields none with status 1 and a message, and refused arguments with status 2. The fixture writes
 * songs into its scratch folder and builds the command lines. The first test also repeats the
 * estimate in this process, so the tool's output is held against the library's own result.
 */
#include "CliRun.hpp"
#include "audiofile/AudioFileReader.hpp"
#include "dsp/BpmEstimator.hpp"
#include "engine/Messages.hpp"
#include "engine/Parameters.hpp"
#include "engine/Selection.hpp"
#include "engine/StatusText.hpp"
#include "support/CaseNames.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"
#include "synth/SynthAudio.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace ensemble;
using testsupport::runCli;
using testsupport::shellQuoted;

namespace {

class BpmCommand : public ::testing::Test {
protected:
    BpmCommand() : dir("bpm-command") {}

    /** Writes `audio` as a 16-bit WAV in the scratch folder and returns its quoted path. */
    std::string song(const std::string& name, const Audio& audio) {
        return testsupport::writeSong(dir.file(name), audio);
    }

    // Quotes `path` but leaves `options` bare, so the shell splits them into separate arguments.
    testsupport::CliRun bpm(const std::string& path, const std::string& options) {
        return runCli(dir, "bpm " + shellQuoted(path) + " " + options);
    }

    testsupport::ScratchDir dir;
};

/** The number after `"key":` in a one-line JSON object; NaN when absent. */
double jsonNumber(const std::string& json, const std::string& key) {
    // The search includes both quotes and the colon, which are the 3 characters added below: for
    // `raw`, `"raw":` is 3 + 3 = 6 long, so strtod starts on the number and stops at the comma or
    // brace after it.
    const size_t at = json.find("\"" + key + "\":");
    // NaN equals nothing and is near nothing, so a missing key fails the caller's comparison.
    if (at == std::string::npos)
        return std::nan("");
    return std::strtod(json.c_str() + at + key.size() + 3, nullptr);
}

TEST_F(BpmCommand, PrintsTheStoredValueAndTheRawEstimate) {
    const std::string path = song("drums.wav", synth::drumLoop(44100, 10.0, 128));
    const testsupport::CliRun run = bpm(path, "--start 1 --end 9");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    // The same fragment of the decoded file, estimated in this process.
    ParameterSnapshot params = defaultParameterSnapshot();
    // Must stay the same as --start and --end above, since the two estimates are compared exactly.
    params[kStart] = 1.0f;
    params[kEnd] = 9.0f;
    const std::atomic<bool> notCancelled{false};
    const float raw = estimateBpm(extractSelection(loadAudioFile(path), params), notCancelled);
    // Checks the reference itself first; otherwise the tool and the library could agree on a wrong
    // tempo.
    ASSERT_NEAR(raw, 128.0f, 0.5f);

    const std::string head = "{\"bpm\":" + formatFloat(storedSourceBpm(raw)) + ",\"raw\":";
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "}\n");
    // Narrowed to float before comparing, so the printed digits must lead back to the very same
    // float.
    EXPECT_EQ(static_cast<float>(jsonNumber(run.out, "raw")), raw) << run.out;
    EXPECT_EQ(static_cast<float>(jsonNumber(run.out, "bpm")), storedSourceBpm(raw)) << run.out;
}

// "--start=1" is "--start 1": the same estimate, word for word.
TEST_F(BpmCommand, JoinedValuesReadAsSeparateOnes) {
    const std::string path = song("drums.wav", synth::drumLoop(44100, 6.0, 128));
    const testsupport::CliRun separate = bpm(path, "--start 1 --end 5");
    // The options are swapped as well, so their order must not matter either.
    const testsupport::CliRun joined = bpm(path, "--end=5 --start=1");
    // Stops here on failure, as two failed runs with empty output would compare equal.
    ASSERT_EQ(separate.exitCode, 0) << separate.err;
    EXPECT_EQ(joined.exitCode, 0) << joined.err;
    EXPECT_EQ(joined.out, separate.out);
}

// A position outside the parameter's range or past the song's end is refused with the allowed
// range, not moved to the nearest allowed one.
TEST_F(BpmCommand, PositionsOutsideTheirRangeOrTheSongAreRefused) {
    const std::string path = song("clicks.wav", synth::clickTrack(48000, 9.0, 60));
    const testsupport::CliRun zero = bpm(path, "--start 0 --end 8");
    ASSERT_EQ(zero.exitCode, 0) << zero.err;
    EXPECT_NEAR(jsonNumber(zero.out, "bpm"), 60.0, 0.05);
    // 9.5 is within the parameter's 0 to 600 but past this 9 s song, so the song's range is named;
    // 700 is past both, and the parameter's range is the one reported.
    const struct {
        const char* options;
        const char* problem;
    } refused[] = {
        {"--end 8 --start -5", "--start -5 is not allowed: from 0 to 600 s"},
        {"--start 0 --end 9.5", "--end 9.5 is past the end of the song: from 0 to 9 s"},
        {"--start 0 --end 700", "--end 700 is not allowed: from 0 to 600 s"},
    };
    for (const auto& c : refused) {
        const testsupport::CliRun run = bpm(path, c.options);
        EXPECT_EQ(run.exitCode, 2) << c.options;
        EXPECT_EQ(run.out, "") << c.options;
        // Only the first line of stderr is compared.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), std::string("snipwright: ") + c.problem);
    }
}

struct FailureCase {
    const char* name;
    double songSeconds;
    bool silent;
    const char* options;
    const char* message;
};

// WithParamInterface adds just the parameter; BpmCommand already brings the ::testing::Test base.
class BpmCommandFailure : public BpmCommand, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BpmCommandFailure, PrintsTheMessageAndExitsWithOne) {
    const FailureCase& c = GetParam();
    const Audio audio =
        c.silent ? synth::silence(44100, c.songSeconds) : synth::drumLoop(44100, c.songSeconds, 100);
    const testsupport::CliRun run = bpm(song("song.wav", audio), c.options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    // The message stands alone here, without the "snipwright: " that precedes refused arguments.
    EXPECT_EQ(run.err, std::string(c.message) + "\n");
}

// Fragments of 0.2 s and 33 s break the selection's limits, while 1.9 s passes those and is too
// short only for the estimate. The 40 s song keeps --end 33 inside it, and being silent it also
// shows that length is judged before sound.
INSTANTIATE_TEST_SUITE_P(
    Errors, BpmCommandFailure,
    ::testing::Values(FailureCase{"SelectionTooShort", 5, false, "--start 1 --end 1.2",
                                  kMsgSelectionTooShort},
                      FailureCase{"SelectionTooLong", 40, true, "--start 0 --end 33", kMsgSelectionTooLong},
                      FailureCase{"FragmentTooShort", 5, false, "--start 0 --end 1.9", kMsgBpmTooShort},
                      FailureCase{"Silence", 5, true, "--start 0 --end 4", kMsgBpmSilent}),
    testsupport::namedBy(&FailureCase::name));

// The arguments are well formed, so a missing file counts as a failure with status 1, not as bad
// usage.
TEST_F(BpmCommand, UnreadableSongExitsWithOne) {
    const testsupport::CliRun run = bpm(dir.file("missing.wav"), "--start 0 --end 8");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.err.empty());
}

TEST_F(BpmCommand, BadUsageExitsWithTwo) {
    const std::string path = shellQuoted(song("short.wav", synth::silence(44100, 0.5)));
    for (const std::string& arguments : std::vector<std::string>{
             "bpm", "bpm " + path, "bpm " + path + " --start 0", "bpm " + path + " --end 8",
             "bpm --start 0 --end 8", "bpm " + path + " --start abc --end 8",
             "bpm " + path + " --start 0 --end 8x", "bpm " + path + " --start 0 --end",
             "bpm " + path + " --start 0 --end 8 --loud", "bpm " + path + " " + path + " --start 0 --end 8",
             "bpm " + path + " --start nan --end 8"}) {
        // Calls runCli directly because some cases leave out the song, which `bpm` would always
        // add.
        const testsupport::CliRun run = runCli(dir, arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        EXPECT_NE(run.err.find("Usage: snipwright"), std::string::npos) << arguments;
    }
}

} // namespace
