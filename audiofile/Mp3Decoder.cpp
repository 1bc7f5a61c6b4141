// MP3 decoding through libmpg123, driven straight from the in-memory file.
#include "Mp3Decoder.hpp"
#include "BackHalfThread.hpp"
#include "FileMessages.hpp"
#include "Mp3DecoderThreads.hpp"
#include "MpegStream.hpp"
#include "SampleBuffer.hpp"
#include "SongCursor.hpp"
#include "SongLimits.hpp"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <sys/types.h>

namespace ensemble {

namespace {

const char* const kKind = "MP3";

constexpr size_t kBlockFrames = 4096;

// Real MP3s reach their first frame within an ID3v2 tag (skipped whole, however large) and a
// little padding. Searching further only finds chance sync words in data that is not MP3, and
// costs seconds on a large file of junk, so the first frame must start within this distance;
// later gaps inside the stream are skipped without limit.
constexpr long kFirstFrameSearch = 2L << 20;

mpg123_ssize_t readFromSong(void* handle, void* into, size_t count) {
    return static_cast<mpg123_ssize_t>(static_cast<SongCursor*>(handle)->read(into, count));
}

off_t seekInSong(void* handle, off_t offset, int whence) {
    return static_cast<off_t>(static_cast<SongCursor*>(handle)->seek(offset, whence));
}

struct HandleDeleter {
    void operator()(mpg123_handle* h) const { mpg123_delete(h); }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

Handle openDecoder(SongCursor& cursor) {
    int error = MPG123_OK;
    Handle h(mpg123_new(nullptr, &error));
    if (!h)
        throw std::runtime_error(kMsgNotASong);
    // These flags replace the defaults: no resampling, no float fallback, and no messages of the
    // library's own on stderr. Gapless trimming is taken from the Info/LAME header.
    mpg123_param(h.get(), MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0);
    mpg123_param(h.get(), MPG123_RESYNC_LIMIT, kFirstFrameSearch, 0);
    // Both channel counts must be allowed, or mono would be widened silently and a change of
    // channels mid-stream would never be seen.
    mpg123_format_none(h.get());
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(h.get(), readFromSong, seekInSong, nullptr) != MPG123_OK ||
        mpg123_open_handle(h.get(), &cursor) != MPG123_OK)
        throw std::runtime_error(kMsgNotASong);
    return h;
}

template <int Channels> void convertBlock(const int16_t* block, uint64_t frames, float* out) {
    bool acceptable = true;
    for (uint64_t f = 0; f < frames; ++f) {
        const float left = block[f * Channels] * (1.0f / 32768.0f);
        const float right = block[f * Channels + Channels - 1] * (1.0f / 32768.0f);
        // 16-bit values scaled by 2^-15 always lie within [-1, 1); the level test stays for any
        // decoder output that would not.
        acceptable &= isAcceptableSample(left);
        acceptable &= isAcceptableSample(right);
        out[2 * f] = left;
        out[2 * f + 1] = right;
    }
    if (!acceptable)
        throw std::runtime_error(extremeSongMessage(kKind));
}

/** An open decoder at the start of a scanned stream of a supported format. */
struct OpenStream {
    std::unique_ptr<SongCursor> cursor;
    Handle handle;
    long rate = 0;
    int channels = 0;
    /** Frames the scan of the frame headers found (0 when it could not tell). */
    uint64_t scannedFrames = 0;
};

OpenStream openStream(SharedSong& song) {
    OpenStream stream;
    stream.cursor = std::make_unique<SongCursor>(song);
    stream.handle = openDecoder(*stream.cursor);
    mpg123_handle* h = stream.handle.get();
    // Opening always succeeds; the first frame is only looked for here.
    int encoding = 0;
    if (mpg123_getformat(h, &stream.rate, &stream.channels, &encoding) != MPG123_OK)
        throw std::runtime_error(kMsgNotASong);
    if (!isSongLayout(stream.channels, stream.rate))
        throw std::runtime_error(unsupportedSongMessage(kKind));
    // Once in the stream, junk between frames is skipped however long it is.
    mpg123_param(h, MPG123_RESYNC_LIMIT, -1, 0);
    // The Info header's frame count is only a claim. A scan of the frame headers (no decoding)
    // gives the length the stream really has.
    if (mpg123_scan(h) == MPG123_OK && mpg123_length(h) > 0)
        stream.scannedFrames = static_cast<uint64_t>(mpg123_length(h));
    return stream;
}

/** Decodes from the stream's position until its end, a decoding error, or `limit` frames,
    converting each block to stereo floats at `place(frames)`. A change of rate or channel count
    throws. Returns the status that ended the run (MPG123_DONE at the end of the stream). */
template <class Place> int decodeBlocks(const OpenStream& stream, uint64_t limit, Place&& place) {
    mpg123_handle* h = stream.handle.get();
    const int channels = stream.channels;
    int16_t block[kBlockFrames * 2];
    uint64_t decoded = 0;
    for (;;) {
        const uint64_t want = std::min<uint64_t>(kBlockFrames, limit - decoded);
        if (want == 0)
            return MPG123_OK;
        size_t doneBytes = 0;
        const int status = mpg123_read(h, block, want * channels * sizeof(int16_t), &doneBytes);
        if (status == MPG123_NEW_FORMAT) {
            long newRate = 0;
            int newChannels = 0, encoding = 0;
            mpg123_getformat(h, &newRate, &newChannels, &encoding);
            if (newRate != stream.rate || newChannels != channels)
                throw std::runtime_error(kMsgMp3FormatChange);
        }
        const uint64_t frames = doneBytes / (sizeof(int16_t) * channels);
        if (frames > 0) {
            float* out = place(frames);
            if (channels == 2)
                convertBlock<2>(block, frames, out);
            else
                convertBlock<1>(block, frames, out);
            decoded += frames;
        }
        if (status == MPG123_NEW_FORMAT)
            continue;
        // A decoding error keeps what was decoded so far, like the end of the stream.
        if (status != MPG123_OK || frames == 0)
            return status == MPG123_OK ? MPG123_DONE : status;
    }
}

Audio decodeWhole(const OpenStream& stream) {
    const uint64_t maxFrames = longestSongFrames(static_cast<uint64_t>(stream.rate));
    SampleBuffer audio(static_cast<uint32_t>(stream.rate),
                       std::min<uint64_t>(stream.scannedFrames, maxFrames + kBlockFrames));
    decodeBlocks(stream, UINT64_MAX, [&](uint64_t frames) {
        if (audio.frames() + frames > maxFrames)
            throw std::runtime_error(kMsgMp3TooLong);
        return audio.append(frames);
    });
    return audio.finish();
}

// A long song decodes as two halves on two threads. The second decoder seeks to the middle and
// first decodes this many frames before it without keeping them, so the bit reservoir, the
// overlap of the transform and the synthesis filter bank hold exactly what the decoder of the
// whole stream has there, and the halves join without a seam.
constexpr long kPrimerFrames = 16;
constexpr uint64_t kSplitSeconds = 60;

/** The song decoded as two halves at once, or nothing when the halves do not give exactly what
    one pass would (an error or a change of format on the way, a length other than the scan's);
    the caller then decodes it in one pass, which also gives the right message. */
std::optional<Audio> decodeInHalves(SharedSong& song, const OpenStream& first) {
    const uint64_t total = first.scannedFrames;
    // The synthesis filter bank keeps a ring of 16 blocks and sums them in ring order, so where
    // the ring stands decides how the sums round. Starting the second decoder on a multiple of 16
    // frames puts it where the first decoder has it for MPEG-1 streams (1152-sample frames, all
    // music at 32 to 48 kHz); MPEG-2's half frames do not line up as reliably, and those streams
    // are low-rate and small, so they keep one pass.
    mpg123_frameinfo info{};
    if (mpg123_info(first.handle.get(), &info) != MPG123_OK || info.version != MPG123_1_0 || info.layer != 3)
        return std::nullopt;
    const int frameSamples = mpg123_spf(first.handle.get());
    const off_t splitFrame =
        frameSamples > 0 ? static_cast<off_t>(total / static_cast<uint64_t>(frameSamples) / 2) & ~off_t(15)
                         : 0;
    if (splitFrame < 2 * kPrimerFrames)
        return std::nullopt;
    SampleBuffer buffer(static_cast<uint32_t>(first.rate), total);
    // Where the samples go is known now; they may be written once the main thread has sized the
    // list.
    float* const base = buffer.append(0);
    std::promise<uint64_t> splitFound;
    std::future<uint64_t> splitSignal = splitFound.get_future();
    bool secondExact = false;
    // Whatever the second half fails with is dropped with the halves: one pass then gives the
    // message.
    BackHalfThread second;
    const bool started = second.start([&] {
        bool announced = false;
        try {
            uint64_t split = 0;
            OpenStream stream = openStream(song);
            mpg123_handle* h = stream.handle.get();
            if (stream.rate == first.rate && stream.channels == first.channels &&
                stream.scannedFrames == total &&
                mpg123_param(h, MPG123_PREFRAMES, kPrimerFrames, 0) == MPG123_OK &&
                mpg123_seek_frame(h, splitFrame, SEEK_SET) == splitFrame && mpg123_tell(h) > 0)
                split = static_cast<uint64_t>(mpg123_tell(h));
            announced = true;
            splitFound.set_value(split);
            if (split == 0 || split >= total)
                return;
            // Meanwhile the main thread clears the first half's pages.
            const uint64_t room = total - split;
            float* const out = base + 2 * split;
            populatePages(out, 2 * room * sizeof(float));
            second.waitUntilWritable();
            uint64_t written = 0;
            const int status = decodeBlocks(stream, room, [&](uint64_t frames) {
                second.stopIfAbandoned();
                float* at = out + 2 * written;
                written += frames;
                return at;
            });
            // The stream must end right there, as the one-pass decoder would find it.
            int16_t spare[2 * 1152];
            size_t doneBytes = 0;
            const int last = mpg123_read(h, spare, sizeof spare, &doneBytes);
            secondExact =
                status == MPG123_OK && written == room && doneBytes == 0 && last != MPG123_NEW_FORMAT;
        } catch (...) {
            // The first half waits for where the second begins.
            if (!announced)
                splitFound.set_value(0);
            throw;
        }
    });
    if (!started)
        return std::nullopt;
    float* out = buffer.append(total);
    second.allowWriting();
    const uint64_t split = splitSignal.get();
    bool firstExact = false;
    if (split > 0 && split < total) {
        try {
            uint64_t written = 0;
            const int status = decodeBlocks(first, split, [&](uint64_t frames) {
                float* at = out + 2 * written;
                written += frames;
                return at;
            });
            firstExact = status == MPG123_OK && written == split;
        } catch (...) {
        }
    }
    if (!firstExact)
        second.abandon();
    second.join();
    if (!firstExact || !secondExact)
        return std::nullopt;
    return buffer.finish();
}

/** Where the MPEG audio stream starts. Refuses content holding none before the decoder sees it,
    and a stream whose Info header says it is longer than the file. The decoder is then given the
    bytes from there on, so it cannot lock onto a chance header before the stream. */
uint64_t requireMpegStream(SongBytes& bytes) {
    const std::optional<MpegStart> start = findMpegStream(bytes, kFirstFrameSearch);
    if (!start) {
        // A leading ID3v2 tag marks the file as an MP3, however broken its audio.
        uint8_t head[3] = {};
        const bool tagged = bytes.copy(0, head, 3) == 3 && std::memcmp(head, "ID3", 3) == 0;
        throw std::runtime_error(tagged ? kMsgNotASong : kMsgNotAudio);
    }
    if (start->claimedBytes > bytes.size() - start->offset)
        throw std::runtime_error(damagedSongMessage(kKind));
    return start->offset;
}

} // namespace

Audio decodeMp3(SongBytes& bytes, Mp3Threads threads, DecodePath& taken) {
    SharedSong song(bytes, requireMpegStream(bytes));
    try {
        OpenStream stream = openStream(song);
        const uint64_t frames = stream.scannedFrames;
        const uint64_t rate = static_cast<uint64_t>(stream.rate);
        if (threads == Mp3Threads::automatic && frames >= kSplitSeconds * rate &&
            frames <= longestSongFrames(rate)) {
            std::optional<Audio> audio = decodeInHalves(song, stream);
            if (audio && !songShrank(song)) {
                taken = DecodePath::twoHalves;
                return std::move(*audio);
            }
            stream = openStream(song);
        }
        taken = DecodePath::onePass;
        Audio audio = decodeWhole(stream);
        if (songShrank(song))
            throw std::runtime_error(damagedSongMessage(kKind));
        if (audio.frames() < shortestSongFrames(rate))
            throw std::runtime_error(kMsgMp3TooShort);
        return audio;
    } catch (const std::runtime_error&) {
        // Whatever the decoder made of a file that shrank while it was read, it was cut short.
        if (songShrank(song))
            throw std::runtime_error(damagedSongMessage(kKind));
        throw;
    }
}

Audio decodeMp3(SongBytes& bytes, Mp3Threads threads) {
    DecodePath taken = DecodePath::onePass;
    return decodeMp3(bytes, threads, taken);
}

Audio decodeMp3(SongBytes& bytes) {
    return decodeMp3(bytes, Mp3Threads::automatic);
}

SongSource describeMp3(SongBytes& bytes) {
    if (bytes.size() == 0)
        throw std::runtime_error(kMsgNotASong);
    SharedSong song{bytes, {}};
    return {openStream(song).channels, "mp3"};
}

std::optional<Audio> decodeMp3InHalves(SongBytes& bytes) {
    SharedSong song(bytes, requireMpegStream(bytes));
    const OpenStream stream = openStream(song);
    if (stream.scannedFrames == 0 ||
        stream.scannedFrames > longestSongFrames(static_cast<uint64_t>(stream.rate)))
        return std::nullopt;
    return decodeInHalves(song, stream);
}

Audio decodeMp3(const uint8_t* bytes, size_t size) {
    SongBytes song = SongBytes::inMemory(bytes, size);
    return decodeMp3(song);
}

} // namespace ensemble
