#include "engine/Selection.hpp"
#include "engine/Messages.hpp"
#include "engine/Parameters.hpp"
#include "support/CaseNames.hpp"
#include "support/Checks.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace ensemble;

namespace {

/** A song whose left sample holds the frame number and whose right sample its negative, so a
    fragment tells which frames were copied. */
Audio rampSong(uint32_t rate, double seconds) {
    Audio song;
    song.rate = rate;
    const uint64_t frames = static_cast<uint64_t>(seconds * rate);
    song.samples.resize(2 * frames);
    for (uint64_t i = 0; i < frames; ++i) {
        song.samples[2 * i] = static_cast<float>(i);
        song.samples[2 * i + 1] = -static_cast<float>(i);
    }
    return song;
}

ParameterSnapshot selection(float start, float end) {
    ParameterSnapshot params = defaultParameterSnapshot();
    params[kStart] = start;
    params[kEnd] = end;
    return params;
}

std::string failureOf(const Audio& song, const ParameterSnapshot& params) {
    return testsupport::failureOf([&] { extractSelection(song, params); });
}

const std::string kTooShort = kMsgSelectionTooShort;
const std::string kTooLong = kMsgSelectionTooLong;

struct AcceptedCase {
    const char* name;
    uint32_t rate;
    double songSeconds;
    float start, end;
    uint64_t firstFrame, frameCount;
};

class SelectionAccepted : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(SelectionAccepted, CopiesTheMarkedFramesAtTheSongRate) {
    const AcceptedCase& c = GetParam();
    const Audio song = rampSong(c.rate, c.songSeconds);
    const Audio fragment = extractSelection(song, selection(c.start, c.end));
    EXPECT_EQ(fragment.rate, c.rate);
    ASSERT_EQ(fragment.frames(), c.frameCount);
    ASSERT_EQ(fragment.samples.size(), 2 * c.frameCount);
    EXPECT_EQ(fragment.samples.front(), static_cast<float>(c.firstFrame));
    EXPECT_EQ(fragment.samples[1], -static_cast<float>(c.firstFrame));
    EXPECT_EQ(fragment.samples[fragment.samples.size() - 2],
              static_cast<float>(c.firstFrame + c.frameCount - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, SelectionAccepted,
    ::testing::Values(
        // Exactly a quarter of a second is enough.
        AcceptedCase{"Quarter44k", 44100, 10, 1.0f, 1.25f, 44100, 11025},
        AcceptedCase{"Quarter48k", 48000, 10, 1.0f, 1.25f, 48000, 12000},
        // Exactly 32 seconds is allowed.
        AcceptedCase{"ThirtyTwoSeconds", 44100, 40, 0.0f, 32.0f, 0, 32 * 44100},
        AcceptedCase{"ThirtyTwoSecondsOffset", 48000, 40, 1.0f, 33.0f, 48000, 32 * 48000},
        // `end` past the song is cut to the song's end before the length checks: 40 s asked
        // of a 32 s song is the whole song, and 4..20 of a 5 s song is one second.
        AcceptedCase{"EndCutToSongBeforeLongCheck", 44100, 32, 0.0f, 40.0f, 0, 32 * 44100},
        AcceptedCase{"EndCutToSong", 44100, 5, 4.0f, 20.0f, 4 * 44100, 44100},
        // Negative positions count as 0.
        AcceptedCase{"NegativeStart", 44100, 5, -3.0f, 1.0f, 0, 44100},
        // The positions are products in 32-bit float: 0.01 s is frame 441 (in double precision
        // it would be 440.99999, truncated to 440).
        AcceptedCase{"FloatProducts", 44100, 5, 0.01f, 0.26f, 441, 11025}),
    testsupport::namedBy(&AcceptedCase::name));

struct RejectedCase {
    const char* name;
    uint32_t rate;
    double songSeconds;
    float start, end;
    const std::string& message;
};

class SelectionRejected : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(SelectionRejected, FailsWithTheUserMessage) {
    const RejectedCase& c = GetParam();
    EXPECT_EQ(failureOf(rampSong(c.rate, c.songSeconds), selection(c.start, c.end)), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, SelectionRejected,
    ::testing::Values(RejectedCase{"TwoTenths44k", 44100, 10, 1.0f, 1.2f, kTooShort},
                      RejectedCase{"TwoTenths48k", 48000, 10, 1.0f, 1.2f, kTooShort},
                      RejectedCase{"OneFrameShort", 44100, 10, 0.0f, 11024.0f / 44100.0f, kTooShort},
                      RejectedCase{"Empty", 44100, 10, 3.0f, 3.0f, kTooShort},
                      RejectedCase{"Reversed", 44100, 10, 3.0f, 2.0f, kTooShort},
                      RejectedCase{"StartBeyondSong", 44100, 5, 10.0f, 12.0f, kTooShort},
                      RejectedCase{"CutEndLeavesTooLittle", 44100, 5, 4.9f, 20.0f, kTooShort},
                      RejectedCase{"ThirtyTwoPointOne", 44100, 40, 0.0f, 32.1f, kTooLong},
                      RejectedCase{"JustOverThirtyTwo", 48000, 40, 0.0f, 32.0001f, kTooLong},
                      RejectedCase{"EmptySong", 44100, 0, 0.0f, 8.0f, kTooShort}),
    testsupport::namedBy(&RejectedCase::name));

TEST(Selection, LeavesTheSongUntouched) {
    const Audio song = rampSong(44100, 3);
    const Audio copy = song;
    extractSelection(song, selection(0.5f, 2.5f));
    EXPECT_EQ(song.samples, copy.samples);
    EXPECT_EQ(song.rate, copy.rate);
}

} // namespace
