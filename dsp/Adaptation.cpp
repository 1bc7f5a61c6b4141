#include "Adaptation.hpp"

#include "Cancellation.hpp"
#include "DspError.hpp"
#include "StretchSplit.hpp"
#include "ThreadPriority.hpp"
#include "audiofile/SampleScan.hpp"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace ensemble {

namespace {

constexpr size_t kChunkFrames = 1024;
// How often the caller looks at the cancel flag while the library works.
constexpr auto kCancelPoll = std::chrono::milliseconds(2);

struct Abandoned : std::exception {};

/** One stretch, owned jointly by the caller and the thread that drives the library, so the
    caller can walk away from it on cancel. */
struct StretchTask {
    uint32_t rate = 0;
    double ratio = 1.0;
    float factor = 1.0f;
    size_t inFrames = 0;
    size_t outFrames = 0;
    std::vector<float> inLeft, inRight, outLeft, outRight;

    std::atomic<bool> abandoned{false};
    // Set only when the library runs on the caller's thread, which then has nobody to abandon it.
    const std::atomic<bool>* cancelFlag = nullptr;
    std::atomic<long> threadId{0};
    std::mutex mutex;
    std::condition_variable finishedSignal;
    bool finished = false;
    std::exception_ptr failure;

    /** Runs the stretch and marks it finished; a failure is kept for the caller, and a given-up
        stretch simply ends. */
    void runToTheEnd() {
        try {
            run();
        } catch (const Abandoned&) {
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        finishedSignal.notify_all();
    }

    void throwIfAbandoned() const {
        if (abandoned.load() || (cancelFlag != nullptr && cancelFlag->load()))
            throw Abandoned();
    }

    // Study and process over the same 1024-frame chunks; the abandon flag is checked before
    // each. Offline mode with the finer engine gives the exact length, no latency to trim and
    // the same output for the same input (no random seeding).
    void run() {
        using RubberBand::RubberBandStretcher;
        RubberBandStretcher stretcher(
            rate, 2,
            RubberBandStretcher::OptionProcessOffline | RubberBandStretcher::OptionEngineFiner |
                RubberBandStretcher::OptionChannelsTogether | RubberBandStretcher::OptionThreadingNever |
                RubberBandStretcher::OptionFormantShifted,
            ratio, factor);
        stretcher.setExpectedInputDuration(inFrames);
        stretcher.setMaxProcessSize(kChunkFrames);

        for (size_t position = 0; position < inFrames; position += kChunkFrames) {
            throwIfAbandoned();
            const size_t count = std::min(kChunkFrames, inFrames - position);
            const float* chunk[2] = {inLeft.data() + position, inRight.data() + position};
            stretcher.study(chunk, count, position + count == inFrames);
        }

        // Anything beyond the capacity is drained into a scratch buffer so the library never
        // stalls.
        const size_t capacity = outLeft.size();
        std::vector<float> spare(2 * kChunkFrames);
        size_t written = 0;
        auto collect = [&] {
            for (int available = stretcher.available(); available > 0; available = stretcher.available()) {
                const size_t room = capacity - written;
                if (room == 0) {
                    float* target[2] = {spare.data(), spare.data() + kChunkFrames};
                    stretcher.retrieve(target, std::min(static_cast<size_t>(available), kChunkFrames));
                    continue;
                }
                const size_t take = std::min(static_cast<size_t>(available), room);
                float* target[2] = {outLeft.data() + written, outRight.data() + written};
                written += stretcher.retrieve(target, take);
            }
        };
        for (size_t position = 0; position < inFrames; position += kChunkFrames) {
            throwIfAbandoned();
            const size_t count = std::min(kChunkFrames, inFrames - position);
            const float* chunk[2] = {inLeft.data() + position, inRight.data() + position};
            stretcher.process(chunk, count, position + count == inFrames);
            collect();
        }
        collect();
    }
};

/** Stretches given up on cancel, still finishing their current library call. They are joined
    when the next stretch starts and, at the latest, before this code is unloaded. */
class AbandonedStretches {
public:
    ~AbandonedStretches() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& entry : running_)
            entry.first.join();
    }

    void add(std::thread thread, std::shared_ptr<StretchTask> task) {
        std::lock_guard<std::mutex> lock(mutex_);
        running_.emplace_back(std::move(thread), std::move(task));
    }

