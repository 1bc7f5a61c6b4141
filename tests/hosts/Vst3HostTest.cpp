// The VST3 build loaded the way a VST3 host loads it, rendering in the process modes hosts render
// with: a saved state streamed into the audio component and a block with a note.
#include "hosts/Vst3Host.hpp"
#include "hosts/SavedState.hpp"
#include "support/Checks.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using vst3host::Component;
using vst3host::EventList;
using vst3host::MemoryStream;
using vst3host::StereoBlock;
using vst3host::Vst3Module;

constexpr int32_t kBlock = 256;
constexpr double kRate = 48000.0;

using testsupport::peak;

/** An audio component with its processor, its output bus and note input active. */
class Vst3Instance {
public:
    explicit Vst3Instance(Vst3Module& module) : component(module.factory()) {
        if (component.valid())
            v3_cpp_obj_query_interface(component.get(), v3_audio_processor_iid, &processor);
    }
    ~Vst3Instance() {
        if (processor == nullptr)
            return;
        if (processing) {
            (*processor)->proc.set_processing(processor, false);
            (*component.get())->comp.set_active(component.get(), false);
        }
        v3_cpp_obj_unref(processor);
    }
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    bool ready() const { return processor != nullptr; }
    std::string saveState() { return component.state(); }
    bool loadState(const std::string& state) {
        MemoryStream in(state);
        return component.load(in) == V3_OK;
    }

    /** Sets up processing in `mode` and starts it. */
    bool start(int32_t mode) {
        v3_process_setup setup{mode, V3_SAMPLE_32, kBlock, kRate};
        if ((*processor)->proc.setup_processing(processor, &setup) != V3_OK)
            return false;
        v3_component_cpp** c = component.get();
        (*c)->comp.activate_bus(c, V3_AUDIO, V3_OUTPUT, 0, true);
        (*c)->comp.activate_bus(c, V3_EVENT, V3_INPUT, 0, true);
        processing = (*c)->comp.set_active(c, true) == V3_OK;
        return processing && (*processor)->proc.set_processing(processor, true) == V3_OK;
    }

    /** One block in `mode`, with `events`. */
    v3_result process(int32_t mode, EventList& events) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        StereoBlock block(left.data(), right.data(), kBlock, mode);
        block.data.input_events = events.list();
        return (*processor)->proc.process(processor, &block.data);
    }

    /** Plays pad 36 block after block until it sounds or 20 s pass, so the instance goes away
        with its results made. */
    void settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        EventList pad;
        pad.noteOn(36, 1.0f);
        while (std::chrono::steady_clock::now() < deadline) {
            process(V3_REALTIME, pad);
            if (peak(left) > 0.0f)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);

private:
    Component component;
    v3_audio_processor_cpp** processor = nullptr;
    bool processing = false;
};

// A bounce right after the project opens: rendering offline, the plug-in waits for the song and
// the results made again, so the first block already plays the pad; in real time that block is
// silent, as nothing may wait there. Hosts say offline at setup, or only in each block's process
// data when they start an export without a new setup.
TEST(Vst3Host, OfflineRenderRightAfterReopeningSoundsFromTheFirstBlock) {
    struct Case {
        const char* name;
        int32_t setupMode, blockMode;
        bool offline;
    };
    const Case cases[] = {
        {"offline at setup and in the blocks", V3_OFFLINE, V3_OFFLINE, true},
        {"real time at setup, offline blocks", V3_REALTIME, V3_OFFLINE, true},
        {"real time", V3_REALTIME, V3_REALTIME, false},
    };
    testsupport::ScratchDir dir("vst3-offline");
    const std::string song = testsupport::writeTestSong(dir.file("loop.wav"), 3.0, 44100, 0.25);
    Vst3Module module;
    ASSERT_NE(module.factory(), nullptr) << "cannot load " << SNIPWRIGHT_VST3_PATH << ": " << dlerror();
    std::string saved;
    {
        Vst3Instance first(module);
        ASSERT_TRUE(first.ready()) << "no audio component with a processor in " << SNIPWRIGHT_VST3_PATH;
        saved = savedstate::withSavedValue(first.saveState(), "source", song);
        ASSERT_EQ(savedstate::savedValue(saved, "source"), song);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vst3Instance instance(module);
        ASSERT_TRUE(instance.ready());
        ASSERT_TRUE(instance.start(c.setupMode));
        ASSERT_TRUE(instance.loadState(saved));
        EventList pad;
        pad.noteOn(36, 1.0f);
        ASSERT_EQ(instance.process(c.blockMode, pad), V3_OK);
        if (c.offline)
            EXPECT_GT(peak(instance.left), 0.01f) << "the bounce sounds from its first block";
        else
            EXPECT_EQ(peak(instance.left), 0.0f) << "real time does not wait";
        instance.settle();
    }
}

} // namespace
