// Runs a check as an ordinary user, optionally one that cannot start threads (as when a process
// limit is reached). As root every folder is reachable and the process limit does not count, so
// such checks drop to user 65534 first.
#pragma once

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

namespace testsupport {

/** Exit code of a child that cannot arrange what the check needs; the test is then skipped. */
constexpr int kCannotArrange = 77;

enum class NewThreads { Allowed, Fail };

#ifdef _WIN32
/** Windows has neither the user switch nor the process limit: such checks are skipped there. */
inline void expectAsOrdinaryUser(NewThreads, const std::function<std::string()>&) {
    GTEST_SKIP() << "no user switch or process limit on Windows";
}
#else

/** The child's side: drops to the ordinary user, forbids new threads when asked, runs `check`
    and exits with 0 when it passed, 1 when not (its text on stderr), or kCannotArrange. */
[[noreturn]] inline void runAsOrdinaryUser(NewThreads threads, const std::function<std::string()>& check) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(kCannotArrange);
    if (threads == NewThreads::Fail) {
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0)
            ::_exit(kCannotArrange);
        try {
            std::thread([] {}).join();
            ::_exit(kCannotArrange); // the limit does not hold here: nothing to test
        } catch (const std::system_error&) {
        }
    }
    const std::string failure = check();
    std::fprintf(stderr, "%s\n", failure.c_str());
    std::fflush(stderr);
    ::_exit(failure.empty() ? 0 : 1);
}

/** Runs `check` in a fresh copy of the test program (a death test in the "threadsafe" style, so
    no thread of earlier tests is copied into it) as user 65534 when run as root and, with
    NewThreads::Fail, with the process limit at 0 so that every thread creation fails. `check`
    returns "" when it passed or what went wrong, which then fails the test; it may call
    `_exit(kCannotArrange)` when the user cannot reach the files it needs. */
inline void expectAsOrdinaryUser(NewThreads threads, const std::function<std::string()>& check) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int exitCode = -1;
    auto passedOrSkipped = [&exitCode](int status) {
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitCode == 0 || exitCode == kCannotArrange;
    };
    EXPECT_EXIT(runAsOrdinaryUser(threads, check), passedOrSkipped, "");
    if (exitCode == kCannotArrange)
        GTEST_SKIP() << "cannot run the check as user 65534"
                     << (threads == NewThreads::Fail ? " with thread creation failing" : "");
}

#endif

} // namespace testsupport
