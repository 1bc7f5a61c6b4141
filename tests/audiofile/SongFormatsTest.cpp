// Songs in the formats read through libsndfile, and content that must be refused at once. The
// files are made at test time with sox and ffmpeg from a WAV that the WAV reader also loads, so
// lossless formats must give exactly the WAV's samples.
#include "audiofile/AudioFileReader.hpp"
#include "audiofile/FileMessages.hpp"
#include "audiofile/Mp3Decoder.hpp"
#include "audiofile/SndfileDecoder.hpp"
#include "audiofile/SongBytes.hpp"
#include "support/CaseNames.hpp"
#include "support/Checks.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace ensemble {
namespace {

using testsupport::ScratchDir;

const std::string kUnsupported = kMsgImportUnsupported;
const std::string kDuration = kMsgImportDuration;
const std::string kDamaged = damagedSongMessage("WAV");
const std::string kExtreme = extremeSongMessage("WAV");
const std::string kInvalid = kMsgNotASong;

std::string loadError(const std::string& path) {
    return testsupport::failureOf([&] { loadAudioFile(path); });
}

// What a case expects: the WAV's exact samples (lossless), a rate and length (lossy), or a message.
enum class Expect { SameAsWav, RateAndFrames, Message };

struct FormatCase {
    const char* name;
    const char* tool;        // the tool that makes the file: "sox", "ffmpeg" or "" (the shell)
    const char* format;      // the file format (sox) or encoder (ffmpeg) the tool must offer
    const char* source;      // sox options for the source WAV: rate, channels, encoding
    const char* sourceSynth; // sox effects that make its audio
    const char* convert;     // shell command from src.wav to the file, run in the scratch folder
    Expect expect;
    uint32_t rate = 0;
    uint64_t frames = 0;
    std::string message = {};
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

const char* const kTone = "synth 2 sine 300-3000 gain -3";

class SongFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SongFormats, LoadAsTheirSourceOrFailWithTheirMessage) {
    const FormatCase& c = GetParam();
    const std::string tool = c.tool;
    for (const std::string& needed : {std::string("sox"), tool})
        if (!needed.empty() && !testsupport::haveTool(needed))
            GTEST_SKIP() << "'" << needed << "' is not installed; the " << c.name << " file cannot be made";
    const std::string offers =
        tool == "sox" ? "sox -h | grep -qw " : "ffmpeg -hide_banner -encoders | grep -qw ";
    if (!tool.empty() && !testsupport::runShell(offers + c.format + " 2>/dev/null"))
        GTEST_SKIP() << "this " << tool << " cannot write " << c.format << "; the " << c.name
                     << " file cannot be made";
    ScratchDir dir(std::string("format-") + c.name);
    // The source options go before -n as well: sox counts a synth length in samples at the input rate.
    const std::string make =
        "cd '" + dir.path() + "' && half() { head -c $(($(stat -c %s whole) / 2)) whole > song; }" +
        " && sox -D " + c.source + " -n " + c.source + " src.wav " + c.sourceSynth + " && " + c.convert;
    ASSERT_TRUE(testsupport::runShell("(" + make + ") >/dev/null 2>&1"))
        << "fixture command failed: " << make;

