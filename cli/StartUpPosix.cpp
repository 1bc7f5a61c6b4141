#include "StartUp.hpp"

#include <cstdlib>

#include <unistd.h>

/** The arguments come as the bytes the shell passed, UTF-8 on any current system. */
std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

/** A render otherwise spends a good part of its system time on page faults. The C library reads
    its setting for transparent huge pages only at start-up, so the process restarts itself once
    with it (about 10 ms); a setting the user made is kept. */
void restartWithLargePages(char** argv) {
    if (std::getenv("GLIBC_TUNABLES") != nullptr)
        return;
    if (::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1) != 0)
        return;
    ::execv("/proc/self/exe", argv);
    ::unsetenv("GLIBC_TUNABLES"); // no restart possible: go on as we are
}
