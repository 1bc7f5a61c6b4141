// The LV2 build loaded through lilv, the library LV2 hosts load plug-ins with: an instance with
// every port connected, a saved state restored into it and blocks with MIDI, free-wheeling (as a
// host exports) or in real time.
#include "support/Checks.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kPluginUri = "https://velmora.example/plugins/snipwright";
constexpr uint32_t kBlock = 256;
constexpr double kRate = 48000.0;
constexpr size_t kEventBufferBytes = 16384; // more than the 8192 the bundle asks for

/** URIDs in the order they were first asked for. */
class UridMap {
public:
    LV2_URID map(const char* uri) {
        const auto found = std::find(uris.begin(), uris.end(), uri);
        if (found != uris.end())
            return static_cast<LV2_URID>(found - uris.begin() + 1);
        uris.emplace_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }
    LV2_URID_Map feature{this, [](LV2_URID_Map_Handle self, const char* uri) {
                             return static_cast<UridMap*>(self)->map(uri);
                         }};

private:
    std::vector<std::string> uris;
};

/** The plug-in's worker runs the scheduled work at once, in the block that asked for it, as a
    host rendering offline may. */
struct SynchronousWorker {
    LV2_Handle instance = nullptr;
    const LV2_Worker_Interface* interface = nullptr;
    LV2_Worker_Schedule feature{this, [](LV2_Worker_Schedule_Handle self, uint32_t size, const void* data) {
                                    auto* worker = static_cast<SynchronousWorker*>(self);
                                    if (worker->interface == nullptr)
                                        return LV2_WORKER_ERR_UNKNOWN;
                                    return worker->interface->work(
                                        worker->instance,
                                        [](LV2_Worker_Respond_Handle handle, uint32_t n, const void* body) {
                                            auto* w = static_cast<SynchronousWorker*>(handle);
                                            return w->interface->work_response(w->instance, n, body);
                                        },
                                        worker, size, data);
                                }};
};

/** An atom port's buffer, aligned as atoms must be. */
struct AtomBuffer {
    std::vector<uint64_t> words = std::vector<uint64_t>(kEventBufferBytes / sizeof(uint64_t));
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(words.data()); }
};

using testsupport::peak;

/** The state a host saves once a song was loaded: the song path alone, in lilv's state format. */
std::string writeSavedState(const std::string& folder, const std::string& song) {
    const std::string path = folder + "/state.ttl";
    std::ofstream(path) << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                           "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <"
                        << kPluginUri << "> ;\n\tstate:state [\n\t\t<" << kPluginUri << "#source> <file://"
                        << song << ">\n\t] .\n";
    return path;
}

/** One instance of the bundle, every port connected: audio outputs, the MIDI input, the event
    output and each control at its default. */
class Lv2Instance {
public:
    explicit Lv2Instance(const std::string& bundle) : world(lilv_world_new()) {
        LilvNode* bundleUri = lilv_new_file_uri(world, nullptr, (bundle + "/").c_str());
        lilv_world_load_bundle(world, bundleUri);
        lilv_node_free(bundleUri);
        LilvNode* uri = lilv_new_uri(world, kPluginUri);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        if (plugin == nullptr)
            return;

        maxBlock = static_cast<int32_t>(kBlock);
        sampleRate = static_cast<float>(kRate);
        const LV2_URID intType = urids.map(LV2_ATOM__Int), floatType = urids.map(LV2_ATOM__Float);
        options = {
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType,
             &maxBlock},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType,
             &maxBlock},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType,
             &sampleRate},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };
        featureList = {{LV2_URID__map, &urids.feature},
                       {LV2_OPTIONS__options, options.data()},
                       {LV2_WORKER__schedule, &worker.feature}};
        for (LV2_Feature& f : featureList)
            features.push_back(&f);
        features.push_back(nullptr);

        instance = lilv_plugin_instantiate(plugin, kRate, features.data());
        if (instance == nullptr)
            return;
        worker.instance = lilv_instance_get_handle(instance);
        worker.interface = static_cast<const LV2_Worker_Interface*>(
            lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        connectPorts();
    }

    ~Lv2Instance() {
        if (instance != nullptr) {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        lilv_world_free(world);
    }

    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool ready() const { return instance != nullptr; }
    /** The control port with this symbol, or null. */
    float* control(const std::string& symbol) {
        const auto found = controls.find(symbol);
        return found == controls.end() ? nullptr : &found->second;
    }
    void activate() { lilv_instance_activate(instance); }

    /** Restores the state saved in `file`, as a host reopening a project does. */
    bool restore(const std::string& file) {
        LilvState* state = lilv_state_new_from_file(world, &urids.feature, nullptr, file.c_str());
        if (state == nullptr)
            return false;
        lilv_state_restore(state, instance, nullptr, nullptr, 0, features.data());
        lilv_state_free(state);
        return true;
    }

    /** One block; `notes` are note-ons (note, velocity) at its first frame. */
    void run(const std::vector<std::pair<uint8_t, uint8_t>>& notes = {}) {
        LV2_Atom_Sequence* in = midiIn.sequence();
        in->atom.type = urids.map(LV2_ATOM__Sequence);
        lv2_atom_sequence_clear(in);
        for (const auto& [note, velocity] : notes) {
            struct {
                LV2_Atom_Event event;
                uint8_t bytes[3];
            } noteOn{};
            noteOn.event.time.frames = 0;
            noteOn.event.body.type = urids.map(LV2_MIDI__MidiEvent);
            noteOn.event.body.size = 3;
            noteOn.bytes[0] = 0x90;
            noteOn.bytes[1] = note;
            noteOn.bytes[2] = velocity;
            lv2_atom_sequence_append_event(in, kEventBufferBytes - sizeof(LV2_Atom), &noteOn.event);
        }
        LV2_Atom_Sequence* out = eventsOut.sequence();
        out->atom.type = urids.map(LV2_ATOM__Chunk);
        out->atom.size = kEventBufferBytes - sizeof(LV2_Atom);
        lilv_instance_run(instance, kBlock);
    }

    /** Runs blocks until nothing is being made or 20 s pass, so the instance goes away idle. */
    void settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do
            run();
        while (*control("dirty") > 0.5f && std::chrono::steady_clock::now() < deadline);
    }

    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);