    const std::string song = dir.file("song");
    if (c.expect == Expect::Message) {
        EXPECT_EQ(loadError(song), c.message);
        return;
    }
    const Audio audio = loadAudioFile(song);
    if (c.expect == Expect::SameAsWav) {
        const Audio source = loadAudioFile(dir.file("src.wav"));
        EXPECT_EQ(audio.rate, source.rate);
        EXPECT_EQ(audio.frames(), source.frames());
        EXPECT_EQ(audio.samples, source.samples);
    } else {
        EXPECT_EQ(audio.rate, c.rate);
        EXPECT_EQ(audio.frames(), c.frames);
        double energy = 0;
        for (float x : audio.samples)
            energy += double(x) * x;
        EXPECT_GT(energy / static_cast<double>(audio.samples.size()), 0.01); // the tone survived
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SongFormats,
    ::testing::Values(
        FormatCase{"flac16", "sox", "flac", "-r 44100 -c 2 -b 16", kTone, "sox src.wav -t flac song",
                   Expect::SameAsWav},
        FormatCase{"flac24Mono", "sox", "flac", "-r 48000 -c 1 -b 24", kTone, "sox src.wav -t flac song",
                   Expect::SameAsWav},
        FormatCase{"flacAfterId3Tag", "sox", "flac", "-r 44100 -c 2 -b 16", kTone,
                   "sox src.wav -t flac bare && { printf 'ID3\\003\\000\\000\\000\\000\\001\\000'; head -c "
                   "128 /dev/zero; "
                   "cat bare; } > song",
                   Expect::SameAsWav},
        FormatCase{"aiff", "sox", "aiff", "-r 22050 -c 2 -b 16", kTone, "sox src.wav -t aiff song",
                   Expect::SameAsWav},
        FormatCase{"aiffcFloat", "sox", "aifc", "-r 32000 -c 2 -e floating-point -b 32", kTone,
                   "sox src.wav -t aifc -e floating-point -b 32 song", Expect::SameAsWav},
        FormatCase{"caf24", "sox", "caf", "-r 96000 -c 2 -b 24", kTone, "sox src.wav -t caf song",
                   Expect::SameAsWav},
        FormatCase{"w64Mono", "sox", "w64", "-r 16000 -c 1 -b 16", kTone, "sox src.wav -t w64 song",
                   Expect::SameAsWav},
        FormatCase{"rf64", "ffmpeg", "pcm_s24le", "-r 48000 -c 2 -b 24", kTone,
                   "ffmpeg -loglevel error -i src.wav -c:a pcm_s24le -rf64 always -f wav song",
                   Expect::SameAsWav},
        // Vorbis and Opus keep the exact length through their granule positions; Opus always
        // decodes at 48 kHz.
        FormatCase{"oggVorbis", "sox", "vorbis", "-r 44100 -c 2 -b 16", kTone, "sox src.wav -t vorbis song",
                   Expect::RateAndFrames, 44100, 88200},
        FormatCase{"opus", "ffmpeg", "libopus", "-r 48000 -c 2 -b 16", kTone,
                   "ffmpeg -loglevel error -i src.wav -c:a libopus -f ogg song", Expect::RateAndFrames, 48000,
                   96000},
        // Five seconds of digital silence: the silence itself, not minutes of it through the MP3 path.
        FormatCase{"silentAiff", "sox", "aiff", "-r 44100 -c 2 -b 16", "trim 0 5", "sox src.wav -t aiff song",
                   Expect::SameAsWav},
        FormatCase{"alacM4a", "ffmpeg", "alac", "-r 44100 -c 2 -b 16", kTone,
                   "ffmpeg -loglevel error -i src.wav -c:a alac -f ipod song", Expect::Message, 0, 0,
                   kMsgIsoMediaUnsupported},
        FormatCase{"randomBytes", "", "", "-r 16000 -c 1 -b 16", kTone, "head -c 300000 /dev/urandom > song",
                   Expect::Message, 0, 0, kMsgNotAudio},
        FormatCase{"flacSixChannels", "sox", "flac", "-r 44100 -c 6 -b 16", kTone, "sox src.wav -t flac song",
                   Expect::Message, 0, 0, unsupportedSongMessage("FLAC")},
        FormatCase{"flac8k", "sox", "flac", "-r 8000 -c 1 -b 16", kTone, "sox src.wav -t flac song",
                   Expect::Message, 0, 0, unsupportedSongMessage("FLAC")},
        FormatCase{"aiffShortest", "sox", "aiff", "-r 44100 -c 2 -b 16", "synth 4410s sine 440",
                   "sox src.wav -t aiff song", Expect::SameAsWav},
        FormatCase{"aiffTooShort", "sox", "aiff", "-r 44100 -c 2 -b 16", "synth 4409s sine 440",
                   "sox src.wav -t aiff song", Expect::Message, 0, 0, kDuration},
        FormatCase{"flacTooLong", "sox", "flac", "-r 16000 -c 1 -b 16", "synth 9600001s sine 440",
                   "sox src.wav -t flac song", Expect::Message, 0, 0, kDuration},
        FormatCase{"flacCutShort", "sox", "flac", "-r 44100 -c 2 -b 16", "synth 2 whitenoise",
                   "sox src.wav -t flac whole && head -c 100000 whole > song", Expect::Message, 0, 0,
                   damagedSongMessage("FLAC")},
        // Metadata is never handed to the decoding library: a comment block claiming two billion
        // comments (which the library tried to hold, and failed on) changes nothing.
        FormatCase{"flacHugeComment", "sox", "flac", "-r 44100 -c 2 -b 16", kTone,
                   "sox src.wav -t flac bare && { head -c 42 bare; printf '\\004\\000\\000\\154'; "
                   "printf '\\000\\000\\000\\000\\377\\377\\377\\177'; head -c 100 /dev/zero; "
                   "tail -c +43 bare; } > song",
                   Expect::SameAsWav},
        // Written to a pipe, a FLAC stores no length: it is read to its end within the limits.
        FormatCase{"flacWithoutLength", "ffmpeg", "flac", "-r 44100 -c 2 -b 16", kTone,
                   "ffmpeg -loglevel error -i src.wav -f flac pipe: > song", Expect::SameAsWav},
        FormatCase{"flacWithoutLengthShortest", "ffmpeg", "flac", "-r 44100 -c 1 -b 16",
                   "synth 4410s sine 440", "ffmpeg -loglevel error -i src.wav -f flac pipe: > song",
                   Expect::SameAsWav},
        FormatCase{"flacWithoutLengthTooShort", "ffmpeg", "flac", "-r 44100 -c 2 -b 16",
                   "synth 4409s sine 440", "ffmpeg -loglevel error -i src.wav -f flac pipe: > song",
                   Expect::Message, 0, 0, kDuration},
        FormatCase{"flacWithoutLengthTooLong", "ffmpeg", "flac", "-r 16000 -c 1 -b 16",
                   "synth 9600001s sine 440", "ffmpeg -loglevel error -i src.wav -f flac pipe: > song",
                   Expect::Message, 0, 0, kDuration},
        // A song cut short is refused in every format, with the format's name: never loaded
        // shorter with no word. "half" keeps the first half of the file "whole".
        FormatCase{"wavCutShort", "sox", "wav", "-r 44100 -c 2 -b 16", kTone, "cp src.wav whole && half",
                   Expect::Message, 0, 0, damagedSongMessage("WAV")},
        FormatCase{"aiffCutShort", "sox", "aiff", "-r 44100 -c 2 -b 16", kTone,
                   "sox src.wav -t aiff whole && half", Expect::Message, 0, 0, damagedSongMessage("AIFF")},
        FormatCase{"cafCutShort", "sox", "caf", "-r 44100 -c 2 -b 16", kTone,
                   "sox src.wav -t caf whole && half", Expect::Message, 0, 0, damagedSongMessage("CAF")},
        FormatCase{"w64CutShort", "sox", "w64", "-r 44100 -c 2 -b 16", kTone,
                   "sox src.wav -t w64 whole && half", Expect::Message, 0, 0, damagedSongMessage("W64")},
        FormatCase{"rf64CutShort", "ffmpeg", "pcm_s24le", "-r 48000 -c 2 -b 24", kTone,
                   "ffmpeg -loglevel error -i src.wav -c:a pcm_s24le -rf64 always -f wav whole && half",
                   Expect::Message, 0, 0, damagedSongMessage("RF64")},
        FormatCase{"oggVorbisCutShort", "sox", "vorbis", "-r 44100 -c 2 -b 16", "synth 20 whitenoise",
                   "sox src.wav -t vorbis whole && half", Expect::Message, 0, 0, damagedSongMessage("Ogg")},
        FormatCase{"opusCutShort", "ffmpeg", "libopus", "-r 48000 -c 2 -b 16", "synth 20 whitenoise",
                   "ffmpeg -loglevel error -i src.wav -c:a libopus -f ogg whole && half", Expect::Message, 0,
                   0, damagedSongMessage("Ogg")},
        FormatCase{"mp3CutShort", "ffmpeg", "libmp3lame", "-r 44100 -c 2 -b 16", kTone,
                   "ffmpeg -loglevel error -i src.wav -c:a libmp3lame -f mp3 whole && half", Expect::Message,
                   0, 0, damagedSongMessage("MP3")},
        // Written to a pipe, a WAV cannot store its data size and holds a placeholder there
        // (sox 0x7FFFF000, ffmpeg 0xFFFFFFFF): every sample is present and loads.
        FormatCase{"wavFromPipeSox", "sox", "wav", "-r 44100 -c 2 -b 16", kTone,
                   "sox src.wav -t wav - > song", Expect::SameAsWav},
        FormatCase{"wavFromPipeFfmpeg", "ffmpeg", "pcm_s16le", "-r 44100 -c 2 -b 16", kTone,
                   "ffmpeg -loglevel error -i src.wav -f wav pipe: > song", Expect::SameAsWav},
        // A broken header is named as the format it claims; files that are no audio say so.
        FormatCase{"aiffZeroChannels", "sox", "aiff", "-r 44100 -c 2 -b 16", kTone,
                   "sox src.wav -t aiff song && at=$(grep -abo COMM song | head -n1 | cut -d: -f1) && "
                   "printf '\\000\\000' | dd of=song bs=1 seek=$((at + 8)) conv=notrunc",
                   Expect::Message, 0, 0, damagedSongMessage("AIFF")},
        FormatCase{"program", "", "", "-r 16000 -c 1 -b 16", kTone,
                   "head -c 2000000 \"$(command -v sox)\" > song", Expect::Message, 0, 0, kMsgNotAudio},
        FormatCase{"text", "", "", "-r 16000 -c 1 -b 16", kTone, "seq 1 100000 > song", Expect::Message, 0, 0,
                   kMsgNotAudio}),
    testsupport::namedBy(&FormatCase::name));

// Float containers may hold values no integer file can; they get the WAV reader's level test.
// These files are written with libsndfile itself, since sox cannot store such values.
TEST(SongFormatLevels, FloatValuesBeyondEightOrNotFiniteAreRefused) {
    ScratchDir dir("format-levels");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        int format;
        float value;
        const char* expected; // the kind its refusal names, or nullptr when it loads
    } cases[] = {
        {"peak8.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 8.0f, nullptr},
        {"above8.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 8.000001f, "CAF"},
        {"nan.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, nan, "AIFF"},
        {"minusInf.w64", SF_FORMAT_W64 | SF_FORMAT_DOUBLE, -inf, "W64"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = c.format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << c.name << ": " << sf_strerror(nullptr);
        std::vector<float> samples(2 * 4410, 0.25f);
        samples[2 * 3000 + 1] = c.value;
        ASSERT_EQ(sf_writef_float(file, samples.data(), 4410), 4410);
        sf_close(file);
        if (c.expected == nullptr) {
            const Audio audio = loadAudioFile(path);
            ASSERT_EQ(audio.frames(), 4410u) << c.name;
            EXPECT_EQ(audio.samples[2 * 3000 + 1], c.value) << c.name;
        } else {
            EXPECT_EQ(loadError(path), extremeSongMessage(c.expected)) << c.name;
        }
    }
}

// A file cut short while it loads (a download or copy still running, a disk filling up) is
// refused as cut short: never loaded as its first part.
TEST(SongCutWhileLoading, IsRefusedAsCutShort) {
    for (const char* tool : {"sox", "lame"})
        if (!testsupport::haveTool(tool))
            GTEST_SKIP() << "'" << tool << "' is not installed; the songs cannot be made";
    ScratchDir dir("format-cut-while-loading");
    ASSERT_TRUE(
        testsupport::runShell("cd '" + dir.path() +
                              "' && sox -D -r 44100 -c 2 -n -b 16 src.wav synth 5 whitenoise gain -6 && "
                              "lame --quiet -b 128 src.wav song.mp3 && sox src.wav -t flac song.flac "
                              ">/dev/null 2>&1"));
    const struct {
        const char* file;
        const char* kind;
        Audio (*decode)(SongBytes&);
    } cases[] = {{"song.mp3", "MP3", [](SongBytes& b) { return decodeMp3(b); }},
                 {"song.flac", "FLAC", [](SongBytes& b) { return decodeWithSndfile(b); }}};
    for (const auto& c : cases) {
        const std::string path = dir.file(c.file);
        SongBytes bytes = SongBytes::openSong(path);
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() / 2)), 0);
        EXPECT_EQ(testsupport::failureOf([&] { c.decode(bytes); }), damagedSongMessage(c.kind)) << c.file;
    }
}

// Ogg pages rebuilt around a comment of a chosen size, with their checksums, the way a tagger
// writes a large tag or cover picture into an Ogg Vorbis file.
uint32_t oggChecksum(const uint8_t* bytes, size_t count) {
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < count; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ bytes[i]) & 0xFF];
    return crc;
}

