// A small Windows CLAP host that measures what the plug-in costs while a result is previewed with
// its editor open: it loads the module, restores a state naming a song (the restore makes the
// results), starts the preview on repeat, opens the editor in a floating window of its own and
// calls process() from an audio thread in real time, a 512-frame block every 10.7 ms at 48 kHz,
// as a host's audio callback would. Over a window of W seconds it reports the process's CPU time
// as Windows reports it (GetProcessTimes), the blocks processed and the frames the editor
// presented (its SwapBuffers calls, counted through the module's import table).
// Usage: preview_clap_host_windows.exe MODULE.clap SONG [WINDOW_SECONDS [no-editor]]
// Prints "editor size: WxH", "editor shown" (or "no editor") and "window starts" as they happen,
// then "blocks: N (B a second)", "frames: N (F a second; T since the editor opened)" and
// "process cpu: P % of a core over S s"; exits non-zero when a step fails or the preview stops
// during the window.
#include "engine/Parameters.hpp"
#include "engine/StatusCode.hpp"

#include "clap/entry.h"
#include "clap/events.h"
#include "clap/ext/gui.h"
#include "clap/ext/params.h"
#include "clap/ext/state.h"
#include "clap/ext/thread-check.h"
#include "clap/plugin-factory.h"
#include "clap/process.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kPluginId = "com.velmora.snipwright";
constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;
// The plug-in's CLAP parameter ids are its table's indexes.
constexpr clap_id kPlay = ensemble::kPlay;
constexpr clap_id kLoop = ensemble::kLoop;
constexpr clap_id kStatus = ensemble::kStatus;
constexpr double kResultsReady = static_cast<double>(ensemble::StatusCode::ResultsReady);

DWORD mainThread = 0;
std::atomic<bool> callbackRequested{false};
std::atomic<long> framesPresented{0};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "preview host: %s\n", what);
    std::fflush(stderr);
    // Not ExitProcess: its library detach waits on the plug-in's own threads, which may never
    // end once a step has failed.
    TerminateProcess(GetCurrentProcess(), 1);
    std::abort();
}

const clap_host_gui_t kHostGui = {
    [](const clap_host_t*) {},
    [](const clap_host_t*, uint32_t, uint32_t) { return false; },
    [](const clap_host_t*) { return false; },
    [](const clap_host_t*) { return false; },
    [](const clap_host_t*, bool) {},
};

const clap_host_thread_check_t kHostThreadCheck = {
    [](const clap_host_t*) { return GetCurrentThreadId() == mainThread; },
    [](const clap_host_t*) { return GetCurrentThreadId() != mainThread; },
};

const clap_host_t kHost = {
    CLAP_VERSION,
    nullptr,
    "snipwright preview benchmark",
    "Velmora",
    "",
    "1.0",
    [](const clap_host_t*, const char* id) -> const void* {
        if (std::strcmp(id, CLAP_EXT_GUI) == 0)
            return &kHostGui;
        if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0)
            return &kHostThreadCheck;
        return nullptr;
    },
    [](const clap_host_t*) {},
    [](const clap_host_t*) {},
    [](const clap_host_t*) { callbackRequested = true; },
};

BOOL WINAPI countingSwapBuffers(HDC dc) {
    ++framesPresented;
    return SwapBuffers(dc);
}

/** Points the module's imported SwapBuffers at countingSwapBuffers, so every frame the editor
    presents is counted; false when the module does not import it. */
bool countPresentedFrames(HMODULE module) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return false;
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        if (_stricmp(reinterpret_cast<const char*>(base + library->Name), "gdi32.dll") != 0)
            continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "SwapBuffers") != 0)
                continue;
            DWORD was = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(&countingSwapBuffers);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
            return true;
        }
    }
    return false;
}

/** User + kernel time of this process as Windows reports it, in seconds. */
double processSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

/** The state text with the value saved for `key` replaced: keys and values one after another,
    each ending in a zero byte. */
