// The CLAP build loaded the way a CLAP host loads it: dlopen, `clap_entry`, the plug-in factory,
// an instance with its extensions, audio blocks with notes, and the saved state.
#include "engine/Parameters.hpp"
#include "support/TestFiles.hpp"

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
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;

// Parameter ids are the plug-in's parameter indices.
using ensemble::kDirty;
using ensemble::kDuration;
using ensemble::kEnd;
using ensemble::kMode;
using ensemble::kPitch;
using ensemble::kPlay;
using ensemble::kStart;
using ensemble::kStatus;
using ensemble::kTempo;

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
const clap_host_t kHost = {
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

private:
    static clap_event_header_t header(uint32_t size, uint32_t time, uint16_t type) {
        return {size, time, CLAP_CORE_EVENT_SPACE_ID, type, CLAP_EVENT_IS_LIVE};
    }
    void add(const void* event, size_t size) {
        std::vector<uint64_t> storage((size + 7) / 8);
        std::memcpy(storage.data(), event, size);
        events_.push_back(std::move(storage));
    }
    std::vector<std::vector<uint64_t>> events_;
    clap_input_events_t list_{};
};

/** One created and initialised plug-in instance; destroyed (deactivated first) at the end. */
class Instance {
public:
    explicit Instance(const clap_plugin_factory_t* factory) {
        plugin_ = factory->create_plugin(factory, &kHost, "com.velmora.snipwright");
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
        const clap_output_events_t recorder = {this, recordOutput};
        p.out_events = &recorder;
        steadyTime_ += kBlock;
        return plugin_->process(plugin_, &p);
    }
    clap_process_status process() {
        InputEvents none;
        return process(none);
    }

    /** Parameter values the plug-in sent to the host as output events, in order. */
    std::vector<std::pair<clap_id, double>> outputValues;

    double value(clap_id id) const {
        double v = NAN;
        EXPECT_TRUE(params()->get_value(plugin_, id, &v));
        return v;
    }

    std::string saveState() const {
        std::string bytes;
        clap_ostream_t out{&bytes, [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
                               static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(data),
                                                                         size);
                               return static_cast<int64_t>(size);
                           }};
        EXPECT_TRUE(state()->save(plugin_, &out));
        return bytes;
    }
    /** Feeds the state as hosts holding it in memory do: as much as each read asks for. */
    bool loadState(const std::string& bytes) const {
        struct Reader {
            const std::string* bytes;
            size_t pos;
        } reader{&bytes, 0};
        clap_istream_t in{&reader, [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                              auto* r = static_cast<Reader*>(s->ctx);
                              const size_t n = std::min<size_t>(size, r->bytes->size() - r->pos);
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

/** The value saved for `key` in the framework's state text (keys and values end in a zero byte). */
std::string savedValue(const std::string& state, const std::string& key) {
    const std::string pattern = std::string(1, '\0') + key + '\0';
    const size_t at = state.find(pattern);
    if (at == std::string::npos)
        return "<missing>";
    const size_t from = at + pattern.size();
    return state.substr(from, state.find('\0', from) - from);
}

std::string withSavedValue(std::string state, const std::string& key, const std::string& value) {
    const std::string pattern = std::string(1, '\0') + key + '\0';
    const size_t at = state.find(pattern);
    if (at == std::string::npos)
        return state;
    const size_t from = at + pattern.size();
    return state.replace(from, state.find('\0', from) - from, value);
}

bool allFinite(const std::vector<float>& samples) {
    for (float s : samples)
        if (!std::isfinite(s))
            return false;
    return true;
}

float peak(const std::vector<float>& samples) {
    float p = 0.0f;
    for (float s : samples)
        p = std::max(p, std::fabs(s));
    return p;
}

/** A stereo 16-bit WAV at 44100 Hz: clicks four times a second. */
void writeClickSong(const std::string& path, uint64_t frames) {
    std::vector<float> samples(frames * 2);
    for (uint64_t i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = (i % 11025 < 400) ? 0.8f : 0.0f;
    testsupport::writeFile(path, testsupport::wavFile({}, testsupport::pcm16(samples)));
}

/** Processes blocks until the song is loaded (status 1 with a duration) or 10 s pass; returns
    the status. A status of 9 can be transient: an edit during a pending load reports it. */
double waitForSong(Instance& instance) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(instance.value(kStatus) == 1.0 && instance.value(kDuration) > 0.0) &&
           std::chrono::steady_clock::now() < deadline) {
        EXPECT_NE(instance.process(), CLAP_PROCESS_ERROR);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return instance.value(kStatus);
}

class ClapLoader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.error().empty()) << "dlopen " << SNIPWRIGHT_CLAP_PATH << ": " << module.error();
        ASSERT_NE(module.entry(), nullptr) << "no clap_entry, or its init failed";
        factory = module.factory();
        ASSERT_NE(factory, nullptr) << "no plug-in factory";
    }

    ClapModule module;
    const clap_plugin_factory_t* factory = nullptr;
};

