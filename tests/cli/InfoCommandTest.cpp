#include "CliRun.hpp"
#include "audiofile/FileMessages.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

namespace {

using testsupport::Bytes;
using testsupport::runCli;
using testsupport::ScratchDir;
using testsupport::shellQuoted;

TEST(InfoCommand, PrintsRateFramesSecondsChannelsFormatAndPeak) {
    ScratchDir dir("info-ok");
    Bytes data;
    for (int i = 0; i < 1600; ++i)
        testsupport::appendLe(data, i == 700 ? 0xC000 : 0x1000, 2); // peak -0.5 at one frame
    testsupport::writeFile(dir.file("a.wav"), testsupport::wavFile({1, 1, 16000, 16}, data));
    const auto run = runCli(dir, "info " + shellQuoted(dir.file("a.wav")));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "{\"rate\":16000,\"frames\":1600,\"seconds\":0.1,\"channels\":1,\"format\":\"pcm16\","
                       "\"peak\":0.5}\n");
    EXPECT_EQ(run.err, "");
}

// A long song is loaded and scanned for its peak in two halves at once; the peak is found in
// either half, and a song of an odd number of samples keeps its last one.
TEST(InfoCommand, PeakOfALongSongInEitherHalf) {
    ScratchDir dir("info-long");
    constexpr int kFrames = 2400001; // 4.8 million samples once widened to stereo
    const struct {
        const char* name;
        int frame;
    } cases[] = {{"first.wav", 5}, {"second.wav", 2000000}, {"last.wav", kFrames - 1}};
    for (const auto& c : cases) {
        Bytes data;
        data.reserve(2 * kFrames);
        for (int i = 0; i < kFrames; ++i)
            testsupport::appendLe(data, i == c.frame ? 0x9000 : (i % 2 ? 0x3000 : 0xD000), 2);
        testsupport::writeFile(dir.file(c.name), testsupport::wavFile({1, 1, 48000, 16}, data));
        const auto run = runCli(dir, "info " + shellQuoted(dir.file(c.name)));
        EXPECT_EQ(run.exitCode, 0) << c.name;
        // 0x9000 is -28672: -0.875, above the 0.375 of every other sample.
        EXPECT_EQ(run.out,
                  "{\"rate\":48000,\"frames\":2400001,\"seconds\":50,\"channels\":1,\"format\":\"pcm16\","
                  "\"peak\":0.875}\n")
            << c.name;
    }
}

/** The value of `key` in a one-line JSON object, as its text. */
std::string jsonField(const std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos)
        return "";
    const size_t from = at + key.size() + 3;
    return line.substr(from, line.find_first_of(",}", from) - from);
}

// The file's own channel count and sample format, whatever the decoder (a mono song is still
// decoded to two equal channels).
TEST(InfoCommand, TellsTheChannelsAndSampleFormatOfEachKindOfFile) {
    ScratchDir dir("info-formats");
    testsupport::writeFile(
        dir.file("stereo24.wav"),
        testsupport::wavFile({1, 2, 48000, 24}, testsupport::silence({1, 2, 48000, 24}, 4800)));
    testsupport::writeFile(
        dir.file("mono64.wav"),
        testsupport::wavFile({3, 1, 44100, 64}, testsupport::silence({3, 1, 44100, 64}, 4410)));
    struct Case {
        const char* file;
        const char* make; // shell command run in the folder; nullptr: written above
        const char* channels;
        const char* format;
    };
    const Case cases[] = {
        {"stereo24.wav", nullptr, "2", "\"pcm24\""},
        {"mono64.wav", nullptr, "1", "\"float64\""},
        {"mono.flac", "sox -D -r 44100 -c 1 -n -b 24 mono.flac synth 1 sine 440", "1", "\"pcm24\""},
        {"stereo.mp3",
         "sox -D -r 44100 -c 2 -n -b 16 s.wav synth 1 sine 440 && lame --quiet -b 128 s.wav stereo.mp3", "2",
         "\"mp3\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.make != nullptr) {
            if (!testsupport::haveTool("sox") || !testsupport::haveTool("lame"))
                continue; // the fixtures of the other kinds need sox and lame
            ASSERT_TRUE(testsupport::runShell("cd '" + dir.path() + "' && " + c.make));
        }
        const auto run = runCli(dir, "info " + shellQuoted(dir.file(c.file)));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(jsonField(run.out, "channels"), c.channels) << run.out;
        EXPECT_EQ(jsonField(run.out, "format"), c.format) << run.out;
    }
}