private:
    void connectPorts() {
        LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
        LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
        const uint32_t count = lilv_plugin_get_num_ports(plugin);
        std::vector<float> defaults(count, 0.0f);
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
        int audioOutputs = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            void* data = nullptr;
            if (lilv_port_is_a(plugin, port, audio))
                data = (audioOutputs++ == 0 ? left : right).data();
            else if (lilv_port_is_a(plugin, port, controlClass))
                data = &(controls[symbol] = std::isnan(defaults[i]) ? 0.0f : defaults[i]);
            else if (lilv_port_is_a(plugin, port, atom))
                data = lilv_port_is_a(plugin, port, input) ? midiIn.sequence() : eventsOut.sequence();
            lilv_instance_connect_port(instance, i, data);
        }
        for (LilvNode* node : {audio, controlClass, atom, input})
            lilv_node_free(node);
    }

    LilvWorld* world;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    UridMap urids;
    SynchronousWorker worker;
    int32_t maxBlock = 0;
    float sampleRate = 0.0f;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
    std::map<std::string, float> controls; // a map's values stay where they are
    AtomBuffer midiIn, eventsOut;
};

// A host free-wheels for an export: a bounce right after the project opens waits for the song
// and the results made again, so its first block already plays the pad; in real time the same
// first block is silent, as nothing may wait there.
TEST(Lv2Host, FreeWheelingRightAfterReopeningSoundsFromTheFirstBlock) {
    testsupport::ScratchDir dir("lv2-free-wheel");
    const std::string song = testsupport::writeTestSong(dir.file("loop.wav"), 3.0, 44100, 0.25);
    const std::string state = writeSavedState(dir.path(), song);
    for (const float freeWheeling : {1.0f, 0.0f}) {
        SCOPED_TRACE(freeWheeling > 0.5f ? "free-wheeling" : "real time");
        Lv2Instance host(SNIPWRIGHT_LV2_BUNDLE);
        ASSERT_TRUE(host.ready()) << "lilv could not instantiate " << SNIPWRIGHT_LV2_BUNDLE;
        float* port = host.control("lv2_freewheel");
        ASSERT_NE(port, nullptr) << "the bundle has a free-wheeling port";
        ASSERT_NE(host.control("dirty"), nullptr);
        *port = freeWheeling;
        host.activate();
        ASSERT_TRUE(host.restore(state));
        host.run({{36, 127}});
        if (freeWheeling > 0.5f) {
            EXPECT_EQ(*host.control("dirty"), 0.0f) << "the first block came after the results";
            EXPECT_GT(peak(host.left), 0.01f) << "the bounce sounds from its first block";
        } else {
            EXPECT_EQ(*host.control("dirty"), 1.0f) << "real time does not wait";
            EXPECT_EQ(peak(host.left), 0.0f);
        }
        host.settle();
    }
}

} // namespace
