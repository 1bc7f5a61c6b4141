#include "SndfileDecoder.hpp"

#include "BackHalfThread.hpp"
#include "FileMessages.hpp"
#include "MpegStream.hpp"
#include "SampleBuffer.hpp"
#include "SongCursor.hpp"
#include "SongLimits.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ensemble {

namespace {

constexpr sf_count_t kBlockFrames = 65536;

// Metadata the product does not use is never handed to libsndfile, which would read it whole
// into memory (a few copies of it at once for an Ogg comment). FLAC blocks other than the
// stream information are skipped; an Ogg stream's comment packet, which cannot be cut out
// without rewriting its pages, is refused beyond this size (cover pictures stay well below it).
constexpr uint64_t kLargestOggComment = uint64_t(16) << 20;

bool hasAt(const uint8_t* head, size_t size, size_t offset, const char* text) {
    const size_t n = std::strlen(text);
    return offset + n <= size && std::memcmp(head + offset, text, n) == 0;
}

uint32_t be24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | be24(p + 1);
}

uint64_t le64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

/** The name a refusal gives the file, from its signature. */
const char* kindOf(const uint8_t* head, size_t size) {
    if (hasAt(head, size, 0, "OggS"))
        return "Ogg";
    if (hasAt(head, size, 0, "caff"))
        return "CAF";
    if (hasAt(head, size, 0, "FORM"))
        return "AIFF";
    if (hasAt(head, size, 0, "riff"))
        return "W64";
    if (hasAt(head, size, 0, "RF64") || hasAt(head, size, 0, "BW64"))
        return "RF64";
    return "FLAC";
}

/** What libsndfile reads: the file, or for a FLAC, a short made-up start (the signature and the
    stream information, marked as the last metadata block) followed by the file from its first
    audio frame on. */
struct SndfileSource {
    SongCursor cursor;
    std::vector<uint8_t> start;
    uint64_t restOffset = 0; // where the file's part begins in the file
    uint64_t position = 0;   // in what libsndfile sees

    explicit SndfileSource(SharedSong& song) : cursor(song) {}
    uint64_t length() const { return start.size() + (cursor.size() - restOffset); }
};

sf_count_t sourceLength(void* user) {
    return static_cast<sf_count_t>(static_cast<SndfileSource*>(user)->length());
}

sf_count_t seekInSource(sf_count_t offset, int whence, void* user) {
    auto* source = static_cast<SndfileSource*>(user);
    const sf_count_t base = whence == SEEK_CUR   ? static_cast<sf_count_t>(source->position)
                            : whence == SEEK_END ? static_cast<sf_count_t>(source->length())
                                                 : 0;
    // libsndfile's parsers may look past the end; reading there gives nothing.
    const sf_count_t target = base + offset;
    if (target < 0)
        return -1;
    source->position = static_cast<uint64_t>(target);
    return target;
}

