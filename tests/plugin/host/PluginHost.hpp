// A small host for tests and benchmarks: drives the plug-in through the framework's own
// exporter the way a real host does (sample rate, buffer size, activation, parameters,
// programs, states, blocks with MIDI) and records the plug-in's parameter change requests.
#pragma once

#include "VelmoraPlugin.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testhost {

struct Midi {
    uint32_t frame;
    std::vector<uint8_t> bytes;
};

class PluginHost {
public:
    explicit PluginHost(double sampleRate = 48000.0, uint32_t bufferSize = 512);
    ~PluginHost();

    DISTRHO_NAMESPACE::VelmoraPlugin& plugin();
    ensemble::EngineState& engine();

    // Host-side views of descriptor data, as the exporter reports it.
    std::string name() const;
    std::string label() const;
    std::string maker() const;
    std::string license() const;
    uint32_t version() const;
    long uniqueId() const;
    uint32_t parameterCount() const;
    uint32_t parameterHints(uint32_t index) const;
    std::string parameterName(uint32_t index) const;
    std::string parameterSymbol(uint32_t index) const;
    std::string parameterUnit(uint32_t index) const;
    std::string programName(uint32_t index) const;
    uint32_t stateCount() const;
    std::string stateKey(uint32_t index) const;
    uint32_t stateHints(uint32_t index) const;

    void setParameter(uint32_t index, float value);
    float parameter(uint32_t index) const;
    void loadProgram(uint32_t index);
    /** A state value as the host gives it: a restore, a preset, or a host's own setting. */
    void setState(const std::string& key, const std::string& value);
    /** A command as the editor sends it: with the instance's request token and the next request
        serial, which it returns. */
    uint32_t command(const std::string& key, const std::string& payload);
    std::string state(const std::string& key) const;

    void activate();
    void deactivate();
    /** Runs one block of `frames` (at most the buffer size); outputs land in left()/right(). */
    void run(uint32_t frames, const std::vector<Midi>& midi = {});
    /** The project's tempo the next blocks carry in their time position; 0: none (no musical
        timeline, as jalv without transport). */
    void setHostTempo(double bpm);
    /** Whether the host renders offline (an export), as VST3's process mode or CLAP's render
        mode says. */
    void setOffline(bool offline);
    const std::vector<float>& left() const { return outLeft; }
    const std::vector<float>& right() const { return outRight; }

    /** Every requestParameterValueChange the plug-in made, in order. */
    std::vector<std::pair<uint32_t, float>> requests;

    /** Polls until the status parameter leaves 2 (busy); false on timeout. */
    bool waitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    /** Polls until `done()` holds; false on timeout. */
    bool waitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    struct Exporter;
    std::unique_ptr<Exporter> exporter;
    std::vector<float> outLeft;
    std::vector<float> outRight;
    uint32_t requestSerial = 0;
    double hostTempo_ = 0.0;
};

/** The message of an info text. */
std::string infoMessage(const std::string& info);

} // namespace testhost
