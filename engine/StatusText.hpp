// The two status texts the plug-in publishes for the editor: "info" and "wave".
#pragma once

#include "EngineState.hpp"
#include "audiofile/Audio.hpp"

#include <string>

namespace ensemble {

/** A float as a default-configured output stream writes it (6 significant digits: 100, 0.25,
    184.322, 1e-05), independent of the process locale. */
std::string formatFloat(float value);

/** The eleven-field info text. Takes stateMutex. */
std::string buildInfoText(EngineState& state);

/** 400 column peaks of the song, each limited to 1 and followed by a space. */
std::string buildWaveText(const Audio& song);

} // namespace ensemble
