/*
 * Checks what the editor shows for a given state: captions, lit buttons, messages, knob arcs and
 * the selected fragment. The tests fill a plain EditorState, often through its params array, and
 * compare what functions such as buttonFace() return, so they open no window. The caption and
 * frame tables pair a small change to a state with the expected result. frameOf() turns a state
 * into a Frame, and comparing two frames tells whether the drawn picture changed. The last table
 * feeds the same caption code with floats that match no choice.
 */
#include "ui/EditorFaces.hpp"
#include "support/CaseNames.hpp"
#include "ui/EditorGeometry.hpp"
#include "ui/EditorTexts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace editor {
namespace {

using namespace ensemble;

TEST(FileLine, ShowsTheNameAfterTheLastSeparatorOfEitherKind) {
    EXPECT_EQ(fileLineText("C:\\songs\\a.wav"), "a.wav");
    EXPECT_EQ(fileLineText("/Users/x/b.mp3"), "b.mp3");
    EXPECT_EQ(fileLineText("plain.wav"), "plain.wav");
    EXPECT_EQ(fileLineText(""), kFileLineEmpty);
    // The folder is removed before the length is limited: of 200 letters the first 130 remain,
    // with no mark for the cut.
    EXPECT_EQ(fileLineText("/d/" + std::string(200, 'n')), std::string(130, 'n'));
}

// A slices value of 0 gives 4 pads and 2 gives 16. The second number in a caption is the pad's
// index plus 36, so index 3 shows "04 / 39" and index 15 shows "16 / 51". Pads past the count show
// a placeholder and stay unlit.
TEST(Pads, CountFollowsSlicesAndPendingResultsLightNone) {
    EditorState s;
    s.pending = false;
    s.params[kSlices] = 0.0f;
    EXPECT_EQ(buttonFace(kPadButton0 + 3, s).caption, "04 / 39");
    EXPECT_TRUE(buttonFace(kPadButton0 + 3, s).active);
    for (int pad = 4; pad < kPadCount; ++pad) {
        EXPECT_EQ(buttonFace(kPadButton0 + pad, s).caption, "\xe2\x80\x94");
        EXPECT_FALSE(buttonFace(kPadButton0 + pad, s).active);
    }
    s.params[kSlices] = 2.0f;
    EXPECT_EQ(buttonFace(kPadButton0 + 15, s).caption, "16 / 51");
    // The slices value still allows 16 pads, so it is the pending flag alone that turns them off.
    s.pending = true;
    for (int pad = 0; pad < kPadCount; ++pad)
        EXPECT_FALSE(buttonFace(kPadButton0 + pad, s).active);
}

TEST(Selection, StartAfterEndShowsAnEmptyFragment) {
    EditorState s;
    s.params[kDuration] = 10.0f;
    s.params[kStart] = 6.0f;
    s.params[kEnd] = 4.0f;
    // The length would be 4 - 6 = -2 seconds and is shown as 0.00 instead of a negative time.
    EXPECT_EQ(fragmentText(s), "FRAGMENTO 0.00 s");
    const SelectionSpan span = selectionSpan(s);
    // Both edges fit 40 + 1000 * time / duration: 6 of 10 seconds gives 640, and 4 gives 440. The
    // span is not swapped or clamped, so x1 may be greater than x2 and code using it must allow
    // for that.
    EXPECT_FLOAT_EQ(span.x1, 640.0f);
    EXPECT_FLOAT_EQ(span.x2, 440.0f);
    EXPECT_EQ(buttonFace(kStartBox, s).caption, "INICIO 6.00 s");
    EXPECT_EQ(buttonFace(kEndBox, s).caption, "FIN 4.00 s");
}

TEST(Knobs, ValuesPrintWithTheirOwnPrecisionAndArcsSpanTheRange) {
    EXPECT_EQ(knobValueText(kOutput, -12.0f), "-12.0");
    EXPECT_EQ(knobValueText(kFade, 5.0f), "5");
    EXPECT_EQ(knobValueText(kTempo, 128.0f), "128.0");
    // Rounding to no decimals keeps the sign, so -0.4 prints as "-0".
    EXPECT_EQ(knobValueText(kPitch, -0.4f), "-0");
    // The tone range runs from -100 to 100, so its two ends map to 0 and 1.
    EXPECT_FLOAT_EQ(knobFraction(kTone, -100.0f), 0.0f);
    EXPECT_FLOAT_EQ(knobFraction(kTone, 100.0f), 1.0f);
    EXPECT_NEAR(knobValueEndAngle(1.0f), kKnobEndAngle, 1e-6);
    EXPECT_NEAR(knobValueEndAngle(0.0f), kKnobStartAngle, 1e-6);
}

struct CaptionCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*prepare)(EditorState&);
    int button;
    const char* caption;
    bool active;
};

class CaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionTest, FollowsTheState) {
    const CaptionCase c = GetParam();
    EditorState s;
    c.prepare(s);
    const ButtonFace face = buttonFace(c.button, s);
    EXPECT_EQ(face.caption, c.caption) << c.what;
    EXPECT_EQ(face.active, c.active) << c.what;
}

