// A minimal CLAP host for the tests: the dlopen'ed module, a host that offers no extensions, input
// event lists and one plug-in instance with its parameters, audio blocks and saved state.
#pragma once

#include "engine/Parameters.hpp"
#include "hosts/SavedState.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/audio-ports.h"
#include "clap/ext/note-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/plugin-factory.h"
#include "clap/process.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace claphost {

constexpr const char* kPluginId = "com.velmora.snipwright";

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;

/** The dlopen'ed module and its initialised entry point; deinit and dlclose when done. */
class ClapModule {
public:
    ClapModule() {
        handle_ = dlopen(SNIPWRIGHT_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            error_ = dlerror();
            return;
        }
        entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
        if (entry_ != nullptr && !entry_->init(SNIPWRIGHT_CLAP_PATH))
            entry_ = nullptr;
    }
    ~ClapModule() {
        if (entry_ != nullptr)
            entry_->deinit();
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    ClapModule(const ClapModule&) = delete;
    ClapModule& operator=(const ClapModule&) = delete;

    const std::string& error() const { return error_; }
    const clap_plugin_entry_t* entry() const { return entry_; }
    const clap_plugin_factory_t* factory() const {
        return entry_ == nullptr
                   ? nullptr
                   : static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    }

private:
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    std::string error_;
};

/** A host that offers no extensions and ignores requests. */
inline const clap_host_t kHost = {
    CLAP_VERSION,
    nullptr,
    "snipwright clap loader test",
    "Velmora",
    "",
    "1.0",
    [](const clap_host_t*, const char*) -> const void* { return nullptr; },
    [](const clap_host_t*) {},
    [](const clap_host_t*) {},
    [](const clap_host_t*) {},
};

/** Events handed to one block, kept in their own storage. */
class InputEvents {
public:
    void note(uint32_t time, bool on, int16_t key, double velocity) {
        clap_event_note_t e{};
        e.header = header(sizeof e, time, on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF);
        e.note_id = -1;
        e.port_index = 0;
        e.channel = 0;
        e.key = key;
        e.velocity = velocity;
        add(&e, sizeof e);
    }
    void midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2) {
        clap_event_midi_t e{};
        e.header = header(sizeof e, time, CLAP_EVENT_MIDI);
        e.port_index = 0;
        e.data[0] = status;
        e.data[1] = data1;
        e.data[2] = data2;
        add(&e, sizeof e);
    }
    void param(uint32_t time, clap_id id, double value) {
        clap_event_param_value_t e{};
        e.header = header(sizeof e, time, CLAP_EVENT_PARAM_VALUE);
        e.param_id = id;
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
        add(&e, sizeof e);
    }

    const clap_input_events_t* list() {
        list_.ctx = this;
        list_.size = [](const clap_input_events_t* l) {
            return static_cast<uint32_t>(static_cast<InputEvents*>(l->ctx)->events_.size());
        };
        list_.get = [](const clap_input_events_t* l, uint32_t i) {
            return reinterpret_cast<const clap_event_header_t*>(
                static_cast<InputEvents*>(l->ctx)->events_[i].data());
        };
        return &list_;
    }

    static clap_event_header_t header(uint32_t size, uint32_t time, uint16_t type) {
        return {size, time, CLAP_CORE_EVENT_SPACE_ID, type, CLAP_EVENT_IS_LIVE};
    }
    /** Any event, as the host would pass it: the header's size, namespace and type as given. */
    void add(const void* event, size_t size) {
        std::vector<uint64_t> storage((size + 7) / 8);
        std::memcpy(storage.data(), event, size);
        events_.push_back(std::move(storage));
    }

private:
    std::vector<std::vector<uint64_t>> events_;
    clap_input_events_t list_{};
};

