// A replacement of the global operator new and delete that lets a test watch every block handed
// out or taken back. Linked only into test executables of their own, so the other tests keep the
// standard allocator.
#pragma once

#include <atomic>

namespace testalloc {

/** Called on the allocating or releasing thread, with the block; never with null. */
using Hook = void (*)(void* memory);

extern std::atomic<Hook> allocationHook;
/** Called before the block is freed, so the hook may still compare its address. */
extern std::atomic<Hook> releaseHook;

} // namespace testalloc
