// MP3 fixtures are made at test time with sox and lame, so no encoded binaries are committed.
#include "audiofile/Mp3Decoder.hpp"
#include "audiofile/AudioFileReader.hpp"
#include "audiofile/FileMessages.hpp"
#include "support/Checks.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace ensemble {
namespace {

using testsupport::Bytes;
using testsupport::concat;
using testsupport::ScratchDir;

const std::string kInvalid = kMsgNotASong;
const std::string kNotAudio = kMsgNotAudio;
const std::string kUnsupported = unsupportedSongMessage("MP3");
const std::string kFormatChange = kMsgMp3FormatChange;
// MP3 names each side of its length limit apart; the other formats share one text.
const std::string kTooLong = kMsgMp3TooLong;
const std::string kTooShort = kMsgMp3TooShort;

std::string decodeError(const Bytes& bytes) {
    return testsupport::failureOf([&] { decodeMp3(bytes.data(), bytes.size()); });
}

class Mp3Decoder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"sox", "lame"})
            if (!testsupport::haveTool(tool))
                GTEST_SKIP() << "'" << tool << "' is not installed; the MP3 fixtures cannot be made";
    }

    // A tone of exactly `samples` frames, encoded by lame with `lameOptions`.
    Bytes encode(uint32_t rate, int channels, uint64_t samples, const std::string& lameOptions) {
        const std::string name = dir.file("tone" + std::to_string(counter++));
        const std::string rateAndChannels = "-r " + std::to_string(rate) + " -c " + std::to_string(channels);
        // The rate goes before -n as well: sox counts the synth length at the input rate.
        const std::string command = "sox " + rateAndChannels + " -n -b 16 " + name + ".wav synth " +
                                    std::to_string(samples) + "s sine 300-3000 gain -3 && lame --quiet " +
                                    lameOptions + " " + name + ".wav " + name + ".mp3";
        if (!testsupport::runShell(command))
            ADD_FAILURE() << "fixture command failed: " << command;
        return testsupport::readFile(name + ".mp3");
    }

    ScratchDir dir{"mp3"};
    int counter = 0;
};

Bytes head(const Bytes& bytes, size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + std::min(count, bytes.size()));
}

Bytes synchsafe(uint32_t size) {
    return {uint8_t(size >> 21 & 0x7F), uint8_t(size >> 14 & 0x7F), uint8_t(size >> 7 & 0x7F),
            uint8_t(size & 0x7F)};
}

// An ID3v2.3 tag holding one APIC frame of `pictureBytes` random bytes (frame syncs included).
Bytes id3v2WithPicture(size_t pictureBytes) {
    std::mt19937 gen(42);
    Bytes frame{'A', 'P', 'I', 'C'};
    const std::string mime = "image/jpeg";
    Bytes content{0};
    content.insert(content.end(), mime.begin(), mime.end());
    content.push_back(0);
    content.push_back(3);
    content.push_back(0);
    for (size_t i = 0; i < pictureBytes; ++i)
        content.push_back(static_cast<uint8_t>(gen()));
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(static_cast<uint8_t>(content.size() >> shift));
    frame.push_back(0);
    frame.push_back(0);
    frame.insert(frame.end(), content.begin(), content.end());
    Bytes tag{'I', 'D', '3', 3, 0, 0};
    const Bytes size = synchsafe(static_cast<uint32_t>(frame.size()));
    tag.insert(tag.end(), size.begin(), size.end());
    tag.insert(tag.end(), frame.begin(), frame.end());
    return tag;
}

Bytes id3v1() {
    Bytes tag{'T', 'A', 'G'};
    tag.resize(128, 'z');
    return tag;
}