TEST_F(ClapLoader, FactoryDescribesOneInstrument) {
    EXPECT_TRUE(clap_version_is_compatible(module.entry()->clap_version));
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id, "com.velmora.snipwright");
    EXPECT_STREQ(d->name, "Velmora Snipwright");
    EXPECT_STREQ(d->vendor, "Velmora");
    EXPECT_STREQ(d->version, "0.1.6");
    std::vector<std::string> features;
    for (const char* const* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));
}

TEST_F(ClapLoader, InstanceHasStereoOutputMidiInputAndTheParameterTable) {
    Instance instance(factory);
    ASSERT_NE(instance.plugin(), nullptr);

    const auto* audio = instance.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->count(instance.plugin(), true), 0u);
    ASSERT_EQ(audio->count(instance.plugin(), false), 1u);
    clap_audio_port_info_t port{};
    ASSERT_TRUE(audio->get(instance.plugin(), 0, false, &port));
    EXPECT_EQ(port.channel_count, 2u);

    const auto* notes = instance.extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->count(instance.plugin(), false), 0u);
    ASSERT_EQ(notes->count(instance.plugin(), true), 1u);
    clap_note_port_info_t notePort{};
    ASSERT_TRUE(notes->get(instance.plugin(), 0, true, &notePort));
    EXPECT_TRUE(notePort.supported_dialects & CLAP_NOTE_DIALECT_MIDI);

    struct Row {
        const char* name;
        double min, max, def;
        bool output, stepped;
    };
    const Row table[] = {
        {"Inicio", 0, 600, 0, false, false},
        {"Fin", 0, 600, 8, false, false},
        {"BPM del fragmento", 30, 240, 100, false, false},
        {"BPM de tu beat", 30, 240, 100, false, false},
        {"Afinacion", -12, 12, 0, false, false},
        {"Cortes", 0, 2, 1, false, true},
        {"Modo", 0, 2, 0, false, true},
        {"Propuesta", 0, 3, 0, false, true},
        {"Otra variante", 0, 9999, 1, false, true},
        {"Fundidos", 1, 40, 5, false, false},
        {"Duracion del corte", 25, 100, 100, false, false},
        {"Reversa", 0, 1, 0, false, true},
        {"Color", -100, 100, 0, false, false},
        {"Salida", -36, 0, -12, false, false},
        {"Escuchar", 0, 1, 0, false, true},
        {"Repetir", 0, 1, 1, false, true},
        {"Seguir nota MIDI", 0, 1, 0, false, true},
        {"Silenciar", 0, 1, 0, false, true},
        {"Posicion", 0, 100, 0, true, false},
        {"Estado", 0, 9, 0, true, false},
        {"Progreso", 0, 100, 0, true, false},
        {"Duracion audio", 0, 600, 0, true, false},
        {"Pendiente", 0, 1, 1, true, false},
    };
    const clap_plugin_params_t* params = instance.params();
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->count(instance.plugin()), std::size(table));
    for (uint32_t i = 0; i < std::size(table); ++i) {
        SCOPED_TRACE(table[i].name);
        clap_param_info_t info{};
        ASSERT_TRUE(params->get_info(instance.plugin(), i, &info));
        EXPECT_EQ(info.id, i);
        EXPECT_STREQ(info.name, table[i].name);
        EXPECT_EQ(info.min_value, table[i].min);
        EXPECT_EQ(info.max_value, table[i].max);
        EXPECT_EQ(info.default_value, table[i].def);
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_READONLY) != 0, table[i].output);
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, !table[i].output);
        EXPECT_EQ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, table[i].stepped);
    }
}

