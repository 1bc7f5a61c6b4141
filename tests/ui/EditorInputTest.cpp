/*
 * Drives the editor with coarse mouse presses, drags, wheel steps and file drops in design units,
 * and checks three results: the calls recorded by the host, the editor's state, and whether the
 * input was reported as handled. Tests built on the shared fixture set parameters or flags first,
 * send input through the editor, then compare the recorded strings in exact order. Since calls
 * accumulate, a test clears them before the step it wants to examine. Tables of cases cover
 * controls that differ only in position and numbers. The geometry tests work without an editor and
 * check hit testing, layout and the mapping from window pixels.
 */
#include "RecordingHost.hpp"
#include "support/CaseNames.hpp"
#include "ui/EditorGeometry.hpp"
#include "ui/EditorTexts.hpp"

#include "engine/Messages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace editor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace ensemble;

// GoogleTest builds a new object for each test, so the editor, state and host from the fixture
// start afresh and nothing set in one test reaches the next. The fixture starts with results
// pending, so tests of what happens with up-to-date results must first set `state.pending` to
// false.
class InputTest : public ::testing::Test, public EditorFixture {
protected:
    bool press(float x, float y) { return editor.mouseEvent(1, true, x, y); }
    // The position is fixed at 0, 0 because a release ends whatever press is active, wherever the
    // pointer is. The return value tells whether there was anything to end.
    bool release(unsigned button = 1) { return editor.mouseEvent(button, false, 0, 0); }
    /** Press, move vertically by `up` design units, release; returns the host calls. */
    std::vector<std::string> dragUp(float x, float y, float up) {
        // Drops calls from earlier steps, so the returned list holds this one gesture alone.
        host.calls.clear();
        press(x, y);
        // A single motion event gives a single "set" between "begin" and "end", which the exact
        // lists in the callers rely on. Design y grows downward, hence the subtraction for an
        // upward drag.
        editor.motion(x + 30.0f, y - up); // horizontal movement plays no part
        release();
        return host.actions();
    }
};

// With a 100 second song, 250 units across the panel equal 25 seconds: x 290 is 25, 540 is 50 and
// 790 is 75. The start and end parameters, 0 and 1, are edited together, so both gestures open on
// the press and both close on the release.
TEST_F(InputTest, WaveformDragSelectsAroundTheAnchorAsTwoGestures) {
    state.params[kDuration] = 100.0f;
    EXPECT_TRUE(press(540, 200));
    EXPECT_TRUE(state.selecting);
    EXPECT_THAT(host.actions(), ElementsAre("edit 0 begin", "edit 1 begin"));
    host.calls.clear();
    EXPECT_TRUE(editor.motion(290, 260));
    EXPECT_THAT(host.actions(), ElementsAre("set 0 25", "set 1 50"));
    host.calls.clear();
    editor.motion(790, 260); // past the anchor: the anchor becomes the start
    EXPECT_THAT(host.actions(), ElementsAre("set 0 50", "set 1 75"));
    // These calls are not compared, only the resulting value: a position past the panel is limited
    // to the duration instead of running on beyond 100.
    editor.motion(2000, 260); // beyond the panel: the song's end
    EXPECT_FLOAT_EQ(state.param(kEnd), 100.0f);
    host.calls.clear();
    EXPECT_TRUE(release());
    EXPECT_THAT(host.actions(), ElementsAre("edit 0 end", "edit 1 end"));
    EXPECT_FALSE(state.selecting);
    // Moving the selection makes the existing results stale.
    EXPECT_TRUE(state.pending);
}

// Same press as in the test above, but `kDuration` is left unset. The press must return false and
// must not open a gesture, or a later release would have one to close.
TEST_F(InputTest, WaveformPressWithoutASongIsNotHandled) {
    EXPECT_FALSE(press(540, 200));
    EXPECT_FALSE(state.selecting);
    EXPECT_THAT(host.calls, IsEmpty());
}

// One vertical drag on a control. `up` is in design units and negative for downward, `sent` is the
// value text exactly as the host records it, and `pends` tells whether the change makes the
// results stale.
struct ValueDragCase {
    const char* what;
    float x, y;
    int index;
    float startValue;
    float up;
    const char* sent;
    bool pends;
};

class ValueDragTest : public InputTest, public ::testing::WithParamInterface<ValueDragCase> {};

