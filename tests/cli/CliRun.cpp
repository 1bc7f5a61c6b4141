#include "CliRun.hpp"

#include <cstdio>
#include <sys/wait.h>

namespace testsupport {

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

CliRun runCli(const ScratchDir& dir, const std::string& arguments) {
    const std::string errPath = dir.file("cli-stderr.txt");
    const std::string command = shellQuoted(SNIPWRIGHT_CLI) + " " + arguments + " 2>" + shellQuoted(errPath);
    CliRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const Bytes err = readFile(errPath);
    run.err.assign(err.begin(), err.end());
    return run;
}

} // namespace testsupport
