/*
 * Holds the fixed layout of buttons and knobs in design coordinates and finds which control lies
 * under a point. Window positions must first go through toDesignSpace, because hitTest and knobAt
 * compare against unscaled design numbers. hitTest tries the controls in a fixed order and the
 * first match wins, returning a kind and, for grouped controls, an index within the group. It
 * reads the same rectangles that buttonRect hands out.
 */
#include "EditorGeometry.hpp"

#include "engine/Parameters.hpp"

#include <cmath>

namespace editor {

namespace {

// Distance between left edges, not a gap: results are 241 wide, which leaves 12 between them.
// hitTest divides by this same value, so layout and hit areas move together.
constexpr float kResultPitch = 253.0f;
constexpr float kPadPitchX = 126.0f;
constexpr float kPadPitchY = 43.0f;

// Evaluated at compile time for kButtonRects, so an index outside the table stops the build. An id
// without an entry keeps an all-zero rectangle.
constexpr std::array<Rect, kButtonCount> makeButtonTable() {
    std::array<Rect, kButtonCount> t{};
    t[kLoadButton] = {40, 104, 180, kButtonHeight};
    t[kAnalyzeButton] = {230, 104, 170, kButtonHeight};
    t[kModeButton] = {410, 104, 170, kButtonHeight};
    t[kSlicesButton] = {590, 104, 170, kButtonHeight};
    t[kCreateButton] = {770, 104, 270, kButtonHeight};
    t[kStartBox] = {40, 292, 220, kButtonHeight};
    t[kEndBox] = {270, 292, 220, kButtonHeight};
    t[kReverseButton] = {800, 292, 240, kButtonHeight};
    t[kVariantButton] = {560, 472, 220, kButtonHeight};
    t[kExportDragButton] = {560, 514, 220, kButtonHeight};
    for (int i = 0; i < kResultCount; ++i)
        t[kResultButton0 + i] = {40 + i * kResultPitch, 580, 241, kButtonHeight};
    t[kTransportPlay] = {40, 625, 125, kButtonHeight};
    t[kTransportStop] = {175, 625, 90, kButtonHeight};
    t[kTransportLoop] = {275, 625, 130, kButtonHeight};
    t[kTransportGate] = {415, 625, 130, kButtonHeight};
    t[kTransportExportWav] = {555, 625, 195, kButtonHeight};
    t[kTransportExportCuts] = {760, 625, 185, kButtonHeight};
    t[kTransportBypass] = {955, 625, 85, kButtonHeight};
    // Pads fill row by row: the first pad of the second row goes back to x = 40 and sits 43 lower,
    // at y = 723.
    for (int i = 0; i < kPadCount; ++i)
        t[kPadButton0 + i] = {40 + (i % kPadsPerRow) * kPadPitchX, 680 + (i / kPadsPerRow) * kPadPitchY, 116,
                              kButtonHeight};
    // Right of the BPM DEL SAMPLE knob, outside its hit circle; right of the drag button, left
    // of the SALIDA knob's.
    t[kSourceDoubleButton] = {208, 364, 44, 22};
    t[kSourceHalveButton] = {208, 394, 44, 22};
    t[kMidiDragButton] = {790, 514, 84, kButtonHeight};
    return t;
}

constexpr std::array<Rect, kButtonCount> kButtonRects = makeButtonTable();

/** A row of buttons whose gaps belong to the button on their right: the index of the first
    button whose right edge lies beyond x, or -1 when the point is outside the row's span. */
int rowIndexAt(int first, int count, float x, float y) {
    const Rect& head = kButtonRects[first];
    const Rect& tail = kButtonRects[first + count - 1];
    if (y < head.y || y > head.bottom() || x < head.x || x > tail.right())
        return -1;
    // The ids must be consecutive and run from left to right. For example, x = 225 lies between
    // the load button, ending at 220, and the analyze button, ending at 400, so it gives index 1.
    for (int i = 0; i < count - 1; ++i)
        if (x < kButtonRects[first + i].right())
            return i;
    // The span check above has already limited x to the last button's right edge, so nothing else
    // is left.
    return count - 1;
}

// Ignores x on purpose: the callers set their own horizontal limits, wider than the button itself.
bool withinRowHeight(int id, float y) {
    const Rect& r = kButtonRects[id];
    return y >= r.y && y <= r.bottom();
}

} // namespace

const std::array<KnobSpec, kKnobCount> kKnobs = {{
    {ensemble::kSourceBpm, 150, 390, "BPM DEL SAMPLE"},
    {ensemble::kTempo, 410, 390, "BPM DE TU BEAT"},
    {ensemble::kPitch, 670, 390, "AFINACION / SEMITONOS"},
    {ensemble::kTone, 930, 390, "COLOR"},
    {ensemble::kFade, 150, 510, "FUNDIDOS / MS"},
    {ensemble::kLength, 410, 510, "DURACION CORTES / %"},
    {ensemble::kOutput, 930, 510, "SALIDA / DB"},
}};

// Each axis scales on its own: in a window twice the design width, x = 300 becomes 150. A size of
// zero or less counts as the design size, which avoids dividing by zero and leaves the coordinate
// unscaled.
Point toDesignSpace(double x, double y, double windowWidth, double windowHeight) {
    const double w = windowWidth > 0.0 ? windowWidth : kDesignWidth;
    const double h = windowHeight > 0.0 ? windowHeight : kDesignHeight;
    return {static_cast<float>(x * kDesignWidth / w), static_cast<float>(y * kDesignHeight / h)};
}

// The id is not checked and must lie from 0 to kButtonCount - 1. The reference points into a
// constant table, so it stays valid.
const Rect& buttonRect(int id) {
    return kButtonRects[static_cast<size_t>(id)];
}

int knobAt(float x, float y) {
    for (int i = 0; i < kKnobCount; ++i) {
        // Compares squared distances, which needs no square root. A point exactly on the circle is
        // a miss.
        const float dx = x - kKnobs[i].cx;
        const float dy = y - kKnobs[i].cy;
        if (dx * dx + dy * dy < kKnobHitRadiusSquared)
            return i;
    }
    return -1;
}

Hit hitTest(float x, float y, bool songLoaded) {
    if (const int i = rowIndexAt(kLoadButton, kTopRowCount, x, y); i >= 0)
        return {HitKind::TopRow, i};
    // Without a song the panel is not a target, and the point goes on to the tests below.
    if (songLoaded && kWaveformPanel.contains(x, y))
        return {HitKind::Waveform, 0};
    // The reverse switch reaches to the window's right edge.
    if (withinRowHeight(kReverseButton, y) && x >= buttonRect(kReverseButton).x)
        return {HitKind::Reverse, 0};
    if (const int i = rowIndexAt(kStartBox, 2, x, y); i >= 0)
        return {HitKind::ValueBox, i};
    if (const int k = knobAt(x, y); k >= 0)
        return {HitKind::Knob, k};
    // Relies on the halve button's id following the double button's directly, so index 0 is x2 and
    // 1 is /2.
    for (int i = 0; i < 2; ++i)
        if (buttonRect(kSourceDoubleButton + i).contains(x, y))
            return {HitKind::SourceOctave, i};
    if (buttonRect(kMidiDragButton).contains(x, y))
        return {HitKind::MidiDrag, 0};
    if (buttonRect(kVariantButton).contains(x, y))
        return {HitKind::Variant, 0};
    if (buttonRect(kExportDragButton).contains(x, y))
        return {HitKind::ExportDrag, 0};
    // This row takes its full height across the window: a point beside the columns returns index
    // -1 here and never reaches the tests below.
    if (withinRowHeight(kResultButton0, y)) {
        // Result columns repeat at a fixed pitch; the gap after a button belongs to it.
        const Rect& first = buttonRect(kResultButton0);
        // x = 285 gives 245 / 253, so column 0, although that button ends at 281; x = 293 starts
        // column 1. Rounding down makes points left of the row negative instead of column 0.
        const float column = std::floor((x - first.x) / kResultPitch);
        const bool inside = x >= first.x && column < kResultCount;
        return {HitKind::ResultRow, inside ? static_cast<int>(column) : -1};
    }
    if (const int i = rowIndexAt(kTransportPlay, kTransportCount, x, y); i >= 0)
        return {HitKind::Transport, i};
    const Rect& firstPad = buttonRect(kPadButton0);
    const Rect& lastPad = buttonRect(kPadButton0 + kPadCount - 1);
    if (x >= kContentLeft && x <= kContentRight && y >= firstPad.y && y <= lastPad.bottom()) {
        // The gap after a pad counts as that pad: x = 160 gives 120 / 126, so column 0, though the
        // pad ends at 156.
        const int column = static_cast<int>((x - firstPad.x) / kPadPitchX);
        // Tells just two rows apart. Any strip between them belongs to the upper one, since the
        // lower begins at its own top edge.
        const int row = y >= buttonRect(kPadButton0 + kPadsPerRow).y ? 1 : 0;
        return {HitKind::PadArea, column + row * kPadsPerRow};
    }
    return {};
}

} // namespace editor
