// The editor's MIDI drag: the clip of the result being previewed, written to a file a host can
// take from the drop. Runs on the editor's thread.
#include "VelmoraPlugin.hpp"

#include "audiofile/SystemFiles.hpp"
#include "engine/MidiClip.hpp"

#include <algorithm>
#include <stdexcept>

START_NAMESPACE_DISTRHO

using namespace ensemble;

std::string VelmoraPlugin::midiClipFile() {
    std::vector<uint8_t> clip;
    int variation = 0;
    {
        // Published records are replaced and freed only under the lock, so the one read here
        // stays whole while its clip is made.
        MutexLock lock(engine.stateMutex);
        const GenerationResult* results = engine.currentResults.load();
        if (results == nullptr || engine.dirtyFlag.load())
            return std::string();
        ParameterSnapshot params;
        for (int k = 0; k < kParameterCount; ++k)
            params[k] = engine.paramValues[k].load();
        variation = std::clamp(static_cast<int>(params[kVariation]), 0,
                               static_cast<int>(results->results.size()) - 1);
        clip = resultMidiClip(*results, params, variation);
    }
    // The host copies or references the dropped file. It goes to the user's own cache folder,
    // not the shared temporary folder, where another user could have put a folder or a link of
    // their own under the same name; each result keeps its name, so a later drag replaces it.
    const std::string cache = userCacheFolder();
    if (cache.empty())
        return std::string();
    const std::string folder = joinPath(joinPath(cache, "velmora-snipwright"), "MIDI");
    if (makeFolders(folder))
        return std::string();
    const std::string path = joinPath(folder, midiClipName(variation));
    try {
        writeMidiFile(path, clip);
    } catch (const std::runtime_error&) {
        return std::string();
    }
    return path;
}

END_NAMESPACE_DISTRHO
