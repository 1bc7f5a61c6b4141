// How the editor's requests travel on the command state keys ("source", "generate", "analyze",
// "export", "cuts", "action"). Hosts apply every state key they find in a project or preset, so a
// bare value on a command key could make a preset write files. A request therefore carries the
// plug-in instance's request token, which the editor reads through the direct-access queries and
// which is never saved, and the request's serial, which the info text gives back with the outcome:
//
//   velmora-request:<token>:<serial>:<payload>
//
// The payload is the command's own text: a path, "stop", "cancel", a pad number, or anything for
// "generate" and "analyze". A plain value on "source" is a saved song path: a restore loads it.
#pragma once

#include <cstdint>
#include <string>

namespace ensemble {

struct CommandValue {
    std::string token;
    uint32_t serial = 0;
    std::string payload;
};

/** The value the editor sends for a request. */
std::string formatCommandValue(const std::string& token, uint32_t serial, const std::string& payload);

/** False unless `text` has the request form above (any token, a serial that fits 32 bits). */
bool parseCommandValue(const char* text, CommandValue& command);

/** A new random request token: 32 hexadecimal digits. */
std::string makeRequestToken();

} // namespace ensemble
