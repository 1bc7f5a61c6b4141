/*
 * Exports small songs through writeWavFile into scratch folders, then reads back the bytes, the
 * failure message and the names left in the folder. The encoding tests compare the output with
 * byte lists or with the plain formula worked out again in double. The failure tests force a real
 * cause, such as a file size limit, a tiny disk, a read-only folder or a killed child process, and
 * check both the message and that the earlier contents are intact. Limits and signal handling
 * belong to the whole process, so they are restored afterwards or changed only in a forked child.
 * Temporary names and isSameFile are also tested directly.
 */
#include "audiofile/WavWriter.hpp"
#include "audiofile/ExportPaths.hpp"
#include "audiofile/FileMessages.hpp"
#include "audiofile/WavFolder.hpp"
#include "support/CaseNames.hpp"
#include "support/Checks.hpp"
#include "support/SmallFilesystem.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>

#include <climits>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ensemble {
namespace {

using testsupport::failureOf;

using testsupport::Bytes;
using testsupport::ScratchDir;

// Reads four bytes, lowest first: 0x24 0x65 0x04 0x00 gives 0x00046524 = 288036. The top byte is
// cast before its shift because a promoted int could not hold 0x80 << 24. The caller must make
// sure that at + 3 lies inside `b`.
uint32_t le32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// The samples are interleaved, left then right, so two floats make one frame. The count is not
// checked here, which lets the refusal cases build songs with an empty or odd list.
Audio stereo(uint32_t rate, std::vector<float> samples) {
    Audio a;
    a.rate = rate;
    a.samples = std::move(samples);
    return a;
}

const std::string kIncomplete = kMsgIncompleteOldKept;

// 96000 floats are 48000 frames of 2 channels at 3 bytes, so 288000 bytes of data follow the
// 44-byte header, 288044 in all. The RIFF size at offset 4 leaves out the first 8 bytes and is
// therefore 288036.
TEST(WavWriter, OneSecondAt48kHasTheExactHeader) {
    ScratchDir dir("writer-header");
    const std::string target = dir.file("out.wav");
    writeWavFile(target, stereo(48000, std::vector<float>(96000, 0.25f)), 1.0f);
    const Bytes b = testsupport::readFile(target);
    ASSERT_EQ(b.size(), 288044u);
    // Numbers are stored low byte first: 0x80 0xBB is the rate 48000, and 0x00 0x65 0x04 0x00 is
    // 288000, which appears both as bytes per second and as the data size because the song lasts
    // exactly one second. The 6 is the bytes in a frame, the 24 the bits in a sample.
    const Bytes expectedHeader = {'R', 'I', 'F',  'F',  0x24, 0x65, 0x04, 0x00, 'W',  'A',  'V',
                                  'E', 'f', 'm',  't',  ' ',  16,   0,    0,    0,    1,    0,
                                  2,   0,   0x80, 0xBB, 0x00, 0x00, 0x00, 0x65, 0x04, 0x00, 6,
                                  0,   24,  0,    'd',  'a',  't',  'a',  0x00, 0x65, 0x04, 0x00};
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 44), expectedHeader);
    EXPECT_EQ(le32(b, 4), 288036u);
    EXPECT_EQ(le32(b, 28), 288000u);
    EXPECT_EQ(le32(b, 40), 288000u);
    // Nothing but the folder's one new file.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.wav"});
}

struct SampleCase {
    const char* what;
    float sample;
    float gain;
    // The three bytes expected for the first sample, after gain, clamping and rounding.
    Bytes bytes;
};

class WriterSamples : public ::testing::TestWithParam<SampleCase> {};

// Writes a single frame with the case's value on the left and zero on the right, so the file is 44
// + 6 = 50 bytes. The right sample must stay zero whatever the gain, which also shows that the
// left one did not spill into its neighbour.
TEST_P(WriterSamples, EncodesAs24BitLittleEndian) {
    const SampleCase& c = GetParam();
    ScratchDir dir("writer-sample");
    const std::string target = dir.file("s.wav");
    writeWavFile(target, stereo(44100, {c.sample, 0.0f}), c.gain);
    const Bytes b = testsupport::readFile(target);
    ASSERT_EQ(b.size(), 50u);
    EXPECT_EQ(Bytes(b.begin() + 44, b.begin() + 47), c.bytes) << c.what;
    EXPECT_EQ(Bytes(b.begin() + 47, b.end()), (Bytes{0, 0, 0}));
}