TEST_F(ClapLoader, NotesAndAllNotesOffBeforeAnyResultPlaySilence) {
    Instance instance(factory);
    ASSERT_NE(instance.plugin(), nullptr);
    ASSERT_TRUE(instance.start());

    InputEvents notes;
    for (int16_t key = 36; key < 52; ++key) {
        notes.note(static_cast<uint32_t>(key - 36), true, key, 0.8);
        notes.midi(static_cast<uint32_t>(key - 36) * 2, 0x90, static_cast<uint8_t>(key), 100);
    }
    ASSERT_NE(instance.process(notes), CLAP_PROCESS_ERROR);
    EXPECT_TRUE(allFinite(instance.left) && allFinite(instance.right));
    EXPECT_EQ(peak(instance.left) + peak(instance.right), 0.0f)
        << "nothing is generated, so nothing may sound";

    InputEvents allOff;
    allOff.midi(10, 0xB0, 123, 0);
    allOff.note(20, false, 36, 0.0);
    ASSERT_NE(instance.process(allOff), CLAP_PROCESS_ERROR);
    for (int block = 0; block < 8; ++block)
        ASSERT_NE(instance.process(), CLAP_PROCESS_ERROR);
    EXPECT_EQ(peak(instance.left) + peak(instance.right), 0.0f);
    EXPECT_EQ(instance.value(kDuration), 0.0);
    EXPECT_EQ(instance.value(kStatus), 0.0);
}

TEST_F(ClapLoader, ParameterValuesSurviveSaveAndLoad) {
    std::string saved;
    {
        Instance first(factory);
        ASSERT_NE(first.plugin(), nullptr);
        ASSERT_TRUE(first.start());
        InputEvents edits;
        edits.param(0, kTempo, 128.0);
        edits.param(0, kPitch, -5.0);
        edits.param(5, kMode, 2.0);
        ASSERT_NE(first.process(edits), CLAP_PROCESS_ERROR);
        EXPECT_EQ(first.value(kTempo), 128.0);
        EXPECT_EQ(first.value(kPitch), -5.0);
        EXPECT_EQ(first.value(kMode), 2.0);
        saved = first.saveState();
    }
    EXPECT_EQ(savedValue(saved, "source"), "") << "no song was loaded";

    Instance second(factory);
    ASSERT_NE(second.plugin(), nullptr);
    ASSERT_TRUE(second.loadState(saved));
    EXPECT_EQ(second.value(kTempo), 128.0);
    EXPECT_EQ(second.value(kPitch), -5.0);
    EXPECT_EQ(second.value(kMode), 2.0);
    EXPECT_EQ(second.value(kStart), 0.0);
    EXPECT_EQ(second.value(kEnd), 8.0);
}

TEST_F(ClapLoader, SongPathInTheSavedStateLoadsTheSong) {
    testsupport::ScratchDir dir("clap-loader");
    const std::string song = dir.file("cancion de prueba.wav");
    writeClickSong(song, 66150); // 1.5 s

    std::string saved;
    {
        Instance first(factory);
        ASSERT_NE(first.plugin(), nullptr);
        saved = first.saveState();
    }
    ASSERT_EQ(savedValue(saved, "source"), "");
    const std::string withSong = withSavedValue(saved, "source", song);
    ASSERT_EQ(savedValue(withSong, "source"), song);

    Instance second(factory);
    ASSERT_NE(second.plugin(), nullptr);
    ASSERT_TRUE(second.loadState(withSong));
    ASSERT_TRUE(second.start());
    EXPECT_EQ(waitForSong(second), 1.0) << "the song is ready";
    EXPECT_FLOAT_EQ(static_cast<float>(second.value(kDuration)), 1.5f);
    EXPECT_EQ(second.value(kStart), 0.0);
    EXPECT_EQ(second.value(kEnd), 1.5) << "the default 8 s end is limited to the song";
    // The correction reaches the host as the plug-in's own change, at the next block.
    ASSERT_NE(second.process(), CLAP_PROCESS_ERROR);
    const std::pair<clap_id, double> endChange{kEnd, 1.5};
    EXPECT_NE(std::find(second.outputValues.begin(), second.outputValues.end(), endChange),
              second.outputValues.end());
    EXPECT_EQ(savedValue(second.saveState(), "source"), song);
}

