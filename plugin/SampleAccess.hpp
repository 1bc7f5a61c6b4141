// The plug-in class as the editor reaches it (same process, through the framework's direct
// access): the framework's Plugin plus the editor's status queries. VelmoraPlugin derives from it.
#pragma once

#include "DistrhoPlugin.hpp"
#include "StatusQueries.hpp"

START_NAMESPACE_DISTRHO

class SampleAccess : public Plugin, public editor::StatusQueries {
public:
    SampleAccess(uint32_t parameterCount, uint32_t programCount, uint32_t stateCount)
        : Plugin(parameterCount, programCount, stateCount) {}
};

END_NAMESPACE_DISTRHO