// Computes the code expected for 0.5 at -36 dB, about 0.01585 * 0.5 * 8388607, which rounds to
// 66475. The gain is raised in float, exactly as the case passes it to the writer, and only then
// widened to double.
uint32_t minus36dBCode() {
    const float gain = std::pow(10.0f, 0.05f * -36.0f);
    return static_cast<uint32_t>(std::lround(double(gain) * 0.5 * 8388607.0));
}

// Keeps the low three bytes, lowest first: 66475 is 0x0103AB and becomes AB 03 01.
Bytes le24(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterSamples,
    ::testing::Values(SampleCase{"full scale", 1.0f, 1.0f, {0xF7, 0xFF, 0x7F}},
                      SampleCase{"negative full scale", -1.0f, 1.0f, {0x09, 0x00, 0x80}},
                      SampleCase{"2097151.75 rounds up", 0.5f, 0.5f, {0x00, 0x00, 0x20}},
                      SampleCase{"4194303.5 rounds away from zero", 0.5f, 1.0f, {0x00, 0x00, 0x40}},
                      SampleCase{"-4194303.5 rounds away from zero", -0.5f, 1.0f, {0x00, 0x00, 0xC0}},
                      SampleCase{"above full scale is clamped", 3.0f, 1.0f, {0xF7, 0xFF, 0x7F}},
                      SampleCase{"gain clamps after scaling", 0.6f, 2.0f, {0xF7, 0xFF, 0x7F}},
                      SampleCase{"one step", 1.0f / 8388607.0f, 1.0f, {0x01, 0x00, 0x00}},
                      SampleCase{"minus one step", -1.0f / 8388607.0f, 1.0f, {0xFF, 0xFF, 0xFF}},
                      SampleCase{"zero gain writes silence", 0.9f, 0.0f, {0, 0, 0}},
                      SampleCase{"negative zero gain is accepted", 0.9f, -0.0f, {0, 0, 0}},
                      SampleCase{"-36 dB", 0.5f, std::pow(10.0f, 0.05f * -36.0f), le24(minus36dBCode())}),
    testsupport::namedBy(&SampleCase::what));

// Every sample through the plain formula: scale in double, clamp, x8388607, halves away from zero.
TEST(WavWriter, ManySamplesMatchThePlainFormula) {
    // A fixed seed gives the same samples on each run, so a reported index can be looked up again.
    // The range goes past 1 so that the clamp is reached even at gain 1.
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> wide(-1.3f, 1.3f);
    std::vector<float> samples = {0.5f, -0.5f, 0.0f, -0.0f, 1.0f, -1.0f, 1e-9f, -1e-9f, 0.25f, -0.75f};
    // Values half a step from a whole code, from -39.5 to 40.5 steps, where a different rounding
    // rule shows first. Narrowing to float can move them slightly off the exact tie, which the
    // formula below sees as well because it starts from the same floats.
    for (int step = -40; step <= 40; ++step)
        samples.push_back(static_cast<float>((step + 0.5) / 8388607.0));
    // Fills up to an even count, since the writer refuses half a frame.
    while (samples.size() < 10000)
        samples.push_back(wide(gen));
    for (float gain : {1.0f, 0.5f, 0.2511886f, 1.7f}) {
        ScratchDir dir("writer-formula");
        writeWavFile(dir.file("f.wav"), stereo(44100, samples), gain);
        const Bytes b = testsupport::readFile(dir.file("f.wav"));
        ASSERT_EQ(b.size(), 44 + 3 * samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            // The product of two floats fits a double exactly, so scaling adds no rounding of its
            // own. Multiplying in float could tip a value near a tie to the neighbouring code.
            double y = std::max(std::min(double(samples[i]) * double(gain), 0.999999), -0.999999) * 8388607.0;
            // Goes through int32_t because converting a negative double straight to an unsigned
            // type is undefined. A code of -1 becomes 0xFFFFFFFF, and the mask below keeps the FF
            // FF FF that is stored.
            const uint32_t code = static_cast<uint32_t>(static_cast<int32_t>(std::round(y)));
            const size_t at = 44 + 3 * i;
            ASSERT_EQ(b[at] | b[at + 1] << 8 | b[at + 2] << 16, code & 0xFFFFFF)
                << "sample " << i << " = " << samples[i] << " gain " << gain;
        }
    }
}