/** One created and initialised plug-in instance; destroyed (deactivated first) at the end. */
class Instance {
public:
    explicit Instance(const clap_plugin_factory_t* factory, const char* id = kPluginId) {
        plugin_ = factory->create_plugin(factory, &kHost, id);
        if (plugin_ != nullptr && !plugin_->init(plugin_)) {
            plugin_->destroy(plugin_);
            plugin_ = nullptr;
        }
    }
    ~Instance() {
        if (plugin_ == nullptr)
            return;
        if (processing_)
            plugin_->stop_processing(plugin_);
        if (active_)
            plugin_->deactivate(plugin_);
        plugin_->destroy(plugin_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    static bool recordOutput(const clap_output_events_t* list, const clap_event_header_t* event) {
        if (event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type == CLAP_EVENT_PARAM_VALUE) {
            const auto* change = reinterpret_cast<const clap_event_param_value_t*>(event);
            static_cast<Instance*>(list->ctx)->outputValues.emplace_back(change->param_id, change->value);
        }
        return true;
    }

    const clap_plugin_t* plugin() const { return plugin_; }
    template <typename T> const T* extension(const char* id) const {
        return static_cast<const T*>(plugin_->get_extension(plugin_, id));
    }
    const clap_plugin_params_t* params() const { return extension<clap_plugin_params_t>(CLAP_EXT_PARAMS); }
    const clap_plugin_state_t* state() const { return extension<clap_plugin_state_t>(CLAP_EXT_STATE); }

    bool start() {
        active_ = plugin_->activate(plugin_, kRate, 1, kBlock);
        processing_ = active_ && plugin_->start_processing(plugin_);
        return processing_;
    }

    /** Runs one block; the two output channels are left in `left` and `right`. */
    clap_process_status process(InputEvents& events) {
        left.assign(kBlock, 1.0f);
        right.assign(kBlock, 1.0f);
        float* channels[2] = {left.data(), right.data()};
        clap_audio_buffer_t output{};
        output.data32 = channels;
        output.channel_count = 2;
        clap_process_t p{};
        p.steady_time = steadyTime_;
        p.frames_count = kBlock;
        p.audio_outputs = &output;
        p.audio_outputs_count = 1;
        p.in_events = events.list();
        // A host with a musical timeline: tempo, beats and a 4/4 meter, at the song's start.
        clap_event_transport_t transport{};
        if (transportTempo > 0.0) {
            transport.header = InputEvents::header(sizeof transport, 0, CLAP_EVENT_TRANSPORT);
            transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                              CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
            transport.tempo = transportTempo;
            transport.tsig_num = 4;
            transport.tsig_denom = 4;
            p.transport = &transport;
        }
        const clap_output_events_t recorder = {this, recordOutput};
        p.out_events = &recorder;
        steadyTime_ += kBlock;
        return plugin_->process(plugin_, &p);
    }
    clap_process_status process() {
        InputEvents none;
        return process(none);
    }

    /** The tempo of the transport each block carries; 0: no transport. */
    double transportTempo = 0.0;

    /** Parameter values the plug-in sent to the host as output events, in order. */
    std::vector<std::pair<clap_id, double>> outputValues;

    double value(clap_id id) const {
        double v = NAN;
        EXPECT_TRUE(params()->get_value(plugin_, id, &v));
        return v;
    }

    /** Saves into a stream that takes at most `perCall` bytes per write, as CLAP allows. */
    bool save(std::string& bytes, size_t perCall = SIZE_MAX) const {
        struct Writer {
            std::string* bytes;
            size_t perCall;
        } writer{&bytes, perCall};
        bytes.clear();
        clap_ostream_t out{&writer, [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
                               auto* w = static_cast<Writer*>(s->ctx);
                               const size_t n = std::min<uint64_t>(size, w->perCall);
                               w->bytes->append(static_cast<const char*>(data), n);
                               return static_cast<int64_t>(n);
                           }};
        return state()->save(plugin_, &out);
    }
    std::string saveState() const {
        std::string bytes;
        EXPECT_TRUE(save(bytes));
        return bytes;
    }
    /** Feeds the state as hosts holding it in memory do: as much as each read asks for, or at
        most `perCall` bytes per read. */
    bool loadState(const std::string& bytes, size_t perCall = SIZE_MAX) const {
        struct Reader {
            const std::string* bytes;
            size_t pos;
            size_t perCall;
        } reader{&bytes, 0, perCall};
        clap_istream_t in{
            &reader, [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                auto* r = static_cast<Reader*>(s->ctx);
                const size_t n = std::min<size_t>({size, r->bytes->size() - r->pos, r->perCall});
                std::memcpy(buffer, r->bytes->data() + r->pos, n);
                r->pos += n;
                return static_cast<int64_t>(n);
            }};
        return state()->load(plugin_, &in);
    }

    std::vector<float> left, right;

private:
    const clap_plugin_t* plugin_ = nullptr;
    bool active_ = false;
    bool processing_ = false;
    int64_t steadyTime_ = 0;
};

// The state text is the framework's for every format.
using savedstate::savedValue;
using savedstate::withSavedValue;

/** A stereo 16-bit WAV at 44100 Hz: clicks four times a second. */
inline void writeClickSong(const std::string& path, uint64_t frames) {
    ensemble::Audio song;
    song.rate = 44100;
    song.samples.resize(frames * 2);
    for (uint64_t i = 0; i < frames; ++i)
        song.samples[2 * i] = song.samples[2 * i + 1] = (i % 11025 < 400) ? 0.8f : 0.0f;
    testsupport::writeSong(path, song);
}

/** Processes blocks until the song is loaded (status 1 with a duration) or 10 s pass; returns
    the status. A status of 9 can be transient: an edit during a pending load reports it. */
/** Processes blocks until a song is loaded and the worker has finished what the load started (a
    restored song's results), or 20 s pass; returns the status. An edit of the restore itself
    may cancel the results for a moment (status 9); they are made again. */
inline double waitForSong(Instance& instance) {
    const auto settled = [&] {
        const double status = instance.value(ensemble::kStatus);
        return instance.value(ensemble::kDuration) > 0.0 && (status == 1.0 || status == 3.0 || status == 6.0);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!settled() && std::chrono::steady_clock::now() < deadline) {
        EXPECT_NE(instance.process(), CLAP_PROCESS_ERROR);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return instance.value(ensemble::kStatus);
}

} // namespace claphost