// `active` does not simply mean that a setting is on: 16 cuts, gate and mute are expected unlit
// although their parameters are set. For the proposals the button's offset equals the variation
// number, with 0 for the adapted version.
INSTANTIATE_TEST_SUITE_P(
    States, CaptionTest,
    ::testing::Values(
        CaptionCase{"busy", [](EditorState& s) { s.params[kStatus] = 2; }, kCreateButton, "CANCELAR", true},
        CaptionCase{"idle", [](EditorState&) {}, kCreateButton, "CREAR 3 PROPUESTAS", true},
        CaptionCase{"analysing", [](EditorState& s) { s.analysing = true; }, kAnalyzeButton, "ANALIZANDO...",
                    true},
        CaptionCase{"mode", [](EditorState& s) { s.params[kMode] = 2; }, kModeButton, "CONTRATIEMPO", true},
        CaptionCase{"sixteen cuts", [](EditorState& s) { s.params[kSlices] = 2; }, kSlicesButton,
                    "CORTES: 16", false},
        CaptionCase{"reverse on", [](EditorState& s) { s.params[kReverse] = 1; }, kReverseButton,
                    "REVERSA: SI", true},
        CaptionCase{"nothing exported", [](EditorState&) {}, kExportDragButton, "EXPORTAR PARA ARRASTRAR",
                    false},
        CaptionCase{"exported", [](EditorState& s) { s.exportedWavPath = "/a.wav"; }, kExportDragButton,
                    "ARRASTRAR WAV A PLAYLIST", true},
        CaptionCase{"preparing",
                    [](EditorState& s) {
                        // Both fields are set on purpose: waiting for an export must win over the
                        // file that is already there to drag.
                        s.exportAfterGenerate = true;
                        s.exportedWavPath = "/a.wav";
                    },
                    kExportDragButton, "PREPARANDO WAV...", true},
        CaptionCase{"third proposal", [](EditorState& s) { s.params[kVariation] = 3; }, kResultButton0 + 3,
                    "3 / EXPLORAR", true},
        CaptionCase{"adapted not chosen", [](EditorState& s) { s.params[kVariation] = 3; }, kResultButton0,
                    "ADAPTADO", false},
        CaptionCase{"playing", [](EditorState& s) { s.params[kPlay] = 1; }, kTransportPlay, "PAUSAR", true},
        CaptionCase{"no loop", [](EditorState& s) { s.params[kLoop] = 0; }, kTransportLoop, "REPETIR: NO",
                    false},
        CaptionCase{"gate", [](EditorState& s) { s.params[kGate] = 1; }, kTransportGate, "MIDI: GATE", false},
        CaptionCase{"muted", [](EditorState& s) { s.params[kBypass] = 1; }, kTransportBypass, "MUTE", false},
        CaptionCase{"export wav", [](EditorState&) {}, kTransportExportWav, "EXPORTAR WAV", true}),
    testsupport::namedBy(&CaptionCase::what));

/** One change to the state, and whether a frame shows it. */
struct FrameChangeCase {
    const char* what;
    void (*change)(EditorState&);
    bool shown;
};

class FrameChangeTest : public ::testing::TestWithParam<FrameChangeCase> {};

TEST_P(FrameChangeTest, AFrameDiffersExactlyWhenSomethingDrawnChanged) {
    const FrameChangeCase c = GetParam();
    EditorState s;
    // Two peaks are needed because the waveform case changes peaks[1], and a duration is set so
    // that a moved selection end has a length to be drawn against.
    s.peaks = {0.5f, 0.25f};
    s.params[kDuration] = 100.0f;
    const Frame before = frameOf(s);
    // Two frames of one unchanged state must be equal, or the cases that expect a difference would
    // pass without proving anything.
    EXPECT_TRUE(frameOf(s) == before);
    c.change(s);
    EXPECT_EQ(frameOf(s) != before, c.shown) << c.what;
}

