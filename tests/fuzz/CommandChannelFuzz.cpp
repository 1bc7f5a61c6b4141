// The plug-in's command channel as a host and the editor drive it: each input line is a state
// command ("key=value"), a parameter write ("@index=value"), a program ("#index") or an audio
// block ("run"), or "wait" for the worker to finish its jobs. After every command the channel's
// promises are checked against the engine state.
//
// Paths stay inside a private folder: "source", "export" and "cuts" values become names in it
// ("song" names a short song placed there), so no input reads or writes anything else.
#include "PluginHost.hpp"
#include "ScriptLines.hpp"

#include "engine/InfoRecord.hpp"
#include "engine/Parameters.hpp"
#include "engine/SavedSongPath.hpp"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace ensemble;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

void writeLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

/** A private folder holding "f-song": half a second of a 16-bit stereo tone at 44.1 kHz. */
struct Sandbox {
    std::string folder;
    Sandbox() {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/snipwright-fuzz-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr)
            fail("no private folder");
        const uint32_t frames = 22050;
        std::string wav = "RIFF";
        writeLittleEndian(wav, 36 + frames * 4, 4);
        wav += "WAVEfmt ";
        writeLittleEndian(wav, 16, 4);
        writeLittleEndian(wav, 1, 2);
        writeLittleEndian(wav, 2, 2);
        writeLittleEndian(wav, 44100, 4);
        writeLittleEndian(wav, 44100 * 4, 4);
        writeLittleEndian(wav, 4, 2);
        writeLittleEndian(wav, 16, 2);
        wav += "data";
        writeLittleEndian(wav, frames * 4, 4);
        for (uint32_t i = 0; i < frames; ++i) {
            const auto sample = static_cast<int16_t>(8000.0 * std::sin(i * 0.0627));
            writeLittleEndian(wav, static_cast<uint16_t>(sample), 2);
            writeLittleEndian(wav, static_cast<uint16_t>(sample), 2);
        }
        FILE* file = std::fopen((folder + "/f-song").c_str(), "wb");
        if (file == nullptr || std::fwrite(wav.data(), 1, wav.size(), file) != wav.size())
            fail("cannot write the song");
        std::fclose(file);
    }

    ~Sandbox() { std::filesystem::remove_all(folder); }

    /** The value turned into a name inside the folder (the prefix also defuses "." and ".."). */
    std::string place(std::string value) const {
        for (char& c : value)
            if (c == '/')
                c = '_';
        return folder + "/f-" + value;
    }
};

bool isStatus(float value) {
    for (int code : {0, 1, 2, 3, 5, 6, 9})
        if (value == static_cast<float>(code))
            return true;
    return false;
}

/** The pad an "action" value asks for, as the standard integer conversion reads it, or -1. */
int32_t requestedPad(const std::string& value) {
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || errno == ERANGE || number < 0 || number > 15)
        return -1;
    return static_cast<int32_t>(number);
}

void checkInfo(testhost::PluginHost& host) {
    const std::string info = host.state("info");
    InfoRecord record;
    if (!parseInfoRecord(info.c_str(), record))
        fail("info text does not scan: " + info);
    const int dirty = record.dirty, applied = record.estimateApplied;
    if (!isStatus(static_cast<float>(record.status)) || (dirty != 0 && dirty != 1) ||
        (applied != 0 && applied != 1))
        fail("info text out of range: " + info);
    const float start = record.start, end = record.end;
    if (!(start >= 0.0f && end >= 0.0f && start <= 600.0f && end <= 600.0f))
        fail("selection out of range: " + info);
}

/** The song path reads back as the last one asked for, until that load fails or is cancelled
    while a song is loaded: then, from the worker's own time, it reads back the path of the song
    kept, one this run asked for, and stays there until the next "source". */
