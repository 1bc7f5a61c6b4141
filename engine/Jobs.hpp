// The worker's job routines. Each computes without holding stateMutex and hands its outcome to
// Outcomes.hpp, which publishes it only while the job is still current. Failures are thrown as
// std::runtime_error carrying the user-facing message; the worker loop publishes them.
#pragma once

#include "EngineState.hpp"

namespace ensemble {

void runLoadJob(EngineState& state, const Job& job);
void runAnalyzeJob(EngineState& state, const Job& job);
void runGenerateJob(EngineState& state, const Job& job);
void runExportWavJob(EngineState& state, const Job& job);
void runExportCutsJob(EngineState& state, const Job& job);

} // namespace ensemble
