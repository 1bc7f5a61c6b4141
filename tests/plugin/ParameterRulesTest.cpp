/*
 * Checks what a parameter write does to the engine: the value that is stored, and whether the edit
 * advances the generation counter, sets dirty, stops play and raises the cancel flag. Each test
 * builds its own PluginHost, writes through it or straight into the plug-in, then reads back the
 * parameters and often the engine's atomics. Status, progress and dirty are stored directly where
 * a test needs a given state, so no song is loaded and no job has to run.
 */
#include "PluginHost.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ensemble;
using testhost::PluginHost;

namespace {

// The stored value of an invalidating row must differ from the parameter's default, because a
// write that changes nothing has no side effects: the seed row -0.4 is stored as 0 and still
// invalidates, since the seed does not start at 0.
struct WriteCase {
    uint32_t index;
    float value;
    float stored;     // value read back
    bool invalidates; // generation advanced, dirty set, play stopped
};

// Each case starts from the defaults with play on and the dirty flag clear.
const WriteCase kWriteCases[] = {
    {kVariation, 2.5f, 3.0f, false},  {kVariation, 7.0f, 3.0f, false}, {kPlay, 0.4f, 0.0f, false},
    {kSlices, 1.5f, 2.0f, true},      {kSeed, 12.5f, 13.0f, true},     {kSeed, -0.4f, 0.0f, true},
    {kReverse, 0.5f, 1.0f, true},     {kStart, 3.25f, 3.25f, true},    {kEnd, 700.0f, 600.0f, true},
    {kSourceBpm, 10.0f, 30.0f, true}, {kTempo, 120.0f, 120.0f, true},  {kPitch, -13.0f, -12.0f, true},
    {kFade, 0.2f, 1.0f, true},        {kLength, 50.5f, 50.5f, true},   {kTone, 100.0f, 100.0f, true},
    {kMode, 2.0f, 2.0f, true},        {kOutput, -6.0f, -6.0f, false},  {kLoop, 0.0f, 0.0f, false},
    {kGate, 0.6f, 1.0f, false},       {kBypass, 1.0f, 1.0f, false},
};

// A new instance starts dirty, so the flag is cleared here; otherwise rows that do not invalidate
// would read 1. Play is turned on so that a stop can be seen.
void startFromPlayingAndClean(PluginHost& host) {
    host.setParameter(kPlay, 1.0f);
    host.engine().dirtyFlag.store(false);
}

} // namespace

TEST(ParameterRules, WriteTable) {
    for (const WriteCase& c : kWriteCases) {
        // A new host for each row keeps notify bits and the cancel flag raised by one row out of
        // the next.
        PluginHost host;
        startFromPlayingAndClean(host);
        const uint32_t generationBefore = host.engine().generation.load();
        host.setParameter(c.index, c.value);
        SCOPED_TRACE(kParameters[c.index].symbol + std::string(" <- ") + std::to_string(c.value));
        EXPECT_EQ(host.parameter(c.index), c.stored);
        EXPECT_EQ(host.engine().generation.load() != generationBefore, c.invalidates);
        EXPECT_EQ(host.parameter(kDirty), c.invalidates ? 1.0f : 0.0f);
        // Choosing another variation stops the preview although the results stay valid: 7.0 is
        // stored as 3, play drops to 0 and dirty stays 0.
        const bool stopsPreview = c.invalidates || c.index == kVariation || c.index == kPlay;
        if (c.index != kPlay) {
            EXPECT_EQ(host.parameter(kPlay), stopsPreview ? 0.0f : 1.0f);
        }
        // The notify bit is expected only when play changed as a side effect; a direct write to
        // play leaves it clear.
        EXPECT_EQ((host.engine().hostNotifyMask.load() & notifyBit(kPlay)) != 0,
                  stopsPreview && c.index != kPlay);
        EXPECT_EQ(host.engine().cancelFlag.load(), c.invalidates);
    }
}

