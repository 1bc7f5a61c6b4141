// The generator's settings as read from the parameters: each field from its own parameter, in
// the units the signal processing takes.
#include "engine/DspSettings.hpp"

#include <gtest/gtest.h>

using namespace ensemble;

TEST(DspSettings, EachFieldComesFromItsOwnParameter) {
    // Values no two parameters share, so a field read from the wrong index shows.
    ParameterSnapshot params = defaultParameterSnapshot();
    params[kSourceBpm] = 90.0f;
    params[kTempo] = 120.0f;
    params[kPitch] = -7.0f;
    params[kSlices] = 2.0f;
    params[kMode] = 1.0f;
    params[kSeed] = 4321.0f;
    params[kFade] = 17.0f;
    params[kLength] = 63.0f;
    params[kReverse] = 1.0f;
    params[kTone] = -44.0f;

    const ProposalSettings settings = proposalSettings(params);
    EXPECT_EQ(settings.ratio, static_cast<double>(90.0f / 120.0f)) << "the quotient of the two floats";
    EXPECT_EQ(settings.semitones, -7.0f);
    EXPECT_EQ(settings.sliceCount, 16u);
    EXPECT_EQ(settings.fadeMs, 17.0f);
    EXPECT_TRUE(settings.reverse);
    EXPECT_EQ(settings.tone, -44.0f);
    EXPECT_EQ(settings.arrangement.mode, kModeCuts);
    EXPECT_EQ(settings.arrangement.seed, 4321u);
    EXPECT_EQ(settings.arrangement.length, 63.0f);
    EXPECT_EQ(settings.arrangement.fade, 17.0f);

    params[kReverse] = 0.0f;
    params[kSlices] = 0.0f;
    EXPECT_FALSE(proposalSettings(params).reverse);
    EXPECT_EQ(proposalSettings(params).sliceCount, 4u);
}
