// The tool's help, version and usage errors, as scripts and shells expect them: help and version
// on stdout with status 0, bad usage on stderr with status 2.
#include "CliRun.hpp"
#include "engine/Version.hpp"
#include "support/CaseNames.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using testsupport::runCli;

struct UsageCase {
    const char* arguments;
    int exitCode;
    bool usageOnStdout; // else on stderr
};

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, GoesToTheRightStreamWithTheRightStatus) {
    const UsageCase& c = GetParam();
    testsupport::ScratchDir dir("cli-usage");
    const testsupport::CliRun run = runCli(dir, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    const std::string& usage = c.usageOnStdout ? run.out : run.err;
    const std::string& other = c.usageOnStdout ? run.err : run.out;
    EXPECT_EQ(usage.rfind("Usage: snipwright COMMAND", 0), 0u) << usage;
    for (const char* command : {"info SONG", "bpm SONG", "render SONG", "--source_bpm", "--output DB"})
        EXPECT_NE(usage.find(command), std::string::npos) << command;
    EXPECT_EQ(other, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CliUsage,
                         ::testing::Values(UsageCase{"--help", 0, true}, UsageCase{"-h", 0, true},
                                           UsageCase{"render --help", 0, true},
                                           UsageCase{"bpm x -h", 0, true}, UsageCase{"", 2, false},
                                           UsageCase{"frobnicate", 2, false},
                                           UsageCase{"--frobnicate", 2, false}, UsageCase{"bpm", 2, false},
                                           UsageCase{"render", 2, false}, UsageCase{"info", 2, false}),
                         [](const ::testing::TestParamInfo<UsageCase>& info) {
                             // An option reads as one ("--help" -> "OptionHelp"), unlike a plain word.
                             std::istringstream words(info.param.arguments);
                             std::string text;
                             for (std::string word; words >> word;)
                                 text += word[0] == '-'
                                             ? "option " + word.erase(0, word.find_first_not_of('-')) + " "
                                             : word + " ";
                             return text.empty() ? std::string("NoArguments") : testsupport::identifier(text);
                         });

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
