// The CLAP build loaded the way a CLAP host loads it: dlopen, `clap_entry`, the plug-in factory,
// an instance with its extensions, audio blocks with notes, and the saved state.
#include "engine/Parameters.hpp"
#include "engine/SavedSongPath.hpp"
#include "engine/Version.hpp"
#include "support/Checks.hpp"
#include "support/TestFiles.hpp"

#include "hosts/ClapHost.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace claphost;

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

// Catches NaN and both infinities. The check is needed beside the peak tests because a NaN loses
// every ordered comparison, so a running maximum can pass over it. An empty vector counts as
// finite.
bool allFinite(const std::vector<float>& samples) {
    for (float s : samples)
        if (!std::isfinite(s))
            return false;
    return true;
}

using testsupport::peak;

// googletest builds a new fixture for each test, so each one opens and initialises the module
// itself. The instances are locals of the test bodies and are gone before `module` is destroyed.
// That order matters because ~ClapModule calls deinit and dlclose, after which the plug-in's code
// may no longer be mapped.
class ClapLoader : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so the tests use `factory` without
    // checking it again.
    void SetUp() override {
        // Checked before the entry point because only a failed dlopen fills error(). A missing
        // `clap_entry` symbol or a failed init leaves the text empty and shows up as a null entry
        // in the next check.
        ASSERT_TRUE(module.error().empty()) << "dlopen " << SNIPWRIGHT_CLAP_PATH << ": " << module.error();
        ASSERT_NE(module.entry(), nullptr) << "no clap_entry, or its init failed";
        factory = module.factory();
        ASSERT_NE(factory, nullptr) << "no plug-in factory";
    }

    /** What a new instance saves (the defaults), for a test to edit before loading it. */
    std::string newInstanceState() {
        // The instance is never activated, so this also relies on saving working without start().
        // The check is an EXPECT because ASSERT macros can't be used in a function that returns a
        // value. A failed creation gives an empty string, which callers assert against before they
        // edit the text.
        Instance fresh(factory);
        EXPECT_NE(fresh.plugin(), nullptr);
        return fresh.plugin() != nullptr ? fresh.saveState() : std::string();
    }

    ClapModule module;
    const clap_plugin_factory_t* factory = nullptr;
};

TEST_F(ClapLoader, FactoryDescribesOneInstrument) {
    EXPECT_TRUE(clap_version_is_compatible(module.entry()->clap_version));
    // Fatal, because the descriptor at index 0 is read next.
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id, "com.velmora.snipwright");
    EXPECT_STREQ(d->name, "Velmora Snipwright");
    EXPECT_STREQ(d->vendor, "Velmora");
    EXPECT_STREQ(d->version, SNIPWRIGHT_VERSION);
    std::vector<std::string> features;
    // The feature list is an array of C strings that ends with a null pointer. A null array is
    // tolerated and gives an empty vector, which then fails the comparison. The comparison also
    // fixes the order of the features.
    for (const char* const* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));
}

