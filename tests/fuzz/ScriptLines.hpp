// Inputs of the text-driven harnesses: one event or command per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fuzzcheck {

/** Calls `each` with up to `maxLines` lines of the input. Texts cross the framework as C
    strings, so anything after a NUL in a line never arrives and is cut off here too. */
template <typename Each> void forEachLine(const uint8_t* data, size_t size, int maxLines, Each each) {
    const std::string script(reinterpret_cast<const char*>(data), size);
    size_t begin = 0;
    for (int lines = 0; begin < script.size() && lines < maxLines; ++lines) {
        size_t end = script.find('\n', begin);
        if (end == std::string::npos)
            end = script.size();
        std::string line = script.substr(begin, end - begin);
        line.resize(std::strlen(line.c_str()));
        each(line);
        begin = end + 1;
    }
}

} // namespace fuzzcheck
