// The plug-in's parameters: one table row each, in index order, shared by the plug-in, the
// engine, the editor and the command-line tool. A row says everything the code decides about its
// parameter (range, default, host hints, what an edit makes stale, its command-line option);
// nothing elsewhere keys on index ranges, so a row added at the end brings its rules with it.
#pragma once

#include "DspMath.hpp"

#include <array>
#include <cstdint>
#include <iterator>
#include <string>

namespace ensemble {

/** Hint bits, with the plug-in framework's values. */
enum ParameterHint : uint32_t {
    kHintAutomatable = 0x01,
    kHintBoolean = 0x02,
    kHintInteger = 0x04,
    /** A value the plug-in reports and never takes from the host. */
    kHintOutput = 0x10,
};

/** What an edit of an input makes stale besides the value itself. Each level includes the one
    before: whatever makes the results stale also changes what an export would write. */
enum ParameterEdit : uint8_t {
    /** Only the preview hears it (play, loop, gate, bypass); outputs are never edited. */
    kEditNone = 0,
    /** An exported WAV no longer holds what would be written now: the proposal chosen and the
        output level, which pick among or scale the results without remaking them. */
    kEditChangesExport,
    /** It shapes the fragment, the slices or the proposals: the results must be made again. */
    kEditInvalidates,
};

/** The render option of the command-line tool that sets a parameter. The option itself is "--"
    and the parameter's symbol, so hosts, presets and scripts share one name. */
struct CliOption {
    /** The word for its value in the help ("S", "PCT"); nullptr: the tool has no such option. */
    const char* value = nullptr;
    /** What it does, as the help says it; the range, unit and default follow from the row. */
    const char* meaning = nullptr;
};

struct ParameterInfo {
    const char* name;
    const char* symbol;
    const char* unit;
    float min;
    float max;
    float def;
    uint32_t hints;
    ParameterEdit edit;
    CliOption cli;
};

/** `seed` takes the values 0 .. kSeedCount - 1; "OTRA VARIANTE" steps through them and wraps. */
constexpr int kSeedCount = 10000;

/** The `output` level a new instance starts with, in dB. */
constexpr float kDefaultOutputDecibels = -12.0f;

/** Where `end` goes when a song arrives or is chosen: the first 8 seconds (or the whole song,
    if shorter) are marked. */
constexpr float kDefaultFragmentEnd = 8.0f;

// Hosts store parameters by index: rows are only ever added at the end, and an index never
// changes its meaning.
// clang-format off
inline constexpr ParameterInfo kParameters[] = {
    {"Inicio", "start", "s", 0.0f, 600.0f, 0.0f, kHintAutomatable, kEditInvalidates,
     {"S", "fragment start, in seconds"}},
    {"Fin", "end", "s", 0.0f, 600.0f, kDefaultFragmentEnd, kHintAutomatable, kEditInvalidates,
     {"E", "fragment end, in seconds"}},
    {"BPM del fragmento", "source_bpm", "BPM", 30.0f, 240.0f, 100.0f, kHintAutomatable, kEditInvalidates,
     {"B", "fragment tempo (estimated when absent)"}},
    {"BPM de tu beat", "tempo", "BPM", 30.0f, 240.0f, 100.0f, kHintAutomatable, kEditInvalidates,
     {"B", "target tempo"}},
    {"Afinacion", "pitch", "st", -12.0f, 12.0f, 0.0f, kHintAutomatable, kEditInvalidates,
     {"ST", "transposition in semitones"}},
    {"Cortes", "slices", "", 0.0f, 2.0f, 1.0f, kHintAutomatable | kHintInteger, kEditInvalidates,
     {"N", "slice count: 0 for 4, 1 for 8, 2 for 16"}},
    {"Modo", "mode", "", 0.0f, 2.0f, 0.0f, kHintAutomatable | kHintInteger, kEditInvalidates,
     {"M", "arrangement: 0 LOOP, 1 CORTES, 2 CONTRATIEMPO"}},
    // A render writes every proposal, so the tool has no option to pick one.
    {"Propuesta", "variation", "", 0.0f, 3.0f, 0.0f, kHintAutomatable | kHintInteger, kEditChangesExport, {}},
    {"Otra variante", "seed", "", 0.0f, float(kSeedCount - 1), 1.0f, kHintAutomatable | kHintInteger,
     kEditInvalidates, {"N", "variant of the proposals"}},
    {"Fundidos", "fade", "ms", 1.0f, 40.0f, 5.0f, kHintAutomatable, kEditInvalidates, {"MS", "slice fades"}},
    {"Duracion del corte", "length", "%", 25.0f, 100.0f, 100.0f, kHintAutomatable, kEditInvalidates,
     {"PCT", "slice length"}},
    {"Reversa", "reverse", "", 0.0f, 1.0f, 0.0f, kHintAutomatable | kHintInteger, kEditInvalidates,
     {"0|1", "1 plays the fragment backwards"}},
    {"Color", "tone", "%", -100.0f, 100.0f, 0.0f, kHintAutomatable, kEditInvalidates,
     {"PCT", "darker (-) or brighter (+)"}},
    {"Salida", "output", "dB", -36.0f, 0.0f, kDefaultOutputDecibels, kHintAutomatable, kEditChangesExport,
     {"DB", "gain of the written files"}},
    // The preview's switches: nothing made or written depends on them.
    {"Escuchar", "play", "", 0.0f, 1.0f, 0.0f, kHintAutomatable | kHintBoolean | kHintInteger, kEditNone, {}},
    {"Repetir", "loop", "", 0.0f, 1.0f, 1.0f, kHintAutomatable | kHintBoolean | kHintInteger, kEditNone, {}},
    {"Seguir nota MIDI", "gate", "", 0.0f, 1.0f, 0.0f, kHintAutomatable | kHintBoolean | kHintInteger,
     kEditNone, {}},
    {"Silenciar", "bypass", "", 0.0f, 1.0f, 0.0f, kHintAutomatable | kHintBoolean | kHintInteger, kEditNone,
     {}},
    // What the plug-in reports.
    {"Posicion", "position", "%", 0.0f, 100.0f, 0.0f, kHintOutput, kEditNone, {}},
    {"Estado", "status", "", 0.0f, 9.0f, 0.0f, kHintOutput, kEditNone, {}},
    {"Progreso", "progress", "%", 0.0f, 100.0f, 0.0f, kHintOutput, kEditNone, {}},
    {"Duracion audio", "duration", "s", 0.0f, 600.0f, 0.0f, kHintOutput, kEditNone, {}},
    {"Pendiente", "dirty", "", 0.0f, 1.0f, 1.0f, kHintOutput, kEditNone, {}},
};
// clang-format on

constexpr int kParameterCount = static_cast<int>(std::size(kParameters));

/** Every parameter value in index order, copied when a job starts. */
using ParameterSnapshot = std::array<float, kParameterCount>;

/** Names for the rows the code refers to; the table's order. */
enum ParameterIndex : int {
    kStart = 0,
    kEnd,
    kSourceBpm,
    kTempo,
    kPitch,
    kSlices,
    kMode,
    kVariation,
    kSeed,
    kFade,
    kLength,
    kReverse,
    kTone,
    kOutput,
    kPlay,
    kLoop,
    kGate,
    kBypass,
    kPosition,
    kStatus,
    kProgress,
    kDuration,
    kDirty,
};

/** The rows of a parameter table in index order. The rules below read a row through one of these,
    the plug-in's own table by default, so a test can apply them to a table with rows added. */
struct ParameterTable {
    const ParameterInfo* rows;
    int count;

