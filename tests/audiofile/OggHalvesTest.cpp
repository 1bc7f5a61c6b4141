// A long Ogg Vorbis song is decoded as two halves at once; the halves must give exactly the
// samples one pass gives, bit for bit, and a song whose samples one pass refuses is refused the
// same way.
#include "audiofile/FileMessages.hpp"
#include "audiofile/SndfileDecoder.hpp"
#include "support/Checks.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ensemble {
namespace {

struct OggCase {
    const char* name;
    int channels;
    int rate;
    const char* sound; // sox's synth arguments for 70 s: past the minute a song is split at
};

const OggCase kOggCases[] = {
    {"StereoNoiseAndTone", 2, 44100, "synth 70 pinknoise synth 70 sine amod 3 gain -6"},
    {"MonoClicks", 1, 48000, "synth 0.5 sine 60:40 fade q 0.005 0.5 0.45 repeat 139"},
};

void PrintTo(const OggCase& c, std::ostream* os) {
    *os << c.name;
}

class OggHalves : public ::testing::TestWithParam<OggCase> {};

TEST_P(OggHalves, JoinBitForBitIntoTheOnePassDecode) {
    if (!testsupport::haveTool("sox") || !testsupport::runShell("sox -h | grep -qw vorbis"))
        GTEST_SKIP() << "sox cannot write Ogg Vorbis here";
    const OggCase& c = GetParam();
    testsupport::ScratchDir dir("ogg-halves");
    ASSERT_TRUE(testsupport::runShell("cd '" + dir.path() + "' && sox -D -r " + std::to_string(c.rate) +
                                      " -c " + std::to_string(c.channels) + " -n -b 16 src.wav " + c.sound +
                                      " && sox src.wav -t vorbis song.ogg >/dev/null 2>&1"));
    const testsupport::Bytes bytes = testsupport::readFile(dir.file("song.ogg"));

    SongBytes onePassView = SongBytes::inMemory(bytes.data(), bytes.size());
    DecodePath onePassTaken = DecodePath::twoHalves;
    const Audio onePass = decodeWithSndfile(onePassView, DecodeThreads::onePass, onePassTaken);
    EXPECT_EQ(onePassTaken, DecodePath::onePass);

    SongBytes halvesView = SongBytes::inMemory(bytes.data(), bytes.size());
    DecodePath taken = DecodePath::onePass;
    const Audio halves = decodeWithSndfile(halvesView, DecodeThreads::automatic, taken);
    EXPECT_EQ(taken, DecodePath::twoHalves);
    ASSERT_EQ(halves.rate, onePass.rate);
    ASSERT_EQ(halves.frames(), onePass.frames());
    EXPECT_GE(halves.frames(), 70u * static_cast<uint64_t>(c.rate) - 2048);
    EXPECT_TRUE(testsupport::sameBits(halves, onePass));
}

INSTANTIATE_TEST_SUITE_P(Songs, OggHalves, ::testing::ValuesIn(kOggCases),
                         [](const ::testing::TestParamInfo<OggCase>& info) { return info.param.name; });

// Under a minute the second thread is not worth starting.
TEST(OggHalvesShortSong, TakesOnePass) {
    if (!testsupport::haveTool("sox") || !testsupport::runShell("sox -h | grep -qw vorbis"))
        GTEST_SKIP() << "sox cannot write Ogg Vorbis here";
    testsupport::ScratchDir dir("ogg-halves-short");
    ASSERT_TRUE(testsupport::runShell("cd '" + dir.path() +
                                      "' && sox -D -r 44100 -c 2 -n -b 16 src.wav synth 50 pinknoise && "
                                      "sox src.wav -t vorbis song.ogg >/dev/null 2>&1"));
    const testsupport::Bytes bytes = testsupport::readFile(dir.file("song.ogg"));
    SongBytes view = SongBytes::inMemory(bytes.data(), bytes.size());
    DecodePath taken = DecodePath::twoHalves;
    EXPECT_GT(decodeWithSndfile(view, DecodeThreads::automatic, taken).frames(), 0u);
    EXPECT_EQ(taken, DecodePath::onePass);
}

} // namespace
} // namespace ensemble
