// Exports as the editor asks for them: the "export" and "cuts" commands, run by the worker.
#include "PreviewFixtures.hpp"
#include "audiofile/ExportPaths.hpp"
#include "audiofile/FileMessages.hpp"
#include "engine/Jobs.hpp"
#include "engine/Messages.hpp"
#include "engine/MidiClip.hpp"
#include "engine/WorkerTestAccess.hpp"
#include "support/MidiFileReader.hpp"
#include "support/SmallFilesystem.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace ensemble;
using testhost::PluginHost;
namespace fs = std::filesystem;

namespace {

const char* kStale = ensemble::kMsgStaleResults;
const char* kKeepSong = ensemble::kMsgKeepSong;
const char* kNewFolder = ensemble::kMsgNewFolder;
const char* kBadSamples = ensemble::kMsgExportSamplesInvalid;
const char* kWavExported = ensemble::kMsgWavExported;
const char* kCutsExported = ensemble::kMsgCutsExported;
const char* kFolderMissing = ensemble::kMsgFolderMissing;
const char* kNoWritePermission = ensemble::kMsgNoWritePermission;
const char* kDiskFull = ensemble::kMsgDiskFullNothingSaved;

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, not an error, so the WAV checks assert the
// size before they index into the bytes.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any earlier content; the temporary stream closes at the end of the statement, so the
// file is complete on return.
void writeBytes(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A set, so that comparisons do not depend on the order in which the folder is listed.
std::set<std::string> entries(const std::string& folder) {
    const std::vector<std::string> names = testsupport::entriesOf(folder);
    return {names.begin(), names.end()};
}

/** Sample `index` of a written 24-bit file, sign-extended. */
int32_t sample24(const Bytes& file, size_t index) {
    // Skips the 44-byte header, then 3 bytes per sample. The index counts interleaved samples, not
    // frames: in stereo, frame n has its first channel at 2n and its second at 2n + 1.
    const size_t at = 44 + 3 * index;
    const int32_t raw = file[at] | (file[at + 1] << 8) | (file[at + 2] << 16);
    // Values with the top bit of the 24 set are negative: 0xFFFFFF is 16777215, less 16777216
    // gives -1.
    return raw >= 0x800000 ? raw - 0x1000000 : raw;
}

/** The writer's quantisation of x at the export gain for `outputDb`, computed as the format asks. */
int32_t expectedSample(float x, float outputDb) {
    // 0.05 is 1/20, the decibel rule for amplitude: -36 dB gives 10^-1.8, about 0.0158, and -12 dB
    // about 0.251.
    const float gain = std::pow(10.0f, 0.05f * outputDb);
    double y = static_cast<double>(x) * static_cast<double>(gain);
    // The clamp comes before the scaling, so an overload ends at 8388599, slightly below the
    // 24-bit maximum of 8388607.
    y = std::clamp(y, -0.999999, 0.999999) * 8388607.0;
    return static_cast<int32_t>(std::lround(y));
}

/** A plug-in with a song installed (the load itself is tested elsewhere) and, optionally,
    published results. */
struct ExportFixture {
    explicit ExportFixture(const std::string& name, bool withResults = true)
        : dir(testsupport::scratchFolder("export-" + name)), songPath(dir + "/song.wav") {
        testsupport::writeTestSong(songPath, 0.5);
        {
            // The song goes straight into the engine state, under the mutex that guards it, so no
            // load job runs before the test's own command.
            EngineState& engine = host.engine();
            MutexLock lock(engine.stateMutex);
            engine.songPath = songPath;
            engine.sourceAudio =
                std::make_shared<const Audio>(synth::constantAudio(44100, 22050, 0.1f, 0.1f));
        }
        if (withResults)
            testhost::publishResults(host, testhost::makeResults(48000, 4800, 8, 600));
    }

    /** Sends the command and waits for the worker; returns the message it published. */
    std::string command(const std::string& key, const std::string& target) {
        host.command(key, target);
        // EXPECT, because ASSERT cannot be used in a function that returns a value; after a
        // timeout the failure is recorded and the current message is still returned.
        EXPECT_TRUE(host.waitUntilIdle());
        return testhost::infoMessage(host.state("info"));
    }
    // The code travels as a float parameter. In these tests 5 means a finished export and 6 a
    // refused or failed one.
    int status() { return static_cast<int>(host.parameter(kStatus)); }

    PluginHost host;
    // Must stay declared above songPath: members are initialised in declaration order, and
    // songPath is built from dir.
    std::string dir;
    std::string songPath;
};

} // namespace

TEST(Export, RefusedWithoutCurrentResultsAndTouchesNothing) {
    enum class Why { NoResults, Pending };
    for (Why why : {Why::NoResults, Why::Pending}) {
        for (const char* key : {"export", "cuts"}) {
            const std::string name =
                std::string(key) + (why == Why::NoResults ? ", no results" : ", pending");
            // Each combination gets a scratch folder of its own, and only the pending case starts
            // with published results.
            ExportFixture f(std::string(key) + (why == Why::NoResults ? "-none" : "-pending"),
                            why == Why::Pending);
            if (why == Why::Pending)
                f.host.setParameter(kTempo, 120.0f); // settings changed after the last generation
            const std::string target = f.dir + (key == std::string("export") ? "/old.wav" : "/Cortes");
            if (key == std::string("export"))
                writeBytes(target, "previous take");
            // Taken after the old take is written, so the later comparison catches a removed file
            // as well as an added one.
            const auto before = entries(f.dir);

            EXPECT_EQ(f.command(key, target), kStale) << name;
            EXPECT_EQ(f.status(), 6) << name;
            EXPECT_EQ(entries(f.dir), before) << name;
            if (key == std::string("export")) {
                // The listing only proves that the name is still there; the content shows that the
                // old take was not truncated or rewritten.
                const Bytes old = readBytes(target);
                EXPECT_EQ(std::string(old.begin(), old.end()), "previous take") << name;
            }
        }
    }
}

TEST(Export, NeverOverwritesTheSongThroughAnyPath) {
    ExportFixture f("same-file");
    const Bytes song = readBytes(f.songPath);
    const std::string link = f.dir + "/other-name.wav";
    // A hard link is a second name for the same file, so comparing path text, even after
    // normalising it, would not recognise the song.
    ASSERT_EQ(::link(f.songPath.c_str(), link.c_str()), 0);
    const std::string dotted = f.dir + "/./song.wav";
    struct Case {
        const char* key;
        std::string target;
    };
    // For "cuts" the song is also an existing target, yet the answer is the keep-song message and
    // not the one for a folder that already exists.
    for (const Case& c : {Case{"export", f.songPath}, Case{"export", link}, Case{"export", dotted},
                          Case{"cuts", f.songPath}}) {
        EXPECT_EQ(f.command(c.key, c.target), kKeepSong) << c.key << " " << c.target;
        EXPECT_EQ(f.status(), 6);
        EXPECT_EQ(readBytes(f.songPath), song) << c.target;
    }
    EXPECT_EQ(entries(f.dir), (std::set<std::string>{"song.wav", "other-name.wav"}));
}

TEST(Export, WritesTheChosenResultAtTheOutputGainOverAnExistingFile) {
    ExportFixture f("wav");
    const std::string target = f.dir + "/take.wav";
    writeBytes(target, "previous take");
    f.host.setParameter(kVariation, 2.0f);
    // Variation and output are changed after the results were published, and the export still goes
    // through: unlike the tempo, they do not make the results stale.
    f.host.setParameter(kOutput, -36.0f);

    EXPECT_EQ(f.command("export", target), kWavExported);
    EXPECT_EQ(f.status(), 5);
    const Bytes file = readBytes(target);
    // Each frame takes 6 bytes, two channels of 3, so the file has 44 + 28800 = 28844 bytes.
    ASSERT_EQ(file.size(), 44u + 4800u * 6u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    // The rate field starts at byte 24, low byte first: 48000 is 0xBB80, stored as 0x80, 0xBB,
    // 0x00.
    EXPECT_EQ(file[24] | (file[25] << 8) | (file[26] << 16), 48000); // the result's own rate
    EXPECT_EQ(sample24(file, 0), expectedSample(testhost::resultLevel(2), -36.0f));
    // Index 1 is the second channel of the first frame, at a level of 0.1, which becomes about
    // 13295 after the gain. A level different from the first channel's would expose swapped
    // channels.
    EXPECT_EQ(sample24(file, 1), expectedSample(0.1f, -36.0f));
    EXPECT_EQ(sample24(file, 2 * 4799), expectedSample(testhost::resultLevel(2), -36.0f));
    // Replaced by a rename: no temporary file stays beside it.
    EXPECT_EQ(entries(f.dir), (std::set<std::string>{"song.wav", "take.wav"}));
}

TEST(Export, ResultWithANaNCreatesNoFile) {
    ExportFixture f("nan", false);
    auto record = testhost::makeResults(48000, 4800, 4, 600);
    // One bad sample in the middle is enough to refuse the whole file.
    record->results[0].samples[777] = std::numeric_limits<float>::quiet_NaN();
    testhost::publishResults(f.host, std::move(record));
    EXPECT_EQ(f.command("export", f.dir + "/take.wav"), kBadSamples);
    EXPECT_EQ(f.status(), 6);
    EXPECT_EQ(entries(f.dir), (std::set<std::string>{"song.wav"}));
}

// The new folder has the permissions of any new folder: the umask decides, as for its files.
TEST(Export, CutsGoIntoANewFolderInSliceOrder) {
    ExportFixture f("cuts");
    // Made with these settings: the clips beside the slices follow them.
    f.host.setParameter(kMode, 2.0f);
    f.host.setParameter(kLength, 80.0f);
    f.host.setParameter(kTempo, 93.0f);
    // Published again after the settings change, because a changed tempo leaves the fixture's own
    // results stale and the export would be refused.
    testhost::publishResults(f.host, testhost::makeResults(48000, 4800, 8, 600));
    const std::string folder = f.dir + "/Cortes";
    EXPECT_EQ(f.command("cuts", folder), kCutsExported);
    EXPECT_EQ(f.status(), 5);
    std::set<std::string> expected = {"Adaptado.mid", "Propuesta-1.mid", "Propuesta-2.mid",
                                      "Propuesta-3.mid"};
    for (int k = 1; k <= 8; ++k)
        expected.insert("Corte-" + std::to_string(k) + ".wav");
    EXPECT_EQ(entries(folder), expected);
    // Nine bounds for eight slices: slice k runs from bounds[k] to bounds[k + 1]. They must match
    // the slice count and length given to makeResults.
    const std::vector<uint64_t> bounds = {0, 600, 1200, 1800, 2400, 3000, 3600, 4200, 4800};
    for (int v = 0; v <= 3; ++v) {
        const testsupport::MidiFile clip = testsupport::parseMidi(readBytes(folder + "/" + midiClipName(v)));
        // MIDI stores the tempo as whole microseconds per quarter note: 60000000 / 93 is
        // 645161.29, kept as 645161, which reads back as about 93.00004. Hence a tolerance and not
        // equality.
        EXPECT_NEAR(clip.bpm(), 93.0, 1e-4);
        // The 2 and the 80 repeat the mode and length set above and must change along with them.
        const std::vector<SoundingSlot> slots = soundingSlots(bounds, {2, 0, 80.0f, 5.0f}, v);
        // Notes fall on whole ticks, so rounding can move one by up to half a tick; the 1e-6 only
        // absorbs floating-point error.
        const double halfTick = clip.frameOf(1, 48000) / 2 + 1e-6; // where a note may land
        ASSERT_EQ(clip.notes.size(), slots.size()) << v;
        for (size_t k = 0; k < slots.size(); ++k) {
            // Slices map to consecutive notes from 36, so the first slice is note 36 and the
            // eighth is note 43.
            EXPECT_EQ(clip.notes[k].note, 36 + static_cast<int>(slots[k].slice)) << v;
            EXPECT_NEAR(clip.frameOf(clip.notes[k].on, 48000), double(slots[k].start), halfTick) << v;
            EXPECT_NEAR(clip.frameOf(clip.notes[k].off, 48000), double(slots[k].start + slots[k].length),
                        halfTick)
                << v;
        }
    }
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask can only be read by setting it, so it is put back at once. It belongs to the whole
    // process: a file created by another thread in between would get the wrong permissions, and
    // here the worker is already idle.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // Drops the file type bits before comparing; with a mask of 022 the folder must have 0755.
    EXPECT_EQ(info.st_mode & 0777, 0777u & ~mask);
    for (int k = 1; k <= 8; ++k) {
        const Bytes file = readBytes(folder + "/Corte-" + std::to_string(k) + ".wav");
        ASSERT_EQ(file.size(), 44u + 600u * 6u) << k;
        // File names count from 1 and slices from 0. This test leaves the output gain alone, so
        // -12 dB must match its default.
        EXPECT_EQ(sample24(file, 0), expectedSample(testhost::sliceLevel(k - 1), -12.0f)) << "Corte-" << k;
    }
}

// Each refusal names its true cause, and leaves nothing behind (no temporary folder either).
TEST(Export, CutsRefuseAFolderThatExistsOrCannotBeMade) {
    ExportFixture f("cuts-existing");
    const std::string existing = f.dir + "/Cortes";
    fs::create_directory(existing);
    EXPECT_EQ(f.command("cuts", existing), kNewFolder);
    EXPECT_EQ(f.status(), 6);
    EXPECT_TRUE(entries(existing).empty());

    EXPECT_EQ(f.command("cuts", f.dir + "/missing/Cortes"), kFolderMissing);
    // Missing parent folders are not created on the way to the target.
    EXPECT_FALSE(fs::exists(f.dir + "/missing"));
    // A file where the parent folder should be.
    EXPECT_EQ(f.command("cuts", f.songPath + "/Cortes"), kFolderMissing);
    EXPECT_EQ(entries(f.dir), (std::set<std::string>{"song.wav", "Cortes"}));

    testsupport::SmallFilesystem readOnly(f.dir + "/read-only", 64, true);
    if (!readOnly.mounted())
        GTEST_SKIP() << "cannot mount a read-only tmpfs (needs root) to test a read-only folder";
    // A read-only mount refuses writes even from root, whereas permission bits would not stop the
    // root user that mounting needs.
    EXPECT_EQ(f.command("cuts", readOnly.file("Cortes")), kNoWritePermission);
    EXPECT_TRUE(readOnly.entries().empty());
}

TEST(Export, CutsNamedUpToTheSystemLimitAreWritten) {
    ExportFixture f("cuts-long-name");
    // The longest name one path component may have, so a temporary folder named by adding to the
    // target's name would exceed the limit and fail.
    const std::string longest(NAME_MAX, 'c');
    EXPECT_EQ(f.command("cuts", f.dir + "/" + longest), kCutsExported);
    EXPECT_EQ(entries(f.dir + "/" + longest).size(), 8u + 4u);
    EXPECT_EQ(entries(f.dir), (std::set<std::string>{"song.wav", longest}));
}

// A folder appears whole or not at all: a failure part-way (here the disk fills up at the third
// slice) leaves no folder that looks finished, no temporary, and the same name free for a retry.
TEST(Export, CutsThatFailPartWayLeaveNoFolderAndTheNameFree) {
    ExportFixture f("cuts-fail", false);
    testsupport::SmallFilesystem disk(f.dir + "/disk", 64);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a 64 KB tmpfs (needs root) to fill a disk";
    // Two slices take 57688 of the disk's 65536 bytes and the third does not fit, so the failure
    // comes after files have already been written.
    testhost::publishResults(f.host, testhost::makeResults(48000, 4800, 8, 4800)); // 28.8 KB each
    EXPECT_EQ(f.command("cuts", disk.file("Cortes")), kDiskFull);
    EXPECT_EQ(f.status(), 6);
    // Lists the whole disk, so it covers both the target folder and any temporary one beside it.
    EXPECT_TRUE(disk.entries().empty());

    testhost::publishResults(f.host, testhost::makeResults(48000, 4800, 2, 600));
    // Reuses the same name, which would be refused if the failed attempt had left its folder; two
    // slices of 3644 bytes fit easily.
    EXPECT_EQ(f.command("cuts", disk.file("Cortes")), kCutsExported);
    EXPECT_EQ(entries(disk.file("Cortes")),
              (std::set<std::string>{"Adaptado.mid", "Corte-1.wav", "Corte-2.wav", "Propuesta-1.mid",
                                     "Propuesta-2.mid", "Propuesta-3.mid"}));
}

TEST(Export, CutsWithABadSliceWriteNothing) {
    ExportFixture f("cuts-bad-slice", false);
    auto record = testhost::makeResults(48000, 4800, 8, 600);
    // The third slice is bad while the two before it are valid, so writing slices without undoing
    // them on failure would leave something in the folder.
    record->slices[2].samples[10] = std::numeric_limits<float>::infinity();
    testhost::publishResults(f.host, std::move(record));
    EXPECT_EQ(f.command("cuts", f.dir + "/Cortes"), kBadSamples);
    EXPECT_EQ(f.status(), 6);
    EXPECT_EQ(entries(f.dir), (std::set<std::string>{"song.wav"}));
}

TEST(Export, CutsOfAResultWithoutSlicesLeaveTheEmptyNewFolder) {
    ExportFixture f("cuts-none", false);
    testhost::publishResults(f.host, testhost::makeResults(48000, 4800, 0, 0));
    const std::string folder = f.dir + "/Cortes";
    EXPECT_EQ(f.command("cuts", folder), kCutsExported);
    EXPECT_TRUE(fs::is_directory(folder));
    // With no slices there is nothing to play either, so the MIDI clips are left out too, and the
    // export still counts as done.
    EXPECT_TRUE(entries(folder).empty());
}

TEST(Export, FinishedExportIsReportedEvenAfterANewerCommand) {
    // Run on this thread, as the worker would, with a generation that is already out of date.
    ExportFixture f("late");
    EngineState& engine = f.host.engine();
    Job job;
    job.kind = JobKind::ExportWav;
    job.songPath = f.songPath;
    job.exportTarget = f.dir + "/late.wav";
    {
        MutexLock lock(engine.stateMutex);
        // Copies the shared pointer under the lock, so the job holds the song itself and does not
        // depend on the engine keeping it.
        job.song = engine.sourceAudio;
    }
    job.params = defaultParameterSnapshot();
    job.generation = engine.generation.load();
    // Must come after the job has taken its generation: the job is then one behind, as if a newer
    // command had arrived while it ran.
    engine.generation.fetch_add(1);
    runJob(engine, job);
    EXPECT_EQ(engine.statusCode.load(), 5);
    EXPECT_TRUE(fs::exists(job.exportTarget));

    // A failure of an out-of-date job stays unpublished.
    engine.statusCode.store(0);
    // Aiming at the song makes the same outdated job fail. The status was reset to 0 first, so a
    // published failure would show as 6.
    job.exportTarget = f.songPath;
    runJob(engine, job);
    EXPECT_EQ(engine.statusCode.load(), 0);
}
