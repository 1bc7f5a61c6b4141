// The scaffolding of decoding a song as two halves at once: while the calling thread decodes the
// front half, a second thread decodes the back half into the same sample list. Where the halves
// meet and what makes them join exactly is each decoder's own rule; this holds what they share:
// starting the thread, letting it write once the list is sized, telling it to stop when the front
// half failed, and waiting for it with what it failed with.
#pragma once

#include <atomic>
#include <exception>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

namespace ensemble {

class BackHalfThread {
public:
    /** Thrown by the back half to stop once the front half has failed (see stopIfAbandoned). */
    struct Abandoned {};

    BackHalfThread() : writable_(sized_.get_future()) {}
    BackHalfThread(const BackHalfThread&) = delete;
    BackHalfThread& operator=(const BackHalfThread&) = delete;

    /** Should the calling thread leave early, the back half is stopped before the list goes. */
    ~BackHalfThread() {
        if (!thread_.joinable())
            return;
        abandon();
        allowWriting();
        thread_.join();
    }

    /** Runs `work` on a new thread; what it throws is kept for join. False, with nothing started,
        when no thread could be started (a process at its limit): the song then takes one pass. */
    template <class Work> bool start(Work&& work) {
        try {
            thread_ = std::thread([this, work = std::forward<Work>(work)]() mutable {
                try {
                    work();
                } catch (...) {
                    failure_ = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    /** The calling thread has sized the sample list: the back half may write into it from now. */
    void allowWriting() {
        if (!allowed_) {
            allowed_ = true;
            sized_.set_value();
        }
    }

    /** For the back half: waits until its samples may be written. */
    void waitUntilWritable() { writable_.wait(); }

    /** The front half failed, so the back half's work is wasted: it stops at its next block. */
    void abandon() { abandoned_.store(true, std::memory_order_relaxed); }

    /** For the back half, before each block: throws Abandoned once the front half has failed. */
    void stopIfAbandoned() const {
        if (abandoned_.load(std::memory_order_relaxed))
            throw Abandoned{};
    }

    /** Waits for the back half to end; what it failed with, or null. */
    std::exception_ptr join() {
        thread_.join();
        return failure_;
    }

private:
    std::promise<void> sized_;
    std::future<void> writable_;
    bool allowed_ = false; // touched by the calling thread only
    std::atomic<bool> abandoned_{false};
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace ensemble