TEST_F(ClapLoader, InstanceHasStereoOutputMidiInputAndTheParameterTable) {
    Instance instance(factory);
    ASSERT_NE(instance.plugin(), nullptr);

    const auto* audio = instance.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(audio, nullptr);
    // The bool passed to count and get is CLAP's `is_input`: true asks for inputs, false for
    // outputs. The instrument must have no audio input and one output. The note ports below are
    // the reverse, one input and no output.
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
    // The dialects are a bit mask, so the port may support others besides MIDI and still pass.
    EXPECT_TRUE(notePort.supported_dialects & CLAP_NOTE_DIALECT_MIDI);

    // `output` marks a value the plug-in reports and the host can't set. It is checked below as
    // read-only and not automatable.
    struct Row {
        const char* name;
        double min, max, def;
        bool output, stepped;
    };
    // The position of a row is its parameter id: "Inicio" is 0, "BPM de tu beat" is 3 and
    // "Pendiente" is 22. A row inserted in the middle moves every later id, and hosts store
    // automation by id, so the order matters as much as the names and ranges.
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
    // Fatal, so that the loop never asks get_info for an index beyond the plug-in's own count.
    ASSERT_EQ(params->count(instance.plugin()), std::size(table));
    for (uint32_t i = 0; i < std::size(table); ++i) {
        // Adds the row's name to each failure in this pass, since the same checks run for all 23
        // rows.
        SCOPED_TRACE(table[i].name);
        clap_param_info_t info{};
        ASSERT_TRUE(params->get_info(instance.plugin(), i, &info));
        EXPECT_EQ(info.id, i);
        EXPECT_STREQ(info.name, table[i].name);
        EXPECT_EQ(info.min_value, table[i].min);
        EXPECT_EQ(info.max_value, table[i].max);
        EXPECT_EQ(info.default_value, table[i].def);
        // Each flag is one bit, so the masked value is compared with 0 to get a bool that can be
        // matched with the table.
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
    // Each key from 36 to 51 is sent both as a CLAP note and as a raw MIDI note-on (status 0x90),
    // so both input routes are tried before there is anything to play.
    for (int16_t key = 36; key < 52; ++key) {
        notes.note(static_cast<uint32_t>(key - 36), true, key, 0.8);
        notes.midi(static_cast<uint32_t>(key - 36) * 2, 0x90, static_cast<uint8_t>(key), 100);
    }
    ASSERT_NE(instance.process(notes), CLAP_PROCESS_ERROR);
    EXPECT_TRUE(allFinite(instance.left) && allFinite(instance.right));
    // Instance::process fills both channels with 1.0 before the call, so a plug-in that left its
    // output untouched would fail here instead of passing as silent.
    EXPECT_EQ(peak(instance.left) + peak(instance.right), 0.0f)
        << "nothing is generated, so nothing may sound";

    InputEvents allOff;
    // Controller 123 is MIDI's All Notes Off. It is followed by a CLAP note-off for a single key,
    // so both kinds of release arrive with nothing sounding.
    allOff.midi(10, 0xB0, 123, 0);
    allOff.note(20, false, 36, 0.0);
    ASSERT_NE(instance.process(allOff), CLAP_PROCESS_ERROR);
    // Eight more blocks are 2048 frames, about 43 ms at 48 kHz. The peak below is that of the last
    // block only, since each call refills `left` and `right`.
    for (int block = 0; block < 8; ++block)
        ASSERT_NE(instance.process(), CLAP_PROCESS_ERROR);
    EXPECT_EQ(peak(instance.left) + peak(instance.right), 0.0f);
    EXPECT_EQ(instance.value(kDuration), 0.0);
    EXPECT_EQ(instance.value(kStatus), 0.0);
}

TEST_F(ClapLoader, ParameterValuesSurviveSaveAndLoad) {
    // Declared outside the scope below, which destroys the first instance before the second is
    // created. The saved text is what carries the values across.
    std::string saved;
    {
        Instance first(factory);
        ASSERT_NE(first.plugin(), nullptr);
        ASSERT_TRUE(first.start());
        InputEvents edits;
        edits.param(0, kTempo, 128.0);
        edits.param(0, kPitch, -5.0);
        // Time 5 puts this change inside the block rather than at its start. get_value must report
        // it once the block has been processed.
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
    // Loaded into an instance that was never started, so restoring parameters must not depend on
    // activation or on a processed block.
    ASSERT_TRUE(second.loadState(saved));
    EXPECT_EQ(second.value(kTempo), 128.0);
    EXPECT_EQ(second.value(kPitch), -5.0);
    EXPECT_EQ(second.value(kMode), 2.0);
    // Start and end were not edited and must come back as the table's defaults, 0 and 8. With no
    // song loaded there is no duration to limit the end.
    EXPECT_EQ(second.value(kStart), 0.0);
    EXPECT_EQ(second.value(kEnd), 8.0);
}

// BPM DE TU BEAT follows the transport's tempo, tells the host of each value it takes, and stops
// following once the user sets it; the saved state says so.
TEST_F(ClapLoader, TempoFollowsTheTransportUntilTheUserSetsIt) {
    Instance instance(factory);
    ASSERT_NE(instance.plugin(), nullptr);
    ASSERT_TRUE(instance.start());
    // Runs blocks until the tempo parameter equals `bpm` or 10 s have passed, as the change need
    // not arrive with the first block. It returns the last value read, so a timeout fails the
    // caller's comparison and shows the tempo that was reached.
    const auto processUntilTempo = [&](double bpm) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (instance.value(kTempo) != bpm && std::chrono::steady_clock::now() < deadline) {
            EXPECT_NE(instance.process(), CLAP_PROCESS_ERROR);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return instance.value(kTempo);
    };
    // Searches every output event since the instance was created, not just those of the last
    // block. Each step therefore needs a tempo not used before (93, 87, 140), or an older event
    // would satisfy the search.
    const auto told = [&](double bpm) {
        return std::find(instance.outputValues.begin(), instance.outputValues.end(),
                         std::pair<clap_id, double>(kTempo, bpm)) != instance.outputValues.end();
    };
    instance.transportTempo = 93.0;
    EXPECT_EQ(processUntilTempo(93.0), 93.0);
    instance.process(); // the change reaches the host on the next block
    EXPECT_TRUE(told(93.0));
    // A second tempo shows that the parameter keeps following the transport instead of taking only
    // the first value it sees.
    instance.transportTempo = 87.0;
    EXPECT_EQ(processUntilTempo(87.0), 87.0);
    instance.process();
    EXPECT_TRUE(told(87.0));
    EXPECT_EQ(savedValue(instance.saveState(), "tempo_source"), "project 87");

    InputEvents edit;
    // A parameter event from the host counts as the user's own setting, and from here on the
    // transport must no longer move the tempo.
    edit.param(0, kTempo, 120.0);
    ASSERT_NE(instance.process(edit), CLAP_PROCESS_ERROR);
    instance.transportTempo = 140.0;
    // There is no event to wait for when nothing should happen, so blocks run for a fixed 400 ms
    // with the new transport tempo. Shortening this weakens the test without making it fail.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < until) {
        instance.process();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(instance.value(kTempo), 120.0) << "the user's tempo stays";
    EXPECT_FALSE(told(140.0));
    EXPECT_EQ(savedValue(instance.saveState(), "tempo_source"), "hand");
}

TEST_F(ClapLoader, SongPathInTheSavedStateLoadsTheSong) {
    testsupport::ScratchDir dir("clap-loader");
    const std::string song = dir.file("cancion de prueba.wav");
    // 66150 frames at 44100 Hz are 1.5 s, deliberately shorter than the default end of 8 s so that
    // the end has to be corrected.
    writeClickSong(song, 66150); // 1.5 s

    const std::string saved = newInstanceState();
    ASSERT_FALSE(saved.empty());
    ASSERT_EQ(savedValue(saved, "source"), "");
    const std::string withSong = withSavedValue(saved, "source", song);
    ASSERT_EQ(savedValue(withSong, "source"), song);

    Instance second(factory);
    ASSERT_NE(second.plugin(), nullptr);
    ASSERT_TRUE(second.loadState(withSong));
    ASSERT_TRUE(second.start());
    // waitForSong also settles on statuses 1 and 6, so the comparison with 3 is what requires the
    // results and not just a loaded song.
    EXPECT_EQ(waitForSong(second), 3.0) << "the song is ready, and the results of its fragment";
    EXPECT_FLOAT_EQ(static_cast<float>(second.value(kDuration)), 1.5f);
    EXPECT_EQ(second.value(kStart), 0.0);
    EXPECT_EQ(second.value(kEnd), 1.5) << "the default 8 s end is limited to the song";
    // The correction reaches the host as the plug-in's own change, at the next block.
    ASSERT_NE(second.process(), CLAP_PROCESS_ERROR);
    const std::pair<clap_id, double> endChange{kEnd, 1.5};
    // The pair is searched for rather than expected last, because the plug-in may report other
    // parameters too. 1.5 has an exact binary form, so comparing doubles for equality works here.
    EXPECT_NE(std::find(second.outputValues.begin(), second.outputValues.end(), endChange),
              second.outputValues.end());
    EXPECT_EQ(savedValue(second.saveState(), "source"), song);
}

// The CLAP state text splits at 0xFF and ends at 0xFE: a song whose name holds them is saved
// escaped, and the project the wrapper saves reopens with that song in a new instance.
TEST_F(ClapLoader, ASongPathWithTheStateTextsOwnBytesReopens) {
    testsupport::ScratchDir dir("clap-bytes");
    // The space after \xff is needed: a hex escape takes in every hex digit that follows, so an
    // "f" directly after it would become part of the number.
    const std::string song = dir.file("mezcla \xff final\xfe.wav");
    writeClickSong(song, 66150); // 1.5 s
    const std::string escaped = ensemble::savedSongPath(song);

    std::string project;
    {
        Instance first(factory);
        ASSERT_NE(first.plugin(), nullptr);
        // The escaped form goes into the text, since the raw 0xFF and 0xFE bytes would be taken
        // for the text's own separator and end.
        ASSERT_TRUE(first.loadState(withSavedValue(first.saveState(), "source", escaped)));
        ASSERT_TRUE(first.start());
        ASSERT_EQ(waitForSong(first), 3.0) << savedValue(first.saveState(), "info");
        // Saved only after the song has loaded, so `project` holds what the plug-in wrote itself
        // and not the text edited above.
        project = first.saveState();
    }
    EXPECT_EQ(savedValue(project, "source"), escaped);

    Instance again(factory);
    ASSERT_NE(again.plugin(), nullptr);
    ASSERT_TRUE(again.loadState(project)) << "the plug-in refused its own saved state";
    ASSERT_TRUE(again.start());
    EXPECT_EQ(waitForSong(again), 3.0) << savedValue(again.saveState(), "info");
    EXPECT_FLOAT_EQ(static_cast<float>(again.value(kDuration)), 1.5f);
    EXPECT_EQ(savedValue(again.saveState(), "source"), escaped);
}

// The render extension set to offline: a bounce right after the project opens waits for the
// results being made again, so its first block already plays the pad; set to real time, the
// same first block is silent, as nothing may wait there.
TEST_F(ClapLoader, OfflineRenderRightAfterReopeningSoundsFromTheFirstBlock) {
    // The extension pointer is cast to this type, so the two function pointers must keep the order
    // and signatures of CLAP's own struct.
    struct Render { // clap_plugin_render_t
        bool(CLAP_ABI* has_hard_realtime_requirement)(const clap_plugin_t*);
        bool(CLAP_ABI* set)(const clap_plugin_t*, int32_t mode);
    };
    testsupport::ScratchDir dir("clap-offline");
    const std::string song = dir.file("loop.wav");
    writeClickSong(song, 132300); // 3 s
    const std::string fresh = newInstanceState();
    ASSERT_FALSE(fresh.empty());
    const std::string saved = withSavedValue(fresh, "source", song);
    // Each mode gets a new instance, so results made in the offline pass can't be what the
    // real-time pass plays.
    for (const int32_t mode : {1, 0}) { // CLAP_RENDER_OFFLINE, CLAP_RENDER_REALTIME
        Instance instance(factory);
        ASSERT_NE(instance.plugin(), nullptr);
        const auto* render = instance.extension<Render>("clap.render");
        ASSERT_NE(render, nullptr) << "the render extension is offered";
        EXPECT_FALSE(render->has_hard_realtime_requirement(instance.plugin()));
        // Activation and the render mode come before loadState, so the very next call after the
        // load is the block under test. Any extra block or wait in between would give the worker
        // time and blur the difference between the two modes.
        ASSERT_TRUE(instance.start());
        ASSERT_TRUE(render->set(instance.plugin(), mode));
        ASSERT_TRUE(instance.loadState(saved));
        InputEvents pad;
        pad.midi(0, 0x90, 36, 127);
        ASSERT_NE(instance.process(pad), CLAP_PROCESS_ERROR);
        if (mode == 1) {
            EXPECT_EQ(instance.value(kDirty), 0.0) << "the first block came after the results";
            EXPECT_GT(peak(instance.left), 0.01f) << "the bounce sounds from its first block";
        } else {
            EXPECT_EQ(instance.value(kDirty), 1.0) << "real time does not wait";
            EXPECT_EQ(peak(instance.left), 0.0f);
        }
        // Lets the pending load settle before the instance is destroyed. The status is not
        // checked, since this test is about the first block.
        waitForSong(instance);
    }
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
        ASSERT_EQ(waitForSong(first), 3.0);
        // The edits are made once results exist, and the project is saved right after their block,
        // without waiting for the plug-in to settle again.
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
    EXPECT_EQ(waitForSong(again), 3.0)
        << "the song must be loaded again; info text: " << savedValue(again.saveState(), "info");
    EXPECT_FLOAT_EQ(static_cast<float>(again.value(kDuration)), 2.0f);
    // No transport is sent in this test, so 128 can only come from the saved project and not from
    // following a host tempo.
    EXPECT_EQ(again.value(kTempo), 128.0);
    EXPECT_EQ(again.value(kPitch), -5.0);
    EXPECT_EQ(savedValue(again.saveState(), "source"), song);
}

/** Processes blocks until the status is `status` or 20 s pass; returns the status. */
double waitForStatus(Instance& instance, double status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Unlike waitForSong, this accepts a single status and runs on through 1 or 6. It returns
    // without processing a block if the status is already there. On timeout the caller gets the
    // last status, which its assertion then prints.
    while (instance.value(kStatus) != status && std::chrono::steady_clock::now() < deadline) {
        EXPECT_NE(instance.process(), CLAP_PROCESS_ERROR);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return instance.value(kStatus);
}

// A state or preset holding command keys, applied to an instance with results: no file is written
// or created, and nothing starts. Only the song path and the parameters come from a state.
TEST_F(ClapLoader, CommandKeysInALoadedStateWriteNothing) {
    testsupport::ScratchDir dir("clap-preset");
    const std::string song = dir.file("clicks.wav");
    writeClickSong(song, 88200); // 2 s
    const std::string victim = dir.file("notes.txt");
    const std::string folder = dir.file("made-by-a-state");
    // Known contents, so that a rewrite of the existing file is noticed as well as a new one.
    // `folder` is only a name here and must never come to exist.
    const testsupport::Bytes kept = {'k', 'e', 'e', 'p'};
    testsupport::writeFile(victim, kept);

    Instance instance(factory);
    ASSERT_NE(instance.plugin(), nullptr);
    const std::string fresh = instance.saveState();
    ASSERT_TRUE(instance.loadState(withSavedValue(fresh, "source", song)));
    ASSERT_TRUE(instance.start());
    ASSERT_EQ(waitForStatus(instance, 3.0), 3.0) << savedValue(instance.saveState(), "info");

    std::string commands = instance.saveState();
    for (const char* key : {"info", "wave", "source"})
        commands = withSavedValue(commands, key, "");
    const std::pair<const char*, std::string> keys[] = {
        {"export", victim}, {"cuts", folder}, {"generate", "1"}, {"analyze", "1"}, {"action", "cancel"}};
    // Each key is added to the same `commands` text, so every state holds one command. The
    // instance is shared, so its status and results must survive all five loads.
    for (const auto& [key, value] : keys) {
        ASSERT_TRUE(instance.loadState(withSavedValue(commands, key, value))) << key;
        // Twenty blocks and then a pause give both the audio side and any background work a chance
        // to act on the key before the files are examined.
        for (int block = 0; block < 20; ++block)
            ASSERT_NE(instance.process(), CLAP_PROCESS_ERROR);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(testsupport::readFile(victim), kept) << key;
        EXPECT_FALSE(std::filesystem::exists(folder)) << key;
        // Status 3 and a clear `kDirty` mean the earlier results still stand. A generate, analyze
        // or cancel that took effect could show here even though it touches no file.
        EXPECT_EQ(instance.value(kStatus), 3.0) << key;
        EXPECT_EQ(instance.value(kDirty), 0.0) << key;
    }
    EXPECT_EQ(savedValue(instance.saveState(), "export"), "");
    EXPECT_EQ(savedValue(instance.saveState(), "source"), song);
}

// The whole chain in the built binary: a song restored from a project, whose results are made
// from the restored fragment, then MIDI pads and the transport on the output.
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
    ASSERT_EQ(waitForStatus(instance, 3.0), 3.0) << savedValue(instance.saveState(), "info");
    EXPECT_EQ(instance.value(kDirty), 0.0);

    // Sends `events` with the first block only, follows it with empty blocks and returns the
    // highest peak of either channel over all of them. An InputEvents keeps its contents after a
    // block, so passing the same filled one again would repeat its events.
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
    // Pads start at note 36, so note 60 is 60 - 36 = 24 counted from zero, the 25th slice.
    beyondSlices.midi(0, 0x90, 60, 100); // slice 25 does not exist
    beyondSlices.midi(0, 0x90, 35, 100); // below the first pad
    EXPECT_EQ(loudness(beyondSlices, 4), 0.0f);

    InputEvents pad;
    pad.midi(0, 0x90, 36, 127);
    EXPECT_GT(loudness(pad, 8), 0.01f) << "note 36 plays the first slice";
    InputEvents allNotesOff;
    allNotesOff.midi(0, 0xB0, 123, 0);
    // 5 ms at 48 kHz are 240 frames, which fit in one block of 256. The result of these two blocks
    // is dropped because the fade may still be heard in them. Silence is required only from the
    // next call on.
    loudness(allNotesOff, 2); // a 5 ms release
    EXPECT_EQ(loudness(none, 2), 0.0f) << "CC 123 releases every pad";

    InputEvents play;
    // Playback is started through a parameter and not a note, so this covers the second way to
    // sound, after the pads have gone quiet.
    play.param(0, kPlay, 1.0);
    EXPECT_GT(loudness(play, 16), 0.01f) << "the transport plays the adapted fragment";
    InputEvents stop;
    stop.param(0, kPlay, 0.0);
    // As with the pads, the blocks in which playback stops are not measured, and only those after
    // them must be silent.
    loudness(stop, 2);
    EXPECT_EQ(loudness(none, 2), 0.0f);
}

} // namespace
