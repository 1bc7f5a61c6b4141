// Running the built snipwright tool from tests.
#pragma once

#include "support/TestFiles.hpp"

#include <string>
#include <vector>

namespace testsupport {

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

/** Runs the tool with `arguments` (already quoted for the shell), capturing both streams; stderr
    goes through a file in `dir`. */
CliRun runCli(const ScratchDir& dir, const std::string& arguments);

/** Runs the tool with `arguments` with its stderr on a pseudo-terminal, as in an interactive
    shell; `err` is what the terminal received. */
CliRun runCliOnTerminal(const std::vector<std::string>& arguments);

/** `text` in single quotes for the shell. */
std::string shellQuoted(const std::string& text);

} // namespace testsupport