testsupport::Bytes withOggComment(const testsupport::Bytes& ogg, size_t commentSize) {
    using testsupport::Bytes;
    struct Page {
        Bytes header; // 27 bytes
        Bytes lacing;
        Bytes body;
    };
    std::vector<Page> pages;
    for (size_t at = 0; at + 27 <= ogg.size();) {
        Page page{Bytes(ogg.begin() + at, ogg.begin() + at + 27), {}, {}};
        page.lacing.assign(ogg.begin() + at + 27, ogg.begin() + at + 27 + ogg[at + 26]);
        size_t body = 0;
        for (uint8_t v : page.lacing)
            body += v;
        const size_t start = at + 27 + page.lacing.size();
        page.body.assign(ogg.begin() + start, ogg.begin() + start + body);
        pages.push_back(page);
        at = start + body;
    }
    // The three header packets: identification, comment, setup; they end on a page of their own.
    std::vector<Bytes> packets(1);
    size_t headerPages = 0;
    for (size_t p = 0; packets.size() <= 3; ++p) {
        size_t o = 0;
        for (uint8_t v : pages[p].lacing) {
            packets.back().insert(packets.back().end(), pages[p].body.begin() + o,
                                  pages[p].body.begin() + o + v);
            o += v;
            if (v < 255)
                packets.emplace_back();
        }
        headerPages = p + 1;
    }
    const Bytes& old = packets[1];
    const uint32_t vendorSize = old[7] | old[8] << 8 | old[9] << 16 | uint32_t(old[10]) << 24;
    Bytes comment(old.begin(), old.begin() + 11 + vendorSize);
    testsupport::appendLe(comment, 1, 4);
    testsupport::appendLe(comment, commentSize, 4);
    comment.push_back('A');
    comment.push_back('=');
    comment.resize(comment.size() + commentSize - 2, 'x');
    comment.push_back(1); // framing bit

    std::vector<Page> rebuilt{pages[0]};
    Bytes lacing, data;
    for (const Bytes* packet : {&comment, &packets[2]}) {
        lacing.insert(lacing.end(), packet->size() / 255, 255);
        lacing.push_back(static_cast<uint8_t>(packet->size() % 255));
        data.insert(data.end(), packet->begin(), packet->end());
    }
    size_t used = 0;
    for (size_t l = 0; l < lacing.size(); l += 255) {
        Page page{pages[1].header,
                  Bytes(lacing.begin() + l, lacing.begin() + std::min(lacing.size(), l + 255)),
                  {}};
        size_t body = 0;
        for (uint8_t v : page.lacing)
            body += v;
        page.body.assign(data.begin() + used, data.begin() + used + body);
        used += body;
        page.header[5] = l > 0 && lacing[l - 1] == 255 ? 1 : 0;
        std::fill(page.header.begin() + 6, page.header.begin() + 14, 0); // granule position 0
        rebuilt.push_back(page);
    }
    rebuilt.insert(rebuilt.end(), pages.begin() + headerPages, pages.end());
    Bytes out;
    for (size_t n = 0; n < rebuilt.size(); ++n) {
        Page& page = rebuilt[n];
        for (int b = 0; b < 4; ++b) {
            page.header[18 + b] = static_cast<uint8_t>(n >> (8 * b));
            page.header[22 + b] = 0;
        }
        page.header[26] = static_cast<uint8_t>(page.lacing.size());
        Bytes whole = testsupport::concat({page.header, page.lacing, page.body});
        const uint32_t crc = oggChecksum(whole.data(), whole.size());
        for (int b = 0; b < 4; ++b)
            whole[22 + b] = static_cast<uint8_t>(crc >> (8 * b));
        out.insert(out.end(), whole.begin(), whole.end());
    }
    return out;
}