Bytes apeFooter() {
    Bytes item{5, 0, 0, 0, 0, 0, 0, 0, 'T', 'i', 't', 'l', 'e', 0, 'h', 'e', 'l', 'l', 'o'};
    auto footer = [&](uint32_t flags) {
        Bytes f{'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        testsupport::appendLe(f, 2000, 4);
        testsupport::appendLe(f, item.size() + 32, 4);
        testsupport::appendLe(f, 1, 4);
        testsupport::appendLe(f, flags, 4);
        f.resize(32, 0);
        return f;
    };
    Bytes out = footer(0xA0000000u);
    out.insert(out.end(), item.begin(), item.end());
    const Bytes end = footer(0x80000000u);
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

void expectWhole16Bit(const Audio& audio) {
    for (float x : audio.samples) {
        const float scaled = x * 32768.0f;
        ASSERT_EQ(scaled, std::floor(scaled)) << x;
        ASSERT_GE(x, -1.0f);
        ASSERT_LT(x, 1.0f);
    }
}

Audio decode(const Bytes& bytes) {
    return decodeMp3(bytes.data(), bytes.size());
}

TEST_F(Mp3Decoder, GaplessLengthIsTheSourceLength) {
    for (const std::string options : {"--cbr -b 192", "-V 4"}) {
        const Audio audio = decode(encode(44100, 2, 88323, options));
        EXPECT_EQ(audio.rate, 44100u) << options;
        EXPECT_EQ(audio.frames(), 88323u) << options;
        expectWhole16Bit(audio);
        // Not silence: the tone survived with a sensible level.
        EXPECT_GT(*std::max_element(audio.samples.begin(), audio.samples.end()), 0.3f) << options;
    }
}

// The encoder delay is removed exactly: the decoded tone lines up with its source at lag 0.
TEST_F(Mp3Decoder, GaplessAudioIsAlignedWithTheSource) {
    encode(44100, 1, 30000, "--cbr -b 192");
    const Audio source = loadAudioFile(dir.file("tone0.wav"));
    const Audio decoded = loadAudioFile(dir.file("tone0.mp3"));
    ASSERT_EQ(decoded.frames(), source.frames());
    auto correlation = [&](int lag) {
        double sum = 0;
        for (size_t i = 2000; i < 12000; ++i)
            sum += double(source.samples[2 * i]) * decoded.samples[2 * (i + lag)];
        return sum;
    };
    int best = 0;
    for (int lag = -1200; lag <= 1200; ++lag)
        if (correlation(lag) > correlation(best))
            best = lag;
    EXPECT_EQ(best, 0);
}

TEST_F(Mp3Decoder, MonoAt22050IsDuplicated) {
    const Audio audio = decode(encode(22050, 1, 30000, "-b 64"));
    EXPECT_EQ(audio.rate, 22050u);
    EXPECT_EQ(audio.frames(), 30000u);
    for (size_t i = 0; i < audio.samples.size(); i += 2)
        ASSERT_EQ(audio.samples[i], audio.samples[i + 1]) << "frame " << i / 2;
    expectWhole16Bit(audio);
}

TEST_F(Mp3Decoder, RatesBelow16kAreRefused) {
    EXPECT_EQ(decodeError(encode(11025, 2, 11025, "-b 32")), kUnsupported);
    EXPECT_EQ(decodeError(encode(8000, 1, 8000, "-b 16")), kUnsupported);
    EXPECT_EQ(decode(encode(16000, 1, 1600, "-b 32")).rate, 16000u);
}

TEST_F(Mp3Decoder, AChangeOfRateOrChannelsIsRefused) {
    const Bytes stereo44 = encode(44100, 2, 44100, "-b 128");
    EXPECT_EQ(decodeError(concat({stereo44, encode(48000, 2, 48000, "-b 128")})), kFormatChange);
    EXPECT_EQ(decodeError(concat({stereo44, encode(44100, 1, 44100, "-b 128")})), kFormatChange);
}

TEST_F(Mp3Decoder, TooShortStreams) {
    EXPECT_EQ(decodeError(encode(44100, 2, 4000, "-b 128")), kTooShort);
    // Without an Info frame and at 48 kHz / 128 kbps every frame is exactly 384 bytes.
    const Bytes raw = encode(48000, 2, 48000, "-t --cbr -b 128");
    ASSERT_EQ(raw[0], 0xFF);
    EXPECT_EQ(decodeError(head(raw, 3 * 384)), kTooShort);
    // The decoder needs a second frame header to lock onto the stream, so a lone frame reads as
    // no MPEG audio at all rather than as too short; either way the file is refused.
    EXPECT_EQ(decodeError(head(raw, 384)), kInvalid);
}

TEST_F(Mp3Decoder, NoMpegAudioIsInvalid) {
    EXPECT_EQ(decodeError({}), kNotAudio);
    EXPECT_THROW(decodeMp3(nullptr, 0), std::runtime_error);
    std::mt19937 gen(7);
    Bytes noise(200000);
    for (auto& b : noise)
        b = static_cast<uint8_t>(gen());
    EXPECT_EQ(decodeError(noise), kNotAudio);
    Bytes flac{'f', 'L', 'a', 'C'};
    flac.resize(5000, 0);
    EXPECT_EQ(decodeError(flac), kNotAudio);
    // An ID3v2 tag that claims more bytes than the file holds.
    Bytes tag{'I', 'D', '3', 3, 0, 0};
    const Bytes size = synchsafe(1000000);
    tag.insert(tag.end(), size.begin(), size.end());
    EXPECT_EQ(decodeError(concat({tag, encode(44100, 2, 8000, "-b 128")})), kInvalid);
}

TEST_F(Mp3Decoder, TagsAddNothingToTheLength) {
    const Bytes plain = encode(44100, 2, 50000, "-b 160");
    const Audio reference = decode(plain);
    ASSERT_EQ(reference.frames(), 50000u);
    const Bytes tagged = concat({id3v2WithPicture(300000), plain, apeFooter(), id3v1()});
    const Audio audio = decode(tagged);
    EXPECT_EQ(audio.frames(), 50000u);
    EXPECT_EQ(audio.samples, reference.samples);
}

// Ten minutes made from repeated frames: no bit reservoir and no Info frame, so every 144-byte
// frame of 16 kHz / 32 kbps decodes to 576 samples on its own.
TEST_F(Mp3Decoder, TenMinuteLimit) {
    const Bytes raw = encode(16000, 1, 16000, "-t --nores --cbr -b 32");
    ASSERT_EQ(raw.size() % 144, 0u);
    const size_t frameCount = raw.size() / 144;
    auto stream = [&](size_t frames) {
        Bytes out;
        out.reserve(frames * 144);
        while (out.size() < frames * 144) {
            const size_t take = std::min(raw.size(), frames * 144 - out.size());
            out.insert(out.end(), raw.begin(), raw.begin() + take);
        }
        return out;
    };
    ASSERT_GT(frameCount, 0u);
    const Audio fits = decode(stream(16666)); // 9 599 616 samples
    EXPECT_EQ(fits.frames(), 16666u * 576);
    EXPECT_EQ(decodeError(stream(16667)), kTooLong); // 9 600 192 > 16000 * 600
}

// A tiny file whose Info header claims 0x7FFFFFFF frames: the claim must not size the output.
TEST_F(Mp3Decoder, TheInfoHeaderClaimDoesNotSizeTheOutput) {
    Bytes bytes = encode(44100, 2, 6615, "--cbr -b 128");
    ASSERT_LT(bytes.size(), 4000u);
    const auto info = std::search(bytes.begin(), bytes.end(), std::begin("Info"), std::end("Info") - 1);
    ASSERT_NE(info, bytes.end());
    ASSERT_TRUE(info[7] & 1); // the frame-count field is present
    std::fill(info + 8, info + 12, 0xFF);
    info[8] = 0x7F;
    const Audio audio = decode(bytes);
    EXPECT_LT(audio.frames(), 10000u);
    // Room for what the stream really holds, not for 10 minutes of audio.
    EXPECT_LT(audio.samples.capacity(), 2u * 20000);
}

// The first frame must start within the first 2 MiB; past that the content is not an MP3 (the
// search through a large file of junk took seconds). Inside the stream junk is skipped.
TEST_F(Mp3Decoder, TheFirstFrameMustComeEarly) {
    const Bytes song = encode(44100, 2, 44100, "--cbr -b 128");
    EXPECT_EQ(decode(concat({Bytes(1 << 20, 0), song})).frames(), 44100u);
    EXPECT_EQ(decodeError(concat({Bytes(3 << 20, 0), song})), kNotAudio);
    // A tag is skipped whole and is no junk, however large its cover picture.
    EXPECT_EQ(decode(concat({id3v2WithPicture(3 << 20), song})).frames(), 44100u);
    // Without an Info frame and at 48 kHz / 128 kbps every frame is exactly 384 bytes.
    const Bytes raw = encode(48000, 2, 48000, "-t --cbr -b 128");
    Bytes junkInside = concat({head(raw, 20 * 384), Bytes(3 << 20, 0)});
    junkInside.insert(junkInside.end(), raw.begin() + 20 * 384, raw.end());
    EXPECT_EQ(decode(junkInside).frames(), decode(raw).frames());
}

TEST_F(Mp3Decoder, LoaderDecidesByContentNotName) {
    testsupport::writeFile(dir.file("actually.wav"), encode(32000, 2, 7000, "-b 96"));
    const Audio audio = loadAudioFile(dir.file("actually.wav"));
    EXPECT_EQ(audio.rate, 32000u);
    EXPECT_EQ(audio.frames(), 7000u);
}

} // namespace
} // namespace ensemble
