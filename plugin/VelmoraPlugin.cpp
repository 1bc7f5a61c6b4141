/*
 * Connects the audio engine to the host: it describes the parameters, programs and states, passes
 * parameter edits to the engine and answers the editor's status queries. Descriptions come from
 * constant tables indexed by the host's numbers. The constructor starts one worker thread on the
 * shared engine state, and the destructor stops and joins it. Single values cross between threads
 * as atomic loads, while the waveform text and newest request serial are read under stateMutex.
 */
#include "VelmoraPlugin.hpp"

#include "engine/HostTempo.hpp"

#include "engine/CommandValue.hpp"
#include "engine/Requests.hpp"
#include "engine/StateKeys.hpp"
#include "engine/StatusText.hpp"
#include "engine/Version.hpp"
#include "engine/Worker.hpp"

#include <cmath>

START_NAMESPACE_DISTRHO

using namespace ensemble;

namespace {

struct StateInfo {
    StateKey key;
    uint32_t hints;
};

// A row's position is the state index the host passes to initState, so the order here is the order
// the host sees.
const StateInfo kStates[] = {
    {StateKey::Source, kStateIsFilenamePath}, // readable, writable, a file path; saved with the project
    {StateKey::Generate, 0},
    {StateKey::Export, 0},
    {StateKey::Info, kStateIsHostReadable | kStateIsOnlyForUI},
    {StateKey::Cuts, 0},
    {StateKey::Action, 0},
    {StateKey::Wave, kStateIsHostReadable | kStateIsOnlyForUI},
    {StateKey::Analyze, 0},
    {StateKey::TempoSource, 0}, // saved with the project
};
constexpr uint32_t kStateCount = sizeof(kStates) / sizeof(kStates[0]);
static_assert(kStateCount == kStateKeyCount, "every state key is declared to the host");

// The programs select the arrangement modes, under the modes' names.
constexpr uint32_t kProgramCount = kModeCount;

// The unique id is declared once, in DistrhoPluginInfo.h, as four bare characters.
#define VELMORA_QUOTE(id) #id
// The extra level expands the argument before # quotes it; VELMORA_QUOTE used directly would give
// the text "DISTRHO_PLUGIN_UNIQUE_ID".
#define VELMORA_TEXT(id) VELMORA_QUOTE(id)
constexpr char kUniqueId[] = VELMORA_TEXT(DISTRHO_PLUGIN_UNIQUE_ID);
// Four characters plus the terminating zero make 5.
static_assert(sizeof(kUniqueId) == 5, "the unique id is four characters");

} // namespace

// The thread starts in the body, once every member is constructed, because workerLoop uses engine
// at once.
VelmoraPlugin::VelmoraPlugin()
    : SampleAccess(kParameterCount, kProgramCount, kStateCount), requestToken_(makeRequestToken()) {
    // EngineState starts with every field at its initial value and the table defaults stored.
    workerThread = std::thread([this] { workerLoop(engine); });
}

VelmoraPlugin::~VelmoraPlugin() {
    // Must come before the join: workerLoop returns only after it sees quitFlag, and destroying a
    // thread that is still joinable terminates the process.
    stopWorker(engine);
    workerThread.join();
    // The engine state's destructor frees the published and retired results, then the song.
}

const char* VelmoraPlugin::getName() const {
    return "Velmora Snipwright";
}
const char* VelmoraPlugin::getLabel() const {
    return "VelmoraSnipwright";
}
const char* VelmoraPlugin::getDescription() const {
    return "Velmora Snipwright: selecciona, adapta, corta y transforma audio WAV o MP3 en propuestas y pads "
           "MIDI.";
}
const char* VelmoraPlugin::getMaker() const {
    return "Velmora";
}
const char* VelmoraPlugin::getHomePage() const {
    return DISTRHO_PLUGIN_URI;
}
const char* VelmoraPlugin::getLicense() const {
    return "GPL-3.0-or-later";
}
uint32_t VelmoraPlugin::getVersion() const {
    return d_version(kVersionMajor, kVersionMinor, kVersionPatch);
}
int64_t VelmoraPlugin::getUniqueId() const {
    return d_cconst(kUniqueId[0], kUniqueId[1], kUniqueId[2], kUniqueId[3]);
}

