/*
 * Runs one stretch on a background thread before a generation needs it, then moves the fragment
 * and its stretched audio into a StretchCache. After start, storeFinished collects a completed
 * result without waiting for a running one, while takeOver waits for a matching stretch and
 * abandons a different one. mutex_ guards the inputs, outcome and results shared with the thread.
 * A successful result keeps the outcome Running until it is collected or abandoned; finished_
 * tells that the work is done.
 */
#include "StretchAhead.hpp"

#include "Selection.hpp"
#include "dsp/ProposalGenerator.hpp"
#include "dsp/ThreadPriority.hpp"

#include <exception>
#include <system_error>
#include <utility>

namespace ensemble {

namespace {

/** A stretch nobody asked for yet must not slow down what the host and the producer do: the
    calling thread, and the library's thread it starts (which inherits the value), yield to
    every other. */
void lowerThisThreadPriority() {
    lowerPriorityOf(currentThreadId());
}

} // namespace

StretchInputs stretchInputsOf(std::shared_ptr<const Audio> song, const ParameterSnapshot& params) {
    return {std::move(song),    params[kStart], params[kEnd],
            params[kSourceBpm], params[kTempo], params[kPitch]};
}

void StretchAhead::start(const StretchInputs& inputs) {
    // Joins the previous thread first. Assigning to a joinable std::thread would terminate the
    // process, and clearing cancel_ earlier could let the old stretch miss its cancellation.
    abandon();
    cancel_.store(false);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        inputs_ = inputs;
        outcome_ = Outcome::Running;
        finished_ = false;
    }
    try {
        // The inputs are captured by copy, so the shared pointer keeps the song alive for as long
        // as the thread reads it.
        thread_ = std::thread([this, inputs] {
            lowerThisThreadPriority();
            Audio fragment;
            Audio stretched;
            // For example, a 90 BPM source at a tempo of 120 gives 0.75.
            const double ratio = static_cast<double>(inputs.sourceBpm / inputs.tempo);
            bool made = false;
            try {
                ParameterSnapshot params = defaultParameterSnapshot();
                params[kStart] = inputs.start;
                params[kEnd] = inputs.end;
                fragment = extractSelection(*inputs.song, params);
                stretched = stretchFragment(fragment, ratio, inputs.pitch, cancel_);
                made = true;
            } catch (const std::exception&) {
                // An abandoned stretch, or inputs the generation will refuse with its message.
            }
            // The long work above fills locals without the lock, so callers asking for the outcome
            // are not blocked by it.
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
            if (made) {
                fragment_ = std::move(fragment);
                ratio_ = ratio;
                stretched_ = std::move(stretched);
            } else {
                outcome_ = cancel_.load() ? Outcome::Abandoned : Outcome::Failed;
            }
            finishedSignal_.notify_all();
        });
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(mutex_);
        outcome_ = Outcome::Failed; // no thread to spare: CREAR stretches as it always did
        finished_ = true;
    }
}

void StretchAhead::abandon() {
    cancel_.store(true);
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    // A finished but uncollected result also becomes Abandoned here; Stored, TakenOver and Failed
    // stay as they are.
    if (outcome_ == Outcome::Running)
        outcome_ = Outcome::Abandoned;
    fragment_ = Audio();
    stretched_ = Audio();
}

bool StretchAhead::isFor(const StretchInputs& inputs) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outcome_ == Outcome::Running && inputs_ == inputs;
}

bool StretchAhead::isRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outcome_ == Outcome::Running;
}

void StretchAhead::moveInto(StretchCache& cache, Outcome outcome) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Failed and abandoned stretches are finished too, so the outcome must be checked as well.
        // It also makes a second collection do nothing.
        if (!finished_ || outcome_ != Outcome::Running)
            return;
        cache.store(std::move(fragment_), ratio_, inputs_.pitch, std::move(stretched_));
        fragment_ = Audio();
        stretched_ = Audio();
        outcome_ = outcome;
    }
    if (thread_.joinable())
        thread_.join(); // it has finished: this only collects it
}

void StretchAhead::storeFinished(StretchCache& cache) {
    moveInto(cache, Outcome::Stored);
}

void StretchAhead::takeOver(const StretchInputs& inputs, StretchCache& cache,
                            const std::atomic<bool>& jobCancel) {
    if (!isFor(inputs)) {
        abandon();
        return;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!finished_) {
            if (jobCancel.load()) {
                // abandon joins the thread, which needs mutex_ to finish, and then locks it
                // itself; holding the lock here would deadlock.
                lock.unlock();
                abandon();
                return;
            }
            // Setting jobCancel does not signal this condition, so the wait is capped at 2 ms to
            // notice a cancelled job.
            finishedSignal_.wait_for(lock, std::chrono::milliseconds(2));
        }
    }
    moveInto(cache, Outcome::TakenOver);
    if (thread_.joinable())
        thread_.join(); // a failed stretch: the generation tries again and reports why
}

StretchAhead::Outcome StretchAhead::outcome() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outcome_;
}

} // namespace ensemble