TEST(ParameterRules, UnchangedValueHasNoSideEffects) {
    PluginHost host;
    startFromPlayingAndClean(host);
    const uint32_t generationBefore = host.engine().generation.load();
    // Already the default, so this write needs no rounding or clamping to count as unchanged.
    host.setParameter(kStart, 0.0f);
    host.setParameter(kSlices, 1.2f);     // rounds to the current 1
    host.setParameter(kVariation, -1.0f); // clamps to the current 0
    EXPECT_EQ(host.engine().generation.load(), generationBefore);
    EXPECT_EQ(host.parameter(kDirty), 0.0f);
    EXPECT_EQ(host.parameter(kPlay), 1.0f);
    EXPECT_EQ(host.parameter(kVariation), 0.0f);
}

TEST(ParameterRules, NonFiniteValuesAndOutputsAreIgnored) {
    PluginHost host;
    const uint32_t generationBefore = host.engine().generation.load();
    for (uint32_t index = 0; index < kParameterCount; ++index) {
        const float before = host.parameter(index);
        host.setParameter(index, std::numeric_limits<float>::quiet_NaN());
        host.setParameter(index, std::numeric_limits<float>::infinity());
        host.setParameter(index, -std::numeric_limits<float>::infinity());
        EXPECT_EQ(host.parameter(index), before) << index;
    }
    // Values unlike the 0.5 written below, so an overwritten output would show.
    host.engine().statusCode.store(3);
    host.engine().progressValue.store(42.0f);
    for (uint32_t index : {kPosition, kStatus, kProgress, kDuration, kDirty})
        host.plugin().setParameterValue(index, 0.5f);
    EXPECT_EQ(host.engine().generation.load(), generationBefore);
    EXPECT_EQ(host.parameter(kStatus), 3.0f);
    EXPECT_EQ(host.parameter(kProgress), 42.0f);
    // Still the 1 from construction, not the 0.5 just written.
    EXPECT_EQ(host.parameter(kDirty), 1.0f);
    EXPECT_EQ(host.parameter(kDuration), 0.0f);
    // One past the last index reads as 0.
    EXPECT_EQ(host.plugin().getParameterValue(kParameterCount), 0.0f);
}

TEST(ParameterRules, InvalidatingEditWhileBusyReadsCancelled) {
    PluginHost host;
    const std::pair<int32_t, float> cases[] = {{2, 9.0f}, {3, 3.0f}, {6, 6.0f}};
    for (const auto& [status, expected] : cases) {
        host.engine().statusCode.store(status);
        // Adding 1 makes each pass a real change; writing the same tempo again would leave the
        // status alone. Only status 2 turns into 9, while 3 and 6 stay.
        host.setParameter(kTempo, host.parameter(kTempo) + 1.0f);
        EXPECT_EQ(host.parameter(kStatus), expected) << status;
    }
    // Non-invalidating edits leave a busy status alone.
    host.engine().statusCode.store(2);
    host.setParameter(kOutput, -3.0f);
    host.setParameter(kVariation, 2.0f);
    EXPECT_EQ(host.parameter(kStatus), 2.0f);
}

TEST(ParameterRules, ProgramsSelectTheMode) {
    PluginHost host;
    const uint32_t generationBefore = host.engine().generation.load();
    host.loadProgram(1);
    EXPECT_EQ(host.parameter(kMode), 1.0f);
    EXPECT_EQ(host.engine().generation.load(), generationBefore + 1);
    // A program number that is not accepted changes neither the mode nor the generation, so both
    // keep what program 1 left.
    host.plugin().loadProgram(3);
    EXPECT_EQ(host.parameter(kMode), 1.0f);
    EXPECT_EQ(host.engine().generation.load(), generationBefore + 1);
}

TEST(ParameterRules, DefaultsAtConstruction) {
    PluginHost host;
    for (uint32_t index = 0; index < kParameterCount; ++index)
        EXPECT_EQ(host.parameter(index), kParameters[index].def) << kParameters[index].symbol;
    // Dirty from the start, as no results exist yet.
    EXPECT_EQ(host.parameter(kDirty), 1.0f);
    EXPECT_EQ(host.parameter(kStatus), 0.0f);
    EXPECT_EQ(host.parameter(kProgress), 0.0f);
}