    constexpr const ParameterInfo* begin() const { return rows; }
    constexpr const ParameterInfo* end() const { return rows + count; }
    constexpr bool holds(int index) const { return index >= 0 && index < count; }
};

inline constexpr ParameterTable kParameterTable{kParameters, kParameterCount};

/** True for a parameter the host may write; false for an output (which the plug-in reports and
    never takes) and for an index past the table. */
constexpr bool isInputParameter(int index, ParameterTable table = kParameterTable) {
    return table.holds(index) && (table.rows[index].hints & kHintOutput) == 0;
}

/** True for the edits that make generated results stale: everything that shapes the fragment,
    the slices or the proposals. */
constexpr bool isInvalidatingParameter(int index, ParameterTable table = kParameterTable) {
    return table.holds(index) && table.rows[index].edit == kEditInvalidates;
}

/** True for the edits after which an exported WAV no longer holds what would be written now: the
    invalidating ones, the proposal chosen and the output level. */
constexpr bool changesExportedSound(int index, ParameterTable table = kParameterTable) {
    return table.holds(index) && table.rows[index].edit >= kEditChangesExport;
}

/** True for a row the command-line tool takes as a render option. */
constexpr bool hasRenderOption(const ParameterInfo& row) {
    return row.cli.value != nullptr;
}

/** The index of the parameter whose render option is `word` ("--" and its symbol), or -1 for a
    word that names none, an output or a parameter the tool has no option for. */
int renderOptionParameter(const std::string& word, ParameterTable table = kParameterTable);

/** True when two symbols are spelled alike; a compile-time strcmp. */
constexpr bool sameSymbol(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

/** The promises the rest of the code builds on: a named symbol and texts, a default within the
    range, a boolean that is a whole 0 or 1, and an output that no host automates, no edit
    reaches and the tool does not take. */
constexpr bool isWellFormedRow(const ParameterInfo& row) {
    const bool output = (row.hints & kHintOutput) != 0;
    const bool boolean = (row.hints & kHintBoolean) != 0;
    const bool hasOption = hasRenderOption(row);
    return row.name != nullptr && row.symbol != nullptr && row.symbol[0] != '\0' && row.unit != nullptr &&
           row.min <= row.def && row.def <= row.max &&
           (!boolean || ((row.hints & kHintInteger) != 0 && row.min == 0.0f && row.max == 1.0f)) &&
           (!output || ((row.hints & kHintAutomatable) == 0 && row.edit == kEditNone && !hasOption)) &&
           hasOption == (row.cli.meaning != nullptr);
}

/** Every row well formed, and no two sharing a symbol (hosts, presets and the tool find
    parameters by it). */
constexpr bool isWellFormedTable(ParameterTable table) {
    for (int i = 0; i < table.count; ++i) {
        if (!isWellFormedRow(table.rows[i]))
            return false;
        for (int j = 0; j < i; ++j)
            if (sameSymbol(table.rows[i].symbol, table.rows[j].symbol))
                return false;
    }
    return true;
}

static_assert(isWellFormedTable(kParameterTable), "a parameter row breaks a rule the code relies on");
// hostNotifyMask keeps one bit per parameter.
static_assert(kParameterCount <= 64, "more parameters than bits in the host notification mask");

/** The gain the `output` level applies to everything played or written. */
inline float outputGain(const ParameterSnapshot& params) {
    return decibelsToGain(params[kOutput]);
}

/** 4, 8 or 16: the slice (and pad) count chosen by `slices` (0, 1 or 2). */
constexpr unsigned sliceCountFor(int slicesChoice) {
    return 4u << slicesChoice;
}

/** The arrangement modes chosen by `mode`, and the programs that select them. */
enum ArrangementMode : int {
    kModeLoop = 0,
    kModeCuts = 1,
    kModeOffBeat = 2,
};
constexpr int kModeCount = 3;

/** The modes' names, shown on the mode button and given to the host as program names. */
inline constexpr const char* kModeNames[kModeCount] = {"LOOP", "CORTES", "CONTRATIEMPO"};

/** Clamps to the row's range and rounds integer-hinted values half away from zero. */
float normaliseParameterValue(int index, float value);

/** The table defaults in index order. */
ParameterSnapshot defaultParameterSnapshot();

} // namespace ensemble
