/*
 * Pins two text forms: a float as a default C++ stream prints it, and a song as 400 peaks, each
 * ended by a space. A peak is the largest magnitude of either channel within its column, capped at
 * 1.
 */
#include "engine/StatusText.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using ensemble::Audio;
using ensemble::buildWaveText;
using ensemble::formatFloat;

// Six significant digits are kept, so 184.3217 becomes 184.322 and 1234567 needs an exponent.
TEST(StatusText, FloatsUseStreamFormatting) {
    const std::pair<float, const char*> cases[] = {
        {100.0f, "100"}, {0.25f, "0.25"}, {184.3217f, "184.322"},      {0.00001f, "1e-05"},
        {0.0f, "0"},     {-12.0f, "-12"}, {1234567.0f, "1.23457e+06"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatFloat(value), text) << value;
}

TEST(StatusText, WaveTextHas400PeaksLimitedToOne) {
    Audio song;
    song.rate = 100;
    song.samples.assign(800 * 2, 0.0f);
    song.samples[0] = -0.5f;        // frame 0, left: column 0
    song.samples[2 * 3 + 1] = 1.7f; // frame 3, right: column 1
    const std::string text = buildWaveText(song);
    // The loop below collects only values followed by a space; without this one the 400th would be
    // lost.
    ASSERT_EQ(text.back(), ' ');
    std::vector<std::string> values;
    size_t from = 0;
    for (size_t space; (space = text.find(' ', from)) != std::string::npos; from = space + 1)
        values.push_back(text.substr(from, space - from));
    ASSERT_EQ(values.size(), 400u);
    EXPECT_EQ(values[0], "0.5");
    EXPECT_EQ(values[1], "1");
    EXPECT_EQ(values[2], "0");
}

TEST(StatusText, WaveTextOfShortSongLeavesEmptyColumnsAtZero) {
    Audio song;
    song.samples = {0.25f, 0.0f, 0.0f, 0.75f}; // two frames
    const std::string text = buildWaveText(song);
    // Columns 0..199 hold no frame except where floor((i+1)*2/400) moves past a frame.
    EXPECT_NE(text.find("0.25 "), std::string::npos);
    EXPECT_NE(text.find("0.75 "), std::string::npos);
    // Counts whole values equal to 0; the check for a preceding space keeps the end of a longer
    // number from matching. Two peaks leave 400 - 2 = 398.
    size_t zeros = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        zeros += text.compare(i, 2, "0 ") == 0 && (i == 0 || text[i - 1] == ' ');
    EXPECT_EQ(zeros, 398u);
}
