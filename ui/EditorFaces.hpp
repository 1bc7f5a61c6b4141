// What each element of the editor shows for a given state: captions, active flags, value texts
// and the waveform's selection span. Drawing paints these; tests read them without a window.
#pragma once

#include "EditorGeometry.hpp"
#include "EditorState.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace editor {

/** 8-bit red, green and blue with an alpha from 0 to 1, as the framework's colour type takes them. */
struct Rgba {
    uint8_t r, g, b;
    float a;
};

constexpr Rgba kTextColor{238, 240, 245, 1.0f};
constexpr Rgba kDimColor{150, 165, 181, 1.0f};
constexpr Rgba kAccentColor{255, 185, 107, 1.0f};
constexpr Rgba kBackgroundColor{12, 19, 29, 1.0f};
constexpr Rgba kWaveformPanelColor{22, 32, 45, 1.0f};
constexpr Rgba kSelectionColor{80, 57, 35, 1.0f};
constexpr Rgba kMessagePanelColor{28, 44, 57, 1.0f};
constexpr Rgba kMessagePanelErrorColor{85, 38, 34, 1.0f};
constexpr Rgba kButtonColor{35, 45, 58, 1.0f};
constexpr Rgba kButtonActiveColor{91, 60, 33, 1.0f};
constexpr Rgba kTrackColor{47, 58, 72, 1.0f};

struct ButtonFace {
    std::string caption;
    bool active;
    bool operator==(const ButtonFace& other) const {
        return caption == other.caption && active == other.active;
    }
};

/** Caption and active flag of a button, value box or pad (ButtonId). */
ButtonFace buttonFace(int id, const EditorState& state);

/** The loaded song's file name, or the hint shown before a song is chosen. */
std::string fileLineText(const std::string& sourcePath);

std::string fragmentText(const EditorState& state);
/** The mark beside BPM DE TU BEAT while it follows the project's tempo, else empty. */
std::string tempoFollowText(const EditorState& state);
std::string messageText(const EditorState& state);
std::string footerText(const EditorState& state);
bool messageIsError(const EditorState& state);

/** A knob's value as printed at its centre. */
std::string knobValueText(uint32_t parameter, float value);

/** Position of a value within its parameter's range, 0 at the minimum, 1 at the maximum. */
float knobFraction(uint32_t parameter, float value);

/** Start angle of every knob arc (3/4 pi), and the end angle of the value arc. */
constexpr float kKnobStartAngle = 2.3561945f;
constexpr float kKnobEndAngle = 7.0685835f;
float knobValueEndAngle(float fraction);

/** Horizontal design positions of the selection markers over the waveform. */
struct SelectionSpan {
    float x1;
    float x2;
};
SelectionSpan selectionSpan(const EditorState& state);

/** Horizontal design position of waveform column i of n. */
float peakX(size_t i, size_t n);

/** What one frame shows, everything that varies with the state: two states with equal frames
    paint the same picture, so the editor asks for a new frame only when this changes. */
struct Frame {
    std::array<ButtonFace, kButtonCount> buttons;
    std::string fileLine;
    std::string fragment;
    std::string message;
    std::string footer;
    std::string tempoFollow;
    bool messageError = false;
    std::array<std::string, kKnobCount> knobTexts;
    std::array<float, kKnobCount> knobFractions{};
    std::vector<float> peaks;
    SelectionSpan selection{0.0f, 0.0f};

    bool operator==(const Frame& other) const;
    bool operator!=(const Frame& other) const { return !(*this == other); }
};

Frame frameOf(const EditorState& state);

} // namespace editor
