/*
 * Describes every parameter in one table and answers from it: one function forces a raw value into
 * its row's range, the other gathers the defaults into a snapshot. Both use the index straight as
 * the row number and do not check it, so callers must pass 0 to kParameterCount - 1.
 */
#include "Parameters.hpp"

#include <algorithm>
#include <cmath>

namespace ensemble {

namespace {
constexpr uint32_t A = kHintAutomatable;
constexpr uint32_t I = kHintInteger;
constexpr uint32_t B = kHintBoolean;
constexpr uint32_t O = kHintOutput;
} // namespace

// Row order must follow ParameterIndex. The array size catches a row too many, but a missing one
// compiles, shifts the rows after it and leaves a zeroed last row.
const ParameterInfo kParameters[kParameterCount] = {
    {"Inicio", "start", "s", 0.0f, 600.0f, 0.0f, A},
    {"Fin", "end", "s", 0.0f, 600.0f, kDefaultFragmentEnd, A},
    {"BPM del fragmento", "source_bpm", "BPM", 30.0f, 240.0f, 100.0f, A},
    {"BPM de tu beat", "tempo", "BPM", 30.0f, 240.0f, 100.0f, A},
    {"Afinacion", "pitch", "st", -12.0f, 12.0f, 0.0f, A},
    {"Cortes", "slices", "", 0.0f, 2.0f, 1.0f, A | I},
    {"Modo", "mode", "", 0.0f, 2.0f, 0.0f, A | I},
    {"Propuesta", "variation", "", 0.0f, 3.0f, 0.0f, A | I},
    {"Otra variante", "seed", "", 0.0f, float(kSeedCount - 1), 1.0f, A | I},
    {"Fundidos", "fade", "ms", 1.0f, 40.0f, 5.0f, A},
    {"Duracion del corte", "length", "%", 25.0f, 100.0f, 100.0f, A},
    {"Reversa", "reverse", "", 0.0f, 1.0f, 0.0f, A | I},
    {"Color", "tone", "%", -100.0f, 100.0f, 0.0f, A},
    {"Salida", "output", "dB", -36.0f, 0.0f, kDefaultOutputDecibels, A},
    {"Escuchar", "play", "", 0.0f, 1.0f, 0.0f, A | B | I},
    {"Repetir", "loop", "", 0.0f, 1.0f, 1.0f, A | B | I},
    {"Seguir nota MIDI", "gate", "", 0.0f, 1.0f, 0.0f, A | B | I},
    {"Silenciar", "bypass", "", 0.0f, 1.0f, 0.0f, A | B | I},
    {"Posicion", "position", "%", 0.0f, 100.0f, 0.0f, O},
    {"Estado", "status", "", 0.0f, 9.0f, 0.0f, O},
    {"Progreso", "progress", "%", 0.0f, 100.0f, 0.0f, O},
    {"Duracion audio", "duration", "s", 0.0f, 600.0f, 0.0f, O},
    {"Pendiente", "dirty", "", 0.0f, 1.0f, 1.0f, O},
};

float normaliseParameterValue(int index, float value) {
    const ParameterInfo& info = kParameters[index];
    value = std::clamp(value, info.min, info.max);
    // Rounding after the clamp cannot leave the range, because integer rows have whole-number
    // bounds: for `slices`, 2.7 clamps to 2 and 1.5 rounds to 2.
    if (info.hints & kHintInteger)
        value = std::round(value); // std::round rounds halves away from zero
    return value;
}

ParameterSnapshot defaultParameterSnapshot() {
    ParameterSnapshot snapshot{};
    for (int i = 0; i < kParameterCount; ++i)
        snapshot[i] = kParameters[i].def;
    return snapshot;
}

} // namespace ensemble
