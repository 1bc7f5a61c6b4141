// The CLAP build against what the format allows hosts to do: streams that take or give a few bytes
// per call, states that are empty or damaged, ids that only start like ours, events of other
// namespaces and unusual events on the audio thread.
#include "conformance/DamagedStates.hpp"
#include "conformance/StderrCapture.hpp"
#include "hosts/ClapHost.hpp"
#include "support/CommaLocale.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace claphost;
using ensemble::kMode;
using ensemble::kPitch;
using ensemble::kTempo;

/** The state with its separators made visible, for messages. */
std::string printable(const std::string& state) {
    std::string text;
    for (const char c : state)
        text += c == '\0' ? std::string("|") : c == '\xfe' ? std::string("<end>") : std::string(1, c);
    return text;
}

class ClapConformance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.error().empty()) << "dlopen " << SNIPWRIGHT_CLAP_PATH << ": " << module.error();
        factory = module.factory();
        ASSERT_NE(factory, nullptr) << "no plug-in factory";
    }

    /** Changes a few settings of a started instance, so the saved parameters are not the defaults. */
    void edit(Instance& instance) {
        InputEvents edits;
        edits.param(0, kTempo, 128.0);
        edits.param(0, kPitch, -5.0);
        edits.param(0, kMode, 2.0);
        ASSERT_NE(instance.process(edits), CLAP_PROCESS_ERROR);
    }

    /** Sets the tempo of a started instance through a parameter event. */
    void setTempo(Instance& instance, double tempo) {
        InputEvents edits;
        edits.param(0, kTempo, tempo);
        ASSERT_NE(instance.process(edits), CLAP_PROCESS_ERROR);
    }

    ClapModule module;
    const clap_plugin_factory_t* factory = nullptr;
};

class ClapStateStream : public ClapConformance, public ::testing::WithParamInterface<size_t> {};

// A host stream may take fewer bytes than offered; the saved bytes must still be the whole state,
// and a host that reads back in pieces must get the same instance back.
TEST_P(ClapStateStream, StateSavedAndLoadedInPiecesIsTheWholeState) {
    testsupport::ScratchDir dir("clap-state-stream");
    const std::string song = dir.file("cancion.wav");
    // Longer than the default selection, so loading it changes no parameter: the comparison below
    // does not depend on whether the load finished before the saved parameters were applied.
    writeClickSong(song, 441000);

    Instance first(factory);
    ASSERT_NE(first.plugin(), nullptr);
    ASSERT_TRUE(first.start());
    edit(first);
    // A reopened project makes its results from its settings: edited first, so that the saved
    // results are as current as the reopened ones.
    ASSERT_TRUE(first.loadState(withSavedValue(first.saveState(), "source", song)));
    ASSERT_EQ(waitForSong(first), 3.0);

    std::string whole, pieces;
    ASSERT_TRUE(first.save(whole));
    ASSERT_TRUE(first.save(pieces, GetParam()));
    ASSERT_EQ(pieces.size(), whole.size());
    EXPECT_TRUE(pieces == whole) << "first difference at byte "
                                 << std::mismatch(whole.begin(), whole.end(), pieces.begin()).first -
                                        whole.begin();
    EXPECT_EQ(savedValue(pieces, "source"), song);

    Instance second(factory);
    ASSERT_NE(second.plugin(), nullptr);
    ASSERT_TRUE(second.loadState(pieces, GetParam()));
    ASSERT_TRUE(second.start());
    ASSERT_EQ(waitForSong(second), 3.0);
    EXPECT_EQ(second.value(kTempo), 128.0);
    EXPECT_EQ(second.value(kPitch), -5.0);
    EXPECT_EQ(second.value(kMode), 2.0);
    std::string again;
    ASSERT_TRUE(second.save(again, GetParam()));
    EXPECT_EQ(printable(again), printable(whole)) << "the state does not survive a save and load in pieces";
}

INSTANTIATE_TEST_SUITE_P(BytesPerCall, ClapStateStream, ::testing::Values(size_t{1}, size_t{7}, size_t{64}),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::to_string(info.param) + "Bytes";
                         });

// Hosts running in a language that writes decimals with a comma have such a numeric locale in
// their process. The state's numbers are written with a point whatever the locale, and must read
// back the same: not refused (the whole state, song path included, would be lost) and not cut at
// the point.
TEST_F(ClapConformance, FractionalSettingsSurviveASaveAndLoadUnderACommaLocale) {
    const testsupport::ScopedCommaDecimalLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma, and localedef could not build one";
    Instance first(factory);
    ASSERT_NE(first.plugin(), nullptr);
    ASSERT_TRUE(first.start());
    setTempo(first, 128.5);
    const std::string saved = first.saveState();
    ASSERT_EQ(savedValue(saved, "tempo"), "128.5");

    Instance second(factory);
    ASSERT_NE(second.plugin(), nullptr);
    ASSERT_TRUE(second.loadState(saved)) << "the state was refused: " << printable(saved);
    EXPECT_EQ(second.value(kTempo), 128.5);
    EXPECT_EQ(printable(second.saveState()), printable(saved));
}

TEST_F(ClapConformance, SavingFailsWhenTheHostStreamFails) {
    Instance instance(factory);
    ASSERT_NE(instance.plugin(), nullptr);
    for (const int64_t answer : {int64_t{0}, int64_t{-1}}) {
        SCOPED_TRACE(answer);
        int64_t result = answer;
        clap_ostream_t out{&result, [](const clap_ostream_t* s, const void*, uint64_t) -> int64_t {
                               return *static_cast<int64_t*>(s->ctx);
                           }};
        EXPECT_FALSE(instance.state()->save(instance.plugin(), &out));
    }
}

