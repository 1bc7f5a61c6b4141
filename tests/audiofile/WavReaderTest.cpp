/*
 * Checks how loadAudioFile turns WAV bytes into an Audio of interleaved stereo floats, and which
 * message a refused file gives. Files are built in memory from chunks, written to a scratch folder
 * and loaded through the public entry point, so size test, chunk walk, format choice and sample
 * decoding run together. Refusals form a table of one defect per row; accepted files go through
 * loadBytes, and the tests compare frames, rate and samples. Many inputs come in pairs on either
 * side of a border, such as 4409 and 4410 frames, so moving a limit by one breaks a test.
 */
#include "audiofile/AudioFileReader.hpp"
#include "audiofile/FileMessages.hpp"
#include "support/CaseNames.hpp"
#include "support/Checks.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

namespace ensemble {
namespace {

using testsupport::Bytes;
using testsupport::chunk;
using testsupport::concat;
using testsupport::ScratchDir;
using testsupport::WavFormat;

// The expected texts are held as std::string, so EXPECT_EQ compares characters rather than
// pointers. kSize serves both ends of the size range: a file of 43 bytes and one a byte above 256
// MiB.
const std::string kOpen = ensemble::kMsgCannotOpenSong;
const std::string kSize = ensemble::kMsgSongFileSize;
const std::string kDamaged = ensemble::damagedSongMessage("WAV");
const std::string kUnsupported = ensemble::kMsgImportUnsupported;
const std::string kDuration = ensemble::kMsgImportDuration;
const std::string kExtreme = ensemble::extremeSongMessage("WAV");
// Content that is no WAV and holds no MPEG stream either.
const std::string kNotAudio = ensemble::kMsgNotAudio;

const WavFormat kCd{}; // 16-bit stereo 44.1 kHz
// The values are format tag, channels, rate and bits. Some cases add a fifth, the bytes per frame,
// and a sixth, the sub-format of an extensible header (tag 0xFFFE).
const WavFormat kMono16k{1, 1, 16000, 16};

// Keeps only the text of the failure; a loaded Audio is dropped.
std::string loadError(const std::string& path) {
    return testsupport::failureOf([&] { loadAudioFile(path); });
}

// Adds raw bytes behind a finished file. The header is left alone, so its RIFF size field does not
// count the tail.
Bytes withTail(const Bytes& file, const Bytes& tail) {
    return concat({file, tail});
}

// Each list holds three bytes, lowest first, and the left channel comes before the right one, as
// in the data chunk.
Bytes onePcm24Frame(std::initializer_list<uint8_t> left, std::initializer_list<uint8_t> right) {
    return concat({Bytes(left), Bytes(right)});
}

Bytes repeat(const Bytes& frame, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// The file is described by a function, not by its bytes, so each one is built only when its own
// test runs and the table stays small in memory.
struct RefusalCase {
    const char* name;
    std::function<Bytes()> make;
    std::string message;
};

// GoogleTest finds this overload by its name and prints the case's name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class WavRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WavRefusals, FailWithTheirMessage) {
    const RefusalCase& c = GetParam();
    ScratchDir dir("wav-refusal");
    const std::string path = dir.file("song.wav");
    testsupport::writeFile(path, c.make());
    EXPECT_EQ(loadError(path), c.message);
}

// 4410 frames of 4 bytes, 17640 bytes in all, last exactly 0.1 seconds at 44.1 kHz, the shortest
// length accepted. It must stay below kCd, which it reads: constants of one source file are
// initialised from top to bottom.
const Bytes k4410Frames = testsupport::silence(kCd, 4410);

INSTANTIATE_TEST_SUITE_P(
    Cases, WavRefusals,
    ::testing::Values(
        RefusalCase{"bytes43",
                    [] {
                        Bytes b = testsupport::wavFile(kCd, {});
                        // Header and no data make 44 bytes; one less falls under the size test.
                        // The next case keeps all 44 and gets a different message, which fixes the
                        // lower border.
                        b.pop_back();
                        return b;
                    },
                    kSize},
        RefusalCase{"canonical44ByteHeaderWithoutData", [] { return testsupport::wavFile(kCd, {}); },
                    kUnsupported},
        RefusalCase{"riffWithoutWaveGoesToMp3",
                    [] {
                        Bytes b = testsupport::wavFile(kCd, k4410Frames);
                        // Offset 8 holds the form type after "RIFF" and the size. With "WAVE"
                        // overwritten the file is not taken for a WAV at all, so it is not
                        // reported as a damaged one.
                        std::copy_n("AVI ", 4, b.begin() + 8);
                        return b;
                    },
                    kNotAudio},
        RefusalCase{"textNamedWav", [] { return Bytes(200, 'x'); }, kNotAudio},
        RefusalCase{"dataClaimsTooMuch",
                    [] {
                        // The header claims 17644 bytes and 17640 follow. The excess is one whole
                        // frame, so the refusal comes from the missing bytes and not from a
                        // partial frame.
                        return concat({testsupport::riffWave({chunk("fmt ", testsupport::fmtContent(kCd))}),
                                       testsupport::chunkHeader("data", 4 * 4410 + 4), k4410Frames});
                    },
                    kDamaged},
        RefusalCase{"eightTrailingBytesNotAnEmptyChunk",
                    [] {
                        // Eight bytes are enough for a chunk header. This one reads as a chunk of
                        // size 1 (1, 0, 0, 0 with the lowest byte first) whose content byte is not
                        // there. With size 0 it would be accepted, as "tail8" in ChunkWalkEndRules
                        // shows.
                        return withTail(testsupport::wavFile(kCd, k4410Frames), {0, 0, 0, 0, 1, 0, 0, 0});
                    },
                    kDamaged},
        RefusalCase{"oddChunkMissingItsLastByte",
                    [] {
                        // The LIST chunk declares 9 bytes and is left with 8. A missing pad byte
                        // alone is tolerated, so the cut has to reach into the content.
                        Bytes b =
                            testsupport::riffWave({chunk("fmt ", testsupport::fmtContent(kCd)),
                                                   chunk("data", k4410Frames), chunk("LIST", Bytes(9, 1))});
                        b.resize(b.size() - 2); // one content byte and the pad byte missing
                        return b;
                    },
                    kDamaged},
        RefusalCase{"frames4409", [] { return testsupport::wavFile(kCd, testsupport::silence(kCd, 4409)); },
                    kDuration},
        RefusalCase{"mono16kFrames1599",
                    [] { return testsupport::wavFile(kMono16k, testsupport::silence(kMono16k, 1599)); },
                    kDuration},
        RefusalCase{"pcm24In32BitContainers",
                    [] {
                        // The 8 bytes per frame are 2 channels of 4 bytes, though only 24 bits are
                        // used. The plain 24-bit layout of 6 bytes per frame is accepted
                        // elsewhere, so it is the container width that is refused.
                        return testsupport::wavFile({1, 2, 44100, 24, 8}, Bytes(8 * 4410, 0));
                    },
                    kUnsupported},
        RefusalCase{"pcm8",
                    [] {
                        return testsupport::wavFile({1, 2, 44100, 8}, Bytes(2 * 4410, 0));
                    },
                    kUnsupported},
        RefusalCase{"pcm20",
                    [] {
                        // 20 bits stored in 3 bytes take the same room as 24-bit samples, so the
                        // bit count itself has to be looked at.
                        return testsupport::wavFile({1, 1, 44100, 20, 3}, Bytes(3 * 4410, 0));
                    },
                    kUnsupported},
        RefusalCase{"float16",
                    [] {
                        return testsupport::wavFile({3, 2, 44100, 16}, Bytes(4 * 4410, 0));
                    },
                    kUnsupported},
        RefusalCase{"adpcm",
                    [] {
                        return testsupport::wavFile({2, 2, 44100, 16}, Bytes(4 * 4410, 0));
                    },
                    kUnsupported},
        RefusalCase{"threeChannels",
                    [] {
                        return testsupport::wavFile({1, 3, 44100, 16}, Bytes(6 * 4410, 0));
                    },
                    kUnsupported},
        RefusalCase{"rate15999",
                    [] {
                        return testsupport::wavFile({1, 2, 15999, 16}, Bytes(4 * 4410, 0));
                    },
                    kUnsupported},
        RefusalCase{"rate96001",
                    [] {
                        // 9601 frames last just over 0.1 seconds at this rate, so the file is long
                        // enough and only the rate can be the reason.
                        return testsupport::wavFile({1, 2, 96001, 16}, Bytes(4 * 9601, 0));
                    },
                    kUnsupported},
        RefusalCase{"partialLastFrame", [] { return testsupport::wavFile(kCd, Bytes(4 * 4410 + 2, 0)); },
                    kUnsupported},
        RefusalCase{"noDataChunk",
                    [] {
                        return testsupport::riffWave(
                            {chunk("fmt ", testsupport::fmtContent(kCd)), chunk("junk", k4410Frames)});
                    },
                    kUnsupported},
        RefusalCase{
            "shortFmtIgnored",
            [] {
                // A fmt chunk needs at least 16 bytes to hold the basic fields. The chunk is
                // whole, so the walk carries on, and the file ends up unsupported rather than
                // damaged.
                return testsupport::riffWave({chunk("fmt ", Bytes(14, 1)), chunk("data", k4410Frames)});
            },
            kUnsupported},
        RefusalCase{"extensibleWithUnknownSubFormat",
                    [] {
                        // Sub-format 2 is refused, while 1 (PCM) and 3 (float) are accepted in the
                        // tests below.
                        return testsupport::wavFile({0xFFFE, 2, 44100, 16, 0, 2}, k4410Frames);
                    },
                    kUnsupported},
        RefusalCase{"floatAbove8",
                    [] {
                        // Floats near 8 are 2^-20 apart, so 8.000001f becomes the very next float
                        // above 8: the smallest excess this format can express.
                        return testsupport::wavFile(
                            {3, 1, 16000, 32}, testsupport::float32(std::vector<float>(1600, 8.000001f)));
                    },
                    kExtreme},
        RefusalCase{"floatNaN",
                    [] {
                        std::vector<float> s(3200, 0.0f);
                        // The right channel of the last of 1600 frames, so the check has to look
                        // at both channels and reach the end of the data.
                        s[3199] = std::numeric_limits<float>::quiet_NaN();
                        return testsupport::wavFile({3, 2, 16000, 32}, testsupport::float32(s));
                    },
                    kExtreme},
        RefusalCase{"floatInfinity",
                    [] {
                        std::vector<float> s(1600, 0.0f);
                        s[5] = -std::numeric_limits<float>::infinity();
                        return testsupport::wavFile({3, 1, 16000, 32}, testsupport::float32(s));
                    },
                    kExtreme},
        RefusalCase{"doubleJustAbove8",
                    [] {
                        std::vector<double> s(3200, 0.0);
                        // As a float this value would round to -8.0f and be accepted, so the limit
                        // must be tested on the double, before narrowing.
                        s[2] = -8.0000000001;
                        return testsupport::wavFile({3, 2, 16000, 64}, testsupport::float64(s));
                    },
                    kExtreme}),
    testsupport::namedBy(&RefusalCase::name));

TEST(WavReader, MissingFileOrFolderDoesNotOpen) {
    ScratchDir dir("wav-missing");
    EXPECT_EQ(loadError(dir.file("nothing.wav")), kOpen);
    // A folder exists but holds no bytes to load; it must give the same message as a missing file.
    EXPECT_EQ(loadError(dir.path()), kOpen);
}

// Sparse files: the size test must pass at exactly 256 MiB and fail one byte above.
TEST(WavReader, SizeLimitIs256MiBInclusive) {
    ScratchDir dir("wav-256mib");
    const uint64_t limit = 268435456;
    // The data chunk claims limit - 44 bytes. With the 44 bytes of header that fills the file
    // exactly, so the chunk walk finds nothing wrong.
    const Bytes head = concat({testsupport::riffWave({chunk("fmt ", testsupport::fmtContent(kCd))}),
                               testsupport::chunkHeader("data", static_cast<uint32_t>(limit - 44))});
    ASSERT_EQ(head.size(), 44u);
    testsupport::writeSparseFile(dir.file("exact.wav"), head, limit);
    // Past the size test and the chunk walk: 67 million frames are simply too long.
    EXPECT_EQ(loadError(dir.file("exact.wav")), kDuration);
    // The header is the same and one stray byte follows the data. The chunk walk would tolerate
    // that byte, so only a size test made before it can give this message.
    testsupport::writeSparseFile(dir.file("over.wav"), head, limit + 1);
    EXPECT_EQ(loadError(dir.file("over.wav")), kSize);
}

TEST(WavReader, SixHundredSecondsAt44100) {
    ScratchDir dir("wav-600s");
    const WavFormat mono{1, 1, 44100, 16};
    // 600 x 44100 = 26460000 frames, the longest length accepted. The sparse part of the file
    // reads as zeros, so no 53 MB of silence has to be written.
    const uint64_t frames = 26460000;
    const Bytes head = concat({testsupport::riffWave({chunk("fmt ", testsupport::fmtContent(mono))}),
                               testsupport::chunkHeader("data", static_cast<uint32_t>(2 * frames))});
    testsupport::writeSparseFile(dir.file("600.wav"), head, 44 + 2 * frames);
    const Audio audio = loadAudioFile(dir.file("600.wav"));
    EXPECT_EQ(audio.frames(), frames);
    EXPECT_EQ(audio.rate, 44100u);

    // One more mono frame, 2 bytes, is enough to be refused.
    const Bytes over = concat({testsupport::riffWave({chunk("fmt ", testsupport::fmtContent(mono))}),
                               testsupport::chunkHeader("data", static_cast<uint32_t>(2 * frames + 2))});
    testsupport::writeSparseFile(dir.file("601.wav"), over, 44 + 2 * frames + 2);
    EXPECT_EQ(loadError(dir.file("601.wav")), kDuration);
}

// The name only keeps the scratch folders apart. Unlike loadError this catches nothing: if the
// load throws, the exception leaves the test body and GoogleTest reports a failure.
Audio loadBytes(const std::string& name, const Bytes& bytes) {
    ScratchDir dir("wav-load-" + name);
    testsupport::writeFile(dir.file("song.wav"), bytes);
    return loadAudioFile(dir.file("song.wav"));
}

// The accepting side of the "frames4409" and "mono16kFrames1599" refusals: 4410 / 44100 and 1600 /
// 16000 are both 0.1 seconds.
TEST(WavReader, ShortestAcceptedLength) {
    EXPECT_EQ(loadBytes("4410", testsupport::wavFile(kCd, k4410Frames)).frames(), 4410u);
    EXPECT_EQ(
        loadBytes("1600", testsupport::wavFile(kMono16k, testsupport::silence(kMono16k, 1600))).frames(),
        1600u);
}

TEST(WavReader, Pcm16StereoValuesAndOrder) {
    std::vector<float> s(2 * 4410, 0.0f);
    Bytes data = testsupport::silence(kCd, 4410);
    // Two frames, left before right. memcpy keeps the machine's byte order, so this relies on a
    // little-endian host to match the file format.
    const int16_t values[4] = {-32768, 32767, 16384, -1};
    std::memcpy(data.data(), values, sizeof values);
    const Audio a = loadBytes("pcm16", testsupport::wavFile(kCd, data));
    ASSERT_EQ(a.frames(), 4410u);
    // The divisor is 32768, so the lowest code is exactly -1 and the highest stays one step below
    // 1. The results are exact in float, which allows plain equality.
    EXPECT_EQ(a.samples[0], -1.0f);
    EXPECT_EQ(a.samples[1], 32767.0f / 32768.0f);
    EXPECT_EQ(a.samples[2], 0.5f);
    EXPECT_EQ(a.samples[3], -1.0f / 32768.0f);
}

TEST(WavReader, Pcm24ExtremesAndExtensibleAgree) {
    // Read with the lowest byte first these are 0x800000 = -8388608 and 0x7FFFFF = 8388607, the
    // two ends of the 24-bit range.
    const Bytes frame = onePcm24Frame({0x00, 0x00, 0x80}, {0xFF, 0xFF, 0x7F});
    const Bytes data = repeat(frame, 4410);
    const Audio plain = loadBytes("pcm24", testsupport::wavFile({1, 2, 44100, 24}, data));
    ASSERT_EQ(plain.frames(), 4410u);
    EXPECT_EQ(plain.samples[0], -1.0f);
    EXPECT_EQ(plain.samples[1], static_cast<float>(8388607.0 / 8388608.0));
    // The last frame ends the file: decoded like every other one, without reading past it.
    EXPECT_EQ(plain.samples[2 * 4409], -1.0f);
    EXPECT_EQ(plain.samples[2 * 4409 + 1], static_cast<float>(8388607.0 / 8388608.0));
    const Audio extensible = loadBytes("ext24", testsupport::wavFile({0xFFFE, 2, 44100, 24, 0, 1}, data));
    EXPECT_EQ(extensible.samples, plain.samples);
    EXPECT_EQ(extensible.rate, 44100u);
}

TEST(WavReader, Pcm24MonoUpToTheLastByte) {
    Bytes data;
    // The values run from -3000000 to 3554301, inside the 24-bit range; the mask keeps the low
    // three bytes of a negative number. Neighbouring samples differ, so a decoder that strays by a
    // byte or a sample is noticed.
    for (int i = 0; i < 1600; ++i)
        testsupport::appendLe(data, static_cast<uint32_t>(i * 4099 - 3000000) & 0xFFFFFF, 3);
    const Audio a = loadBytes("pcm24mono", testsupport::wavFile({1, 1, 16000, 24}, data));
    ASSERT_EQ(a.frames(), 1600u);
    for (int i = 0; i < 1600; ++i) {
        const float expected = static_cast<float>((i * 4099 - 3000000) / 8388608.0);
        ASSERT_EQ(a.samples[2 * i], expected) << i;
        ASSERT_EQ(a.samples[2 * i + 1], expected) << i;
    }
}

TEST(WavReader, Pcm32AndExtensibleFloat) {
    Bytes pcm;
    for (int i = 0; i < 1600; ++i)
        testsupport::appendLe(pcm, i % 2 ? 0x80000000u : 0x40000000u, 4);
    const Audio a = loadBytes("pcm32", testsupport::wavFile({1, 1, 16000, 32}, pcm));
    // 0x40000000 / 2^31 = 0.5, and 0x80000000 is the most negative value, -1. The input is mono
    // and doubled, so index 2 is the second sample of the file.
    EXPECT_EQ(a.samples[0], 0.5f);
    EXPECT_EQ(a.samples[2], -1.0f);

    std::vector<float> s(3200, -0.125f);
    const Audio f =
        loadBytes("extfloat", testsupport::wavFile({0xFFFE, 2, 16000, 32, 0, 3}, testsupport::float32(s)));
    EXPECT_EQ(f.samples, s);
}

TEST(WavReader, FloatPeakOfExactly8IsKeptAsIs) {
    std::vector<float> s(3200, 0.25f);
    s[0] = 8.0f;
    s[1] = -8.0f;
    // A tiny value next to the peaks of 8 shows that the samples are neither normalised nor passed
    // through an integer format.
    s[2] = 1e-30f;
    EXPECT_EQ(loadBytes("float8", testsupport::wavFile({3, 2, 16000, 32}, testsupport::float32(s))).samples,
              s);

    std::vector<double> d(1600, 0.0);
    d[0] = -8.0;
    d[1] = 0.1;
    const Audio narrow =
        loadBytes("double8", testsupport::wavFile({3, 1, 16000, 64}, testsupport::float64(d)));
    // Doubles are narrowed to the nearest float. Indices 2 and 3 are both channels of the second
    // mono frame.
    EXPECT_EQ(narrow.samples[0], -8.0f);
    EXPECT_EQ(narrow.samples[2], 0.1f);
    EXPECT_EQ(narrow.samples[3], 0.1f);
}

TEST(WavReader, MonoIsDuplicatedToBothChannels) {
    std::vector<float> s(1600);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = std::sin(0.01f * i);
    const Audio a = loadBytes("mono", testsupport::wavFile({3, 1, 16000, 32}, testsupport::float32(s)));
    ASSERT_EQ(a.frames(), 1600u);
    for (size_t i = 0; i < s.size(); ++i) {
        ASSERT_EQ(a.samples[2 * i], s[i]);
        ASSERT_EQ(a.samples[2 * i + 1], s[i]);
    }
}

TEST(WavReader, ChunkWalkEndRules) {
    const Bytes plain = testsupport::wavFile(kCd, k4410Frames);
    // An odd LIST chunk with its pad byte ahead of the data.
    const Bytes list = testsupport::riffWave({chunk("fmt ", testsupport::fmtContent(kCd)),
                                              chunk("LIST", Bytes(7, 'a')), chunk("data", k4410Frames)});
    // If the pad byte after the 7 content bytes were not skipped, the next header would be read
    // one byte early and the data chunk missed.
    EXPECT_EQ(loadBytes("list", list).frames(), 4410u);
    // Up to seven bytes cannot hold a chunk header, so they are ignored. Eight zero bytes can:
    // they read as a chunk of size 0, which is complete.
    EXPECT_EQ(loadBytes("tail3", withTail(plain, {1, 2, 3})).frames(), 4410u);
    EXPECT_EQ(loadBytes("tail7", withTail(plain, {1, 2, 3, 4, 5, 6, 7})).frames(), 4410u);
    EXPECT_EQ(loadBytes("tail8", withTail(plain, Bytes(8, 0))).frames(), 4410u);
    // A last odd chunk without its pad byte ends the walk cleanly.
    EXPECT_EQ(loadBytes("nopad", withTail(plain, chunk("note", {'x'}))).frames(), 4410u);
    // Spelled out by hand so that the file really stops after the one content byte.
    const Bytes unpadded = withTail(plain, Bytes{'n', 'o', 't', 'e', 1, 0, 0, 0, 'x'});
    EXPECT_EQ(loadBytes("nopad2", unpadded).frames(), 4410u);
    // The RIFF size field is not trusted.
    Bytes wrongRiffSize = plain;
    // The true size, 17676, fits in the two low bytes, so clearing them makes the field 0. The
    // walk must go by the real length of the file.
    wrongRiffSize[4] = wrongRiffSize[5] = 0;
    EXPECT_EQ(loadBytes("riffsize", wrongRiffSize).frames(), 4410u);
}

TEST(WavReader, LastFmtAndDataChunksWinInAnyOrder) {
    // The data comes before its format, so nothing can be decoded until the walk has ended. A
    // wrong pairing shows: the first data chunk has 3400 bytes, only 850 frames under the last fmt
    // chunk, and the first fmt chunk would give a rate of 16000.
    Bytes first = testsupport::silence(kMono16k, 1700);
    Bytes second = testsupport::pcm16(std::vector<float>(2 * 4410, 0.5f));
    const Bytes file =
        testsupport::riffWave({chunk("data", first), chunk("fmt ", testsupport::fmtContent(kMono16k)),
                               chunk("data", second), chunk("fmt ", testsupport::fmtContent(kCd))});
    const Audio a = loadBytes("lastwins", file);
    EXPECT_EQ(a.rate, 44100u);
    ASSERT_EQ(a.frames(), 4410u);
    // The tolerance covers the rounding to 16 bits, where one step is about 0.00003.
    EXPECT_NEAR(a.samples[0], 0.5f, 1e-4);
    EXPECT_NEAR(a.samples.back(), 0.5f, 1e-4);
}

} // namespace
} // namespace ensemble
