// The tool's help, version and usage errors, as scripts and shells expect them: help and version
// on stdout with status 0, bad usage on stderr with status 2.
#include "CliRun.hpp"
#include "engine/Parameters.hpp"
#include "engine/Version.hpp"
#include "support/CaseNames.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <sstream>
#include <string>

namespace {

using testsupport::runCli;

struct UsageCase {
    const char* arguments;
    const char* problem; // nullptr: a request for the help
};

const char* const kShortUsage = "Usage: snipwright info SONG\n"
                                "       snipwright bpm SONG --start S --end E\n"
                                "       snipwright render SONG --out DIR [options]\n"
                                "Run 'snipwright --help' for the options.\n";

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

// The help goes to stdout with status 0. Bad usage gets one line naming the problem and the
// short usage on stderr, with status 2, and not the whole help.
TEST_P(CliUsage, GoesToTheRightStreamWithTheRightStatus) {
    const UsageCase& c = GetParam();
    testsupport::ScratchDir dir("cli-usage");
    const testsupport::CliRun run = runCli(dir, c.arguments);
    if (c.problem == nullptr) {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out.rfind("Usage: snipwright COMMAND", 0), 0u) << run.out;
        for (const char* command : {"info SONG", "bpm SONG", "render SONG", "--source_bpm", "--output DB"})
            EXPECT_NE(run.out.find(command), std::string::npos) << command;
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, std::string("snipwright: ") + c.problem + "\n" + kShortUsage);
        EXPECT_EQ(run.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsage,
    ::testing::Values(
        UsageCase{"--help", nullptr}, UsageCase{"-h", nullptr}, UsageCase{"render --help", nullptr},
        UsageCase{"bpm x -h", nullptr}, UsageCase{"", "no command given"},
        UsageCase{"frobnicate", "unknown command 'frobnicate'"},
        UsageCase{"--frobnicate", "unknown option '--frobnicate'"}, UsageCase{"bpm", "bpm needs a song"},
        UsageCase{"bpm x.wav --end 8", "bpm needs --start and --end"},
        UsageCase{"render", "render needs a song"},
        UsageCase{"render x.wav", "render needs --out DIR, a new folder for the files"},
        UsageCase{"render x.wav --out y --tmpo 120", "unknown option '--tmpo' for render"},
        UsageCase{"render x.wav --out y --tempo abc", "--tempo needs a number, not 'abc'"},
        UsageCase{"render x.wav --out y --tempo", "--tempo needs a value"},
        UsageCase{"render x.wav --out y --tmpo=120", "unknown option '--tmpo' for render"},
        UsageCase{"render x.wav --out y --tempo=", "--tempo needs a number, not ''"},
        UsageCase{"render x.wav --out=", "--out needs a folder"},
        UsageCase{"render x.wav --out y --tempo 120 --tempo=130", "--tempo is given more than once"},
        UsageCase{"render x.wav --out=y --out z", "--out is given more than once"},
        UsageCase{"bpm x.wav --start 0 --end 8 --start 1", "--start is given more than once"},
        UsageCase{"bpm x.wav --start=0 --end=", "--end needs a number, not ''"},
        UsageCase{"info", "info needs a song"},
        UsageCase{"info a.wav b.wav", "unexpected argument 'b.wav': info takes one song"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) {
        // An option reads as one ("--help" -> "OptionHelp"), unlike a plain word.
        std::istringstream words(info.param.arguments);
        std::string text;
        for (std::string word; words >> word;) {
            // "--tempo=120" is told apart from "--tempo 120".
            if (const size_t equals = word.find('='); equals != std::string::npos)
                word.replace(equals, 1, " equals ");
            text +=
                word[0] == '-' ? "option " + word.erase(0, word.find_first_not_of('-')) + " " : word + " ";
        }
        return text.empty() ? std::string("NoArguments") : testsupport::identifier(text);
    });

/** The shortest text that reads back as `value`, as the help prints numbers. */
std::string shortest(float value) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// The help's ranges and defaults are the parameter table's, so they cannot drift from what the
// tool accepts; and it says which language the messages speak.
TEST(CliHelp, GivesEachOptionTheRangeAndDefaultOfItsParameter) {
    testsupport::ScratchDir dir("cli-help");
    const std::string help = runCli(dir, "--help").out;
    for (const int index :
         {ensemble::kStart, ensemble::kEnd, ensemble::kSourceBpm, ensemble::kTempo, ensemble::kPitch,
          ensemble::kSlices, ensemble::kMode, ensemble::kSeed, ensemble::kFade, ensemble::kLength,
          ensemble::kReverse, ensemble::kTone, ensemble::kOutput}) {
        const ensemble::ParameterInfo& info = ensemble::kParameters[index];
        const size_t line = help.find(std::string("\n  --") + info.symbol + " ");
        ASSERT_NE(line, std::string::npos) << info.symbol;
        const std::string text = help.substr(line + 1, help.find('\n', line + 1) - line - 1);
        const std::string unit = info.unit[0] != '\0' ? std::string(" ") + info.unit : std::string();
        EXPECT_NE(text.find(", " + shortest(info.min) + ".." + shortest(info.max) + unit + " (default " +
                            shortest(info.def) + ")"),
                  std::string::npos)
            << text;
    }
    EXPECT_NE(help.find("in Spanish"), std::string::npos);
}

// The tool's options are the rows that carry one: the help lists exactly those, and a render
// refuses every other parameter's symbol as an unknown option.
TEST(CliHelp, ListsExactlyTheRowsWithARenderOption) {
    testsupport::ScratchDir dir("cli-help-rows");
    const std::string help = runCli(dir, "--help").out;
    for (const ensemble::ParameterInfo& info : ensemble::kParameterTable) {
        const std::string option = std::string("--") + info.symbol;
        SCOPED_TRACE(option);
        if (ensemble::hasRenderOption(info)) {
            EXPECT_NE(help.find("\n  " + option + " " + info.cli.value + " "), std::string::npos);
            continue;
        }
        EXPECT_EQ(help.find(option + " "), std::string::npos);
        const testsupport::CliRun run = runCli(dir, "render x.wav --out y " + option + " 1");
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.rfind("snipwright: unknown option '" + option + "' for render\n", 0), 0u)
            << run.err;
    }
}

TEST(CliVersion, PrintsNameAndVersionOnStdout) {
    testsupport::ScratchDir dir("cli-version");
    for (const char* option : {"--version", "-V"}) {
        SCOPED_TRACE(option);
        const testsupport::CliRun run = runCli(dir, option);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "snipwright " SNIPWRIGHT_VERSION "\n");
        EXPECT_EQ(run.err, "");
    }
}

} // namespace