TEST_P(ValueDragTest, VerticalMovementScalesByTheParameterStep) {
    const ValueDragCase c = GetParam();
    state.params[static_cast<size_t>(c.index)] = c.startValue;
    // Cleared first, because the fixture starts pending and the check below could not otherwise
    // show that the drag set the flag.
    state.pending = false;
    const std::string i = std::to_string(c.index);
    EXPECT_THAT(dragUp(c.x, c.y, c.up),
                ElementsAre("edit " + i + " begin", "set " + i + " " + c.sent, "edit " + i + " end"))
        << c.what;
    EXPECT_EQ(state.pending, c.pends) << c.what;
    // -1 means no parameter is being dragged, so the release has fully ended the gesture.
    EXPECT_EQ(state.dragParam, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ValueDragTest,
    ::testing::Values(ValueDragCase{"tempo knob", 410, 390, kTempo, 100, 20, "110", true},
                      ValueDragCase{"fade knob, full sweep", 150, 510, kFade, 1, 180, "40", true},
                      ValueDragCase{"end box stops at 600", 400, 300, kEnd, 8, 30000, "600", true},
                      ValueDragCase{"gap between the boxes drags end", 265, 300, kEnd, 8, 40, "9", true},
                      ValueDragCase{"start box", 100, 300, kStart, 0, 40, "1", true},
                      ValueDragCase{"pitch knob down", 670, 390, kPitch, 0, -30, "-3", true},
                      ValueDragCase{"output knob leaves pending alone", 930, 510, kOutput, -12, 20, "-9",
                                    false}),
    testsupport::namedBy(&ValueDragCase::what));

// Slices setting 0 means four pads in use. Pads start at x 40 and repeat every 126 units, so x 554
// falls on the fifth: the press is consumed but triggers no slice. The second press shows that a
// pad in use still sends its zero-based number.
TEST_F(InputTest, FifthPadWithFourSlicesIsHandledButSendsNothing) {
    state.params[kSlices] = 0.0f;
    EXPECT_TRUE(press(40 + 4 * 126 + 10, 690));
    EXPECT_THAT(host.calls, IsEmpty());
    EXPECT_TRUE(press(50, 690));
    EXPECT_THAT(host.calls, ElementsAre("state action 0"));
}

// Slices setting 2 means sixteen pads in two rows of eight. At x 1040 the column is (1040 - 40) /
// 126, rounded down to 7, so the first row gives 7 and the second 8 + 7 = 15.
TEST_F(InputTest, SixteenPadsReachTheSecondRow) {
    state.params[kSlices] = 2.0f;
    press(1040, 750);
    press(1040, 716); // the gap under the first row belongs to it
    EXPECT_THAT(host.calls, ElementsAre("state action 15", "state action 7"));
}

// The seed runs up to 9999 and then starts again at 0. Order matters: both parameter edits are
// complete before the generate request goes out, so the request follows the new seed.
TEST_F(InputTest, AnotherVariantWrapsTheSeedAndGenerates) {
    state.params[kSeed] = 9999.0f;
    EXPECT_TRUE(press(600, 480));
    EXPECT_THAT(host.actions(), ElementsAre("edit 8 begin", "set 8 0", "edit 8 end", "edit 7 begin",
                                            "set 7 1", "edit 7 end", "state generate 1"));
    EXPECT_EQ(state.statusText, kTextNewVariant);
}

// While results are pending, the press is handled but answered only with a status text. Once they
// are current, the same press turns play on.
TEST_F(InputTest, ListenWhilePendingExplainsAndLeavesPlayAlone) {
    EXPECT_TRUE(press(100, 640));
    EXPECT_EQ(state.statusText, kTextPressCreateFirst);
    EXPECT_THAT(host.actions(), IsEmpty());
    EXPECT_EQ(state.param(kPlay), 0.0f);
    state.pending = false;
    press(100, 640);
    EXPECT_EQ(state.param(kPlay), 1.0f);
}

// Only the press is filtered by button. A release of any button tested here closes the open drag,
// even button 3 after a press with button 1, and the second release returns false because nothing
// is left to end.
TEST_F(InputTest, RightButtonPressIsIgnoredButItsReleaseEndsADrag) {
    EXPECT_FALSE(editor.mouseEvent(3, true, 410, 390));
    EXPECT_EQ(state.dragParam, -1);
    press(410, 390);
    host.calls.clear();
    EXPECT_TRUE(release(3));
    EXPECT_THAT(host.actions(), ElementsAre("edit 3 end"));
    EXPECT_FALSE(release(3));
}

struct WheelCase {
    float x, y;
    int index;
    float before;
    float delta;
    float after;
};

class WheelTest : public InputTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, OneNotchIsOneUnitWithinRange) {
    const WheelCase c = GetParam();
    state.params[static_cast<size_t>(c.index)] = c.before;
    EXPECT_TRUE(editor.scroll(c.x, c.y, c.delta));
    EXPECT_FLOAT_EQ(state.param(c.index), c.after);
}

