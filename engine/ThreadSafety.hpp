// Clang's thread-safety attributes, so that "the caller holds the lock" is checked by the
// compiler instead of stated in a comment. A clang build with -Wthread-safety (every clang build
// of our targets; scripts/test.sh has one) fails on a guarded field touched without its lock or
// a function called without the lock it requires. Other compilers see nothing: the macros expand
// to nothing there, so GCC and mingw builds are unchanged.
//
// Only the lock's type (Mutex.hpp) and what it guards carry them: std::mutex itself is not
// annotated in libstdc++.
#pragma once

#if defined(__clang__)
#define THREAD_ANNOTATION(x) __attribute__((x))
#else
#define THREAD_ANNOTATION(x)
#endif

/** A type that is a lock: `kind` names it in the compiler's messages. */
#define CAPABILITY(kind) THREAD_ANNOTATION(capability(kind))
/** An object that holds a lock for its lifetime (a scoped lock). */
#define SCOPED_CAPABILITY THREAD_ANNOTATION(scoped_lockable)
/** A field read or written only while `lock` is held. */
#define GUARDED_BY(lock) THREAD_ANNOTATION(guarded_by(lock))
/** A function that the caller must call with these locks held. */
#define REQUIRES(...) THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
/** A function that takes these locks itself: calling it with one held would deadlock. */
#define EXCLUDES(...) THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
/** A function that returns with the lock held (a lock's lock(), a scoped lock's constructor). */
#define ACQUIRE(...) THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
/** A function that returns with the lock released. */
#define RELEASE(...) THREAD_ANNOTATION(release_capability(__VA_ARGS__))
/** A function that holds the lock on return only when it returns `succeeded`. */
#define TRY_ACQUIRE(...) THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
