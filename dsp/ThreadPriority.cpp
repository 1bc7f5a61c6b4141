/*
 * Renices one Linux thread by its kernel id, and compiles to stubs elsewhere.
 */
#include "ThreadPriority.hpp"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace ensemble {

#if defined(__linux__)

long currentThreadId() {
    return static_cast<long>(::syscall(SYS_gettid));
}

void lowerPriorityOf(long id) {
    // To setpriority, 0 means the caller, so it would slow the wrong thread.
    if (id != 0)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(id), 19);
}

#else

long currentThreadId() {
    return 0;
}

void lowerPriorityOf(long) {}

#endif

} // namespace ensemble