INSTANTIATE_TEST_SUITE_P(Knobs, WheelTest,
                         ::testing::Values(WheelCase{670, 390, kPitch, 12, 1, 12},
                                           WheelCase{930, 510, kOutput, -12, 1, -11},
                                           WheelCase{150, 390, kSourceBpm, 100, -2.5f, 97.5f},
                                           WheelCase{410 + 49, 510, kLength, 50, 1, 51}),
                         [](const ::testing::TestParamInfo<WheelCase>& info) {
                             // These cases have no name field, so the test name is built from the
                             // values. GoogleTest needs unique names within a suite, so a new case
                             // must differ in index, start value or delta.
                             return testsupport::nameOf("param", info.param.index, "from", info.param.before,
                                                        "by", info.param.delta);
                         }); // inside the hit radius

// The point 300, 300 lies on the end box, which can be dragged but does not take the wheel. The
// second point is 50 units from the knob's centre, and the radius itself counts as outside,
// whereas 49 in the table above is a hit.
TEST_F(InputTest, WheelAwayFromKnobsIsNotHandled) {
    EXPECT_FALSE(editor.scroll(300, 300, 1));
    EXPECT_FALSE(editor.scroll(410 + 50, 510, 1)); // exactly on the hit radius
    EXPECT_THAT(host.calls, IsEmpty());
}

struct ThresholdCase {
    float dx, dy;
    bool drags;
};

class DragOutTest : public InputTest, public ::testing::WithParamInterface<ThresholdCase> {};

// The button arms a file drag only when results are current and an exported file is known, so both
// are set before the press. Motion while armed is handled even below the threshold. Crossing it
// starts the drag and disarms, so that further motion does not start another.
TEST_P(DragOutTest, StartsOnlyBeyondSixUnitsOfSummedDistance) {
    const ThresholdCase c = GetParam();
    state.pending = false;
    state.exportedWavPath = "/out/a.wav";
    ASSERT_TRUE(press(600, 530));
    EXPECT_TRUE(state.dragArmed);
    EXPECT_TRUE(editor.motion(600 + c.dx, 530 + c.dy));
    if (c.drags) {
        EXPECT_THAT(host.calls, ElementsAre("drag /out/a.wav"));
        EXPECT_FALSE(state.dragArmed);
    } else {
        EXPECT_THAT(host.calls, IsEmpty());
        EXPECT_TRUE(state.dragArmed);
    }
}

// The distance is |dx| + |dy| and must exceed 6: 3 + 3 = 6 stays armed, 4 + 3 = 7 drags, although
// its straight-line length is only 5. The negative case shows that direction does not matter.
INSTANTIATE_TEST_SUITE_P(Distances, DragOutTest,
                         ::testing::Values(ThresholdCase{3, 3, false}, ThresholdCase{4, 3, true},
                                           ThresholdCase{5, 0, false}, ThresholdCase{-4, -3, true}),
                         [](const ::testing::TestParamInfo<ThresholdCase>& info) {
                             return testsupport::nameOf("right", info.param.dx, "down", info.param.dy);
                         });

// With a file ready to drag, a plain click must neither open the save dialog nor leave the button
// armed.
TEST_F(InputTest, PressAndReleaseOnTheDragButtonDoesNothingElse) {
    state.pending = false;
    state.exportedWavPath = "/out/a.wav";
    press(600, 530);
    EXPECT_TRUE(release());
    EXPECT_FALSE(state.dragArmed);
    EXPECT_THAT(host.calls, IsEmpty());
}