// Every damaged state is refused and leaves the instance as it was: nothing of it is applied.
TEST_F(ClapConformance, EmptyCutOrDamagedStateIsRefusedAndChangesNothing) {
    std::string good;
    {
        Instance source(factory);
        ASSERT_NE(source.plugin(), nullptr);
        ASSERT_TRUE(source.start());
        edit(source);
        good = source.saveState();
    }
    const std::vector<conformance::DamagedState> cases = conformance::damagedStates(good);
    ASSERT_FALSE(cases.empty()) << "the saved state lacks its markers";
    for (const conformance::DamagedState& c : cases) {
        SCOPED_TRACE(c.name);
        Instance target(factory);
        ASSERT_NE(target.plugin(), nullptr);
        ASSERT_TRUE(target.start());
        setTempo(target, 90.0);
        const std::string before = target.saveState();

        EXPECT_FALSE(target.loadState(c.bytes));
        EXPECT_EQ(target.value(kTempo), 90.0);
        EXPECT_EQ(target.value(kMode), 0.0);
        EXPECT_TRUE(target.saveState() == before) << "a refused state changed the instance";
    }
}

TEST_F(ClapConformance, LoadingFailsWhenTheHostStreamFails) {
    Instance instance(factory);
    ASSERT_NE(instance.plugin(), nullptr);
    clap_istream_t in{nullptr, [](const clap_istream_t*, void*, uint64_t) -> int64_t { return -1; }};
    EXPECT_FALSE(instance.state()->load(instance.plugin(), &in));
}

TEST_F(ClapConformance, FactoryCreatesThePluginForItsExactIdOnly) {
    const clap_plugin_t* exact = factory->create_plugin(factory, &kHost, kPluginId);
    ASSERT_NE(exact, nullptr);
    exact->destroy(exact);

    for (const char* id : {"com.velmora.snipwright2", "com.velmora.snipwright ", "com.velmora.snip", "",
                           "COM.VELMORA.SNIPWRIGHT"}) {
        SCOPED_TRACE(id);
        const clap_plugin_t* other = factory->create_plugin(factory, &kHost, id);
        EXPECT_EQ(other, nullptr);
        if (other != nullptr)
            other->destroy(other);
    }
    EXPECT_EQ(factory->create_plugin(factory, &kHost, nullptr), nullptr);
}

/** A parameter change in another namespace, laid out like a core one. */
clap_event_param_value_t foreignParameterChange(clap_id id, double value) {
    clap_event_param_value_t e{};
    e.header = InputEvents::header(sizeof e, 0, CLAP_EVENT_PARAM_VALUE);
    e.header.space_id = 0x5357; // any id a host's other extension may use
    e.param_id = id;
    e.note_id = e.port_index = e.channel = e.key = -1;
    e.value = value;
    return e;
}

TEST_F(ClapConformance, EventsOfAnotherNamespaceAreIgnored) {
    Instance instance(factory);
    ASSERT_NE(instance.plugin(), nullptr);
    ASSERT_TRUE(instance.start());

    InputEvents events;
    const clap_event_param_value_t foreign = foreignParameterChange(kTempo, 200.0);
    events.add(&foreign, sizeof foreign);
    ASSERT_NE(instance.process(events), CLAP_PROCESS_ERROR);
    EXPECT_EQ(instance.value(kTempo), 100.0);

    const auto* params = instance.params();
    ASSERT_NE(params, nullptr);
    const clap_output_events_t ignore = {
        nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
    params->flush(instance.plugin(), events.list(), &ignore);
    EXPECT_EQ(instance.value(kTempo), 100.0) << "flush applied it";
}

// Unusual but legal input on the audio thread is skipped without printing (a system call) and
// without touching memory outside the plug-in's own tables.
TEST_F(ClapConformance, AudioThreadSkipsUnusualEventsSilently) {
    Instance instance(factory);
    ASSERT_NE(instance.plugin(), nullptr);
    ASSERT_TRUE(instance.start());

    InputEvents events;
    events.param(0, 0x7ffffff0u, 1.0); // an id far beyond the parameter list
    clap_event_param_mod_t modulation{};
    modulation.header = InputEvents::header(sizeof modulation, 0, CLAP_EVENT_PARAM_MOD);
    modulation.param_id = kTempo;
    modulation.note_id = modulation.port_index = modulation.channel = modulation.key = -1;
    modulation.amount = 0.5;
    events.add(&modulation, sizeof modulation);
    clap_event_param_gesture_t gesture{};
    gesture.header = InputEvents::header(sizeof gesture, 0, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    gesture.param_id = kTempo;
    events.add(&gesture, sizeof gesture);
    clap_event_midi_t otherPort{};
    otherPort.header = InputEvents::header(sizeof otherPort, 0, CLAP_EVENT_MIDI);
    otherPort.port_index = 3;
    otherPort.data[0] = 0x90;
    otherPort.data[1] = 36;
    otherPort.data[2] = 100;
    events.add(&otherPort, sizeof otherPort);

    StderrCapture capture;
    for (int block = 0; block < 4; ++block)
        ASSERT_NE(instance.process(events), CLAP_PROCESS_ERROR);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(instance.value(kTempo), 100.0);
}

} // namespace
