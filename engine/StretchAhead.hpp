// The stretch of a settled selection, made in the background before CREAR is pressed, so that
// the generation finds it in the stretch cache. It publishes nothing: only the generation shows
// results. The worker owns it: it starts it when the stretch's inputs have been still for a
// moment, abandons it on any edit of them or any other job, and lets a generation of the same
// inputs take it over.
#pragma once

#include "Parameters.hpp"
#include "audiofile/Audio.hpp"
#include "dsp/StretchCache.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ensemble {

/** What a stretch is made from: the song and the parameters the stretch reads. Equal inputs give
    the same stretch. */
struct StretchInputs {
    std::shared_ptr<const Audio> song;
    float start = 0.0f;
    float end = 0.0f;
    float sourceBpm = 0.0f;
    float tempo = 0.0f;
    float pitch = 0.0f;

    bool operator==(const StretchInputs& other) const {
        return song == other.song && start == other.start && end == other.end &&
               sourceBpm == other.sourceBpm && tempo == other.tempo && pitch == other.pitch;
    }
    bool operator!=(const StretchInputs& other) const { return !(*this == other); }
};

/** The inputs of a stretch of `song` with `params`. */
StretchInputs stretchInputsOf(std::shared_ptr<const Audio> song, const ParameterSnapshot& params);

/** How long the inputs must stay still before a stretch starts. A knob drag reports a value every
    few tens of milliseconds and typing a value takes a few keys, each well under this; a producer
    who lets go of a knob takes longer than this to reach CREAR. */
constexpr auto kStretchAheadSettle = std::chrono::milliseconds(300);

/** How often the idle worker looks at the inputs while a song is loaded, and while a stretch runs
    ahead how soon it sees an edit that abandons it (edits cannot wake it: hosts may write
    parameters from the audio thread, which makes no system calls). */
constexpr auto kStretchAheadPoll = std::chrono::milliseconds(10);

class StretchAhead {
public:
    /** What became of the last stretch started ahead. */
    enum class Outcome { None, Running, Stored, TakenOver, Abandoned, Failed };

    StretchAhead() = default;
    ~StretchAhead() { abandon(); }
    StretchAhead(const StretchAhead&) = delete;
    StretchAhead& operator=(const StretchAhead&) = delete;

    /** Starts stretching the selection `inputs` mark on a thread of low priority; abandons the
        one running first. */
    void start(const StretchInputs& inputs);

    /** Ends the running stretch within a few milliseconds; its result is dropped. */
    void abandon();

    /** Whether a stretch of `inputs` runs or has finished and waits to be stored. */
    bool isFor(const StretchInputs& inputs) const;

    /** Whether a stretch runs or has finished and waits to be stored. */
    bool isRunning() const;

    /** Moves a finished stretch into `cache`; one still running stays. */
    void storeFinished(StretchCache& cache);

    /** For a generation of `inputs`: a stretch of other inputs is abandoned; one of these inputs
        is waited for and moved into `cache`, unless `jobCancel` is set first, which abandons it. */
    void takeOver(const StretchInputs& inputs, StretchCache& cache, const std::atomic<bool>& jobCancel);

    Outcome outcome() const;

private:
    /** A finished stretch into `cache`, which then ends as `outcome`. */
    void moveInto(StretchCache& cache, Outcome outcome);

    mutable std::mutex mutex_;
    std::condition_variable finishedSignal_;
    std::thread thread_;
    StretchInputs inputs_;
    Outcome outcome_ = Outcome::None;
    bool finished_ = false;
    Audio fragment_;
    double ratio_ = 0.0;
    Audio stretched_;
    std::atomic<bool> cancel_{false};
};

/** The worker's view of the inputs between polls: when they last changed and whether their
    stretch was made or tried already. */
struct StretchAheadWatch {
    StretchInputs seen;
    std::chrono::steady_clock::time_point since{};
    StretchInputs handled; // stretched ahead, generated or tried: not started again
};

} // namespace ensemble
