// A large WAV is converted as two halves at once; the halves must give exactly the samples one
// pass front to back gives, bit for bit, and refuse a file with the message one pass gives.
// The halves meet on a boundary of the file pieces (SongBytes::kMaxView bytes), so the fixtures
// are a few pieces long.
#include "audiofile/FileMessages.hpp"
#include "audiofile/WavDecoderThreads.hpp"
#include "support/Checks.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>

namespace ensemble {
namespace {

using testsupport::Bytes;
using testsupport::WavFormat;

const std::string kIncomplete = kMsgFileIncomplete;
const std::string kExtreme = extremeSongMessage("WAV");

struct Encoding {
    const char* name;
    WavFormat format;
};

const Encoding kEncodings[] = {
    {"Pcm16Mono", {1, 1, 48000, 16}},   {"Pcm16Stereo", {1, 2, 48000, 16}},
    {"Pcm24Mono", {1, 1, 48000, 24}},   {"Pcm24Stereo", {1, 2, 96000, 24}},
    {"Pcm32Mono", {1, 1, 44100, 32}},   {"Pcm32Stereo", {1, 2, 44100, 32}},
    {"Float32Mono", {3, 1, 48000, 32}}, {"Float32Stereo", {3, 2, 96000, 32}},
    {"Float64Mono", {3, 1, 22050, 64}}, {"Float64Stereo", {3, 2, 48000, 64}},
};

void PrintTo(const Encoding& c, std::ostream* os) {
    *os << c.name;
}

uint64_t frameBytes(const WavFormat& format) {
    return uint64_t(format.channels) * format.bits / 8;
}

/** Frames in one piece of the file, the unit the halves are split on. */
uint64_t pieceFrames(const WavFormat& format) {
    return SongBytes::kMaxView / frameBytes(format);
}

/** Noise filling the whole range of the encoding; floats within [-2, 2], with sign changes,
    values that round when narrowed to float, and tiny ones. */
Bytes noise(const WavFormat& format, uint64_t frames, uint32_t seed) {
    std::mt19937 random(seed);
    const uint64_t samples = frames * format.channels;
    if (format.tag == 1) {
        Bytes data(samples * format.bits / 8);
        for (uint8_t& byte : data)
            byte = static_cast<uint8_t>(random());
        return data;
    }
    std::uniform_real_distribution<double> level(-2.0, 2.0);
    if (format.bits == 32) {
        std::vector<float> values(samples);
        for (float& v : values)
            v = static_cast<float>(level(random));
        values[0] = 1e-40f;
        return testsupport::float32(values);
    }
    std::vector<double> values(samples);
    for (double& v : values)
        v = level(random);
    values[0] = 1e-300;
    return testsupport::float64(values);
}

/** Where the sample of `frame` (first channel) lies in a canonical file. */
size_t sampleOffset(const WavFormat& format, uint64_t frame) {
    return testsupport::wavFile(format, {}).size() + frame * frameBytes(format);
}

/** Overwrites the first channel of `frame` with `value` in a float file. */
void putFloat(Bytes& file, const WavFormat& format, uint64_t frame, double value) {
    const size_t at = sampleOffset(format, frame);
    if (format.bits == 32) {
        const float narrow = static_cast<float>(value);
        std::memcpy(&file[at], &narrow, sizeof narrow);
    } else {
        std::memcpy(&file[at], &value, sizeof value);
    }
}

using testsupport::expectSameSamples;

Audio decodeOnePass(const Bytes& file) {
    SongBytes bytes = SongBytes::inMemory(file.data(), file.size());
    return decodeWav(bytes, WavThreads::onePass);
}

std::optional<Audio> decodeHalves(const Bytes& file) {
    SongBytes bytes = SongBytes::inMemory(file.data(), file.size());
    return decodeWavInHalves(bytes);
}

class WavHalves : public ::testing::TestWithParam<Encoding> {};

// Lengths around the split: one piece and a frame (the second half is a single frame), two
// pieces less or more a frame, an exact number of pieces, and odd lengths of a few pieces.
TEST_P(WavHalves, JoinBitForBitIntoTheOnePassDecode) {
    const WavFormat format = GetParam().format;
    const uint64_t piece = pieceFrames(format);
    for (const uint64_t frames :
         {piece + 1, 2 * piece - 1, 2 * piece, 2 * piece + 1, 3 * piece + 7, 4 * piece - 3}) {
        SCOPED_TRACE("frames " + std::to_string(frames));
        const Bytes file = testsupport::wavFile(format, noise(format, frames, static_cast<uint32_t>(frames)));
        const Audio whole = decodeOnePass(file);
        ASSERT_EQ(whole.frames(), frames);
        const std::optional<Audio> halves = decodeHalves(file);
        ASSERT_TRUE(halves.has_value()) << "a file of more than one piece must be split";
        expectSameSamples(whole, *halves);
    }
}

// A file of one piece has no second half; the decode of such a file stays on one thread.
TEST_P(WavHalves, OnePieceIsNotSplit) {
    const WavFormat format = GetParam().format;
    const Bytes file = testsupport::wavFile(format, noise(format, pieceFrames(format), 7));
    EXPECT_FALSE(decodeHalves(file).has_value());
    EXPECT_EQ(decodeOnePass(file).frames(), pieceFrames(format));
}

INSTANTIATE_TEST_SUITE_P(Encodings, WavHalves, ::testing::ValuesIn(kEncodings),
                         [](const ::testing::TestParamInfo<Encoding>& info) {
                             return std::string(info.param.name);
                         });

struct AutomaticCase {
    const char* name;
    uint64_t pieces; // sample data in pieces of the file, plus 3 frames
    DecodePath expected;
};

// From four megabytes of samples on, a song takes the two-thread way on its own; below, starting
// the second thread would cost about what it saves.
const AutomaticCase kAutomaticCases[] = {
    {"FivePiecesSplit", 5, DecodePath::twoHalves},
    {"ThreePiecesStayWhole", 3, DecodePath::onePass},
};

void PrintTo(const AutomaticCase& c, std::ostream* os) {
    *os << c.name;
}

class WavHalvesAutomatic : public ::testing::TestWithParam<AutomaticCase> {};

TEST_P(WavHalvesAutomatic, TakesTheWayItsSizeCallsForAndDecodesAsOnePassDoes) {
    const WavFormat format = kEncodings[3].format; // 24-bit stereo
    const Bytes file =
        testsupport::wavFile(format, noise(format, GetParam().pieces * pieceFrames(format) + 3, 11));
    SongBytes bytes = SongBytes::inMemory(file.data(), file.size());
    DecodePath taken =
        GetParam().expected == DecodePath::onePass ? DecodePath::twoHalves : DecodePath::onePass;
    const Audio automatic = decodeWav(bytes, WavThreads::automatic, taken);
    EXPECT_EQ(taken, GetParam().expected);
    expectSameSamples(decodeOnePass(file), automatic);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WavHalvesAutomatic, ::testing::ValuesIn(kAutomaticCases),
                         [](const ::testing::TestParamInfo<AutomaticCase>& info) {
                             return std::string(info.param.name);
                         });

struct ExtremeCase {
    const char* name;
    double value;
    /** Where the value sits, in pieces from the start (the split of a four-piece file is 2). */
    double piece;
};

const ExtremeCase kExtremeCases[] = {
    {"TooLoudLateInSecondHalf", 9.0, 3.5},
    {"NaNOnTheSplitFrame", std::numeric_limits<double>::quiet_NaN(), 2.0},
    {"InfinityInLastFrame", -std::numeric_limits<double>::infinity(), 4.0},
    {"TooLoudInFirstHalf", 1e30, 0.5},
};

void PrintTo(const ExtremeCase& c, std::ostream* os) {
    *os << c.name;
}

class WavHalvesExtreme : public ::testing::TestWithParam<ExtremeCase> {};

// A value the level test refuses, in either half, refuses the file with the one-pass message.
TEST_P(WavHalvesExtreme, RefuseTheFileAsOnePassDoes) {
    for (const size_t encoding : {7, 8}) { // 32-bit float stereo, 64-bit float mono
        const WavFormat format = kEncodings[encoding].format;
        SCOPED_TRACE(kEncodings[encoding].name);
        const uint64_t frames = 4 * pieceFrames(format);
        Bytes file = testsupport::wavFile(format, noise(format, frames, 3));
        const uint64_t at =
            std::min<uint64_t>(frames - 1, static_cast<uint64_t>(GetParam().piece * pieceFrames(format)));
        putFloat(file, format, at, GetParam().value);
        EXPECT_EQ(testsupport::failureOf([&] { decodeOnePass(file); }), kExtreme);
        EXPECT_EQ(testsupport::failureOf([&] { decodeHalves(file); }), kExtreme);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, WavHalvesExtreme, ::testing::ValuesIn(kExtremeCases),
                         [](const ::testing::TestParamInfo<ExtremeCase>& info) {
                             return std::string(info.param.name);
                         });

struct ShrinkCase {
    const char* name;
    /** Pieces left of a file of 4.6 pieces once it shrinks: the split is at 2, the pieces after
        it start at 3 and 4, not at 2.3 and 3.3 as they would with the split in the middle. */
    double keptPieces;
    /** Where an extreme value sits, in pieces; negative: none. */
    double extremeAt;
    std::string message;
};

const ShrinkCase kShrinkCases[] = {
    {"InSecondHalf", 3.5, -1, kIncomplete},
    {"RightAtTheSplit", 2.0, -1, kIncomplete},
    {"InFirstHalf", 1.3, -1, kIncomplete},
    // The first failure in the file is the one reported, whichever half finds its own first.
    {"InSecondHalfAfterAnExtremeValueInTheFirst", 3.5, 0.7, kExtreme},
    {"InSecondHalfAfterAnExtremeValueInTheSecond", 3.5, 2.5, kExtreme},
    // A piece is read whole before it is converted, so a cut in the piece of the value wins.
    {"InThePieceOfAnExtremeValue", 3.5, 3.2, kIncomplete},
};

void PrintTo(const ShrinkCase& c, std::ostream* os) {
    *os << c.name;
}

class WavHalvesShrinking : public ::testing::TestWithParam<ShrinkCase> {};

// The file is opened, then cut short before it is read (another program rewriting it): the load
// reports the file as incomplete, or the failure one pass meets first.
TEST_P(WavHalvesShrinking, ReportWhatOnePassReports) {
    const ShrinkCase& c = GetParam();
    const WavFormat format = kEncodings[7].format; // 32-bit float stereo
    const uint64_t piece = pieceFrames(format);
    Bytes file = testsupport::wavFile(format, noise(format, piece * 46 / 10, 5));
    if (c.extremeAt >= 0)
        putFloat(file, format, static_cast<uint64_t>(c.extremeAt * piece), 100.0);
    const uint64_t kept = sampleOffset(format, static_cast<uint64_t>(c.keptPieces * piece)) + 3;
    testsupport::ScratchDir dir("wav-halves");
    const std::string path = dir.file("song.wav");
    const auto shrunk = [&](auto decode) {
        testsupport::writeFile(path, file);
        SongBytes bytes = SongBytes::openSong(path);
        std::filesystem::resize_file(path, kept);
        return testsupport::failureOf([&] { decode(bytes); });
    };
    EXPECT_EQ(shrunk([](SongBytes& bytes) { decodeWav(bytes, WavThreads::onePass); }), c.message);
    EXPECT_EQ(shrunk([](SongBytes& bytes) {
                  if (!decodeWavInHalves(bytes))
                      ADD_FAILURE() << "a file of several pieces must be split";
              }),
              c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, WavHalvesShrinking, ::testing::ValuesIn(kShrinkCases),
                         [](const ::testing::TestParamInfo<ShrinkCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace ensemble
