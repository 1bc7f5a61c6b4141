// The audio callback must never allocate or free: the replaced global operator new/delete counts
// every call made on the audio thread while the counter is armed around run.
#include "PreviewFixtures.hpp"

#include <gtest/gtest.h>

#include "allocator/ReplacedAllocator.hpp"

#include <atomic>
#include <vector>

namespace {

thread_local bool countingArmed = false;
std::atomic<long> allocationCount{0};
std::atomic<long> releaseCount{0};

void countAllocation(void*) {
    if (countingArmed)
        allocationCount.fetch_add(1);
}

void countRelease(void*) {
    if (countingArmed)
        releaseCount.fetch_add(1);
}

[[maybe_unused]] const bool countersInstalled = [] {
    testalloc::allocationHook.store(&countAllocation);
    testalloc::releaseHook.store(&countRelease);
    return true;
}();

} // namespace

using namespace ensemble;
using DISTRHO_NAMESPACE::MidiEvent;
using testhost::PluginHost;

namespace {

constexpr uint32_t kBlock = 256;

MidiEvent midiEvent(uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    MidiEvent event{};
    event.frame = frame;
    event.size = 3;
    event.data[0] = status;
    event.data[1] = data1;
    event.data[2] = data2;
    return event;
}

/** Calls the plug-in's run directly, with the counter armed only around it. */
struct CountedRunner {
    explicit CountedRunner(PluginHost& host) : host(host), left(kBlock), right(kBlock) {
        host.activate();
        host.requests.reserve(4096); // the test host records requests; that must not count
    }

    void run(uint32_t frames, const std::vector<MidiEvent>& events = {}) {
        float* outputs[2] = {left.data(), right.data()};
        countingArmed = true;
        host.plugin().run(nullptr, outputs, frames, events.data(), static_cast<uint32_t>(events.size()));
        countingArmed = false;
    }

    PluginHost& host;
    std::vector<float> left;
    std::vector<float> right;
};

} // namespace

TEST(RealtimeSafety, CountingArmsOnlyAroundTheCall) {
    const long before = allocationCount.load();
    countingArmed = true;
    static std::vector<int>* volatile probe; // volatile: the pair may not be optimised away
    probe = new std::vector<int>(8);
    delete probe;
    countingArmed = false;
    EXPECT_EQ(allocationCount.load() - before, 2); // the vector object and its buffer
    EXPECT_GE(releaseCount.load(), 2);
}

TEST(RealtimeSafety, RunNeitherAllocatesNorFrees) {
    PluginHost host(48000.0, kBlock);
    // A host with a tempo, rendering offline: the blocks read the tempo and look for a
    // regeneration to wait for (there is none), neither of which may allocate.
    host.setHostTempo(93.0);
    host.setOffline(true);
    host.run(kBlock); // the framework takes the time position from here on
    CountedRunner runner(host);
    allocationCount.store(0);
    releaseCount.store(0);

    runner.run(kBlock); // no results yet
    testhost::publishResults(host, testhost::makeResults(48000, 2000, 16, 1000));
    host.setParameter(kPlay, 1.0f);
    host.setParameter(kGate, 1.0f);
    std::vector<MidiEvent> notes;
    for (uint8_t note = 36; note < 54; ++note) // 18 notes: the last two steal
        notes.push_back(midiEvent(note - 36, 0x90, note, 100));
    runner.run(kBlock, notes);
    host.command("action", "5");
    runner.run(kBlock, {midiEvent(3, 0x80, 40, 0), midiEvent(9, 0x90, 41, 0), midiEvent(20, 0xB0, 123, 0),
                        midiEvent(30, 0xB0, 120, 0), midiEvent(40, 0xE0, 0, 64)});
    for (int block = 0; block < 12; ++block)
        runner.run(kBlock); // loops over the 2000-frame result
    host.setParameter(kLoop, 0.0f);
    for (int block = 0; block < 12; ++block)
        runner.run(kBlock); // one-shot end: play returns to 0 and the host is asked
    EXPECT_EQ(host.parameter(kPlay), 0.0f);
    host.setParameter(kVariation, 3.0f);
    host.setParameter(kOutput, -36.0f);
    host.command("action", "stop");
    runner.run(kBlock);
    host.engine().hostNotifyMask.fetch_or(notifyBit(kStart) | notifyBit(kEnd) | notifyBit(kSourceBpm));
    runner.run(0);
    host.setParameter(kBypass, 1.0f);
    runner.run(kBlock, notes);
    testhost::publishResults(host, testhost::makeResults(44100, 500, 4, 300)); // replaces, then frees the old
    host.setParameter(kBypass, 0.0f);
    host.setParameter(kPlay, 1.0f);
    runner.run(kBlock, notes);

    EXPECT_FALSE(host.requests.empty());
    EXPECT_EQ(allocationCount.load(), 0);
    EXPECT_EQ(releaseCount.load(), 0);
}
