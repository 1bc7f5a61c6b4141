// The VST3 build's component through what the interface allows hosts to do: state streams that take
// or give a few bytes per call (the stream reports how many it moved), empty or damaged states, and
// audio blocks without the optional output-parameter list.
#include "conformance/DamagedStates.hpp"
#include "conformance/StderrCapture.hpp"
#include "hosts/ClapHost.hpp" // savedValue / withSavedValue: the same state text as CLAP
#include "hosts/Vst3Host.hpp"
#include "support/CommaLocale.hpp"
#include "support/TestFiles.hpp"

#include "engine/InfoRecord.hpp"
#include "engine/SavedSongPath.hpp"

#include "travesty/audio_processor.h"
#include "travesty/component.h"
#include "travesty/factory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace {

using claphost::savedValue;
using claphost::withSavedValue;
using vst3host::Component;
using vst3host::MemoryStream;
using vst3host::StereoBlock;
using vst3host::Vst3Module;

class Vst3State : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(module.factory(), nullptr) << "cannot load " << SNIPWRIGHT_VST3_PATH << ": " << dlerror();
    }

    /** A state with settings other than the defaults: the default state with two values changed. */
    std::string editedState() {
        Component source(module.factory());
        EXPECT_TRUE(source.valid());
        const std::string edited =
            withSavedValue(withSavedValue(source.state(), "tempo", "128"), "mode", "2");
        MemoryStream in(edited);
        EXPECT_EQ(source.load(in), V3_OK);
        return source.state();
    }

    Vst3Module module;
};

class Vst3StateStream : public Vst3State, public ::testing::WithParamInterface<size_t> {};

TEST_P(Vst3StateStream, StateSavedAndLoadedInPiecesIsTheWholeState) {
    const std::string whole = editedState();
    ASSERT_EQ(savedValue(whole, "tempo").substr(0, 3), "128");

    Component first(module.factory());
    ASSERT_TRUE(first.valid());
    MemoryStream wholeIn(whole);
    ASSERT_EQ(first.load(wholeIn), V3_OK);
    MemoryStream pieces({}, GetParam());
    ASSERT_EQ(first.save(pieces), V3_OK);
    ASSERT_EQ(pieces.bytes().size(), whole.size());
    EXPECT_TRUE(pieces.bytes() == whole)
        << "first difference at byte "
        << std::mismatch(whole.begin(), whole.end(), pieces.bytes().begin()).first - whole.begin();

    Component second(module.factory());
    ASSERT_TRUE(second.valid());
    MemoryStream piecesIn(whole, GetParam());
    ASSERT_EQ(second.load(piecesIn), V3_OK);
    EXPECT_TRUE(second.state() == whole) << "the state does not survive a load in pieces";
}

INSTANTIATE_TEST_SUITE_P(BytesPerCall, Vst3StateStream, ::testing::Values(size_t{1}, size_t{7}, size_t{64}),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::to_string(info.param) + "Bytes";
                         });

// Hosts running in a language that writes decimals with a comma have such a numeric locale in
// their process. The state's numbers are written with a point whatever the locale, and must read
// back the same: not refused (the whole state, song path included, would be lost) and not cut at
// the point.
TEST_F(Vst3State, FractionalSettingsSurviveASaveAndLoadUnderACommaLocale) {
    std::string saved;
    {
        Component source(module.factory());
        ASSERT_TRUE(source.valid());
        MemoryStream in(withSavedValue(source.state(), "tempo", "128.5"));
        ASSERT_EQ(source.load(in), V3_OK);
        saved = source.state();
    }
    ASSERT_EQ(savedValue(saved, "tempo"), "128.5");

    const testsupport::ScopedCommaDecimalLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma, and localedef could not build one";
    Component target(module.factory());
    ASSERT_TRUE(target.valid());
    MemoryStream in(saved);
    ASSERT_EQ(target.load(in), V3_OK) << "the state was refused";
    const std::string again = target.state();
    EXPECT_EQ(savedValue(again, "tempo"), "128.5");
    EXPECT_TRUE(again == saved) << "the state changed in a save and load";
}

/** The song length the state's info text reports, once the song has loaded (up to 20 s). */
float loadedDuration(Component& component) {
    ensemble::InfoRecord record;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ensemble::parseInfoRecord(savedValue(component.state(), "info").c_str(), record) &&
            record.duration > 0.0f)
            return record.duration;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0.0f;
}