// A comment the product never shows is not read into memory a few times over (a 251 MB one took
// 788 MB): up to the bound the song loads as before, beyond it the file is refused at once.
TEST(SongMetadata, AnOggCommentBeyondTheBoundIsRefusedBeforeItIsRead) {
    if (!testsupport::haveTool("sox") || !testsupport::runShell("sox -h | grep -qw vorbis"))
        GTEST_SKIP() << "sox cannot write Ogg Vorbis here";
    ScratchDir dir("format-ogg-comment");
    ASSERT_TRUE(
        testsupport::runShell("cd '" + dir.path() +
                              "' && sox -D -r 44100 -c 2 -n -b 16 src.wav synth 2 sine 440 gain -3 && "
                              "sox src.wav -t vorbis song.ogg >/dev/null 2>&1"));
    const testsupport::Bytes ogg = testsupport::readFile(dir.file("song.ogg"));
    const uint64_t frames = loadAudioFile(dir.file("song.ogg")).frames();
    testsupport::writeFile(dir.file("tagged.ogg"), withOggComment(ogg, 100000));
    EXPECT_EQ(loadAudioFile(dir.file("tagged.ogg")).frames(), frames);
    testsupport::writeFile(dir.file("huge.ogg"), withOggComment(ogg, (size_t(16) << 20) + 1));
    EXPECT_EQ(loadError(dir.file("huge.ogg")), kMsgOggCommentTooLarge);
}

} // namespace
} // namespace ensemble