// Records longer than the writer's block, and not a whole number of vector groups: every byte,
// the block seams included, as the plain formula gives it.
TEST(WavWriter, LongRecordsMatchThePlainFormulaAcrossBlocks) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> wide(-1.1f, 1.1f);
    // 300002 samples: split into groups of 4, 8 or 16 they leave 2 over, so the end of the record
    // takes the path for leftovers. The data comes to 900006 bytes.
    std::vector<float> samples(2 * 150001);
    for (float& x : samples)
        x = wide(gen);
    ScratchDir dir("writer-blocks");
    writeWavFile(dir.file("long.wav"), stereo(48000, samples), 0.75f);
    const Bytes b = testsupport::readFile(dir.file("long.wav"));
    ASSERT_EQ(b.size(), 44 + 3 * samples.size());
    EXPECT_EQ(le32(b, 40), 3 * samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        double y = std::max(std::min(double(samples[i]) * 0.75, 0.999999), -0.999999) * 8388607.0;
        const uint32_t code = static_cast<uint32_t>(static_cast<int32_t>(std::round(y)));
        const size_t at = 44 + 3 * i;
        ASSERT_EQ(b[at] | b[at + 1] << 8 | b[at + 2] << 16, code & 0xFFFFFF) << "sample " << i;
    }
}

// Name of the case, number of floats, gain and expected message. The name is more than a label:
// the test body looks at it to decide which bad sample to plant.
class WriterRefusals : public ::testing::TestWithParam<std::tuple<const char*, size_t, float, std::string>> {
};

TEST_P(WriterRefusals, CreateNoFile) {
    const auto& [what, floats, gain, message] = GetParam();
    ScratchDir dir("writer-refuse");
    Audio audio = stereo(48000, std::vector<float>(floats, 0.1f));
    // These two strings must match the names in the case list exactly. If one is renamed on one
    // side only, the song stays valid and the case no longer tests a refusal. The NaN goes in the
    // middle and the infinity in the very last sample, so a check that stops early would miss it.
    if (std::string(what) == "nan sample")
        audio.samples[floats / 2] = std::numeric_limits<float>::quiet_NaN();
    if (std::string(what) == "infinite sample")
        audio.samples.back() = -std::numeric_limits<float>::infinity();
    // The init-capture gives the lambda its own copy of `gain`, because C++17 does not let a
    // lambda capture a structured binding by name.
    EXPECT_EQ(failureOf([&, gain = gain] { writeWavFile(dir.file("x.wav"), audio, gain); }), message) << what;
    EXPECT_TRUE(dir.entries().empty()) << what;
}

// kBad answers a wrong number of floats or an unusable gain; kBadSamples answers a song of valid
// shape that holds a NaN or an infinity.
const std::string kBad = kMsgExportInputInvalid;
const std::string kBadSamples = kMsgExportSamplesInvalid;

// In the large case 70000002 floats of 4 bytes take 280000008 bytes in memory. The count is even
// and the gain valid, so size alone is left as the reason to refuse. The case names contain
// spaces, which gtest does not accept in a test name, hence the conversion at the end.
INSTANTIATE_TEST_SUITE_P(Cases, WriterRefusals,
                         ::testing::Values(std::make_tuple("empty", size_t(0), 1.0f, kBad),
                                           std::make_tuple("one float", size_t(1), 1.0f, kBad),
                                           std::make_tuple("odd count", size_t(5), 1.0f, kBad),
                                           std::make_tuple("over 280 MB", size_t(70000002), 1.0f, kBad),
                                           std::make_tuple("negative gain", size_t(4), -0.5f, kBad),
                                           std::make_tuple("nan gain", size_t(4),
                                                           std::numeric_limits<float>::quiet_NaN(), kBad),
                                           std::make_tuple("infinite gain", size_t(4),
                                                           std::numeric_limits<float>::infinity(), kBad),
                                           std::make_tuple("nan sample", size_t(8), 1.0f, kBadSamples),
                                           std::make_tuple("infinite sample", size_t(8), 1.0f, kBadSamples)),
                         [](const auto& info) { return testsupport::identifier(std::get<0>(info.param)); });

