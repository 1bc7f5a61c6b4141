// Damaged versions of a saved state, as a host might hand them back after a crash, a cut
// download or a hand edit. The VST3 and CLAP wrappers share the state text, so both refuse the
// same list.
#pragma once

#include "hosts/ClapHost.hpp"

#include <string>
#include <vector>

namespace conformance {

struct DamagedState {
    const char* name;
    std::string bytes;
};

/** Damaged copies of `good`, a whole saved state with edited parameters; empty when `good`
    lacks the markers the damage is made from. */
inline std::vector<DamagedState> damagedStates(const std::string& good) {
    const std::string programMarker("__dpf_program__\0", 16);
    const size_t terminator = good.find('\xfe');
    const size_t parametersBegin = good.find("__dpf_parameters_begin__");
    const size_t parametersEnd = good.find("__dpf_parameters_end__");
    if (terminator == std::string::npos || parametersBegin == std::string::npos ||
        parametersEnd == std::string::npos || good.compare(0, programMarker.size(), programMarker) != 0)
        return {};
    // The plug-in has three programs (LOOP, CORTES, CONTRATIEMPO): 3 is one past the last.
    const std::string programAfterTheLast =
        programMarker + "3" + good.substr(good.find('\0', programMarker.size()));
    return {
        {"empty", ""},
        {"terminator only", std::string("\xfe", 1)},
        {"not a state", "hello"},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"cut before the terminator", good.substr(0, terminator)},
        {"parameter list not closed", good.substr(0, parametersEnd) + "\xfe"},
        {"parameter value not a number", claphost::withSavedValue(good, "tempo", "fast")},
        {"program beyond the list", programAfterTheLast},
        {"parameters before states", good.substr(parametersBegin, terminator - parametersBegin) +
                                         good.substr(0, parametersBegin) + "\xfe"},
    };
}

} // namespace conformance