TEST(InfoCommand, LoadFailurePrintsOnlyTheMessage) {
    ScratchDir dir("info-fail");
    const struct {
        const char* name;
        Bytes content;
        const char* message;
    } cases[] = {
        {"short.wav", Bytes(43, 0), ensemble::kMsgSongFileSize},
        {"noise.mp3", Bytes(5000, 0x55), ensemble::kMsgNotAudio},
        {"brief.wav", testsupport::wavFile({1, 1, 16000, 16}, Bytes(2 * 1599, 0)),
         ensemble::kMsgImportDuration},
    };
    for (const auto& c : cases) {
        testsupport::writeFile(dir.file(c.name), c.content);
        const auto run = runCli(dir, "info " + shellQuoted(dir.file(c.name)));
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(run.err, std::string(c.message) + "\n") << c.name;
    }
    const auto missing = runCli(dir, "info " + shellQuoted(dir.file("missing.wav")));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, std::string(ensemble::kMsgCannotOpenSong) + "\n");
}

// The MP3 decoder's own notes about junk and lost sync must not reach the user: the message line
// is all there is on stderr, whether the file loads or not.
TEST(InfoCommand, DamagedMp3sLeaveStderrToTheMessage) {
    for (const char* tool : {"sox", "lame"})
        if (!testsupport::haveTool(tool))
            GTEST_SKIP() << "'" << tool << "' is not installed; the MP3 fixture cannot be made";
    ScratchDir dir("info-mp3-junk");
    ASSERT_TRUE(
        testsupport::runShell("cd '" + dir.path() +
                              "' && sox -D -r 44100 -c 2 -n -b 16 tone.wav synth 3 sine 440 gain -3 && "
                              "lame --quiet -b 128 tone.wav tone.mp3"));
    const Bytes mp3 = testsupport::readFile(dir.file("tone.mp3"));
    Bytes damaged(mp3.begin(), mp3.begin() + mp3.size() / 2);
    for (int i = 0; i < 3000; ++i)
        damaged.push_back(static_cast<uint8_t>(i * 37 % 251)); // junk where frames were
    damaged.insert(damaged.end(), mp3.begin() + mp3.size() / 2, mp3.end());
    testsupport::writeFile(dir.file("damaged.mp3"), damaged);
    const auto loaded = runCli(dir, "info " + shellQuoted(dir.file("damaged.mp3")));
    EXPECT_EQ(loaded.exitCode, 0);
    EXPECT_EQ(loaded.err, "");

    Bytes junkFirst = mp3; // after 3 MiB of junk before the first frame: refused, quietly
    junkFirst.insert(junkFirst.begin(), 3 << 20, 0xFF);
    testsupport::writeFile(dir.file("late.mp3"), junkFirst);
    const auto refused = runCli(dir, "info " + shellQuoted(dir.file("late.mp3")));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, std::string(ensemble::kMsgNotAudio) + "\n");
}

TEST(InfoCommand, BadUsageExitsWith2) {
    ScratchDir dir("info-usage");
    for (const char* arguments : {"info", "info a.wav b.wav", "info --frames"}) {
        const auto run = runCli(dir, arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        EXPECT_NE(run.err.find("Usage"), std::string::npos) << arguments;
    }
}

} // namespace
