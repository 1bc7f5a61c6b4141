// The command line as UTF-8, the encoding of every path the engine takes. One implementation per
// system (Utf8ArgumentsPosix.cpp, Utf8ArgumentsWindows.cpp).
#pragma once

#include <string>
#include <vector>

/** The program's arguments, its name first. */
std::vector<std::string> utf8Arguments(int argc, char** argv);
