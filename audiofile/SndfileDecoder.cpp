#include "SndfileDecoder.hpp"

#include "ImportMessages.hpp"
#include "SampleBuffer.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace ensemble {

namespace {

constexpr sf_count_t kBlockFrames = 65536;

bool hasAt(const uint8_t* head, size_t size, size_t offset, const char* text) {
    const size_t n = std::strlen(text);
    return offset + n <= size && std::memcmp(head + offset, text, n) == 0;
}

// libsndfile reads through these callbacks, so the file is pulled piece by piece like a WAV.
struct SongCursor {
    SongBytes& bytes;
    sf_count_t position;
};

sf_count_t songLength(void* user) {
    return static_cast<sf_count_t>(static_cast<SongCursor*>(user)->bytes.size());
}

sf_count_t seekInSong(sf_count_t offset, int whence, void* user) {
    auto* cursor = static_cast<SongCursor*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = cursor->position;
    else if (whence == SEEK_END)
        base = static_cast<sf_count_t>(cursor->bytes.size());
    const sf_count_t target = base + offset;
    if (target < 0)
        return -1;
    cursor->position = target;
    return target;
}

sf_count_t readFromSong(void* into, sf_count_t count, void* user) {
    auto* cursor = static_cast<SongCursor*>(user);
    if (count <= 0)
        return 0;
    const size_t n =
        cursor->bytes.copy(static_cast<uint64_t>(cursor->position), into, static_cast<size_t>(count));
    cursor->position += static_cast<sf_count_t>(n);
    return static_cast<sf_count_t>(n);
}

sf_count_t refuseWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t tellInSong(void* user) {
    return static_cast<SongCursor*>(user)->position;
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

/** libsndfile reading the song through `cursor`, which must outlive the handle. A container it
    cannot open (a codec it lacks, a broken header) is treated like any other content that is
    no song we decode. */
SndfileHandle openWithSndfile(SongCursor& cursor, SF_INFO& info) {
    SF_VIRTUAL_IO io{songLength, seekInSong, readFromSong, refuseWrite, tellInSong};
    SndfileHandle file(sf_open_virtual(&io, SFM_READ, &info, &cursor));
    if (!file)
        throw std::runtime_error(kMsgNotASong);
    return file;
}

// Also false for NaN, so one comparison covers both tests.
bool isAcceptable(float v) {
    return std::fabs(v) <= 8.0f;
}

// Checks a decoded block and spreads it to stereo in place: `out` holds `frames` frames of
// `channels` floats at its start and has room for the stereo frames.
void finishBlock(float* out, sf_count_t frames, int channels) {
    bool acceptable = true;
    for (sf_count_t i = 0; i < frames * channels; ++i)
        acceptable &= isAcceptable(out[i]);
    if (!acceptable)
        throw std::runtime_error(kMsgImportExtreme);
    if (channels == 1)
        for (sf_count_t f = frames; f-- > 0;)
            out[2 * f] = out[2 * f + 1] = out[f];
}

// Reads a stream of unknown length block by block until it ends, refusing it as soon as it
// passes the longest song, and at the end if it is shorter than the shortest.
Audio decodeToTheEnd(SNDFILE* file, uint64_t rate, int channels) {
    const uint64_t longest = rate * 600;
    SampleBuffer audio(static_cast<uint32_t>(rate), 0);
    for (;;) {
        // One frame past the longest song is enough to tell that it is too long.
        const uint64_t want = std::min<uint64_t>(kBlockFrames, longest + 1 - audio.frames());
        float* out = audio.append(want);
        const sf_count_t got = sf_readf_float(file, out, static_cast<sf_count_t>(want));
        if (got < 0)
            throw std::runtime_error(kMsgImportDamaged);
        finishBlock(out, got, channels);
        if (static_cast<uint64_t>(got) < want) {
            audio.keepFirst(audio.frames() - (want - static_cast<uint64_t>(got)));
            break;
        }
        if (audio.frames() > longest)
            throw std::runtime_error(kMsgImportDuration);
    }
    if (audio.frames() < rate / 10)
        throw std::runtime_error(kMsgImportDuration);
    return audio.finish();
}

} // namespace

bool isSndfileSong(const uint8_t* head, size_t size) {
    return hasAt(head, size, 0, "fLaC") || hasAt(head, size, 0, "OggS") || hasAt(head, size, 0, "caff") ||
           (hasAt(head, size, 0, "FORM") && (hasAt(head, size, 8, "AIFF") || hasAt(head, size, 8, "AIFC"))) ||
           (hasAt(head, size, 0, "riff") && hasAt(head, size, 24, "wave")) ||
           // The 64-bit form of WAV, which some recorders and hosts write whatever the size.
           ((hasAt(head, size, 0, "RF64") || hasAt(head, size, 0, "BW64")) && hasAt(head, size, 8, "WAVE"));
}

SongSource describeWithSndfile(SongBytes& bytes) {
    SongCursor cursor{bytes, 0};
    SF_INFO info{};
    const SndfileHandle file = openWithSndfile(cursor, info);
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return {info.channels, "pcm8"};
    case SF_FORMAT_PCM_16:
        return {info.channels, "pcm16"};
    case SF_FORMAT_PCM_24:
        return {info.channels, "pcm24"};
    case SF_FORMAT_PCM_32:
        return {info.channels, "pcm32"};
    case SF_FORMAT_FLOAT:
        return {info.channels, "float32"};
    case SF_FORMAT_DOUBLE:
        return {info.channels, "float64"};
    case SF_FORMAT_VORBIS:
        return {info.channels, "vorbis"};
    case SF_FORMAT_OPUS:
        return {info.channels, "opus"};
    case SF_FORMAT_ULAW:
        return {info.channels, "ulaw"};
    case SF_FORMAT_ALAW:
        return {info.channels, "alaw"};
    default:
        return {info.channels, "other"};
    }
}

