// Shift for fine drags and wheel steps, double-click for a knob's default: the gestures that let
// a producer dial exact values with the mouse.
#include "RecordingHost.hpp"
#include "support/CaseNames.hpp"
#include "ui/EditorGeometry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace editor::testing {
namespace {

using ::testing::ElementsAre;
using namespace ensemble;

constexpr float kSourceBpmX = 150, kSourceBpmY = 390; // BPM DEL SAMPLE
constexpr float kTempoX = 410, kTempoY = 390;         // BPM DE TU BEAT

/** Design units per window pixel in the editor's opening size (820 units over 638 pixels). */
constexpr float kUnitsPerPixel = 820.0f / 638.0f;

class FineControlTest : public ::testing::Test, public EditorFixture {
protected:
    bool press(float x, float y, bool fine = false, uint32_t timeMs = 1000) {
        return editor.mouseEvent(1, true, x, y, fine, timeMs);
    }
    void release() { editor.mouseEvent(1, false, 0, 0); }
};

TEST_F(FineControlTest, ShiftDragMovesTenTimesFinerOnATenthGrid) {
    state.params[kTempo] = 100.0f;
    press(kTempoX, kTempoY, true);
    editor.motion(kTempoX, kTempoY - 20.0f, true); // 20 units: 10 BPM coarse, 1 BPM fine
    EXPECT_FLOAT_EQ(state.param(kTempo), 101.0f);
    editor.motion(kTempoX, kTempoY - 21.3f, true); // 1.065 BPM lands on the grid at 101.1
    EXPECT_FLOAT_EQ(state.param(kTempo), 101.1f);
    release();
    EXPECT_EQ(state.dragParam, -1);
}

TEST_F(FineControlTest, PressingOrReleasingShiftMidDragContinuesWithoutAJump) {
    state.params[kTempo] = 100.0f;
    press(kTempoX, kTempoY);
    editor.motion(kTempoX, kTempoY - 10.0f); // coarse: 105
    EXPECT_FLOAT_EQ(state.param(kTempo), 105.0f);
    editor.motion(kTempoX, kTempoY - 10.0f, true); // Shift down, pointer still
    EXPECT_FLOAT_EQ(state.param(kTempo), 105.0f);
    editor.motion(kTempoX, kTempoY - 30.0f, true); // 20 units fine: +1
    EXPECT_FLOAT_EQ(state.param(kTempo), 106.0f);
    editor.motion(kTempoX, kTempoY - 30.0f); // Shift up, pointer still
    EXPECT_FLOAT_EQ(state.param(kTempo), 106.0f);
    editor.motion(kTempoX, kTempoY - 32.0f); // coarse again: +1
    EXPECT_FLOAT_EQ(state.param(kTempo), 107.0f);
    release();
}

TEST_F(FineControlTest, ShiftDragOnAValueBoxKeepsHundredthsOfASecond) {
    state.params[kEnd] = 8.0f;
    press(300, 300, true);
    editor.motion(300, 300 - 13.0f, true); // 13 * 0.0025 s = 0.0325 s, on the grid 0.03 s
    EXPECT_FLOAT_EQ(state.param(kEnd), 8.03f);
    release();
}

struct WheelCase {
    const char* name;
    float x, y;
    int index;
    float start;
    float delta;
    float expected;
};

class FineWheelTest : public FineControlTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(FineWheelTest, ShiftWheelStepsATenthOfAUnitWithinRange) {
    const WheelCase c = GetParam();
    state.params[static_cast<size_t>(c.index)] = c.start;
    host.calls.clear();
    EXPECT_TRUE(editor.scroll(c.x, c.y, c.delta, true));
    EXPECT_FLOAT_EQ(state.param(c.index), c.expected);
    const std::string i = std::to_string(c.index);
    ASSERT_EQ(host.actions().size(), 3u); // one complete gesture
    EXPECT_EQ(host.actions().front(), "edit " + i + " begin");
    EXPECT_EQ(host.actions().back(), "edit " + i + " end");
}

INSTANTIATE_TEST_SUITE_P(
    Knobs, FineWheelTest,
    ::testing::Values(WheelCase{"TempoUp", 410, 390, kTempo, 100.0f, 1.0f, 100.1f},
                      WheelCase{"TempoDownTwoNotches", 410, 390, kTempo, 100.0f, -2.0f, 99.8f},
                      WheelCase{"SourceBpmSnapsToTheGrid", 150, 390, kSourceBpm, 86.93571f, 1.0f, 87.0f},
                      WheelCase{"SourceBpmStopsAtItsMaximum", 150, 390, kSourceBpm, 240.0f, 1.0f, 240.0f},
                      WheelCase{"PitchDown", 670, 390, kPitch, 0.0f, -1.0f, -0.1f},
                      WheelCase{"OutputUp", 930, 510, kOutput, -12.0f, 1.0f, -11.9f},
                      WheelCase{"FadeUp", 150, 510, kFade, 5.0f, 1.0f, 5.1f}),
    testsupport::namedBy(&WheelCase::name));

TEST_F(FineControlTest, SmoothScrollFractionsAddUpToWholeTenths) {
    state.params[kTempo] = 100.0f;
    state.params[kPitch] = 0.0f;
    host.calls.clear();
    for (int i = 0; i < 3; ++i) // 0.9 of a notch: not a step yet, and nothing sent
        EXPECT_TRUE(editor.scroll(kTempoX, kTempoY, 0.3f, true));
    EXPECT_FLOAT_EQ(state.param(kTempo), 100.0f);
    EXPECT_TRUE(host.actions().empty());
    editor.scroll(kTempoX, kTempoY, 0.3f, true); // 1.2 notches: one step, 0.2 kept
    EXPECT_FLOAT_EQ(state.param(kTempo), 100.1f);
    EXPECT_EQ(host.actions().size(), 3u);
    editor.scroll(kTempoX, kTempoY, -0.5f, true); // back to -0.3: no step
    EXPECT_FLOAT_EQ(state.param(kTempo), 100.1f);
    editor.scroll(kTempoX, kTempoY, -0.8f, true); // -1.1: one step down
    EXPECT_FLOAT_EQ(state.param(kTempo), 100.0f);
    // What is left over belongs to the knob it came from.
    editor.scroll(kTempoX, kTempoY, 0.9f, true);
    editor.scroll(670, 390, 0.5f, true);
    EXPECT_FLOAT_EQ(state.param(kPitch), 0.0f);
    EXPECT_FALSE(editor.scroll(kTempoX, kTempoY, 0.0f, true)); // a sideways scroll moves nothing
    EXPECT_FLOAT_EQ(state.param(kTempo), 100.0f);
}

/** Drags a knob up by whole window pixels, as a real pointer moves, a second after the last. */
void dragPixels(Editor& editor, float x, float y, int pixels, bool fine) {
    static uint32_t time = 10000;
    time += 1000;
    editor.mouseEvent(1, true, x, y, fine, time);
    editor.motion(x, y - static_cast<float>(pixels) * kUnitsPerPixel, fine);
    editor.mouseEvent(1, false, 0, 0);
}

TEST_F(FineControlTest, AProducerDialsBpmDelSampleTo87AndBpmDeTuBeatTo100Exactly) {
    // A coarse drag in whole pixels lands between tenths: 0.64 BPM per pixel.
    dragPixels(editor, kSourceBpmX, kSourceBpmY, -26, false);
    EXPECT_NE(state.param(kSourceBpm), 87.0f);
    // Shift-drag: 0.064 BPM per pixel, kept on tenths, so every tenth on the way is reachable.
    int pixels = 0;
    const float before = state.param(kSourceBpm);
    while (state.param(kSourceBpm) != 87.0f && pixels < 400) {
        state.params[kSourceBpm] = before;
        dragPixels(editor, kSourceBpmX, kSourceBpmY, ++pixels, true);
    }
    EXPECT_EQ(state.param(kSourceBpm), 87.0f);
    EXPECT_EQ(host.calls[host.calls.size() - 3], "set 2 87");

    dragPixels(editor, kTempoX, kTempoY, 7, false);
    EXPECT_NE(state.param(kTempo), 100.0f);
    const float wheelSteps = std::round((100.0f - state.param(kTempo)) * 10.0f);
    for (int n = 0; n < static_cast<int>(std::fabs(wheelSteps)); ++n)
        editor.scroll(kTempoX, kTempoY, wheelSteps > 0 ? 1.0f : -1.0f, true);
    EXPECT_EQ(state.param(kTempo), 100.0f);
    EXPECT_EQ(host.calls[host.calls.size() - 3], "set 3 100");
}

TEST_F(FineControlTest, DoubleClickOnAKnobSetsItsDefaultAsOneGesture) {
    state.params[kTempo] = 132.5f;
    press(kTempoX, kTempoY, false, 1000);
    release();
    host.calls.clear();
    EXPECT_TRUE(press(kTempoX + 10, kTempoY - 5, false, 1300));
    EXPECT_THAT(host.actions(), ElementsAre("edit 3 begin", "set 3 100", "edit 3 end"));
    EXPECT_EQ(state.dragParam, -1); // no drag follows the second press
    release();
    // A third quick press starts a drag again rather than counting as another double-click.
    host.calls.clear();
    press(kTempoX, kTempoY, false, 1500);
    EXPECT_EQ(state.dragParam, kTempo);
    release();
}

// With a project tempo, a double-click on BPM DE TU BEAT returns it to following the project
// instead of setting 100; other knobs keep their default.
TEST_F(FineControlTest, DoubleClickOnTheTempoReturnsToTheProjectsTempo) {
    for (const int follow : {1, 2}) {
        state.tempoFollow = follow;
        state.params[kTempo] = 132.5f;
        press(kTempoX, kTempoY, false, 1000);
        release();
        host.calls.clear();
        press(kTempoX, kTempoY, false, 1200);
        release();
        EXPECT_THAT(host.actions(), ElementsAre("state tempo_source project")) << follow;
        host.calls.clear();
        press(kSourceBpmX, kSourceBpmY, false, 2000);
        release();
        host.calls.clear();
        press(kSourceBpmX, kSourceBpmY, false, 2100);
        release();
        EXPECT_THAT(host.actions(), ElementsAre("edit 2 begin", "set 2 100", "edit 2 end")) << follow;
    }
}

struct NotDoubleCase {
    const char* name;
    float secondX, secondY;
    uint32_t secondTime;
};

class NotDoubleClickTest : public FineControlTest, public ::testing::WithParamInterface<NotDoubleCase> {};

TEST_P(NotDoubleClickTest, StartsADragInstead) {
    const NotDoubleCase c = GetParam();
    state.params[kTempo] = 132.5f;
    state.params[kSourceBpm] = 90.0f;
    press(kTempoX, kTempoY, false, 1000);
    release();
    press(c.secondX, c.secondY, false, c.secondTime);
    EXPECT_GE(state.dragParam, 0);
    EXPECT_FLOAT_EQ(state.param(kTempo), 132.5f);
    EXPECT_FLOAT_EQ(state.param(kSourceBpm), 90.0f);
}

INSTANTIATE_TEST_SUITE_P(Presses, NotDoubleClickTest,
                         ::testing::Values(NotDoubleCase{"TooSlow", kTempoX, kTempoY,
                                                         1000 + kDoubleClickMs + 1},
                                           NotDoubleCase{"OtherKnob", kSourceBpmX, kSourceBpmY, 1100}),
                         testsupport::namedBy(&NotDoubleCase::name));

TEST_F(FineControlTest, APressElsewhereInBetweenBreaksADoubleClick) {
    state.params[kTempo] = 132.5f;
    press(kTempoX, kTempoY, false, 1000);
    release();
    press(580, 596, false, 1100); // a result button
    release();
    press(kTempoX, kTempoY, false, 1200);
    EXPECT_EQ(state.dragParam, kTempo);
    EXPECT_FLOAT_EQ(state.param(kTempo), 132.5f);
}

} // namespace
} // namespace editor::testing
