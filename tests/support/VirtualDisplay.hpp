#pragma once
// A private virtual X server (Xvfb) for one test binary, started on first use and stopped at exit.
// It sets DISPLAY for the process; tests skip with problem() when it could not start.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace testsupport {

class VirtualDisplay {
public:
    static VirtualDisplay& instance() {
        static VirtualDisplay display;
        return display;
    }
    bool running() const { return pid_ > 0; }
    const std::string& problem() const { return problem_; }

    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) {
            problem_ = "pipe failed";
            return;
        }
        // Xvfb picks a free display number itself and reports it through the pipe.
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen",  "0",
                              "800x600x24", "-nolisten",  "tcp",      "-noreset", nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            close(fds[0]);
            close(fds[1]);
            problem_ = "Xvfb is not installed (apt-get install xvfb); the X11 tests need it";
            return;
        }
        close(fds[1]);
        std::string number;
        pollfd readable{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&readable, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            problem_ = "Xvfb did not start";
            return;
        }
        pid_ = pid;
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    pid_t pid_ = -1;
    std::string problem_;
};

} // namespace testsupport