// Two presses give one generate request: the first notes that an export should follow, and the
// second adds nothing while that is outstanding.
TEST_F(InputTest, ExportButtonGeneratesFirstWhilePendingAndOpensTheDialogOtherwise) {
    press(600, 530);
    press(600, 530);
    EXPECT_THAT(host.actions(), ElementsAre("state generate 1"));
    EXPECT_TRUE(state.exportAfterGenerate);
    EXPECT_EQ(state.statusText, kTextPreparingExport);

    // A second, independent fixture, because the first now has an export waiting. No exported path
    // is set here, so the button opens the dialog instead of arming a drag.
    EditorFixture ready;
    ready.state.pending = false;
    ready.editor.mouseEvent(1, true, 600, 530);
    EXPECT_THAT(
        ready.host.actions(),
        ElementsAre("dialog Exportar propuesta WAV | save | Velmora-Snipwright.wav" + inStartFolder()));
}

// Follows an export of cuts from the button through the chosen folder to the message that reports
// completion. The folder must not become the file to drag, so the WAV button still opens its save
// dialog afterwards.
TEST_F(InputTest, CutsExportLeavesNothingToDrag) {
    state.pending = false;
    press(800, 640); // EXPORTAR CORTES
    editor.fileBrowserSelected("/out/Cortes");
    editor.stateChanged("info",
                        ("5 100 10 0 0 0 8 100 0 0 " + std::string(kMsgCutsExported) + " 0 5").c_str());
    host.calls.clear();
    press(600, 530);
    EXPECT_FALSE(state.dragArmed);
    EXPECT_THAT(host.actions(), ElementsAre("dialog Exportar propuesta WAV | save | Velmora-Snipwright.wav" +
                                            inStartFolder()));
}

struct PressCase {
    const char* what;
    float x, y;
    std::vector<std::string> actions;
};

class PressTest : public InputTest, public ::testing::WithParamInterface<PressCase> {};

// Mode starts at 2, its last value, so that the mode case wraps to 0. The flag is cleared because
// pending results would turn the export buttons into generate requests. Toggle cases depend on the
// fixture's starting values: loop begins on, while gate, reverse and bypass begin off.
TEST_P(PressTest, ButtonsDoWhatTheirCaptionsSay) {
    const PressCase c = GetParam();
    state.pending = false;
    state.params[kMode] = 2.0f;
    EXPECT_TRUE(press(c.x, c.y)) << c.what;
    EXPECT_EQ(host.actions(), c.actions) << c.what;
}

// Gaps are shared out by row: the one after load goes to the button on its right, the one between
// results to the button on its left. An empty list means the press is consumed without effect, as
// at either end of the result row.
INSTANTIATE_TEST_SUITE_P(
    Rows, PressTest,
    ::testing::Values(
        PressCase{"load",
                  40,
                  104,
                  {"dialog Cargar cancion WAV o MP3 | open | Velmora-Snipwright.wav" + inStartFolder()}},
        PressCase{"gap after load belongs to analyze", 225, 120, {"state analyze 1"}},
        PressCase{"mode wraps", 500, 136, {"edit 6 begin", "set 6 0", "edit 6 end"}},
        PressCase{"slices", 700, 120, {"edit 5 begin", "set 5 2", "edit 5 end"}},
        PressCase{"create", 1040, 120, {"state generate 1"}},
        PressCase{"reverse reaches the right edge", 1070, 300, {"edit 11 begin", "set 11 1", "edit 11 end"}},
        PressCase{
            "result gap belongs to the left button", 285, 590, {"edit 7 begin", "set 7 0", "edit 7 end"}},
        PressCase{"last result", 1040, 612, {"edit 7 begin", "set 7 3", "edit 7 end"}},
        PressCase{"result row left of the buttons", 10, 590, {}},
        PressCase{"result row past the buttons", 1055, 590, {}},
        PressCase{"stop", 200, 640, {"state action stop"}},
        PressCase{"loop", 300, 640, {"edit 15 begin", "set 15 0", "edit 15 end"}},
        PressCase{"gate", 500, 640, {"edit 16 begin", "set 16 1", "edit 16 end"}},
        PressCase{"export wav",
                  600,
                  640,
                  {"dialog Exportar propuesta WAV | save | Velmora-Snipwright.wav" + inStartFolder()}},
        PressCase{"export cuts",
                  800,
                  640,
                  {"dialog Exportar cortes a una carpeta NUEVA | save | Velmora-Snipwright-Cortes" +
                   inStartFolder()}},
        PressCase{"bypass", 1000, 640, {"edit 17 begin", "set 17 1", "edit 17 end"}}),
    testsupport::namedBy(&PressCase::what));

