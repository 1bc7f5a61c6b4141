// What the tool asks of the operating system as it starts: its arguments as UTF-8, and large
// memory pages for a render. One implementation per system (StartUpPosix.cpp, StartUpWindows.cpp).
#pragma once

#include <string>
#include <vector>

/** The command line as UTF-8, the encoding of every path the engine takes, program name first. */
std::vector<std::string> utf8Arguments(int argc, char** argv);

/** Asks the system's allocator for large pages on the big audio buffers of a render, restarting
    the process with `argv` when that is how the setting is made; returns when the process goes
    on as it is. */
void restartWithLargePages(char** argv);
