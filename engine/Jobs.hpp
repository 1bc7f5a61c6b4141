// The worker's job routines. Each computes without holding stateMutex, then takes it to publish
// its outcome only while the job's generation still matches (a finished export always publishes).
// Failures are thrown as std::runtime_error carrying the user-facing message; the worker loop
// publishes them.
#pragma once

#include "EngineState.hpp"

namespace ensemble {

void runLoadJob(EngineState& state, const Job& job);
void runAnalyzeJob(EngineState& state, const Job& job);
void runGenerateJob(EngineState& state, const Job& job);
void runExportWavJob(EngineState& state, const Job& job);
void runExportCutsJob(EngineState& state, const Job& job);

} // namespace ensemble
