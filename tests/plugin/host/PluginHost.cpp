/*
 * Builds one plug-in instance inside the framework's exporter and forwards calls to it. The
 * constructor fills the framework's globals first, then creates the exporter, whose callbacks
 * write back into this object. Commands are ordinary state writes whose value is wrapped with a
 * token and a serial. Each block carries its MIDI and the stored tempo into the exporter, and the
 * waiting methods poll from the calling thread.
 */
#include "PluginHost.hpp"

#include "DistrhoPluginInternal.hpp"
#include "PluginTestAccess.hpp"
#include "engine/CommandValue.hpp"
#include "engine/InfoRecord.hpp"

#include <thread>

namespace testhost {

using DISTRHO_NAMESPACE::MidiEvent;
using DISTRHO_NAMESPACE::PluginExporter;
using DISTRHO_NAMESPACE::VelmoraPlugin;

// Defined here so that the header needs no framework internals.
struct PluginHost::Exporter {
    // The host pointer comes back as `ptr` in the callbacks, which is how a request finds its own
    // PluginHost.
    explicit Exporter(PluginHost* host) : exporter(host, nullptr, requestCallback, updateStateCallback) {}

    static bool requestCallback(void* ptr, uint32_t index, float value) {
        static_cast<PluginHost*>(ptr)->requests.emplace_back(index, value);
        return true;
    }
    // Accepts the plug-in's state updates without recording them, unlike parameter requests.
    static bool updateStateCallback(void*, const char*, const char*) { return true; }

    PluginExporter exporter;
};

PluginHost::PluginHost(double sampleRate, uint32_t bufferSize) {
    // The framework reads these globals while the plug-in is being constructed, so they must be
    // set before the exporter is made.
    DISTRHO_NAMESPACE::d_nextSampleRate = sampleRate;
    DISTRHO_NAMESPACE::d_nextBufferSize = bufferSize;
    DISTRHO_NAMESPACE::d_nextCanRequestParameterValueChanges = true;
    exporter = std::make_unique<Exporter>(this);
    outLeft.resize(bufferSize);
    outRight.resize(bufferSize);
}

// Defaulted here because unique_ptr can only delete Exporter where the type is complete.
PluginHost::~PluginHost() = default;

VelmoraPlugin& PluginHost::plugin() {
    // The instance arrives as an untyped pointer to the framework's base class, so it is cast back
    // to that base before the downcast.
    return *static_cast<VelmoraPlugin*>(
        static_cast<DISTRHO_NAMESPACE::Plugin*>(exporter->exporter.getInstancePointer()));
}
ensemble::EngineState& PluginHost::engine() {
    return engineStateForTests(plugin());
}

std::string PluginHost::name() const {
    return exporter->exporter.getName();
}
std::string PluginHost::label() const {
    return exporter->exporter.getLabel();
}
std::string PluginHost::maker() const {
    return exporter->exporter.getMaker();
}
std::string PluginHost::license() const {
    return exporter->exporter.getLicense();
}
uint32_t PluginHost::version() const {
    return exporter->exporter.getVersion();
}
long PluginHost::uniqueId() const {
    return exporter->exporter.getUniqueId();
}

uint32_t PluginHost::parameterCount() const {
    return exporter->exporter.getParameterCount();
}
uint32_t PluginHost::parameterHints(uint32_t index) const {
    return exporter->exporter.getParameterHints(index);
}
std::string PluginHost::parameterName(uint32_t index) const {
    return exporter->exporter.getParameterName(index).buffer();
}
std::string PluginHost::parameterSymbol(uint32_t index) const {
    return exporter->exporter.getParameterSymbol(index).buffer();
}
std::string PluginHost::parameterUnit(uint32_t index) const {
    return exporter->exporter.getParameterUnit(index).buffer();
}
std::string PluginHost::programName(uint32_t index) const {
    return exporter->exporter.getProgramName(index).buffer();
}
uint32_t PluginHost::stateCount() const {
    return exporter->exporter.getStateCount();
}
std::string PluginHost::stateKey(uint32_t index) const {
    return exporter->exporter.getStateKey(index).buffer();
}
uint32_t PluginHost::stateHints(uint32_t index) const {
    return exporter->exporter.getStateHints(index);
}

void PluginHost::setParameter(uint32_t index, float value) {
    exporter->exporter.setParameterValue(index, value);
}
float PluginHost::parameter(uint32_t index) const {
    return exporter->exporter.getParameterValue(index);
}
void PluginHost::loadProgram(uint32_t index) {
    exporter->exporter.loadProgram(index);
}
void PluginHost::setState(const std::string& key, const std::string& value) {
    exporter->exporter.setState(key.c_str(), value.c_str());
}
uint32_t PluginHost::command(const std::string& key, const std::string& payload) {
    // Incremented before use: the first command carries serial 1, the second 2. A plain setState
    // leaves the count alone.
    ++requestSerial;
    setState(key, ensemble::formatCommandValue(plugin().requestToken(), requestSerial, payload));
    return requestSerial;
}
std::string PluginHost::state(const std::string& key) const {
    return exporter->exporter.getStateValue(key.c_str()).buffer();
}

void PluginHost::activate() {
    exporter->exporter.activate();
}
void PluginHost::deactivate() {
    exporter->exporter.deactivate();
}

void PluginHost::setOffline(bool offline) {
    exporter->exporter.setOfflineProcessing(offline);
}

void PluginHost::setHostTempo(double bpm) {
    // Only stored; run() passes it on with the next block. The field is unsynchronised, so set it
    // from the thread that runs the blocks.
    hostTempo_ = bpm;
}

void PluginHost::run(uint32_t frames, const std::vector<Midi>& midi) {
    // Events keep the order they were given in; nothing sorts them by frame.
    std::vector<MidiEvent> events(midi.size());
    for (size_t i = 0; i < midi.size(); ++i) {
        events[i].frame = midi[i].frame;
        events[i].size = static_cast<uint32_t>(midi[i].bytes.size());
        for (size_t b = 0; b < midi[i].bytes.size() && b < MidiEvent::kDataSize; ++b)
            events[i].data[b] = midi[i].bytes[b];
    }
    float* outputs[2] = {outLeft.data(), outRight.data()};
    DISTRHO_NAMESPACE::TimePosition time;
    // A tempo of 97 gives a valid position at 97 BPM; 0 gives an invalid one, with 120 merely
    // filling the field.
    time.bbt.valid = hostTempo_ > 0.0;
    time.bbt.beatsPerMinute = hostTempo_ > 0.0 ? hostTempo_ : 120.0;
    exporter->exporter.setTimePosition(time);
    exporter->exporter.run(nullptr, outputs, frames, events.data(), static_cast<uint32_t>(events.size()));
}

bool PluginHost::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // zero timeout.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool PluginHost::waitUntilIdle(std::chrono::milliseconds timeout) {
    // Any status but 2 ends the wait, failures included, so callers check the outcome themselves.
    // It also returns at once if the job has not yet set the status to 2.
    return waitFor([this] { return parameter(ensemble::kStatus) != 2.0f; }, timeout);
}

std::string infoMessage(const std::string& info) {
    ensemble::InfoRecord record;
    // Text that does not parse gives the same empty string as a record with an empty message.
    return ensemble::parseInfoRecord(info.c_str(), record) ? record.message : std::string();
}

} // namespace testhost
