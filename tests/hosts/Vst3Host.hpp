// A minimal VST3 host for the tests: the dlopen'ed module entered as hosts on Linux enter it, its
// factory, an initialised audio component, the host's memory stream for states and the note
// list of an audio block.
#pragma once

#include "travesty/audio_processor.h"
#include "travesty/bstream.h"
#include "travesty/component.h"
#include "travesty/events.h"
#include "travesty/factory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace vst3host {

/** A host's memory stream that moves at most `perCall` bytes per read or write. */
class MemoryStream {
public:
    // The lambdas capture nothing, so they convert to the plain function pointers the C interface
    // holds, and each finds its object through `self`. `bytes` is what reads start from; a small
    // `perCall` forces short transfers, so a plug-in that doesn't loop until it has everything
    // shows up.
    explicit MemoryStream(std::string bytes = {}, size_t perCall = SIZE_MAX)
        : table_(&functions_), bytes_(std::move(bytes)), perCall_(perCall) {
        functions_.query_interface = [](void*, const v3_tuid, void** iface) -> v3_result {
            *iface = nullptr;
            return V3_NO_INTERFACE;
        };
        // The count is fixed at 1: the stream belongs to the scope that declared it, and a
        // plug-in's unref must not free it.
        functions_.ref = functions_.unref = [](void*) -> uint32_t { return 1; };
        functions_.stream.read = [](void* self, void* buffer, int32_t size, int32_t* done) -> v3_result {
            MemoryStream& s = from(self);
            // The smallest of what was asked for, what is left and the cap. With 10 bytes, `pos_`
            // at 8, a `size` of 4 and a cap of 3, this gives 2; the next read gives 0, still with
            // V3_OK, so the end shows in `done` and not in the result. As `n` never exceeds the
            // rest, `pos_` cannot pass the end and the subtraction cannot wrap.
            const size_t n = std::min({static_cast<size_t>(size), s.bytes_.size() - s.pos_, s.perCall_});
            std::copy_n(s.bytes_.data() + s.pos_, n, static_cast<char*>(buffer));
            s.pos_ += n;
            *done = static_cast<int32_t>(n);
            return V3_OK;
        };
        functions_.stream.write = [](void* self, void* buffer, int32_t size, int32_t* done) -> v3_result {
            MemoryStream& s = from(self);
            // A write of 8 bytes with a cap of 3 stores 3 and reports 3; the caller has to send
            // the rest. Writes append at the end and leave `pos_` alone.
            const size_t n = std::min(static_cast<size_t>(size), s.perCall_);
            s.bytes_.append(static_cast<const char*>(buffer), n);
            *done = static_cast<int32_t>(n);
            return V3_OK;
        };
        // Without seeking, a state can be read just once, front to back; loading it again takes a
        // new stream.
        functions_.stream.seek = [](void*, int64_t, int32_t, int64_t*) -> v3_result {
            return V3_NOT_IMPLEMENTED;
        };
        functions_.stream.tell = [](void* self, int64_t* pos) -> v3_result {
            *pos = static_cast<int64_t>(from(self).pos_);
            return V3_OK;
        };
    }
    // A copy's `table_` would still point into the original's `functions_`, so copying is ruled
    // out.
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // The address of `table_` is both the interface pointer the plug-in receives and the `self` it
    // passes back, which `from` turns into the object again.
    v3_bstream** stream() { return reinterpret_cast<v3_bstream**>(&table_); }
    const std::string& bytes() const { return bytes_; }
    /** How many bytes the plug-in has read. */
    size_t position() const { return pos_; }

private:
    // The base's entries come first and the stream's follow, the order in which the plug-in looks
    // them up in the table.
    struct Functions : v3_funknown {
        v3_bstream stream;
    };
    // The object is its first member: a pointer to the function table, as the interface expects.
    static MemoryStream& from(void* self) { return *reinterpret_cast<MemoryStream*>(self); }

    // Must stay the first data member, and the class must gain no virtual methods, or the cast in
    // `from` lands on the wrong address.
    Functions* table_;
    Functions functions_{};
    std::string bytes_;
    size_t pos_ = 0;
    size_t perCall_;
};

