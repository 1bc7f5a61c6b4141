/*
 * Applies the rules held in the parameter table's rows: it brings a value into range, fills a
 * snapshot with defaults and finds the row behind a command-line word.
 */
#include "Parameters.hpp"

#include <algorithm>
#include <cmath>

namespace ensemble {

float normaliseParameterValue(int index, float value) {
    const ParameterInfo& info = kParameters[index];
    value = std::clamp(value, info.min, info.max);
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

int renderOptionParameter(const std::string& word, ParameterTable table) {
    if (word.rfind("--", 0) != 0)
        return -1;
    for (int index = 0; index < table.count; ++index) {
        const ParameterInfo& row = table.rows[index];
        // Everything after the two dashes must equal the symbol: "--start" finds index 0, "--star"
        // finds nothing.
        if (hasRenderOption(row) && word.compare(2, std::string::npos, row.symbol) == 0)
            return index;
    }
    return -1;
}

} // namespace ensemble
