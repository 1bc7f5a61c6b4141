// The queries the editor makes directly on the plug-in instance (same process, through the
// framework's direct access), between VelmoraPlugin and the framework's Plugin.
#pragma once

#include "DistrhoPlugin.hpp"

#include <string>

START_NAMESPACE_DISTRHO

class SampleAccess : public Plugin {
public:
    SampleAccess(uint32_t parameterCount, uint32_t programCount, uint32_t stateCount)
        : Plugin(parameterCount, programCount, stateCount) {}

    /** The eleven-field info text. Takes the engine's lock briefly. */
    virtual std::string infoText() = 0;

    /** The 400-value waveform overview text. Takes the engine's lock briefly. */
    virtual std::string waveText() = 0;

    /** 1 while the preview transport is switched on, else 0. Lock-free. */
    virtual int playState() = 0;
};

END_NAMESPACE_DISTRHO