// The old file, at 1000 bytes, is longer than the new one, so writing over it without cutting it
// would leave a tail and a size other than 50.
TEST(WavWriter, ReplacesAnExistingFile) {
    ScratchDir dir("writer-replace");
    const std::string target = dir.file("song.wav");
    testsupport::writeFile(target, Bytes(1000, 0xAB));
    writeWavFile(target, stereo(44100, {0.0f, 0.0f}), 1.0f);
    EXPECT_EQ(testsupport::readFile(target).size(), 50u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.wav"});
}

/** Binds a Unix socket at `path`, leaving its node behind; false when none can be made there. */
bool makeSocketNode(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An exact fit is refused too, as the path needs a terminating zero after it; the zeroed
    // address supplies that zero.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        socket >= 0 && ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (socket >= 0)
        ::close(socket);
    return bound;
}

/** The file type bits of `path` itself. */
mode_t typeOf(const std::string& path) {
    // Uses lstat so that a link reports itself, not what it points to: a link replaced by a
    // regular file shows up as a changed type. A missing path gives 0.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// A FIFO, a socket or a device at the target's name is not a file to replace: the export is
// refused with the reason and what is there stays what it was. A link to one is refused too.
// The device is a copy of /dev/null's node made here, never /dev/null itself.
TEST(WavWriter, RefusesATargetThatIsNoRegularFile) {
    ScratchDir dir("writer-not-regular");
    ASSERT_EQ(::mkfifo(dir.file("fifo.wav").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("fifo.wav", dir.file("link.wav").c_str()), 0);
    std::vector<std::string> targets = {"fifo.wav", "link.wav"};
    if (makeSocketNode(dir.file("socket.wav")))
        targets.push_back("socket.wav");
    else
        ADD_FAILURE() << "no socket could be bound in " << dir.path();
    if (::mknod(dir.file("null.wav").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        targets.push_back("null.wav");
    else
        std::printf("no device node made (not root, or nodev): the device case is left out\n");
    for (const std::string& name : targets) {
        SCOPED_TRACE(name);
        const mode_t before = typeOf(dir.file(name));
        // Opening a FIFO for writing normally waits for a reader, and there is none here, so a
        // writer that opened the target before checking its type would hang instead of failing.
        EXPECT_EQ(failureOf([&] {
                      writeWavFile(dir.file(name), stereo(44100, {0.1f, 0.1f}), 1.0f);
                  }),
                  kMsgTargetNotAFile);
        EXPECT_EQ(typeOf(dir.file(name)), before);
    }
    std::vector<std::string> expected = targets;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected) << "no temporary is left";
}

// The refusal names the reason, as the folder export does.
TEST(WavWriter, MissingFolderCannotBeWritten) {
    ScratchDir dir("writer-missing");
    testsupport::writeFile(dir.file("a-file"), Bytes(10, 0));
    // The first path has no parent at all, the second has a regular file where the folder should
    // be. The system reports these as different errors, yet both must give the same message.
    for (const char* target : {"nope/x.wav", "a-file/x.wav"})
        EXPECT_EQ(failureOf([&] {
                      writeWavFile(dir.file(target), stereo(44100, {0, 0}), 1.0f);
                  }),
                  kMsgFolderMissing)
            << target;
}

/** The message of a write that the file size limit cuts short part-way, like a full disk. */
std::string messageUnderFileSizeLimit(const std::string& target, const Audio& audio) {
    // By default SIGXFSZ kills the process when a write passes the limit; ignored, it lets the
    // write fail with an error the writer can report. Only the soft limit is lowered, since an
    // ordinary process could not raise the hard one again. Both settings are put back so that
    // later tests can write files longer than 20000 bytes.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 20000;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string message = failureOf([&] { writeWavFile(target, audio, 1.0f); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    return message;
}

// The song needs 288044 bytes and the limit allows 20000, so the failure comes after part of the
// data has been written. The old 777 bytes must survive unchanged.
TEST(WavWriter, ShortWriteKeepsTheOldFileAndLeavesNoTemporary) {
    ScratchDir dir("writer-short");
    const std::string target = dir.file("keep.wav");
    const Bytes old(777, 0x5A);
    testsupport::writeFile(target, old);

    EXPECT_EQ(messageUnderFileSizeLimit(target, stereo(48000, std::vector<float>(96000, 0.5f))), kIncomplete);
    EXPECT_EQ(testsupport::readFile(target), old);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.wav"});
}

// With nothing at the target there is no "previous file" to speak of.
TEST(WavWriter, ShortWriteWithoutAnOldFileSaysNothingWasSaved) {
    ScratchDir dir("writer-short-new");
    EXPECT_EQ(messageUnderFileSizeLimit(dir.file("new.wav"), stereo(48000, std::vector<float>(96000, 0.5f))),
              kMsgIncompleteNothingSaved);
    EXPECT_TRUE(dir.entries().empty());
}

TEST(WavWriter, FullDiskSaysSoAndKeepsWhatWasThere) {
    ScratchDir dir("writer-full");
    // Declared after `dir`, so it is destroyed first, while the folder it is mounted in still
    // exists.
    testsupport::SmallFilesystem disk(dir.file("disk"), 64);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a 64 KB tmpfs (needs root) to fill a disk";
    const Audio tooBig = stereo(48000, std::vector<float>(96000, 0.25f)); // 288 KB
    EXPECT_EQ(failureOf([&] { writeWavFile(disk.file("new.wav"), tooBig, 1.0f); }), kMsgDiskFullNothingSaved);
    EXPECT_TRUE(disk.entries().empty());

    // The old file is small enough to fit on the 64 KB disk, while the new song still is not. The
    // same failure now has to say that the old file was kept.
    const Bytes old(1000, 0x3C);
    testsupport::writeFile(disk.file("old.wav"), old);
    EXPECT_EQ(failureOf([&] { writeWavFile(disk.file("old.wav"), tooBig, 1.0f); }), kMsgDiskFullOldKept);
    EXPECT_EQ(testsupport::readFile(disk.file("old.wav")), old);
    EXPECT_EQ(disk.entries(), std::vector<std::string>{"old.wav"});
}

// The temporary name is longer than the target's; it must not push a long name past the limit.
TEST(WavWriter, NamesUpToTheSystemLimitAreWritten) {
    ScratchDir dir("writer-long");
    // Exactly NAME_MAX bytes with the extension. The second write covers the replacing path with
    // the same name, and one more character in front makes it too long.
    const std::string longest = std::string(NAME_MAX - 4, 'n') + ".wav";
    writeWavFile(dir.file(longest), stereo(44100, {0.1f, 0.1f}), 1.0f);
    writeWavFile(dir.file(longest), stereo(44100, {0.2f, 0.2f}), 1.0f); // and replaced
    EXPECT_EQ(dir.entries(), std::vector<std::string>{longest});
    EXPECT_EQ(failureOf([&] {
                  writeWavFile(dir.file("x" + longest), stereo(44100, {0, 0}), 1.0f);
              }),
              kMsgNameTooLong);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{longest});

    // The same for a name of characters of two to four bytes, whose temporary is cut inside them.
    for (const std::string character : {"ñ", "€", "𝄞"}) {
        // Builds a name of exactly NAME_MAX bytes. With NAME_MAX 255 and a 3-byte character, the
        // loop stops at 1 + 83 * 3 = 250 bytes, one 'x' in front makes 251, and the extension
        // brings it to 255. The loop never goes past NAME_MAX - 4, so the padding count cannot
        // wrap below zero.
        std::string name = std::string(1, 'x');
        while (name.size() + character.size() + 4 <= NAME_MAX)
            name += character;
        name.insert(0, NAME_MAX - 4 - name.size(), 'x');
        name += ".wav";
        ScratchDir wide("writer-long-utf8");
        writeWavFile(wide.file(name), stereo(44100, {0.1f, 0.1f}), 1.0f);
        writeWavFile(wide.file(name), stereo(44100, {0.2f, 0.2f}), 1.0f);
        EXPECT_EQ(wide.entries(), std::vector<std::string>{name}) << character;
    }
}

// A long name is shortened for its temporary between two characters, never inside one: a file
// system that checks names for valid UTF-8 would refuse half a character. Each character width
// is tried with the cut falling on each of its bytes.
TEST(TemporaryNames, LongNamesAreShortenedBetweenCharacters) {
    for (const std::string character : {"n", "ñ", "€", "𝄞"}) {
        // The leading letters shift the characters by 0 to 3 bytes against the place of the cut,
        // which covers the widest, 4-byte character.
        for (size_t lead = 0; lead < 4; ++lead) {
            std::string base(lead, 'a');
            while (base.size() + character.size() <= NAME_MAX)
                base += character;
            for (const bool hidden : {false, true}) {
                SCOPED_TRACE(character + " after " + std::to_string(lead) + (hidden ? ", hidden" : ""));
                const std::string name = baseNameOf(temporaryPathFor("/some/folder/" + base, hidden));
                EXPECT_TRUE(isExportTemporaryName(name)) << name;
                EXPECT_LE(name.size(), size_t(NAME_MAX));
                EXPECT_GT(name.size(), size_t(NAME_MAX - 4)); // at most a part of one character given up
                const size_t keptAt = hidden ? 1 : 0;
                // Takes the part of the original name that survived: after the one extra leading
                // character of a hidden name and before the last ".velmora-".
                const std::string kept = name.substr(keptAt, name.rfind(".velmora-") - keptAt);
                // Besides proving that something was cut, this keeps the index base[kept.size()]
                // below within the name.
                ASSERT_LT(kept.size(), base.size());
                EXPECT_EQ(base.compare(0, kept.size(), kept), 0);
                // In UTF-8 the bytes after a character's first have the form 10xxxxxx. The first
                // byte given up must not be one of them: for "€" (E2 82 AC), a cut before E2
                // passes, while one before 82 gives 0x80 and fails.
                EXPECT_NE(static_cast<unsigned char>(base[kept.size()]) & 0xC0, 0x80)
                    << "cut inside a character, after " << kept.size() << " bytes";
            }
        }
    }
}

// Sets both times one hour back, on a link itself rather than its target. Call it after the last
// write to the file, as writing makes the file fresh again. A failed ASSERT here returns from this
// helper only, not from the test that called it.
void makeOld(const std::string& path) {
    const timespec hourAgo{::time(nullptr) - 3600, 0};
    const timespec times[2] = {hourAgo, hourAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A killed export leaves its temporary file; the next export into the folder removes it, and
// only what is ours and abandoned: a temporary another export holds, a fresh one, and look-alike
// names stay.
TEST(WavWriter, NextExportSweepsTemporariesOfAKilledOne) {
    ScratchDir dir("writer-sweep");
    const std::string target = dir.file("take.wav");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Killed by the signal part-way through the data, as by SIGKILL: no clean-up runs.
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // The default action of SIGXFSZ ends the child at the 20000-byte limit, with the temporary
        // file partly written. The limits are set after the fork and so do not touch the parent.
        rlimit small{20000, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::signal(SIGXFSZ, SIG_DFL);
        writeWavFile(target, stereo(48000, std::vector<float>(96000, 0.5f)), 1.0f);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Confirms that the signal ended the child; reaching _exit(0) would mean the export had
    // finished and left nothing to sweep.
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> left = dir.entries();
    ASSERT_EQ(left.size(), 1u);
    ASSERT_TRUE(isExportTemporaryName(left[0])) << left[0];

    // A folder export killed while it wrote its slices leaves its hidden temporary folder.
    const pid_t folderChild = ::fork();
    ASSERT_GE(folderChild, 0);
    if (folderChild == 0) {
        // The folder is written but never published, and _exit skips the destructor, so its
        // temporary stays on disk.
        NewWavFolder folder(dir.file("Cortes"));
        folder.write(sliceFiles({stereo(44100, {0.1f, 0.1f}), stereo(44100, {0.2f, 0.2f})}), 1.0f);
        ::_exit(0); // no clean-up runs
    }
    ASSERT_EQ(::waitpid(folderChild, &status, 0), folderChild);
    // The first leftover and the new hidden folder. Both are then aged, because a fresh temporary
    // is one the sweep must leave alone.
    ASSERT_EQ(dir.entries().size(), 2u);
    for (const std::string& name : dir.entries())
        makeOld(dir.file(name));
    // `held` is old but locked, `fresh` is unlocked but new: each has just one reason to be
    // spared. The look-alikes are old and unlocked, so only their names protect them: a letter in
    // place of a number, one number instead of two, no marker, and an ending after ".tmp".
    const std::string held = "other.wav.velmora-99-3.tmp";
    const std::string fresh = "fresh.wav.velmora-98-4.tmp";
    const std::vector<std::string> lookAlikes = {"notes.velmora-x-1.tmp", "song.velmora-12.tmp", "mine.tmp",
                                                 "a.velmora-1-2.tmp.wav"};
    for (const std::string& name : lookAlikes) {
        testsupport::writeFile(dir.file(name), Bytes(3, 2));
        makeOld(dir.file(name));
    }
    testsupport::writeFile(dir.file(held), Bytes(3, 2));
    makeOld(dir.file(held));
    testsupport::writeFile(dir.file(fresh), Bytes(3, 2));
    // A flock lock belongs to the open file description, so it also stands against another open in
    // this same process. The descriptor must stay open until the export below is done, because
    // closing it drops the lock.
    const int holder = ::open(dir.file(held).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    writeWavFile(target, stereo(44100, {0.1f, 0.1f}), 1.0f);
    ::close(holder);

    std::vector<std::string> expected = lookAlikes;
    expected.insert(expected.end(), {held, fresh, "take.wav"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
}

// A folder at the target makes the final rename fail. It is not an earlier file that was kept:
// nothing was saved, and the folder is left as it was.
TEST(WavWriter, FailedRenameLeavesNoTemporary) {
    // A file cannot be renamed over a directory, whether that is empty or not. The empty one is
    // tried because it could be removed without an error, and the test must notice if it were.
    for (const char* inside : {"/inside", ""}) {
        SCOPED_TRACE(*inside != '\0' ? "a folder with something in it" : "an empty folder");
        ScratchDir dir("writer-rename");
        const std::string target = dir.file("taken");
        std::filesystem::create_directories(target + inside);
        EXPECT_EQ(failureOf([&] {
                      writeWavFile(target, stereo(44100, {0.1f, 0.2f}), 1.0f);
                  }),
                  kMsgIncompleteNothingSaved);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken"});
        EXPECT_TRUE(std::filesystem::is_directory(target));
        EXPECT_EQ(testsupport::entriesOf(target).size(), *inside != '\0' ? 1u : 0u);
    }
}

// As root every folder is writable, so the refusal is only meaningful for an ordinary user:
// the write runs in a child process that has dropped to "nobody".
TEST(WavWriter, FolderWithoutWritePermission) {
    ScratchDir dir("writer-denied");
    const std::string target = dir.file("old.wav");
    const Bytes old(100, 0x11);
    testsupport::writeFile(target, old);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed before the user, since after giving up root the process may no
        // longer change it. Codes 77 and 78 mean that the case could not be set up and become
        // skips in the parent; 1 is a real failure.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(77);
        if (::access(dir.path().c_str(), X_OK) != 0)
            ::_exit(78); // cannot even reach the folder: the test would prove nothing
        const std::string message = failureOf([&] {
            writeWavFile(target, stereo(44100, {0.5f, 0.5f}), 1.0f);
        });
        ::_exit(message == kMsgNoWritePermission ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot switch to the unprivileged user 65534 to test a read-only folder";
    if (WEXITSTATUS(status) == 78)
        GTEST_SKIP() << "user 65534 cannot reach " << dir.path() << "; read-only folder not tested";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "wrong message or no failure when the folder is read-only";
    EXPECT_EQ(testsupport::readFile(target), old);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"old.wav"});
}

TEST(SameFile, ByTextOrByInode) {
    ScratchDir dir("samefile");
    const std::string a = dir.file("a.wav"), b = dir.file("b.wav"), link = dir.file("hard.wav"),
                      sym = dir.file("sym.wav");
    // Both files hold the same ten bytes, so an answer based on contents would wrongly match `a`
    // with `b`.
    testsupport::writeFile(a, Bytes(10, 1));
    testsupport::writeFile(b, Bytes(10, 1));
    ASSERT_EQ(::link(a.c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink(a.c_str(), sym.c_str()), 0);

    EXPECT_TRUE(isSameFile(a, a));
    EXPECT_TRUE(isSameFile(dir.file("missing"), dir.file("missing"))); // same text, no file needed
    EXPECT_TRUE(isSameFile(a, link));
    EXPECT_TRUE(isSameFile(sym, a));
    EXPECT_TRUE(isSameFile(a, dir.path() + "/./a.wav"));
    EXPECT_FALSE(isSameFile(a, b));
    // Tried in both orders, because either argument may be the one that does not exist.
    EXPECT_FALSE(isSameFile(a, dir.file("missing")));
    EXPECT_FALSE(isSameFile(dir.file("missing"), a));
}

} // namespace
} // namespace ensemble
