// A long MP3 is decoded as two halves at once; the halves must join into exactly the samples one
// pass front to back gives, bit for bit, whatever the encoding. Fixtures are made with sox and
// lame at test time.
#include "audiofile/Mp3DecoderThreads.hpp"
#include "support/Checks.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace ensemble {
namespace {

using testsupport::Bytes;

struct HalvesCase {
    const char* name;
    const char* input; // sox options before -n: rate and channels
    const char* synth; // sox synth effect
    const char* lameOptions;
    bool split; // false: MPEG-2, which keeps one pass
};

// Noise against a tone keeps the bit reservoir busy (frames borrow from earlier ones), which is
// what a decoder started in the middle must rebuild before its first kept frame.
const HalvesCase kHalvesCases[] = {
    {"Cbr192Stereo", "-r 44100 -c 2", "synth 9 pinknoise sine 440", "--cbr -b 192", true},
    {"Vbr2Stereo", "-r 44100 -c 2", "synth 9 whitenoise sine 220-5000", "-V 2", true},
    {"Vbr0Noise", "-r 44100 -c 2", "synth 9 whitenoise gain -6", "-V 0", true},
    {"NoReservoir", "-r 44100 -c 2", "synth 9 pinknoise sine 440", "--nores -b 160", true},
    // Quiet noise: samples close to the rounding steps show any difference in the sums' order.
    {"BrownNoise44k", "-r 44100 -c 2", "synth 9 brownnoise brownnoise gain -12", "-b 128", true},
    {"Mono48k", "-r 48000 -c 1", "synth 9 pinknoise", "-V 4", true},
    {"Mono48kBrownNoise", "-r 48000 -c 1", "synth 9 brownnoise", "-b 64", true},
    {"JointStereo32k", "-r 32000 -c 2", "synth 9 pinknoise pinknoise", "-m j -b 96", true},
    // MPEG-2 frames hold 576 samples; the filter bank's ring does not line up with them.
    {"Mpeg2At22k", "-r 22050 -c 2", "synth 9 pinknoise sine 300-3000", "-V 9", false},
    {"Mpeg2At16kMono", "-r 16000 -c 1", "synth 9 brownnoise", "-b 32", false},
};

class Mp3Halves : public ::testing::TestWithParam<HalvesCase> {
protected:
    void SetUp() override {
        for (const char* tool : {"sox", "lame"})
            if (!testsupport::haveTool(tool))
                GTEST_SKIP() << "'" << tool << "' is not installed; the MP3 fixtures cannot be made";
    }

    Bytes encode(const HalvesCase& c) {
        const std::string name = dir.file(c.name);
        const std::string command = std::string("sox ") + c.input + " -n -b 16 " + name + ".wav " + c.synth +
                                    " && lame --quiet " + c.lameOptions + " " + name + ".wav " + name +
                                    ".mp3";
        if (!testsupport::runShell(command))
            ADD_FAILURE() << "fixture command failed: " << command;
        return testsupport::readFile(name + ".mp3");
    }

    testsupport::ScratchDir dir{"mp3-halves"};
};

using testsupport::expectSameSamples;

Audio decodeOnePass(const Bytes& bytes) {
    SongBytes song = SongBytes::inMemory(bytes.data(), bytes.size());
    return decodeMp3(song, Mp3Threads::onePass);
}

std::optional<Audio> decodeHalves(const Bytes& bytes) {
    SongBytes song = SongBytes::inMemory(bytes.data(), bytes.size());
    return decodeMp3InHalves(song);
}

TEST_P(Mp3Halves, JoinBitForBitIntoTheOnePassDecode) {
    const Bytes bytes = encode(GetParam());
    const Audio whole = decodeOnePass(bytes);
    const std::optional<Audio> halves = decodeHalves(bytes);
    if (!GetParam().split) {
        EXPECT_FALSE(halves.has_value()) << "an MPEG-2 stream must keep one pass";
        return;
    }
    ASSERT_TRUE(halves.has_value()) << "a clean stream must be split";
    expectSameSamples(whole, *halves);
}

INSTANTIATE_TEST_SUITE_P(Encodings, Mp3Halves, ::testing::ValuesIn(kHalvesCases),
                         [](const ::testing::TestParamInfo<HalvesCase>& info) {
                             return std::string(info.param.name);
                         });

class Mp3HalvesDamaged : public Mp3Halves {};

// Streams the halves cannot promise to join: the song still decodes to the one-pass samples,
// and a change of format still gives its message.
TEST_F(Mp3HalvesDamaged, OddStreamsGiveTheOnePassSamplesOrAreLeftToIt) {
    const Bytes clean = encode(kHalvesCases[0]);
    Bytes junkInMiddle = clean;
    junkInMiddle.insert(junkInMiddle.begin() + junkInMiddle.size() / 2, 5000, 0x5A);
    Bytes truncated(clean.begin(), clean.end() - 301);
    for (Bytes* bytes : {&junkInMiddle, &truncated}) {
        // Junk may also read as a frame of another format, which one pass refuses.
        std::optional<Audio> whole;
        std::string refusal;
        try {
            whole = decodeOnePass(*bytes);
        } catch (const std::runtime_error& e) {
            refusal = e.what();
        }
        std::optional<Audio> halves;
        try {
            halves = decodeHalves(*bytes);
        } catch (const std::runtime_error& e) { // refused at its start, as one pass refuses it
            EXPECT_EQ(e.what(), refusal);
            continue;
        }
        if (!whole)
            EXPECT_FALSE(halves.has_value()) << "one pass refuses it: " << refusal;
        else if (halves)
            expectSameSamples(*whole, *halves);
    }

    // A 48 kHz stream after the 44.1 kHz one: the second decoder starts in the other format.
    HalvesCase other = kHalvesCases[0];
    other.name = "Other";
    other.input = "-r 48000 -c 2";
    Bytes changing = clean;
    const Bytes tail = encode(other);
    changing.insert(changing.end(), tail.begin(), tail.end());
    EXPECT_FALSE(decodeHalves(changing).has_value());
    SongBytes song = SongBytes::inMemory(changing.data(), changing.size());
    EXPECT_THROW(decodeMp3(song, Mp3Threads::automatic), std::runtime_error);
}

// Songs of a minute or more take the two-thread way on their own; shorter ones keep one pass.
TEST_F(Mp3HalvesDamaged, LongSongTakesTwoHalvesAndDecodesAsOnePassDoes) {
    struct Length {
        const char* seconds;
        DecodePath expected;
    };
    for (const Length length : {Length{"61", DecodePath::twoHalves}, Length{"50", DecodePath::onePass}}) {
        SCOPED_TRACE(std::string(length.seconds) + " s");
        const std::string name = std::string("Song") + length.seconds;
        const std::string synth = std::string("synth ") + length.seconds + " whitenoise sine 220-5000";
        HalvesCase song = kHalvesCases[1];
        song.name = name.c_str();
        song.synth = synth.c_str();
        const Bytes bytes = encode(song);
        SongBytes view = SongBytes::inMemory(bytes.data(), bytes.size());
        DecodePath taken =
            length.expected == DecodePath::onePass ? DecodePath::twoHalves : DecodePath::onePass;
        const Audio automatic = decodeMp3(view, Mp3Threads::automatic, taken);
        EXPECT_EQ(taken, length.expected);
        expectSameSamples(decodeOnePass(bytes), automatic);
    }
}

} // namespace
} // namespace ensemble