// Status 2 stands for work in progress. The create button then sends a cancel and must not queue
// another generate.
TEST_F(InputTest, CreateWhileBusyCancels) {
    state.params[kStatus] = 2.0f;
    press(900, 120);
    EXPECT_THAT(host.actions(), ElementsAre("state action cancel"));
}

TEST_F(InputTest, PressesOutsideEveryElementAreNotHandled) {
    for (const Point p : {Point{20, 120}, Point{540, 80}, Point{600, 300}, Point{300, 570}, Point{20, 700}})
        EXPECT_FALSE(press(p.x, p.y)) << p.x << "," << p.y;
    EXPECT_THAT(host.calls, IsEmpty());
}

// Each row names its first button and a count, and relies on the buttons of a group having
// consecutive numbers, while the hit index restarts at 0 in each group. A button left out of this
// table is not checked here.
TEST(Geometry, EveryDrawnButtonIsHitAtItsCentre) {
    const struct {
        int first, count;
        HitKind kind;
    } rows[] = {{kLoadButton, kTopRowCount, HitKind::TopRow},
                {kStartBox, 2, HitKind::ValueBox},
                {kReverseButton, 1, HitKind::Reverse},
                {kVariantButton, 1, HitKind::Variant},
                {kExportDragButton, 1, HitKind::ExportDrag},
                {kResultButton0, kResultCount, HitKind::ResultRow},
                {kTransportPlay, kTransportCount, HitKind::Transport},
                {kPadButton0, kPadCount, HitKind::PadArea},
                {kSourceDoubleButton, 2, HitKind::SourceOctave},
                {kMidiDragButton, 1, HitKind::MidiDrag}};
    for (const auto& row : rows) {
        for (int i = 0; i < row.count; ++i) {
            const Rect& r = buttonRect(row.first + i);
            const Hit hit = hitTest(r.x + r.w / 2, r.y + r.h / 2, true);
            EXPECT_EQ(hit.kind, row.kind) << row.first + i;
            EXPECT_EQ(hit.index, i) << row.first + i;
        }
    }
    for (int k = 0; k < kKnobCount; ++k) {
        const Hit hit = hitTest(kKnobs[k].cx, kKnobs[k].cy, true);
        EXPECT_EQ(hit.kind, HitKind::Knob);
        EXPECT_EQ(hit.index, k);
    }
}

// The added controls sit in free space: clear of every other button, of every knob's hit circle
// and of the knob labels below them.
TEST(Geometry, AddedControlsLieInFreeSpace) {
    // The comparisons are strict, so rectangles that merely share an edge do not overlap.
    auto overlaps = [](const Rect& a, const Rect& b) {
        return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
    };
    // Runs one step past the last button on purpose: that extra value selects the tempo-follow
    // mark, which is not in the button table. Everything from `kSourceDoubleButton` onward counts
    // as added, so a button numbered after it is checked too.
    for (int added = kSourceDoubleButton; added <= kButtonCount; ++added) {
        const Rect& r = added == kButtonCount ? kTempoFollowMarkArea : buttonRect(added);
        for (int other = 0; other < kButtonCount; ++other) {
            if (other != added) {
                EXPECT_FALSE(overlaps(r, buttonRect(other))) << added << " over " << other;
            }
        }
        for (const KnobSpec& knob : kKnobs) {
            // Distance from the knob's centre to the nearest point of the rectangle, per axis, and
            // 0 where the centre lies within its span. With a centre at x 70 and a left edge at
            // 100, dx is 30. Equality passes below because the radius itself is not a hit.
            const float dx = std::max({r.x - knob.cx, 0.0f, knob.cx - r.right()});
            const float dy = std::max({r.y - knob.cy, 0.0f, knob.cy - r.bottom()});
            EXPECT_GE(dx * dx + dy * dy, kKnobHitRadiusSquared) << added << " in the knob " << knob.label;
            // The label: centred under the knob, about 80 units either side for the longest.
            EXPECT_FALSE(overlaps(r, {knob.cx - 80, knob.cy + kKnobLabelOffset - 8, 160, 16}))
                << added << " over the label " << knob.label;
        }
    }
}

struct OctaveCase {
    const char* name;
    float before;
    int button; // 0 x2, 1 /2
    const char* set;
};

class OctaveTest : public InputTest, public ::testing::WithParamInterface<OctaveCase> {};

