/*
 * Starts the built tool and collects its exit status, stdout and stderr in a CliRun. One way goes
 * through a shell with stderr sent to a file; the other forks and executes the tool directly, with
 * stderr on a pseudo-terminal. The exit code stays -1 when no normal exit was seen.
 */
#include "CliRun.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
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
    // Waits for the command to end, so the stderr file is complete before it is read.
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const Bytes err = readFile(errPath);
    run.err.assign(err.begin(), err.end());
    return run;
}

CliRun runCliOnTerminal(const std::vector<std::string>& arguments) {
    CliRun run;
    int terminal = -1;
    int side = -1;
    int out[2];
    if (openpty(&terminal, &side, nullptr, nullptr, nullptr) != 0)
        return run;
    if (pipe(out) != 0) {
        close(terminal);
        close(side);
        return run;
    }
    std::vector<char*> argv{const_cast<char*>(SNIPWRIGHT_CLI)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(side, STDERR_FILENO);
        dup2(out[1], STDOUT_FILENO);
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        close(terminal);
        close(side);
        close(out[0]);
        close(out[1]);
        execv(SNIPWRIGHT_CLI, argv.data());
        // Reached only if execv fails; _exit keeps the child from running the test process's exit
        // handlers or flushing its copied buffers.
        _exit(127);
    }
    // The parent must drop its own copies of the write ends, or the reads below would never see
    // the end.
    close(side);
    close(out[1]);
    char buffer[512];
    // The terminal reports EIO once the tool, its last user, has closed it.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        run.err.append(buffer, static_cast<size_t>(n));
    }
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        run.out.append(buffer, static_cast<size_t>(n));
    close(terminal);
    close(out[0]);
    int status = 0;
    // After a failed fork pid is -1, which waitpid would take as any child.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

} // namespace testsupport
