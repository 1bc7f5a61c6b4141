// What the snipwright tool says about its own use: the help, and the answer to bad usage.
#pragma once

#include <string>

/** The whole help: commands, every render option with its range and default (from the
    parameter table), and what the tool's messages are. */
std::string helpText();

/** Bad usage: prints "snipwright: PROBLEM" and a short usage to stderr, and returns 2. */
int usageError(const std::string& problem);

/** The problem of an option given twice, naming it. */
std::string repeatedOptionProblem(const std::string& option);