Audio decodeWithSndfile(SongBytes& bytes) {
    SongCursor cursor{bytes, 0};
    SF_INFO info{};
    const SndfileHandle file = openWithSndfile(cursor, info);
    if ((info.channels != 1 && info.channels != 2) || info.samplerate < 16000 || info.samplerate > 96000)
        throw std::runtime_error(kMsgImportUnsupported);
    const uint64_t rate = static_cast<uint64_t>(info.samplerate);
    // Integer encodings arrive scaled to [-1, 1) exactly as the WAV import scales them.
    sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    // A FLAC written to a pipe cannot go back to store its length, and libsndfile then reports
    // none (0 or its "unknown" count): such a song is read to its end within the same limits.
    if (info.frames == 0 || info.frames == SF_COUNT_MAX)
        return decodeToTheEnd(file.get(), rate, info.channels);
    // The header's length is checked against the limits before anything is decoded, as for a
    // WAV; a stream that then delivers fewer frames than it claims is refused as damaged.
    if (info.frames < 0 || static_cast<uint64_t>(info.frames) < rate / 10 ||
        static_cast<uint64_t>(info.frames) > rate * 600)
        throw std::runtime_error(kMsgImportDuration);
    const uint64_t frames = static_cast<uint64_t>(info.frames);

    SampleBuffer audio(static_cast<uint32_t>(rate), frames);
    for (uint64_t done = 0; done < frames;) {
        const sf_count_t want = static_cast<sf_count_t>(std::min<uint64_t>(kBlockFrames, frames - done));
        float* out = audio.append(static_cast<uint64_t>(want));
        const sf_count_t got = sf_readf_float(file.get(), out, want);
        if (got != want)
            throw std::runtime_error(kMsgImportDamaged);
        finishBlock(out, got, info.channels);
        done += static_cast<uint64_t>(got);
    }
    return audio.finish();
}

} // namespace ensemble
