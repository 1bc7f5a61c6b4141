// The plug-in's state keys: the editor's commands travel in on them, and the song path and the
// status texts travel out. Hosts store the keys' texts in projects and show them, so the texts
// never change; new keys go at the end.
#pragma once

#include <cstring>

namespace ensemble {

/** In the plug-in's state index order. */
enum class StateKey : int {
    Source,      // the song's path; saved with the project
    Generate,    // command: make the three proposals
    Export,      // command: write the chosen result as a WAV at the given path
    Info,        // out: the status text (see StatusText.hpp)
    Cuts,        // command: write every slice into a new folder at the given path
    Action,      // command: kActionStop, kActionCancel or a pad number
    Wave,        // out: the waveform overview
    Analyze,     // command: estimate the fragment's tempo
    TempoSource, // where BPM DE TU BEAT comes from (HostTempo.hpp); saved with the project, and
                 // the editor's "project" returns the knob to the project's tempo
};
/** One more than the last key: a key added at the end moves this line with it. */
constexpr int kStateKeyCount = static_cast<int>(StateKey::TempoSource) + 1;

inline constexpr const char* kStateKeyNames[kStateKeyCount] = {
    "source", "generate", "export", "info", "cuts", "action", "wave", "analyze", "tempo_source",
};

/** A key counted but left without its name would leave a null text where the host reads it. */
constexpr bool everyStateKeyIsNamed() {
    for (const char* name : kStateKeyNames)
        if (name == nullptr || *name == '\0')
            return false;
    return true;
}
static_assert(everyStateKeyIsNamed(), "every state key needs its name in kStateKeyNames");

/** The "tempo_source" value the editor sends to follow the project's tempo again. */
inline constexpr const char* kTempoSourceProject = "project";

constexpr const char* stateKeyName(StateKey key) {
    return kStateKeyNames[static_cast<int>(key)];
}

/** True when `text` names `key`. */
inline bool isStateKey(const char* text, StateKey key) {
    return std::strcmp(text, stateKeyName(key)) == 0;
}

/** Values of the "action" key besides a pad number. */
inline constexpr const char* kActionStop = "stop";
inline constexpr const char* kActionCancel = "cancel";

} // namespace ensemble