// A project saved with a song loaded and settings changed holds the song path, the status and
// wave texts and the parameters; the host gives them back in that order when it reopens it.
TEST_F(ClapLoader, ProjectWithSongAndEditedSettingsReopensWithTheSong) {
    testsupport::ScratchDir dir("clap-reopen");
    const std::string song = dir.file("loop.wav");
    writeClickSong(song, 88200); // 2 s

    std::string project;
    {
        Instance first(factory);
        ASSERT_NE(first.plugin(), nullptr);
        ASSERT_TRUE(first.loadState(withSavedValue(first.saveState(), "source", song)));
        ASSERT_TRUE(first.start());
        ASSERT_EQ(waitForSong(first), 1.0);
        InputEvents edits;
        edits.param(0, kTempo, 128.0);
        edits.param(0, kPitch, -5.0);
        ASSERT_NE(first.process(edits), CLAP_PROCESS_ERROR);
        project = first.saveState();
    }
    ASSERT_EQ(savedValue(project, "source"), song);

    Instance again(factory);
    ASSERT_NE(again.plugin(), nullptr);
    ASSERT_TRUE(again.loadState(project));
    ASSERT_TRUE(again.start());
    EXPECT_EQ(waitForSong(again), 1.0)
        << "the song must be loaded again; info text: " << savedValue(again.saveState(), "info");
    EXPECT_FLOAT_EQ(static_cast<float>(again.value(kDuration)), 2.0f);
    EXPECT_EQ(again.value(kTempo), 128.0);
    EXPECT_EQ(again.value(kPitch), -5.0);
    EXPECT_EQ(savedValue(again.saveState(), "source"), song);
}

/** Processes blocks until the status is `status` or 20 s pass; returns the status. */
double waitForStatus(Instance& instance, double status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (instance.value(kStatus) != status && std::chrono::steady_clock::now() < deadline) {
        EXPECT_NE(instance.process(), CLAP_PROCESS_ERROR);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return instance.value(kStatus);
}

// The whole chain in the built binary: a song, the editor's "generate" command (handed in through
// the state, the channel the editor uses too), then MIDI pads and the transport on the output.
TEST_F(ClapLoader, AfterGeneratingPadsAndTransportSoundAndAllNotesOffSilences) {
    testsupport::ScratchDir dir("clap-pads");
    const std::string song = dir.file("clicks.wav");
    writeClickSong(song, 88200); // 2 s

    Instance instance(factory);
    ASSERT_NE(instance.plugin(), nullptr);
    std::string state = instance.saveState();
    for (const char* statusText : {"info", "wave"})
        state = withSavedValue(state, statusText, "");
    ASSERT_TRUE(instance.loadState(withSavedValue(state, "source", song)));
    ASSERT_TRUE(instance.start());
    ASSERT_EQ(waitForSong(instance), 1.0);
    ASSERT_TRUE(instance.loadState(withSavedValue(state, "generate", "1")));
    ASSERT_EQ(waitForStatus(instance, 3.0), 3.0) << savedValue(instance.saveState(), "info");
    EXPECT_EQ(instance.value(kDirty), 0.0);

    auto loudness = [&](InputEvents& events, int blocks) {
        float p = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            EXPECT_NE(b == 0 ? instance.process(events) : instance.process(), CLAP_PROCESS_ERROR);
            EXPECT_TRUE(allFinite(instance.left) && allFinite(instance.right));
            p = std::max({p, peak(instance.left), peak(instance.right)});
        }
        return p;
    };
    InputEvents none;
    EXPECT_EQ(loudness(none, 4), 0.0f) << "nothing plays before a pad or the transport starts";

    InputEvents beyondSlices;
    beyondSlices.midi(0, 0x90, 60, 100); // slice 25 does not exist
    beyondSlices.midi(0, 0x90, 35, 100); // below the first pad
    EXPECT_EQ(loudness(beyondSlices, 4), 0.0f);

    InputEvents pad;
    pad.midi(0, 0x90, 36, 127);
    EXPECT_GT(loudness(pad, 8), 0.01f) << "note 36 plays the first slice";
    InputEvents allNotesOff;
    allNotesOff.midi(0, 0xB0, 123, 0);
    loudness(allNotesOff, 2); // a 5 ms release
    EXPECT_EQ(loudness(none, 2), 0.0f) << "CC 123 releases every pad";

    InputEvents play;
    play.param(0, kPlay, 1.0);
    EXPECT_GT(loudness(play, 16), 0.01f) << "the transport plays the adapted fragment";
    InputEvents stop;
    stop.param(0, kPlay, 0.0);
    loudness(stop, 2);
    EXPECT_EQ(loudness(none, 2), 0.0f);
}

} // namespace