void checkSource(testhost::PluginHost& host, std::string& lastSource,
                 const std::set<std::string>& requested) {
    // The CLAP and VST3 state text splits at 0xFF and ends at 0xFE: the saved text holds neither.
    const std::string saved = host.state("source");
    if (saved.find_first_of("\xfe\xff") != std::string::npos)
        fail("source saves a byte the host's state text damages: " + saved);
    const std::string source = songPathFromSaved(saved);
    if (source == lastSource)
        return;
    EngineState& engine = host.engine();
    MutexLock lock(engine.stateMutex);
    if (engine.loadWaiting || !engine.sourceAudio || source != engine.loadedSongPath ||
        requested.count(source) == 0)
        fail("source reads back as " + source + " after asking for " + lastSource);
    lastSource = source;
}

void runCommand(testhost::PluginHost& host, const Sandbox& sandbox, const std::string& line,
                std::string& lastSource, std::set<std::string>& requested, int& waits) {
    EngineState& engine = host.engine();
    if (line == "run") {
        host.run(64);
        return;
    }
    // Lets the worker finish what it was given, so inputs reach what follows a finished job (a
    // failed load's return to the song kept) on every run rather than by the timing of one. A
    // job whose outcome a later command dropped leaves the status busy, so a wait is bounded,
    // and only the first few of an input wait at all.
    if (line == "wait") {
        if (waits > 0) {
            --waits;
            host.waitFor(
                [&] {
                    MutexLock lock(engine.stateMutex);
                    return !hasWaitingJob(engine) && host.parameter(kStatus) != 2.0f;
                },
                std::chrono::milliseconds(500));
        }
        checkSource(host, lastSource, requested);
        return;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
        return;
    const std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    if (key.empty())
        return; // the framework refuses a state without a key before the plug-in sees it
    if (!key.empty() && key[0] == '@') {
        const unsigned long index = std::strtoul(key.c_str() + 1, nullptr, 10);
        host.setParameter(static_cast<uint32_t>(index % (kParameterCount + 2)),
                          std::strtof(value.c_str(), nullptr));
        return;
    }
    if ((key == "source" || key == "export" || key == "cuts") && !value.empty())
        value = sandbox.place(value);

    const uint32_t generationBefore = engine.generation.load();
    const int32_t padBefore = engine.padRequest.load();
    // The editor's path: command keys act only on the editor's own requests. (A bare song path
    // restores a project, whose background generation would advance the generation by itself.)
    host.command(key, value);
    const uint32_t advanced = engine.generation.load() - generationBefore;

    if (value.empty()) {
        if (advanced != 0)
            fail("an empty value changed the engine (key " + key + ")");
    } else if (key == "action") {
        const int32_t pad = engine.padRequest.load();
        if (value == "stop") {
            if (pad != -2)
                fail("stop did not stop the pads");
        } else if (value == "cancel") {
            if (advanced != 1 || host.parameter(kStatus) != 9.0f || host.parameter(kDirty) != 1.0f)
                fail("cancel did not cancel");
        } else if (advanced != 0 || pad != (requestedPad(value) >= 0 ? requestedPad(value) : padBefore)) {
            fail("pad request \"" + value + "\" gave " + std::to_string(pad));
        }
    } else if (advanced != 1) {
        fail("command " + key + " advanced the generation by " + std::to_string(advanced));
    }
    if (key == "source" && !value.empty()) {
        lastSource = value;
        requested.insert(value);
    }
    checkSource(host, lastSource, requested);
    for (const char* command : {"generate", "analyze", "export", "cuts", "action"})
        if (!host.state(command).empty())
            fail(std::string("command key ") + command + " reads back a value");
    if (!isStatus(host.parameter(kStatus)))
        fail("status out of range");
    checkInfo(host);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Sandbox sandbox;
    testhost::PluginHost host(48000.0, 64);
    host.activate();
    std::string lastSource;
    std::set<std::string> requested;
    int waits = 8;
    fuzzcheck::forEachLine(data, size, 64, [&](const std::string& line) {
        runCommand(host, sandbox, line, lastSource, requested, waits);
    });
    host.deactivate();
    return 0;
}