// The VST3 state text splits at 0xFF and ends at 0xFE: a song whose name holds them is saved
// escaped, and the saved state loads that song again in a new instance.
TEST_F(Vst3State, ASongPathWithTheStateTextsOwnBytesReopens) {
    testsupport::ScratchDir dir("vst3-bytes");
    const std::string song = dir.file("\xfe\xffloop.wav");
    claphost::writeClickSong(song, 66150); // 1.5 s
    const std::string escaped = ensemble::savedSongPath(song);
    std::string saved;
    {
        Component first(module.factory());
        ASSERT_TRUE(first.valid());
        MemoryStream in(withSavedValue(first.state(), "source", escaped));
        ASSERT_EQ(first.load(in), V3_OK);
        EXPECT_FLOAT_EQ(loadedDuration(first), 1.5f);
        saved = first.state();
    }
    ASSERT_EQ(savedValue(saved, "source"), escaped);
    Component second(module.factory());
    ASSERT_TRUE(second.valid());
    MemoryStream in(saved);
    ASSERT_EQ(second.load(in), V3_OK) << "the plug-in refused its own saved state";
    EXPECT_FLOAT_EQ(loadedDuration(second), 1.5f);
    EXPECT_EQ(savedValue(second.state(), "source"), escaped);
}

TEST_F(Vst3State, EmptyCutOrDamagedStateIsRefusedAndChangesNothing) {
    const std::string good = editedState();
    const std::vector<conformance::DamagedState> cases = conformance::damagedStates(good);
    ASSERT_FALSE(cases.empty()) << "the saved state lacks its markers";
    for (const conformance::DamagedState& c : cases) {
        SCOPED_TRACE(c.name);
        Component target(module.factory());
        ASSERT_TRUE(target.valid());
        const std::string before = target.state();
        MemoryStream in(c.bytes);
        EXPECT_NE(target.load(in), V3_OK);
        EXPECT_TRUE(target.state() == before) << "a refused state changed the instance";
    }
}

// A hostile state is refused as soon as it cannot be one of ours, reading no more than the
// largest state can hold: the host's main thread waits for it.
TEST_F(Vst3State, AHostileStateIsRefusedWithoutBeingReadWhole) {
    const struct {
        const char* name;
        std::string bytes;
        size_t mostRead;
    } cases[] = {
        {"zero bytes", std::string(size_t(2) << 20, '\0') + "\xfe", 4096},
        {"a path that never ends",
         std::string("__dpf_state_begin__\0source\0", 27) + std::string(size_t(2) << 20, 'a') + "\xfe",
         256 * 1024 + 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Component target(module.factory());
        ASSERT_TRUE(target.valid());
        MemoryStream in(c.bytes);
        EXPECT_NE(target.load(in), V3_OK);
        EXPECT_LE(in.position(), c.mostRead);
    }
}

// A host may pass no output-parameter list (the interface allows it). The audio thread must then
// simply not report, every block, without printing (a system call); and a block longer than the
// one announced in the setup is refused instead of overrunning the plug-in's spare buffer.
TEST_F(Vst3State, BlocksWithoutOutputParameterListPrintNothing) {
    Component component(module.factory());
    ASSERT_TRUE(component.valid());
    v3_audio_processor_cpp** processor = nullptr;
    ASSERT_EQ(v3_cpp_obj_query_interface(component.get(), v3_audio_processor_iid, &processor), V3_OK);
    ASSERT_NE(processor, nullptr);

    constexpr int32_t kBlockSize = 256;
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, kBlockSize, 48000.0};
    ASSERT_EQ((*processor)->proc.setup_processing(processor, &setup), V3_OK);
    ASSERT_EQ((*component.get())->comp.set_active(component.get(), true), V3_OK);
    ASSERT_EQ((*processor)->proc.set_processing(processor, true), V3_OK);

    std::vector<float> left(4 * kBlockSize), right(4 * kBlockSize);
    StereoBlock stereo(left.data(), right.data(), kBlockSize, V3_REALTIME);
    v3_process_data& data = stereo.data;

    StderrCapture capture;
    for (int block = 0; block < 16; ++block)
        EXPECT_EQ((*processor)->proc.process(processor, &data), V3_OK);
    data.nframes = 4 * kBlockSize;
    EXPECT_NE((*processor)->proc.process(processor, &data), V3_OK);
    EXPECT_EQ(capture.text(), "");

    (*processor)->proc.set_processing(processor, false);
    (*component.get())->comp.set_active(component.get(), false);
    v3_cpp_obj_unref(processor);
}

} // namespace