// The parameter table's hint bits are handed to the framework as they are.
static_assert(kHintAutomatable == kParameterIsAutomatable && kHintBoolean == kParameterIsBoolean &&
                  kHintInteger == kParameterIsInteger && kHintOutput == kParameterIsOutput,
              "the parameter table's hint bits must be the framework's");

// An index past the table leaves the parameter as the framework made it.
void VelmoraPlugin::initParameter(uint32_t index, Parameter& parameter) {
    if (index >= kParameterCount)
        return;
    const ParameterInfo& info = kParameters[index];
    parameter.hints = info.hints;
    parameter.name = info.name;
    parameter.symbol = info.symbol;
    parameter.unit = info.unit;
    parameter.ranges.min = info.min;
    parameter.ranges.max = info.max;
    parameter.ranges.def = info.def;
}

void VelmoraPlugin::initProgramName(uint32_t index, String& programName) {
    if (index < kProgramCount)
        programName = kModeNames[index];
}

void VelmoraPlugin::initState(uint32_t index, State& state) {
    if (index >= kStateCount)
        return;
    state.hints = kStates[index].hints;
    state.key = stateKeyName(kStates[index].key);
    state.label = stateKeyName(kStates[index].key);
}

// Status, progress and dirty are read from the engine's own atomics, not from paramValues; the
// other indices read their stored value, and an unknown index gives 0.
float VelmoraPlugin::getParameterValue(uint32_t index) const {
    switch (index) {
    case kStatus:
        return static_cast<float>(engine.statusCode.load());
    case kProgress:
        return engine.progressValue.load();
    case kDirty:
        return engine.dirtyFlag.load() ? 1.0f : 0.0f;
    default:
        return index < kParameterCount ? engine.paramValues[index].load() : 0.0f;
    }
}

void VelmoraPlugin::setParameterValue(uint32_t index, float value) {
    // Outputs are the plug-in's own reports: a host's write to one changes nothing.
    if (!isInputParameter(static_cast<int>(index)) || !std::isfinite(value))
        return;
    // The tempo note and the edit both get this value, so neither sees the host's raw number.
    const float normalised = normaliseParameterValue(static_cast<int>(index), value);
    if (index == kTempo)
        noteTempoWrite(engine, normalised);
    applyParameterEdit(engine, static_cast<int>(index), normalised);
}

// Goes through setParameterValue, so choosing a program has the same side effects as editing the
// mode: program 2 writes 2.0 to kMode.
void VelmoraPlugin::loadProgram(uint32_t index) {
    if (index < kProgramCount)
        setParameterValue(kMode, static_cast<float>(index));
}

std::string VelmoraPlugin::infoText() {
    return buildInfoText(engine);
}

std::string VelmoraPlugin::waveText() {
    // The returned string is copied before the lock is released, so the worker cannot change the
    // text halfway through.
    MutexLock lock(engine.stateMutex);
    return engine.waveOverview;
}

std::string VelmoraPlugin::requestToken() {
    return requestToken_;
}

uint32_t VelmoraPlugin::newestRequestSerial() {
    MutexLock lock(engine.stateMutex);
    return engine.newestEditorSerial;
}

// A host tempo of 0 or less counts as none and is tested first, so 0 is answered even if the knob
// is set to follow.
int VelmoraPlugin::tempoFollow() {
    if (engine.hostTempo.load() <= 0.0f)
        return 0;
    return followsHostTempo(engine) ? 2 : 1;
}

// The stored float is read as a switch: 1.0 gives 1, while exactly 0.5 still gives 0.
int VelmoraPlugin::playState() {
    return engine.paramValues[kPlay].load() > 0.5f ? 1 : 0;
}

// Ownership of the new instance passes to the framework.
Plugin* createPlugin() {
    return new VelmoraPlugin();
}

END_NAMESPACE_DISTRHO
