// The editor's one geometry, in a fixed 1080 x 820 design space: the rectangles that are drawn
// are the ones that are hit-tested, so a moved button moves its hit area with it.
#pragma once

#include <array>
#include <cstdint>

namespace editor {

constexpr float kDesignWidth = 1080.0f;
constexpr float kDesignHeight = 820.0f;

struct Rect {
    float x, y, w, h;
    constexpr float right() const { return x + w; }
    constexpr float bottom() const { return y + h; }
    /** Edges included. */
    constexpr bool contains(float px, float py) const {
        return px >= x && px <= right() && py >= y && py <= bottom();
    }
};

struct Point {
    float x, y;
};

/** Window pixels to design units, with the window's current size. */
Point toDesignSpace(double x, double y, double windowWidth, double windowHeight);

/** Every button, value box and pad, in drawing order within each row. */
enum ButtonId : int {
    kLoadButton,
    kAnalyzeButton,
    kModeButton,
    kSlicesButton,
    kCreateButton,
    kStartBox,
    kEndBox,
    kReverseButton,
    kVariantButton,
    kExportDragButton,
    kResultButton0,
    kTransportPlay = kResultButton0 + 4,
    kTransportStop,
    kTransportLoop,
    kTransportGate,
    kTransportExportWav,
    kTransportExportCuts,
    kTransportBypass,
    kPadButton0,
    // Additions in free space, after everything the main layout draws.
    kSourceDoubleButton = kPadButton0 + 16, // x2 beside BPM DEL SAMPLE
    kSourceHalveButton,                     // /2 below it
    kMidiDragButton,                        // drags the selected result's MIDI clip
    kButtonCount,
};

constexpr int kTopRowCount = 5;
constexpr int kResultCount = 4;
constexpr int kTransportCount = 7;
constexpr int kPadCount = 16;
constexpr int kPadsPerRow = 8;
constexpr float kButtonHeight = 32.0f;

/** Left and right edges of the content column (waveform, message panel, pad area). */
constexpr float kContentLeft = 40.0f;
constexpr float kContentRight = 1040.0f;

constexpr Rect kWaveformPanel{40.0f, 170.0f, 1000.0f, 105.0f};
constexpr float kWaveformMidY = 222.0f;
constexpr float kWaveformHalfHeight = 47.0f;
constexpr Rect kMessagePanel{40.0f, 329.0f, 1000.0f, 26.0f};
/** Where the mark that BPM DE TU BEAT follows the project goes: right of its knob, left of the
    next one, its text left-aligned on the knob's centre line. */
constexpr Rect kTempoFollowMarkArea{466.0f, 383.0f, 130.0f, 14.0f};

/** Rectangle of a button, value box or pad. */
const Rect& buttonRect(int id);

/** One knob: parameter, centre and label; the table order is also the hit-test order. */
struct KnobSpec {
    uint32_t parameter;
    float cx;
    float cy;
    const char* label;
};

constexpr int kKnobCount = 7;
extern const std::array<KnobSpec, kKnobCount> kKnobs;
constexpr float kKnobRadius = 33.0f;
constexpr float kKnobHitRadiusSquared = 2500.0f;
constexpr float kKnobLabelOffset = 49.0f;

/** Index into kKnobs of the knob under the point, or -1. */
int knobAt(float x, float y);

/** What a press at a design-space point lands on, in the order the press handler tests them. */
enum class HitKind {
    None,
    TopRow,   // index: 0..4, left to right
    Waveform, // only while a song is loaded
    Reverse,
    ValueBox, // index: 0 start, 1 end
    Knob,     // index into kKnobs
    Variant,
    ExportDrag,
    ResultRow,    // index: result 0..3, or -1 outside the four buttons
    Transport,    // index: 0..6, left to right
    PadArea,      // index: pad number 0..15 (pads beyond the current count included)
    SourceOctave, // index: 0 doubles BPM DEL SAMPLE, 1 halves it
    MidiDrag,
};

struct Hit {
    HitKind kind = HitKind::None;
    int index = -1;
};

Hit hitTest(float x, float y, bool songLoaded);

} // namespace editor
