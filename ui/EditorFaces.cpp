/*
 * Turns an EditorState into the captions, flags, numbers and positions that one picture needs, and
 * paints nothing itself. frameOf is the gathering point: it calls the small text and geometry
 * functions here and stores their results in a Frame. Comparing two Frames then tells whether the
 * picture has changed. The functions keep no state of their own, so the same EditorState gives an
 * equal Frame, barring NaN values.
 */
#include "EditorFaces.hpp"
#include "EditorGeometry.hpp"
#include "EditorTexts.hpp"

#include "dsp/DspMath.hpp"
#include "engine/Pads.hpp"

#include <algorithm>
#include <cstdio>

namespace editor {

namespace {

using namespace ensemble;

// Counted in bytes, not characters, so a name with accented letters in UTF-8 reaches the limit
// sooner.
constexpr size_t kMaxFileLineBytes = 130;

// The result holds at most 63 bytes; snprintf cuts anything longer and still terminates it. The
// arguments must match the pattern exactly, since nothing here checks them.
template <typename... Args> std::string format(const char* pattern, Args... args) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

// Switches are stored as floats, so the halfway point decides: 1.0 is on, while 0.0 and exactly
// 0.5 are off.
bool isOn(const EditorState& s, int index) {
    return s.param(index) > 0.5f;
}

const char* modeCaption(float mode) {
    return kModeNames[clampedInteger(mode, 0, kModeCount - 1)];
}

ButtonFace exportDragFace(const EditorState& s) {
    const bool exported = !s.exportedWavPath.empty();
    // A waiting export takes over the caption even when an earlier WAV exists; the active flag
    // still tells whether there is one.
    if (s.exportAfterGenerate)
        return {"PREPARANDO WAV...", exported};
    return {exported ? "ARRASTRAR WAV A PLAYLIST" : "EXPORTAR PARA ARRASTRAR", exported};
}

ButtonFace padFace(int pad, const EditorState& s) {
    // The cast turns a negative pad into a huge number, so this one comparison rejects both ends
    // of the range.
    if (static_cast<unsigned>(pad) >= s.padCount())
        return {kMissingPadCaption, false};
    // Its number, counted from 1, and the MIDI note that plays it.
    return {format("%02u / %u", static_cast<unsigned>(pad + 1), static_cast<unsigned>(pad + kFirstPadNote)),
            !s.pending};
}

} // namespace

// Single buttons are handled by the switch; results and pads fall through to the range checks
// below, which turn the id into an index from 0. An id that matches nothing gets an empty,
// inactive face.
ButtonFace buttonFace(int id, const EditorState& s) {
    static const char* const results[] = {"ADAPTADO", "1 / CERCANA", "2 / ALTERNATIVA", "3 / EXPLORAR"};
    switch (id) {
    case kLoadButton:
        return {"CARGAR WAV / MP3", false};
    case kAnalyzeButton:
        return {s.analysing ? "ANALIZANDO..." : "ESTIMAR BPM", s.analysing};
    case kModeButton:
        return {modeCaption(s.param(kMode)), true};
    case kSlicesButton:
        return {format("CORTES: %u", s.padCount()), false};
    case kCreateButton:
        return {isStatus(s.statusCode(), StatusCode::Busy) ? "CANCELAR" : "CREAR 3 PROPUESTAS", true};
    case kStartBox:
        return {format("INICIO %.2f s", static_cast<double>(s.param(kStart))), false};
    case kEndBox:
        return {format("FIN %.2f s", static_cast<double>(s.param(kEnd))), false};
    case kReverseButton:
        return {isOn(s, kReverse) ? "REVERSA: SI" : "REVERSA: NO", isOn(s, kReverse)};
    case kVariantButton:
        return {"OTRA VARIANTE", false};
    case kExportDragButton:
        return exportDragFace(s);
    case kTransportPlay:
        return {isOn(s, kPlay) ? "PAUSAR" : "ESCUCHAR", isOn(s, kPlay)};
    case kTransportStop:
        return {"INICIO", false};
    case kTransportLoop:
        return {isOn(s, kLoop) ? "REPETIR: SI" : "REPETIR: NO", false};
    case kTransportGate:
        return {isOn(s, kGate) ? "MIDI: GATE" : "MIDI: GOLPE", false};
    case kTransportExportWav:
        return {"EXPORTAR WAV", true};
    case kTransportExportCuts:
        return {"EXPORTAR CORTES", false};
    case kTransportBypass:
        return {isOn(s, kBypass) ? "MUTE" : "SONIDO", false};
    case kSourceDoubleButton:
        return {"x2", false};
    case kSourceHalveButton:
        return {"/2", false};
    case kMidiDragButton:
        return {"MIDI", false};
    default:
        break;
    }
    if (id >= kResultButton0 && id < kResultButton0 + kResultCount) {
        const int result = id - kResultButton0;
        // The limits lie one step outside the result indices on both sides, so a variation of -1
        // or kResultCount lights no button instead of the first or last one.
        return {results[result], clampedInteger(s.param(kVariation), -1, kResultCount) == result};
    }
    if (id >= kPadButton0 && id < kPadButton0 + kPadCount)
        return padFace(id - kPadButton0, s);
    return {"", false};
}

std::string fileLineText(const std::string& sourcePath) {
    if (sourcePath.empty())
        return kFileLineEmpty;
    // Both separators count, so Windows paths are shortened too. A path without one is shown
    // whole.
    const size_t slash = sourcePath.find_last_of("/\\");
    std::string name = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
    if (name.size() > kMaxFileLineBytes)
        name.resize(kMaxFileLineBytes);
    return name;
}

std::string fragmentText(const EditorState& s) {
    // An end before the start shows as zero: start 2.5 and end 1.0 give "FRAGMENTO 0.00 s", not
    // -1.50.
    return format("FRAGMENTO %.2f s", static_cast<double>(std::max(s.param(kEnd) - s.param(kStart), 0.0f)));
}

std::string tempoFollowText(const EditorState& s) {
    return s.tempoFollow == 2 ? kTempoFollowMark : "";
}

std::string messageText(const EditorState& s) {
    return s.statusText.empty() ? kMessageEmpty : s.statusText;
}

// Shows the same status text as messageText; the two differ only in what stands there when it is
// empty.
std::string footerText(const EditorState& s) {
    return s.statusText.empty() ? kFooterEmpty : s.statusText;
}

bool messageIsError(const EditorState& s) {
    return isStatus(s.statusCode(), StatusCode::Failed);
}

std::string knobValueText(uint32_t parameter, float value) {
    // Tempos and output level keep a tenth, so 92.5 prints as "92.5"; other knobs round to whole
    // numbers, so 49.6 prints as "50".
    const bool oneDecimal = parameter == kSourceBpm || parameter == kTempo || parameter == kOutput;
    return format(oneDecimal ? "%.1f" : "%.0f", static_cast<double>(value));
}

float knobFraction(uint32_t parameter, float value) {
    const ParameterInfo& info = kParameters[parameter];
    // Not clamped: a value outside the range gives a fraction below 0 or above 1. The parameter
    // must be a valid index into kParameters, with max above min.
    return (value - info.min) / (info.max - info.min);
}

float knobValueEndAngle(float fraction) {
    // The arc sweeps three quarters of a turn from kKnobStartAngle: fraction 0 gives about 2.356,
    // 0.5 gives 4.712 and 1 gives 7.069, which is kKnobEndAngle.
    return static_cast<float>(3.0 * kPi / 4.0 + static_cast<double>(fraction) * 3.0 * kPi / 2.0);
}

SelectionSpan selectionSpan(const EditorState& s) {
    // The floor keeps the divisions below from dividing by zero while the duration is 0. With 8
    // seconds, a start of 2 lands a quarter of the way across the panel.
    const float d = std::max(s.param(kDuration), 0.001f);
    return {kWaveformPanel.x + s.param(kStart) * kWaveformPanel.w / d,
            kWaveformPanel.x + s.param(kEnd) * kWaveformPanel.w / d};
}

float peakX(size_t i, size_t n) {
    // The half step centres the position in its column: with n = 4, column 0 sits at one eighth of
    // the panel width. n must not be 0.
    return kWaveformPanel.x + (static_cast<float>(i) + 0.5f) * kWaveformPanel.w / static_cast<float>(n);
}

// A field added to Frame must be compared here too, or a change in it alone goes unnoticed. Floats
// are compared exactly, so the smallest movement counts as a change.
bool Frame::operator==(const Frame& o) const {
    return buttons == o.buttons && fileLine == o.fileLine && fragment == o.fragment && message == o.message &&
           footer == o.footer && tempoFollow == o.tempoFollow && messageError == o.messageError &&
           knobTexts == o.knobTexts && knobFractions == o.knobFractions && peaks == o.peaks &&
           selection.x1 == o.selection.x1 && selection.x2 == o.selection.x2;
}

Frame frameOf(const EditorState& s) {
    Frame frame;
    for (int id = 0; id < kButtonCount; ++id)
        frame.buttons[static_cast<size_t>(id)] = buttonFace(id, s);
    frame.fileLine = fileLineText(s.sourcePath);
    frame.fragment = fragmentText(s);
    frame.message = messageText(s);
    frame.footer = footerText(s);
    frame.tempoFollow = tempoFollowText(s);
    frame.messageError = messageIsError(s);
    // Texts and fractions share the index order of kKnobs, so entry k in both arrays belongs to
    // the same knob.
    for (size_t k = 0; k < kKnobs.size(); ++k) {
        const float value = s.param(static_cast<int>(kKnobs[k].parameter));
        frame.knobTexts[k] = knobValueText(kKnobs[k].parameter, value);
        frame.knobFractions[k] = knobFraction(kKnobs[k].parameter, value);
    }
    // Without peaks the selection keeps its 0, 0 default, so the markers make no difference
    // between two frames that have no waveform.
    frame.peaks = s.peaks;
    // The selection is drawn only over a waveform.
    if (!s.peaks.empty())
        frame.selection = selectionSpan(s);
    return frame;
}

} // namespace editor