// Each press is one edit gesture on BPM DEL SAMPLE, as turning the knob is, within 30 - 240.
TEST_P(OctaveTest, HalvesOrDoublesTheSourceTempoWithinItsRange) {
    const OctaveCase c = GetParam();
    state.params[kSourceBpm] = c.before;
    // The fixture starts pending, so without this the last check would pass even if the press
    // changed nothing.
    state.pending = false;
    const Rect& r = buttonRect(kSourceDoubleButton + c.button);
    EXPECT_TRUE(press(r.x + r.w / 2, r.y + r.h / 2));
    EXPECT_THAT(host.actions(), ElementsAre("edit 2 begin", std::string("set 2 ") + c.set, "edit 2 end"));
    EXPECT_TRUE(state.pending) << "a new source tempo makes the results stale";
}

INSTANTIATE_TEST_SUITE_P(Presses, OctaveTest,
                         ::testing::Values(OctaveCase{"double", 61.5f, 0, "123"},
                                           OctaveCase{"double capped", 150.0f, 0, "240"},
                                           OctaveCase{"halve", 174.2f, 1, "87.1"},
                                           OctaveCase{"halve floored", 45.0f, 1, "30"}),
                         testsupport::namedBy(&OctaveCase::name));

TEST_F(InputTest, MidiButtonDragsTheSelectedResultsClipOnceMoved) {
    const Rect& r = buttonRect(kMidiDragButton);
    const float x = r.x + 10, y = r.y + 10;
    // Stale results: nothing to drag yet, and the message says what to do.
    press(x, y);
    editor.motion(x + 20, y);
    EXPECT_THAT(host.actions(), IsEmpty());
    EXPECT_EQ(state.statusText, kTextPressCreateFirst);
    release();

    state.pending = false;
    host.calls.clear();
    press(x, y);
    // 3 + 3 is exactly 6, which is not beyond the threshold. The clip is not even requested yet,
    // so a mere click writes none.
    editor.motion(x + 3, y + 3); // within the threshold
    EXPECT_THAT(host.actions(), IsEmpty());
    editor.motion(x + 20, y);
    EXPECT_THAT(host.actions(), ElementsAre("midi clip", "drag /tmp/clips/Propuesta-1.mid"));
    release();

    // No clip could be written: no drag.
    host.midiClip.clear();
    host.calls.clear();
    press(x, y);
    editor.motion(x + 20, y);
    EXPECT_THAT(host.actions(), ElementsAre("midi clip"));
    // A failed clip also disarms the button, so continued motion does not ask the host again.
    EXPECT_FALSE(state.midiDragArmed);
}

// A song dropped onto the waveform does what choosing it in CARGAR's dialog does, with or
// without a song loaded; only the waveform takes drops.
TEST_F(InputTest, ADroppedSongLoadsAsCargarsChoice) {
    // Takes the dialog route on its own editor as the reference. Its calls are cleared after the
    // button press, because the dropped file opens no dialog and only what follows the choice
    // should match.
    EditorFixture chosen;
    chosen.editor.mouseEvent(1, true, 130, 120); // CARGAR
    chosen.host.calls.clear();
    chosen.editor.fileBrowserSelected("/music/other song.wav");

    editor.dropFile("/music/other song.wav");
    EXPECT_EQ(host.actions(), chosen.host.actions());
    EXPECT_EQ(state.statusText, chosen.state.statusText);
    // Without this, the comparison above would also pass if neither route did anything.
    EXPECT_FALSE(host.actions().empty());

    EXPECT_TRUE(editor.acceptsDrop(kWaveformPanel.x + 1, kWaveformPanel.y + 1));
    EXPECT_TRUE(editor.acceptsDrop(kWaveformPanel.right() - 1, kWaveformPanel.bottom() - 1));
    EXPECT_FALSE(editor.acceptsDrop(kWaveformPanel.x + 10, kWaveformPanel.bottom() + 5));
    EXPECT_FALSE(editor.acceptsDrop(130, 120)) << "not on CARGAR itself";
}

// The window size is passed in, so the scale follows it: 420 of 840 pixels is half of 1080 units,
// 540, and 319 of 638 is half of 820, 410.
TEST(Geometry, WindowPixelsMapToDesignUnits) {
    const Point p = toDesignSpace(420, 319, 840, 638);
    EXPECT_FLOAT_EQ(p.x, 540.0f);
    EXPECT_FLOAT_EQ(p.y, 410.0f);
}

} // namespace
} // namespace editor::testing
