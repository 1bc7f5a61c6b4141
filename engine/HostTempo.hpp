// BPM DE TU BEAT follows the host project's tempo until the user sets it by hand. The audio
// thread only stores the tempo it reads; the worker applies it between jobs, and results that
// exist are made again in the background, as for a reopened project.
#pragma once

#include "EngineState.hpp"

#include <string>

namespace ensemble {

/** Audio thread, lock-free: the host's tempo for this block, or 0 when it gives none. */
void noteHostTempo(EngineState& state, double bpm);

/** Any thread, lock-free: `tempo` (normalised) was written to the tempo parameter by the host. A
    value that changes the tempo counts as set by hand, unless it is the value the project's
    tempo set (the host repeating the plug-in's own change, or a project restoring it). */
void noteTempoWrite(EngineState& state, float tempo);

/** Worker, stateMutex held: sets the tempo to the host's while it is followed and differs. True
    when results exist (or a restore waits for them): resumeProjectRestore then makes them again
    with the new tempo. */
bool followHostTempo(EngineState& state) REQUIRES(state.stateMutex);

/** Whether the tempo now follows the host's: a host tempo is known and the user has not set the
    knob by hand. Lock-free. */
bool followsHostTempo(const EngineState& state);

/** The saved form of where the tempo comes from: "hand", or "project" and the tempo last
    followed ("project 93"), so that restoring the project's tempo value is not taken for an
    edit by hand whichever the host restores first. */
std::string tempoSourceText(const EngineState& state);

/** Applies a saved tempoSourceText. Unknown texts are ignored. */
void restoreTempoSource(EngineState& state, const char* text);

/** The editor asks to follow the project again (a double-click on the knob). Without a host
    tempo the knob returns to its default, as a double-click did before. stateMutex held. */
void followProjectTempoAgain(EngineState& state) REQUIRES(state.stateMutex);

} // namespace ensemble
