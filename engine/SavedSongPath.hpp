// The song path as the "source" state saves it. The CLAP and VST3 state text separates its fields
// with the byte 0xFF and ends at 0xFE, so a path holding either came back split or cut short and
// the whole project could not be restored. Such a path is saved escaped, behind a prefix:
//
//   velmora-path:<the path, with 0xFE, 0xFF and '%' written as %FE, %FF and %25>
//
// Every other path is saved exactly as it is, as earlier versions saved every path, so their
// projects read as before. A path that itself begins with the prefix is saved escaped too, and a
// value is read as escaped only when it is exactly what the escaping writes, so no plain path is
// ever taken for an escaped one by mistake.
#pragma once

#include <string>

namespace ensemble {

/** The text that saves `path` in a state text that damages the bytes 0xFE and 0xFF. */
std::string savedSongPath(const std::string& path);

/** The song path a saved text stands for: the escaped form read back, anything else as it is. */
std::string songPathFromSaved(const std::string& saved);

} // namespace ensemble