std::string withSavedValue(std::string state, const std::string& key, const std::string& value) {
    const std::string pattern = std::string(1, '\0') + key + '\0';
    const size_t at = state.find(pattern);
    if (at == std::string::npos)
        fail("the saved state has no song key");
    const size_t from = at + pattern.size();
    return state.replace(from, state.find('\0', from) - from, value);
}

std::string saveState(const clap_plugin_t* plugin, const clap_plugin_state_t* state) {
    std::string bytes;
    clap_ostream_t out{&bytes, [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
                           static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(data), size);
                           return static_cast<int64_t>(size);
                       }};
    if (!state->save(plugin, &out))
        fail("the plug-in did not save its state");
    return bytes;
}

void loadState(const clap_plugin_t* plugin, const clap_plugin_state_t* state, const std::string& bytes) {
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
    if (!state->load(plugin, &in))
        fail("the plug-in refused the state with the song");
}

/** The audio thread: one block every kBlock / kRate seconds on absolute deadlines, as a sound
    card's callback comes; the preview's parameters go in with the first block after they are
    asked for. Allocates nothing once running. */
class AudioThread {
public:
    explicit AudioThread(const clap_plugin_t* plugin) : plugin_(plugin) {
        thread_ = std::thread([this] { run(); });
    }
    ~AudioThread() {
        stop_ = true;
        thread_.join();
    }
    void startPreview() { previewAsked_ = true; }
    /** Blocks processed so far. */
    long blocks() const { return blocks_; }

private:
    void run() {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        if (!plugin_->start_processing(plugin_))
            fail("the plug-in did not start processing");
        std::vector<float> left(kBlock), right(kBlock);
        float* channels[2] = {left.data(), right.data()};
        clap_audio_buffer_t output{};
        output.data32 = channels;
        output.channel_count = 2;
        clap_event_param_value_t preview[2] = {};
        for (int i = 0; i < 2; ++i) {
            preview[i].header = {sizeof preview[i], 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            preview[i].param_id = i == 0 ? kLoop : kPlay;
            preview[i].note_id = preview[i].port_index = preview[i].channel = preview[i].key = -1;
            preview[i].value = 1.0;
        }
        struct Events {
            const clap_event_param_value_t* events;
            uint32_t count;
        } events{preview, 0};
        const clap_input_events_t in{
            &events, [](const clap_input_events_t* l) { return static_cast<Events*>(l->ctx)->count; },
            [](const clap_input_events_t* l, uint32_t i) {
                return &static_cast<Events*>(l->ctx)->events[i].header;
            }};
        const clap_output_events_t out{
            nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
        const auto period = std::chrono::nanoseconds(static_cast<int64_t>(1e9 * kBlock / kRate));
        auto deadline = std::chrono::steady_clock::now();
        int64_t steadyTime = 0;
        while (!stop_) {
            events.count = previewAsked_.exchange(false) ? 2 : 0;
            clap_process_t p{};
            p.steady_time = steadyTime;
            p.frames_count = kBlock;
            p.audio_outputs = &output;
            p.audio_outputs_count = 1;
            p.in_events = &in;
            p.out_events = &out;
            if (plugin_->process(plugin_, &p) == CLAP_PROCESS_ERROR)
                fail("process() failed");
            steadyTime += kBlock;
            ++blocks_;
            deadline += period;
            std::this_thread::sleep_until(deadline);
        }
        plugin_->stop_processing(plugin_);
    }

    const clap_plugin_t* plugin_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> previewAsked_{false};
    std::atomic<long> blocks_{0};
    std::thread thread_;
};

/** Runs the main thread's messages (the editor's window and timer) and the plug-in's main-thread
    callbacks for `seconds`. */
void runMainThread(const clap_plugin_t* plugin, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (callbackRequested.exchange(false))
            plugin->on_main_thread(plugin);
    }
}

double value(const clap_plugin_t* plugin, const clap_plugin_params_t* params, clap_id id) {
    double v = -1.0;
    params->get_value(plugin, id, &v);
    return v;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        fail("usage: preview_clap_host_windows.exe MODULE.clap SONG [WINDOW_SECONDS [no-editor]]");
    const double windowSeconds = argc > 3 ? std::atof(argv[3]) : 20.0;
    // Without the editor the same run shows what the host and the audio thread cost alone.
    const bool withEditor = argc <= 4 || std::strcmp(argv[4], "no-editor") != 0;
    mainThread = GetCurrentThreadId();
    timeBeginPeriod(1); // hosts ask for 1 ms timers so the audio thread wakes on time

    HMODULE module = LoadLibraryA(argv[1]);
    if (module == nullptr)
        fail("cannot load the module");
    const bool counting = countPresentedFrames(module);
    const auto* entry = reinterpret_cast<const clap_plugin_entry_t*>(GetProcAddress(module, "clap_entry"));
    if (entry == nullptr || !entry->init(argv[1]))
        fail("the module has no CLAP entry");
    const auto* factory =
        static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_t* plugin = factory ? factory->create_plugin(factory, &kHost, kPluginId) : nullptr;
    if (plugin == nullptr || !plugin->init(plugin))
        fail("the plug-in was not created");
    const auto* params =
        static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    const auto* state =
        static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    if (params == nullptr || state == nullptr || gui == nullptr)
        fail("the plug-in lacks parameters, state or an editor");

    loadState(plugin, state, withSavedValue(saveState(plugin, state), "source", argv[2]));
    if (!plugin->activate(plugin, kRate, 1, kBlock))
        fail("the plug-in was not activated");
    {
        AudioThread audio(plugin);
        for (int i = 0; i < 600 && value(plugin, params, kStatus) != kResultsReady; ++i)
            runMainThread(plugin, 0.1);
        if (value(plugin, params, kStatus) != kResultsReady)
            fail("the restored song's results were not made");
        audio.startPreview();

        if (withEditor) {
            if (!gui->create(plugin, CLAP_WINDOW_API_WIN32, true))
                fail("the editor was not created");
            gui->set_scale(plugin, 1.0);
            gui->suggest_title(plugin, "Velmora Snipwright");
            if (!gui->show(plugin))
                fail("the editor was not shown");
        }
        uint32_t width = 0, height = 0;
        if (withEditor && gui->get_size(plugin, &width, &height))
            std::printf("editor size: %ux%u\n", width, height);
        std::printf(withEditor ? "editor shown\n" : "no editor\n");
        std::fflush(stdout);
        // The editor's first frames and the preview's start settle before the window.
        runMainThread(plugin, 3.0);
        if (value(plugin, params, kPlay) < 0.5)
            fail("the preview did not start");

        std::printf("window starts\n");
        std::fflush(stdout);
        const long framesBefore = framesPresented;
        const long blocksBefore = audio.blocks();
        const double cpuBefore = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        runMainThread(plugin, windowSeconds);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = processSeconds() - cpuBefore;
        const long frames = framesPresented - framesBefore;
        const long blocks = audio.blocks() - blocksBefore;
        if (value(plugin, params, kPlay) < 0.5)
            fail("the preview stopped during the window");

        std::printf("blocks: %ld (%.1f a second)\n", blocks, blocks / elapsed);
        if (counting)
            std::printf("frames: %ld (%.1f a second; %ld since the editor opened)\n", frames,
                        frames / elapsed, static_cast<long>(framesPresented));
        else
            std::printf("frames: not counted (the module imports no SwapBuffers)\n");
        std::printf("process cpu: %.1f %% of a core over %.1f s\n", 100.0 * cpu / elapsed, elapsed);
        std::fflush(stdout);
        // The benchmark script reads the Unix process's own figures from outside after these.
        runMainThread(plugin, 1.0);

        if (withEditor) {
            gui->hide(plugin);
            gui->destroy(plugin);
        }
    }
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    entry->deinit();
    return 0;
}
