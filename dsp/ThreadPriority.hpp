// Lowering a thread's priority, for work nobody waits for (a stretch given up on cancel, one made
// ahead of the press). Linux keeps a nice value per thread; elsewhere these do nothing.
#pragma once

namespace ensemble {

/** The calling thread's id, for lowerPriorityOf; 0 where the system gives none. A system call. */
long currentThreadId();

/** Gives thread `id` (from currentThreadId; 0 does nothing) the lowest priority. Threads it starts
    afterwards inherit it. A system call; failures are ignored. */
void lowerPriorityOf(long id);

} // namespace ensemble
