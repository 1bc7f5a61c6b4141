// A mutex the thread-safety analysis knows (ThreadSafety.hpp), and the scoped lock that holds it.
// They add nothing at run time to the std::mutex and the std::lock_guard they stand for (GCC
// makes the same machine code of them): libstdc++'s std::mutex carries no annotations, so fields
// could not be declared as guarded by one.
#pragma once

#include "ThreadSafety.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ensemble {

class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
    friend class MutexLock;
    std::mutex mutex_;
};

/** Holds a Mutex from construction to destruction, as std::lock_guard does. */
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex.mutex_) { mutex_.lock(); }
    ~MutexLock() RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    /** Waits on `signal` until `ready()` or `timeout`, releasing the mutex while it waits and
        holding it again on return, as std::condition_variable::wait_for does. To the analysis
        the mutex stays held: `ready` is called with it held and should be annotated so. */
    template <class Rep, class Period, class Ready>
    bool waitFor(std::condition_variable& signal, std::chrono::duration<Rep, Period> timeout, Ready ready) {
        // The wait needs a unique_lock; it borrows this lock's hold and hands it back, even when
        // `ready` throws (the wait holds the mutex again before it lets an exception out).
        std::unique_lock<std::mutex> borrowed(mutex_, std::adopt_lock);
        struct HandBack {
            std::unique_lock<std::mutex>& lock;
            ~HandBack() { lock.release(); }
        } handBack{borrowed};
        return signal.wait_for(borrowed, timeout, ready);
    }

private:
    std::mutex& mutex_;
};

} // namespace ensemble