// A new case has to set a value that differs from the starting state above; otherwise the frames
// are equal whether the field is drawn or not.
INSTANTIATE_TEST_SUITE_P(
    Changes, FrameChangeTest,
    ::testing::Values(
        FrameChangeCase{"message", [](EditorState& s) { s.statusText = "Audio listo."; }, true},
        FrameChangeCase{"failure colour", [](EditorState& s) { s.params[kStatus] = 6; }, true},
        FrameChangeCase{"busy caption", [](EditorState& s) { s.params[kStatus] = 2; }, true},
        FrameChangeCase{"waveform", [](EditorState& s) { s.peaks[1] = 0.3f; }, true},
        FrameChangeCase{"no waveform", [](EditorState& s) { s.peaks.clear(); }, true},
        FrameChangeCase{"selection", [](EditorState& s) { s.params[kEnd] = 8.5f; }, true},
        FrameChangeCase{"song length", [](EditorState& s) { s.params[kDuration] = 50.0f; }, true},
        FrameChangeCase{"file name", [](EditorState& s) { s.sourcePath = "/a/b.wav"; }, true},
        FrameChangeCase{"tempo knob", [](EditorState& s) { s.params[kTempo] = 101.0f; }, true},
        FrameChangeCase{"output knob", [](EditorState& s) { s.params[kOutput] = -11.0f; }, true},
        FrameChangeCase{"pads lit", [](EditorState& s) { s.pending = false; }, true},
        FrameChangeCase{"analysing", [](EditorState& s) { s.analysing = true; }, true},
        FrameChangeCase{"preparing export", [](EditorState& s) { s.exportAfterGenerate = true; }, true},
        FrameChangeCase{"draggable file", [](EditorState& s) { s.exportedWavPath = "/a.wav"; }, true},
        FrameChangeCase{"playing", [](EditorState& s) { s.params[kPlay] = 1.0f; }, true},
        FrameChangeCase{"proposal", [](EditorState& s) { s.params[kVariation] = 2.0f; }, true},
        FrameChangeCase{"muted", [](EditorState& s) { s.params[kBypass] = 1.0f; }, true},
        // The editor draws no playhead and no progress bar.
        FrameChangeCase{"play position", [](EditorState& s) { s.params[kPosition] = 40.0f; }, false},
        FrameChangeCase{"progress", [](EditorState& s) { s.params[kProgress] = 75.0f; }, false},
        FrameChangeCase{"estimate counter", [](EditorState& s) { s.estimateSerial = 3; }, false},
        FrameChangeCase{"seed", [](EditorState& s) { s.params[kSeed] = 7.0f; }, false}),
    testsupport::namedBy(&FrameChangeCase::what));

TEST(MessagePanel, FailureTurnsItRedAndEmptyTextShowsTheHints) {
    EditorState s;
    EXPECT_EQ(messageText(s), kMessageEmpty);
    EXPECT_EQ(footerText(s), kFooterEmpty);
    EXPECT_FALSE(messageIsError(s));
    // Status 6 is what turns the panel red; the text itself does not matter for the colour.
    s.params[kStatus] = 6;
    s.statusText = "No se pudo leer.";
    EXPECT_TRUE(messageIsError(s));
    EXPECT_EQ(messageText(s), "No se pudo leer.");
    // The panel and the footer have separate hints for an empty text, but both show the same
    // status text once there is one.
    EXPECT_EQ(footerText(s), "No se pudo leer.");
}

} // namespace
} // namespace editor

namespace editor {
namespace {

struct UntrustedCase {
    const char* name;
    float status, mode, slices, variation;
    const char* createCaption;
    const char* modeCaption;
    unsigned pads;
    // Compared with the button's offset, so -1 matches none of them and expects them all unlit.
    int activeResult; // -1: none
};

class UntrustedFacesTest : public ::testing::TestWithParam<UntrustedCase> {};

// Every caption that turns a float into a choice must stay within its choices for any float.
TEST_P(UntrustedFacesTest, CaptionsStayWithinTheirChoices) {
    const UntrustedCase c = GetParam();
    EditorState s;
    s.params[ensemble::kStatus] = c.status;
    s.params[ensemble::kMode] = c.mode;
    s.params[ensemble::kSlices] = c.slices;
    s.params[ensemble::kVariation] = c.variation;
    EXPECT_EQ(buttonFace(kCreateButton, s).caption, c.createCaption);
    EXPECT_EQ(buttonFace(kModeButton, s).caption, c.modeCaption);
    EXPECT_EQ(s.padCount(), c.pads);
    for (int r = 0; r < kResultCount; ++r)
        EXPECT_EQ(buttonFace(kResultButton0 + r, s).active, r == c.activeResult) << r;
}

// Infinity is treated like NaN and gives the first mode and 4 pads, whereas a huge finite value
// goes to the nearest end: 1e30 gives the last mode and 16 pads, -1e30 the first and 4. The
// variation is not moved to the nearest choice: out of range it lights no result. Status 2e30 must
// not count as busy, and mode 2.9 gives the same caption as 2.
INSTANTIATE_TEST_SUITE_P(
    Values, UntrustedFacesTest,
    ::testing::Values(
        UntrustedCase{"NotANumber", std::nanf(""), std::nanf(""), std::nanf(""), std::nanf(""),
                      "CREAR 3 PROPUESTAS", "LOOP", 4, -1},
        UntrustedCase{"Huge", 2e30f, 1e30f, 1e30f, 1e30f, "CREAR 3 PROPUESTAS", "CONTRATIEMPO", 16, -1},
        UntrustedCase{"HugeNegative", -2e30f, -1e30f, -1e30f, -1e30f, "CREAR 3 PROPUESTAS", "LOOP", 4, -1},
        UntrustedCase{"Infinite", std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::infinity(), "CREAR 3 PROPUESTAS", "LOOP", 4, -1},
        UntrustedCase{"Busy", 2.0f, 2.9f, 2.0f, 3.0f, "CANCELAR", "CONTRATIEMPO", 16, 3}),
    testsupport::namedBy(&UntrustedCase::name));

} // namespace
} // namespace editor