sf_count_t readFromSource(void* into, sf_count_t count, void* user) {
    auto* source = static_cast<SndfileSource*>(user);
    if (count <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(into);
    size_t done = 0;
    if (source->position < source->start.size()) {
        done = std::min<size_t>(static_cast<size_t>(count), source->start.size() - source->position);
        std::memcpy(out, source->start.data() + source->position, done);
    }
    if (done < static_cast<size_t>(count)) {
        const uint64_t inFile = source->restOffset + (source->position + done - source->start.size());
        // libsndfile takes a short read for the end of the file: read until the count is in.
        if (source->cursor.seek(static_cast<int64_t>(inFile), SEEK_SET) >= 0)
            while (done < static_cast<size_t>(count)) {
                const size_t got = source->cursor.read(out + done, static_cast<size_t>(count) - done);
                if (got == 0)
                    break;
                done += got;
            }
    }
    source->position += done;
    return static_cast<sf_count_t>(done);
}

sf_count_t refuseWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t tellInSource(void* user) {
    return static_cast<sf_count_t>(static_cast<SndfileSource*>(user)->position);
}

/** Replaces a FLAC's metadata by its stream information alone (see SndfileSource). Leaves the
    source as the whole file when the blocks cannot be walked; libsndfile then judges them. */
void skipFlacMetadata(SongBytes& bytes, uint64_t flacStart, SndfileSource& source) {
    uint8_t signature[4];
    if (bytes.copy(flacStart, signature, 4) != 4 || std::memcmp(signature, "fLaC", 4) != 0)
        return;
    uint64_t at = flacStart + 4;
    std::vector<uint8_t> streamInfo;
    for (;;) {
        uint8_t header[4];
        if (bytes.copy(at, header, 4) != 4)
            return;
        const uint32_t length = be24(header + 1);
        if ((header[0] & 0x7F) == 0) {
            streamInfo.assign(header, header + 4);
            streamInfo.resize(4 + length);
            if (length > 1024 || bytes.copy(at + 4, streamInfo.data() + 4, length) != length)
                return;
        }
        at += 4 + length;
        if ((header[0] & 0x80) != 0)
            break;
    }
    if (streamInfo.empty() || at > bytes.size())
        return;
    streamInfo[0] = 0x80; // the last (and only) metadata block
    source.start = {'f', 'L', 'a', 'C'};
    source.start.insert(source.start.end(), streamInfo.begin(), streamInfo.end());
    source.restOffset = at;
}

/** Where the Ogg page at `at` ends, or 0 when no whole page header is there. Appends the page's
    lacing values to `lacing` (a value under 255 ends a packet) and gives its header flags. */
uint64_t oggPageEnd(SongBytes& bytes, uint64_t at, std::vector<uint8_t>* lacing, uint8_t* flags) {
    uint8_t header[27];
    if (bytes.copy(at, header, 27) != 27 || std::memcmp(header, "OggS", 4) != 0)
        return 0;
    std::vector<uint8_t> table(header[26]);
    if (!table.empty() && bytes.copy(at + 27, table.data(), table.size()) != table.size())
        return 0;
    uint64_t body = 0;
    for (uint8_t v : table)
        body += v;
    if (lacing != nullptr)
        lacing->insert(lacing->end(), table.begin(), table.end());
    if (flags != nullptr)
        *flags = header[5];
    return at + 27 + table.size() + body;
}

/** Refuses an Ogg stream whose comment packet (its second) is beyond the bound. */
void boundOggComment(SongBytes& bytes) {
    uint64_t at = 0;
    int packet = 0;
    uint64_t commentSize = 0;
    while (packet < 2) {
        std::vector<uint8_t> lacing;
        const uint64_t next = oggPageEnd(bytes, at, &lacing, nullptr);
        if (next == 0)
            return; // libsndfile judges what follows
        for (uint8_t v : lacing) {
            if (packet == 1)
                commentSize += v;
            if (v < 255 && ++packet == 2)
                break;
        }
        if (commentSize > kLargestOggComment)
            throw std::runtime_error(kMsgOggCommentTooLarge);
        at = next;
    }
}

/** Whether the Ogg stream ends with a whole page marked as its last. */
bool oggEndsWhole(SongBytes& bytes) {
    const uint64_t size = bytes.size();
    // A page is at most 27 + 255 + 255 * 255 bytes.
    const uint64_t searchFrom = size > 65307 ? size - 65307 : 0;
    std::vector<uint8_t> tail(static_cast<size_t>(size - searchFrom));
    if (bytes.copy(searchFrom, tail.data(), tail.size()) != tail.size())
        return false;
    for (size_t i = tail.size() >= 27 ? tail.size() - 27 : 0;; --i) {
        if (std::memcmp(tail.data() + i, "OggS", 4) == 0) {
            uint8_t flags = 0;
            if (oggPageEnd(bytes, searchFrom + i, nullptr, &flags) == size)
                return (flags & 0x04) != 0;
        }
        if (i == 0)
            return false;
    }
}

/** Whether the container's own size field says the file is longer than it is. libsndfile reads
    such files only up to their end, so without this a song cut short would load shorter. */
bool isCutShort(SongBytes& bytes, const uint8_t* head, size_t size) {
    const uint64_t fileSize = bytes.size();
    if (hasAt(head, size, 0, "FORM"))
        return uint64_t(be32(head + 4)) + 8 > fileSize;
    if (hasAt(head, size, 0, "riff"))
        return le64(head + 16) > fileSize;
    if ((hasAt(head, size, 0, "RF64") || hasAt(head, size, 0, "BW64")) && hasAt(head, size, 12, "ds64"))
        return le64(head + 20) + 8 > fileSize;
    if (hasAt(head, size, 0, "OggS"))
        return !oggEndsWhole(bytes);
    return false;
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Checks a decoded block and spreads it to stereo in place: `out` holds `frames` frames of
// `channels` floats at its start and has room for the stereo frames.
void finishBlock(float* out, sf_count_t frames, int channels, const char* kind) {
    bool acceptable = true;
    for (sf_count_t i = 0; i < frames * channels; ++i)
        acceptable &= isAcceptableSample(out[i]);
    if (!acceptable)
        throw std::runtime_error(extremeSongMessage(kind));
    if (channels == 1)
        for (sf_count_t f = frames; f-- > 0;)
            out[2 * f] = out[2 * f + 1] = out[f];
}

// Reads a stream of unknown length block by block until it ends, refusing it as soon as it
// passes the longest song, and at the end if it is shorter than the shortest.
Audio decodeToTheEnd(SNDFILE* file, uint64_t rate, int channels, const char* kind) {
    const uint64_t longest = longestSongFrames(rate);
    SampleBuffer audio(static_cast<uint32_t>(rate), 0);
    for (;;) {
        // One frame past the longest song is enough to tell that it is too long.
        const uint64_t want = std::min<uint64_t>(kBlockFrames, longest + 1 - audio.frames());
        float* out = audio.append(want);
        const sf_count_t got = sf_readf_float(file, out, static_cast<sf_count_t>(want));
        if (got < 0)
            throw std::runtime_error(damagedSongMessage(kind));
        finishBlock(out, got, channels, kind);
        if (static_cast<uint64_t>(got) < want) {
            audio.keepFirst(audio.frames() - (want - static_cast<uint64_t>(got)));
            break;
        }
        if (audio.frames() > longest)
            throw std::runtime_error(kMsgImportDuration);
    }
    if (audio.frames() < shortestSongFrames(rate))
        throw std::runtime_error(kMsgImportDuration);
    return audio.finish();
}

/** Decodes `frames` frames into `out` (room for them in stereo), a block at a time; before each
    block `beforeBlock` runs. Throws as the one-pass import does. */
template <class BeforeBlock>
void decodeRange(SNDFILE* file, float* out, uint64_t frames, int channels, const char* kind,
                 BeforeBlock beforeBlock) {
    for (uint64_t done = 0; done < frames;) {
        beforeBlock();
        const sf_count_t want = static_cast<sf_count_t>(std::min<uint64_t>(kBlockFrames, frames - done));
        float* at = out + 2 * done;
        const sf_count_t got = sf_readf_float(file, at, want);
        if (got != want)
            throw std::runtime_error(damagedSongMessage(kind));
        finishBlock(at, got, channels, kind);
        done += static_cast<uint64_t>(got);
    }
}

Audio decodeFrames(SNDFILE* file, const SF_INFO& info, const char* kind) {
    const uint64_t rate = static_cast<uint64_t>(info.samplerate);
    // A FLAC written to a pipe cannot go back to store its length, and libsndfile then reports
    // none (0 or its "unknown" count): such a song is read to its end within the same limits.
    if (info.frames == 0 || info.frames == SF_COUNT_MAX)
        return decodeToTheEnd(file, rate, info.channels, kind);
    // The header's length is checked against the limits before anything is decoded, as for a
    // WAV; a stream that then delivers fewer frames than it claims is refused as damaged.
    if (info.frames < 0 || !isSongLength(static_cast<uint64_t>(info.frames), rate))
        throw std::runtime_error(kMsgImportDuration);
    const uint64_t frames = static_cast<uint64_t>(info.frames);
    SampleBuffer audio(static_cast<uint32_t>(rate), frames);
    for (uint64_t done = 0; done < frames;) {
        const sf_count_t want = static_cast<sf_count_t>(std::min<uint64_t>(kBlockFrames, frames - done));
        float* out = audio.append(static_cast<uint64_t>(want));
        const sf_count_t got = sf_readf_float(file, out, want);
        if (got != want)
            throw std::runtime_error(damagedSongMessage(kind));
        finishBlock(out, got, info.channels, kind);
        done += static_cast<uint64_t>(got);
    }
    return audio.finish();
}

// Vorbis decodes at about 40 times real time on one core: below a minute the second thread
// would save less than it costs to start.
constexpr uint64_t kSplitSeconds = 60;

bool opensAlike(const SF_INFO& a, const SF_INFO& b) {
    return a.frames == b.frames && a.channels == b.channels && a.samplerate == b.samplerate &&
           a.format == b.format;
}

/** An Ogg Vorbis song decoded as two halves at once, or nothing when the halves did not both
    decode (the caller then decodes it in one pass, which gives the message). libsndfile seeks
    in Vorbis to the exact frame and decodes the packet before it first, so the back half starts
    with the very samples one pass gives there. */
std::optional<Audio> decodeVorbisInHalves(SharedSong& song, SNDFILE* first, const SF_INFO& info,
                                          const char* kind) {
    const uint64_t total = static_cast<uint64_t>(info.frames);
    const uint64_t split = total / 2;
    SampleBuffer buffer(static_cast<uint32_t>(info.samplerate), total);
    float* const base = buffer.append(0);
    bool secondDone = false;
    BackHalfThread second;
    const bool started = second.start([&] {
        SndfileSource source(song);
        SF_VIRTUAL_IO io{sourceLength, seekInSource, readFromSource, refuseWrite, tellInSource};
        SF_INFO own{};
        const SndfileHandle file(sf_open_virtual(&io, SFM_READ, &own, &source));
        if (!file || !opensAlike(own, info) ||
            sf_seek(file.get(), static_cast<sf_count_t>(split), SEEK_SET) != static_cast<sf_count_t>(split))
            return;
        sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        float* const out = base + 2 * split;
        populatePages(out, 2 * (total - split) * sizeof(float));
        second.waitUntilWritable();
        decodeRange(file.get(), out, total - split, info.channels, kind, [&] { second.stopIfAbandoned(); });
        secondDone = true;
    });
    if (!started)
        return std::nullopt;
    float* const out = buffer.append(total);
    second.allowWriting();
    bool firstDone = false;
    try {
        decodeRange(first, out, split, info.channels, kind, [] {});
        firstDone = true;
    } catch (const std::runtime_error&) {
        second.abandon();
    }
    // What the second half failed with is dropped with the halves: one pass gives the message.
    second.join();
    if (!firstDone || !secondDone)
        return std::nullopt;
    return buffer.finish();
}

/** The name a refusal gives the file, and the file made ready for libsndfile: an Ogg comment
    beyond the bound refused, a FLAC's other metadata left out. */
const char* prepareSource(SongBytes& bytes, SndfileSource& source) {
    constexpr size_t kHeadSize = 28;
    uint8_t head[kHeadSize] = {};
    const size_t headSize = bytes.copy(0, head, kHeadSize);
    const char* kind = kindOf(head, headSize);
    if (isCutShort(bytes, head, headSize))
        throw std::runtime_error(damagedSongMessage(kind));
    if (hasAt(head, headSize, 0, "OggS"))
        boundOggComment(bytes);
    else if (std::strcmp(kind, "FLAC") == 0)
        skipFlacMetadata(bytes, afterId3v2Tag(head, headSize), source);
    return kind;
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
    SharedSong song(bytes);
    SndfileSource source(song);
    const char* kind = prepareSource(bytes, source);
    SF_VIRTUAL_IO io{sourceLength, seekInSource, readFromSource, refuseWrite, tellInSource};
    SF_INFO info{};
    const SndfileHandle file(sf_open_virtual(&io, SFM_READ, &info, &source));
    if (!file)
        throw std::runtime_error(damagedSongMessage(kind));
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
    DecodePath taken = DecodePath::onePass;
    return decodeWithSndfile(bytes, DecodeThreads::automatic, taken);
}

Audio decodeWithSndfile(SongBytes& bytes, DecodeThreads threads, DecodePath& taken) {
    SharedSong song(bytes);
    SndfileSource source(song);
    const char* kind = prepareSource(bytes, source);

    SF_VIRTUAL_IO io{sourceLength, seekInSource, readFromSource, refuseWrite, tellInSource};
    try {
        SF_INFO info{};
        const SndfileHandle file(sf_open_virtual(&io, SFM_READ, &info, &source));
        if (!file)
            throw std::runtime_error(sf_error(nullptr) == SF_ERR_UNSUPPORTED_ENCODING
                                         ? unsupportedEncodingMessage(kind)
                                         : damagedSongMessage(kind));
        if (!isSongLayout(info.channels, info.samplerate))
            throw std::runtime_error(unsupportedSongMessage(kind));
        // Integer encodings arrive scaled to [-1, 1) exactly as the WAV import scales them.
        sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        const uint64_t rate = static_cast<uint64_t>(info.samplerate);
        if (threads == DecodeThreads::automatic && (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS &&
            info.frames > 0 && info.frames != SF_COUNT_MAX &&
            static_cast<uint64_t>(info.frames) >= kSplitSeconds * rate &&
            isSongLength(static_cast<uint64_t>(info.frames), rate)) {
            std::optional<Audio> audio = decodeVorbisInHalves(song, file.get(), info, kind);
            if (audio && !songShrank(song)) {
                taken = DecodePath::twoHalves;
                return std::move(*audio);
            }
            // The one pass starts afresh, from the first frame.
            if (sf_seek(file.get(), 0, SEEK_SET) != 0)
                throw std::runtime_error(damagedSongMessage(kind));
        }
        taken = DecodePath::onePass;
        Audio audio = decodeFrames(file.get(), info, kind);
        if (songShrank(song))
            throw std::runtime_error(damagedSongMessage(kind));
        return audio;
    } catch (const std::runtime_error&) {
        // Whatever libsndfile made of a file that shrank while it was read, it was cut short.
        if (songShrank(song))
            throw std::runtime_error(damagedSongMessage(kind));
        throw;
    }
}

} // namespace ensemble