    void joinFinished() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = running_.begin(); it != running_.end();) {
            bool finished;
            {
                std::lock_guard<std::mutex> taskLock(it->second->mutex);
                finished = it->second->finished;
            }
            if (finished) {
                it->first.join();
                it = running_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::thread, std::shared_ptr<StretchTask>>> running_;
};

AbandonedStretches& abandonedStretches() {
    static AbandonedStretches stretches;
    return stretches;
}

/** A task stretching input frames [begin, end) of `input` into llround((end - begin) × ratio). */
std::shared_ptr<StretchTask> stretchTaskOf(const Audio& input, size_t begin, size_t end, double ratio,
                                           float factor) {
    auto task = std::make_shared<StretchTask>();
    task->rate = input.rate;
    task->ratio = ratio;
    task->factor = factor;
    task->inFrames = end - begin;
    task->outFrames = static_cast<size_t>(std::llround(static_cast<double>(task->inFrames) * ratio));
    task->inLeft.resize(task->inFrames);
    task->inRight.resize(task->inFrames);
    for (size_t i = 0; i < task->inFrames; ++i) {
        task->inLeft[i] = input.samples[2 * (begin + i)];
        task->inRight[i] = input.samples[2 * (begin + i) + 1];
    }
    // Short outputs (tiny inputs) keep the zero padding.
    task->outLeft.assign(task->outFrames + 4096, 0.0f);
    task->outRight.assign(task->outFrames + 4096, 0.0f);
    return task;
}

/** Runs every task at once, each on a thread of its own, and waits for all of them; a set
    `cancelFlag` gives them all up and throws DspError::Cancelled. */
void runStretches(const std::vector<std::shared_ptr<StretchTask>>& tasks,
                  const std::atomic<bool>& cancelFlag) {
    abandonedStretches().joinFinished();
    // The library runs on threads of its own: a single call of it can take hundreds of
    // milliseconds (the first one builds the pitch shifter's filter), and a cancel must not wait
    // for that.
    std::vector<std::thread> drivers(tasks.size());
    std::vector<std::shared_ptr<StretchTask>> onCaller;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const std::shared_ptr<StretchTask>& task = tasks[i];
        try {
            drivers[i] = std::thread([task] {
                task->threadId.store(currentThreadId());
                task->runToTheEnd();
            });
        } catch (const std::system_error&) {
            // No thread to spare (a process limit, say): the stretch runs here instead, and a
            // cancel is then seen between the library's calls.
            task->cancelFlag = &cancelFlag;
            onCaller.push_back(task);
        }
    }
    for (const auto& task : onCaller)
        task->runToTheEnd();

    for (size_t i = 0; i < tasks.size(); ++i) {
        StretchTask& task = *tasks[i];
        std::unique_lock<std::mutex> lock(task.mutex);
        while (!task.finished) {
            if (cancelFlag.load()) {
                lock.unlock();
                for (size_t k = 0; k < tasks.size(); ++k) {
                    if (!drivers[k].joinable())
                        continue;
                    tasks[k]->abandoned.store(true);
                    // What is left of the given-up call must not slow down the work that follows.
                    lowerPriorityOf(tasks[k]->threadId.load());
                    abandonedStretches().add(std::move(drivers[k]), tasks[k]);
                }
                throw DspFailure(DspError::Cancelled);
            }
            task.finishedSignal.wait_for(lock, kCancelPoll);
        }
    }
    for (std::thread& driver : drivers)
        if (driver.joinable())
            driver.join();
    for (const auto& task : tasks)
        if (task->failure)
            std::rethrow_exception(task->failure);
    if (!onCaller.empty() && cancelFlag.load())
        throw DspFailure(DspError::Cancelled);
}

StretchedPart partOf(const StretchTask& task) {
    return {task.outLeft.data(), task.outRight.data(), task.outFrames};
}

} // namespace

Audio adaptTempoAndPitch(const Audio& input, const std::atomic<bool>& cancelFlag, double ratio,
                         float semitones, StretchPasses passes) {
    // A NaN ratio passes this comparison on purpose and is caught by the finiteness check below.
    if (ratio < 0.5 || ratio > 2.0)
        throw DspFailure(DspError::TempoRatioOutOfRange);
    if (!std::isfinite(ratio) || !std::isfinite(semitones))
        throw DspFailure(DspError::TempoOrPitchInvalid);
    if (std::abs(ratio - 1.0) < 1e-8 && std::abs(semitones) < 1e-8)
        return input;

    const size_t inFrames = static_cast<size_t>(input.frames());
    const size_t outFrames = static_cast<size_t>(std::llround(static_cast<double>(inFrames) * ratio));
    Audio output;
    output.rate = input.rate;
    if (inFrames == 0) {
        output.samples.assign(outFrames * 2, 0.0f);
        return output;
    }
    // One NaN would poison the whole stretch (and make the library warn once per frame).
    if (!allFinite(input.samples.data(), inFrames * 2))
        throw DspFailure(DspError::StretchFailed);
    throwIfCancelled(cancelFlag);

    const float factor = static_cast<float>(std::pow(2.0, static_cast<double>(semitones / 12.0f)));
    const std::optional<StretchSplit> split =
        passes == StretchPasses::TwoWhenLong ? planStretchSplit(input) : std::nullopt;
    if (split) {
        const std::vector<std::shared_ptr<StretchTask>> parts = {
            stretchTaskOf(input, 0, split->firstEnd, ratio, factor),
            stretchTaskOf(input, split->secondStart, inFrames, ratio, factor)};
        runStretches(parts, cancelFlag);
        output = joinStretchParts(partOf(*parts[0]), partOf(*parts[1]), *split, ratio, outFrames, input.rate);
    } else {
        const std::vector<std::shared_ptr<StretchTask>> whole = {
            stretchTaskOf(input, 0, inFrames, ratio, factor)};
        runStretches(whole, cancelFlag);
        const StretchTask& task = *whole[0];
        output.samples.resize(outFrames * 2);
        for (size_t i = 0; i < outFrames; ++i) {
            output.samples[2 * i] = task.outLeft[i];
            output.samples[2 * i + 1] = task.outRight[i];
        }
    }
    if (!allFinite(output.samples.data(), output.samples.size()))
        throw DspFailure(DspError::StretchFailed);
    return output;
}

} // namespace ensemble
