#include "Utf8Arguments.hpp"

/** The arguments come as the bytes the shell passed, UTF-8 on any current system. */
std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}
