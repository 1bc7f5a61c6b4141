// The framework's state text, as the CLAP and VST3 builds save it: keys and values one after
// another, each ending in a zero byte.
#pragma once

#include <string>

namespace savedstate {

/** The value saved for `key` in the framework's state text. */
inline std::string savedValue(const std::string& state, const std::string& key) {
    const std::string pattern = std::string(1, '\0') + key + '\0';
    const size_t at = state.find(pattern);
    if (at == std::string::npos)
        return "<missing>";
    const size_t from = at + pattern.size();
    return state.substr(from, state.find('\0', from) - from);
}

/** `state` with the value saved for `key` replaced; unchanged when `key` is not saved. */
inline std::string withSavedValue(std::string state, const std::string& key, const std::string& value) {
    const std::string pattern = std::string(1, '\0') + key + '\0';
    const size_t at = state.find(pattern);
    if (at == std::string::npos)
        return state;
    const size_t from = at + pattern.size();
    return state.replace(from, state.find('\0', from) - from, value);
}

} // namespace savedstate