/** The module, loaded and entered as VST3 hosts on Linux do. */
class Vst3Module {
public:
    // Any failure leaves `factory()` null, so callers check that before using it.
    Vst3Module() {
        // RTLD_NOW makes an unresolved symbol fail here instead of at its first call.
        handle_ = dlopen(SNIPWRIGHT_VST3_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr)
            return;
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
        auto getFactory = reinterpret_cast<void* (*)()>(dlsym(handle_, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || !entry(handle_))
            return;
        // Set once the entry function has returned true, so that ModuleExit runs only after a
        // successful entry.
        entered_ = true;
        factory_ = static_cast<v3_plugin_factory_cpp**>(getFactory());
    }
    // The order matters: the factory's code lives in the library, so it is released first, then
    // the module is left, then closed. Components made from the factory have to be gone before
    // this runs.
    ~Vst3Module() {
        if (factory_ != nullptr)
            v3_cpp_obj_unref(factory_);
        if (entered_)
            if (auto exit = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit")))
                exit();
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    v3_plugin_factory_cpp** factory() const { return factory_; }

private:
    void* handle_ = nullptr;
    bool entered_ = false;
    v3_plugin_factory_cpp** factory_ = nullptr;
};

/** An initialised component (the audio processor side, which holds the state). */
class Component {
public:
    // Takes the class at index 0 of the factory and asks for its component interface. Each failing
    // step leaves `valid()` false.
    explicit Component(v3_plugin_factory_cpp** factory) {
        v3_class_info info{};
        if ((*factory)->v1.get_class_info(factory, 0, &info) != V3_OK)
            return;
        void* instance = nullptr;
        if ((*factory)->v1.create_instance(factory, info.class_id, v3_component_iid, &instance) != V3_OK)
            return;
        component_ = static_cast<v3_component_cpp**>(instance);
        // A component that failed to initialise is released without being terminated; the null
        // pointer keeps the destructor from doing either again.
        if (v3_cpp_obj_initialize(component_, nullptr) != V3_OK) {
            v3_cpp_obj_unref(component_);
            component_ = nullptr;
        }
    }
    ~Component() {
        if (component_ == nullptr)
            return;
        v3_cpp_obj_terminate(component_);
        v3_cpp_obj_unref(component_);
    }
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    bool valid() const { return component_ != nullptr; }
    v3_component_cpp** get() const { return component_; }
    // Like `load`, this dereferences the component unchecked, so `valid()` must hold first.
    v3_result save(MemoryStream& stream) {
        return (*component_)->comp.get_state(component_, stream.stream());
    }
    v3_result load(MemoryStream& stream) {
        return (*component_)->comp.set_state(component_, stream.stream());
    }
    // A failed save is recorded as a test failure but doesn't stop the test; whatever was written
    // up to then is returned.
    std::string state() {
        MemoryStream stream;
        EXPECT_EQ(save(stream), V3_OK);
        return stream.bytes();
    }

private:
    v3_component_cpp** component_ = nullptr;
};

/** The process data of one block that writes two output channels. The bus and its channel
    pointers live here, so `data` stays valid while this does (and cannot be copied). */
struct StereoBlock {
    // `data` points to `output`, which points to `channels`, which holds the caller's buffers;
    // each needs room for `frames` floats and must outlive the processing call. Everything not set
    // here stays zero, so the block has no input buses, events or parameter changes until the
    // caller adds them to `data`.
    StereoBlock(float* left, float* right, int32_t frames, int32_t mode) : channels{left, right} {
        output.num_channels = 2;
        output.channel_buffers_32 = channels;
        data.process_mode = mode;
        data.symbolic_sample_size = V3_SAMPLE_32;
        data.nframes = frames;
        data.num_output_buses = 1;
        data.outputs = &output;
    }
    StereoBlock(const StereoBlock&) = delete;
    StereoBlock& operator=(const StereoBlock&) = delete;

    float* channels[2];
    v3_audio_bus_buffers output{};
    v3_process_data data{};
};

/** The note-ons of one audio block, at its first frame. */
class EventList {
public:
    // Built like MemoryStream: a table of captureless lambdas, a fixed reference count and
    // `table_` as the first member.
    EventList() : table_(&functions_) {
        functions_.query_interface = [](void*, const v3_tuid, void** iface) -> v3_result {
            *iface = nullptr;
            return V3_NO_INTERFACE;
        };
        functions_.ref = functions_.unref = [](void*) -> uint32_t { return 1; };
        functions_.list.get_event_count = [](void* self) -> uint32_t {
            return static_cast<uint32_t>(from(self).events_.size());
        };
        functions_.list.get_event = [](void* self, int32_t index, v3_event* event) -> v3_result {
            const std::vector<v3_event>& events = from(self).events_;
            // With two events, indices 0 and 1 are answered; -1 and 2 are refused and leave
            // `*event` untouched.
            if (index < 0 || static_cast<size_t>(index) >= events.size())
                return V3_INVALID_ARG;
            *event = events[static_cast<size_t>(index)];
            return V3_OK;
        };
        // The list is input for the plug-in, which cannot add to it.
        functions_.list.add_event = [](void*, v3_event*) -> v3_result { return V3_NOT_IMPLEMENTED; };
    }
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    // The zeroed event puts the note at sample offset 0 on bus 0, channel 0. Velocity runs from 0
    // to 1 in VST3, not to 127 as in MIDI, and a `note_id` of -1 means the host assigns none.
    // Notes pile up, as nothing clears them, so a block without these notes needs another list.
    void noteOn(int16_t pitch, float velocity) {
        v3_event event{};
        event.type = V3_EVENT_NOTE_ON;
        event.note_on.pitch = pitch;
        event.note_on.velocity = velocity;
        event.note_on.note_id = -1;
        events_.push_back(event);
    }
    v3_event_list** list() { return reinterpret_cast<v3_event_list**>(&table_); }

private:
    struct Functions : v3_funknown {
        v3_event_list list;
    };
    static EventList& from(void* self) { return *reinterpret_cast<EventList*>(self); }

    Functions* table_;
    Functions functions_{};
    std::vector<v3_event> events_;
};

} // namespace vst3host
