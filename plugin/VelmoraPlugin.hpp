// The plug-in: what it tells the host, its parameters, programs and states, the command channel
// from the editor, and the real-time preview. Slow work runs on the engine's worker thread.
#pragma once

#include "SampleAccess.hpp"
#include "engine/EngineState.hpp"
#include "engine/OfflineRender.hpp"
#include "engine/Preview.hpp"

#include <thread>

START_NAMESPACE_DISTRHO

class VelmoraPlugin : public SampleAccess {
public:
    VelmoraPlugin();
    ~VelmoraPlugin() override;

public:
    const char* getName() const override;
    const char* getLabel() const override;
    const char* getDescription() const override;
    const char* getMaker() const override;
    const char* getHomePage() const override;
    const char* getLicense() const override;
    uint32_t getVersion() const override;
    int64_t getUniqueId() const override;

    /** Fills a parameter from the table: hints, name, symbol, unit and ranges. */
    void initParameter(uint32_t index, Parameter& parameter) override;
    void initProgramName(uint32_t index, String& programName) override;
    void initState(uint32_t index, State& state) override;

    float getParameterValue(uint32_t index) const override;
    /** Clamps, rounds integer indices, and applies the side effects of an edit (cancel, stop). */
    void setParameterValue(uint32_t index, float value) override;
    /** Programs select the proposal mode. */
    void loadProgram(uint32_t index) override;

    /** "source", "info" and "wave" report values; the command keys report empty text. */
    String getState(const char* key) const override;
    /** Commands from the editor and the host: posts jobs, transport actions and pads. */
    void setState(const char* key, const char* value) override;

    /** Rewinds the transport and frees every voice. */
    void activate() override;
    /** Preview playback and MIDI pads. Lock-free and allocation-free. */
    void run(const float** inputs, float** outputs, uint32_t frames, const MidiEvent* midiEvents,
             uint32_t midiEventCount) override;

    // The editor's status queries (SampleAccess).
    std::string infoText() override;
    std::string waveText() override;
    int playState() override;
    std::string requestToken() override;
    uint32_t newestRequestSerial() override;
    std::string midiClipFile() override; // MidiClipFile.cpp
    int tempoFollow() override;

private:
    void reportSelfMadeChanges();

    friend ensemble::EngineState& engineStateForTests(VelmoraPlugin& plugin); // PluginTestAccess.hpp

    mutable ensemble::EngineState engine;
    // Made at construction, never saved: a project or preset cannot carry it, so only the
    // editor, which reads it through the direct access, can send commands.
    const std::string requestToken_;
    ensemble::Preview preview;
    ensemble::OfflineWait offlineWait; // audio thread only
    std::thread workerThread;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VelmoraPlugin)
};

END_NAMESPACE_DISTRHO
