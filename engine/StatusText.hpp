// The two status texts the plug-in publishes for the editor: "info" and "wave".
#pragma once

#include "EngineState.hpp"
#include "InfoRecord.hpp"
#include "audiofile/Audio.hpp"

#include <string>

namespace ensemble {

/** The engine's current info record. Takes stateMutex. */
InfoRecord currentInfoRecord(EngineState& state) EXCLUDES(state.stateMutex);

/** The info text (InfoRecord.hpp) of the engine's current state. Takes stateMutex. */
std::string buildInfoText(EngineState& state) EXCLUDES(state.stateMutex);

/** 400 column peaks of the song, each limited to 1 and followed by a space. */
std::string buildWaveText(const Audio& song);

} // namespace ensemble
