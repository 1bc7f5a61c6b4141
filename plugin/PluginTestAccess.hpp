// For tests only: the engine state behind a plug-in instance, so a test host can drive the worker
// and inspect what the host cannot see. The plug-in itself never hands its state out.
#pragma once

#include "VelmoraPlugin.hpp"

START_NAMESPACE_DISTRHO

inline ensemble::EngineState& engineStateForTests(VelmoraPlugin& plugin) {
    return plugin.engine;
}

END_NAMESPACE_DISTRHO
