#include "WavDecoder.hpp"

#include "BackHalfThread.hpp"
#include "FileMessages.hpp"
#include "SampleBuffer.hpp"
#include "SongLimits.hpp"
#include "WavDecoderThreads.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

namespace ensemble {

namespace {

const char* const kKind = "WAV";

// A WAV written to a pipe cannot go back to store its data size, and the writers put one of
// these in its place (ffmpeg and sox); the samples then run to the end of the file.
bool isUnknownDataSize(uint64_t size) {
    return size == 0xFFFFFFFFu || size == 0x7FFFF000u;
}

uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t u32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct WavLayout {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
    bool hasData = false;
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
    bool dataToEnd = false; // written to a pipe: the samples run to the end of the file
};

// Walks the chunks by the real file size (the RIFF size field is not trusted). Fewer than eight
// bytes after the last chunk are ignored; eight or more are read as another chunk header.
WavLayout walkChunks(SongBytes& bytes) {
    const uint64_t size = bytes.size();
    WavLayout layout;
    uint64_t content = 20;
    for (;;) {
        const uint8_t* header = bytes.view(content - 8, 8);
        char id[4];
        std::memcpy(id, header, 4);
        uint64_t chunkSize = u32(header + 4);
        const bool isData = std::memcmp(id, "data", 4) == 0;
        if (chunkSize > size - content) {
            if (!isData || !isUnknownDataSize(chunkSize))
                throw std::runtime_error(damagedSongMessage(kKind));
            // Only the whole frames of what was written are kept (see acceptedData).
            chunkSize = size - content;
            layout.dataToEnd = true;
        }
        if (std::memcmp(id, "fmt ", 4) == 0 && chunkSize >= 16) {
            const uint8_t* body = bytes.view(content, chunkSize >= 40 ? 40 : 16);
            layout.formatTag = u16(body);
            layout.channels = u16(body + 2);
            layout.rate = u32(body + 4);
            layout.blockAlign = u16(body + 12);
            layout.bits = u16(body + 14);
            if (chunkSize >= 40 && layout.formatTag == 0xFFFE)
                layout.formatTag = u16(body + 24);
        } else if (isData) {
            layout.hasData = true;
            layout.dataOffset = content;
            layout.dataSize = chunkSize;
        }
        const uint64_t next = content + chunkSize + (chunkSize & 1) + 8;
        if (next > size)
            return layout;
        content = next;
    }
}

bool isSupported(const WavLayout& w) {
    const bool encoding = (w.formatTag == 3 && (w.bits == 32 || w.bits == 64)) ||
                          (w.formatTag == 1 && (w.bits == 16 || w.bits == 24 || w.bits == 32));
    return w.hasData && w.dataSize != 0 && isSongLayout(w.channels, w.rate) && encoding &&
           w.blockAlign == w.channels * w.bits / 8 && w.dataSize % w.blockAlign == 0;
}

// Integer samples are exact in float (at most 24 significant bits for 16/24-bit; one rounding
// for 32-bit either way) and scaling by a power of two is exact, so float arithmetic gives the
// same values as double. They lie within [-1, 1) and never fail the level test.
float pcm16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return static_cast<float>(v) * (1.0f / 32768.0f);
}

float pcm24(const uint8_t* p) {
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8;
    return static_cast<float>(v) * (1.0f / 8388608.0f);
}

// Reads four bytes, one past the sample: only for samples that are not the file's last.
float pcm24Wide(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<float>(static_cast<int32_t>(v << 8) >> 8) * (1.0f / 8388608.0f);
}

float pcm32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<float>(v) * (1.0f / 2147483648.0f);
}

float float32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

double float64(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

// One pass with no branch inside: the level test is gathered over the range and raised at its
// end, so the compiler can vectorise the loop. Nothing of a failed load is kept, so where in
// the range the bad value sat does not matter.
template <typename Sample, Sample (*Decode)(const uint8_t*), bool Checked, int Channels, int Bytes>
void convertRange(const uint8_t* data, uint64_t count, float* out) {
    bool acceptable = true;
    for (uint64_t f = 0; f < count; ++f) {
        const uint8_t* frame = data + f * (Channels * Bytes);
        const Sample left = Decode(frame);
        const Sample right = Channels == 2 ? Decode(frame + Bytes) : left;
        if (Checked) {
            acceptable &= isAcceptableSample(left);
            acceptable &= isAcceptableSample(right);
        }
        out[2 * f] = static_cast<float>(left);
        out[2 * f + 1] = static_cast<float>(right);
    }
    if (!acceptable)
        throw std::runtime_error(extremeSongMessage(kKind));
}

// Converts `count` frames at `frame` into `out`. `Wide` may read a few bytes past a sample, so
// the last frame goes through `Decode`: the piece may end where the file does.
template <typename Sample, Sample (*Decode)(const uint8_t*), Sample (*Wide)(const uint8_t*), bool Checked,
          int Bytes>
void convertPiece(const uint8_t* frame, int channels, uint64_t count, float* out) {
    const uint64_t wide = count - 1;
    if (channels == 2) {
        convertRange<Sample, Wide, Checked, 2, Bytes>(frame, wide, out);
        convertRange<Sample, Decode, Checked, 2, Bytes>(frame + wide * 2 * Bytes, 1, out + 2 * wide);
    } else {
        convertRange<Sample, Wide, Checked, 1, Bytes>(frame, wide, out);
        convertRange<Sample, Decode, Checked, 1, Bytes>(frame + wide * Bytes, 1, out + 2 * wide);
    }
}

/** Where the samples lie and how a piece of them is converted. */
struct WavData {
    const char* sampleFormat = "";
    uint32_t rate = 0;
    uint64_t offset = 0;
    uint64_t frames = 0;
    int channels = 0;
    uint64_t align = 0;
    void (*convert)(const uint8_t* frame, int channels, uint64_t count, float* out) = nullptr;

    /** Frames of one piece: as many as one file window holds. */
    uint64_t pieceFrames() const { return SongBytes::kMaxView / align; }
};

WavData wavData(const WavLayout& w) {
    WavData d;
    d.rate = w.rate;
    d.offset = w.dataOffset;
    d.frames = w.dataSize / w.blockAlign;
    d.channels = w.channels;
    d.align = w.blockAlign;
    d.sampleFormat = w.formatTag == 3 ? (w.bits == 32 ? "float32" : "float64")
                                      : (w.bits == 16   ? "pcm16"
                                         : w.bits == 24 ? "pcm24"
                                                        : "pcm32");
    if (w.formatTag == 3 && w.bits == 32)
        d.convert = convertPiece<float, float32, float32, true, 4>;
    else if (w.formatTag == 3)
        d.convert = convertPiece<double, float64, float64, true, 8>;
    else if (w.bits == 16)
        d.convert = convertPiece<float, pcm16, pcm16, false, 2>;
    else if (w.bits == 24)
        d.convert = convertPiece<float, pcm24, pcm24Wide, false, 3>;
    else
        d.convert = convertPiece<float, pcm32, pcm32, false, 4>;
    return d;
}

// Converts the frames [first, end) one piece at a time, front to back: each piece is read into
// the file window (still in cache) and converted straight to `place(count)`. A piece whose
// bytes are missing or that holds an unacceptable value throws before the next is read.
template <class Place>
void convertFrames(SongBytes& bytes, const WavData& d, uint64_t first, uint64_t end, Place&& place) {
    const uint64_t pieceFrames = d.pieceFrames();
    for (; first < end; first += pieceFrames) {
        const uint64_t count = std::min(pieceFrames, end - first);
        const uint8_t* frame = bytes.view(d.offset + first * d.align, static_cast<size_t>(count * d.align));
        d.convert(frame, d.channels, count, place(count));
    }
}

// From this much sample data on, a second thread takes the second half: below it, starting the
// thread costs about as much as it saves.
constexpr uint64_t kHalvesBytes = uint64_t(4) << 20;

// The halves meet on a piece boundary of the one-pass decode, so both read exactly the pieces
// one pass reads and fail on the same piece for the same reason. 0: the data is a single piece.
uint64_t splitFrame(const WavData& d) {
    const uint64_t pieceFrames = d.pieceFrames();
    const uint64_t split = (d.frames / 2 + pieceFrames / 2) / pieceFrames * pieceFrames;
    return split < d.frames ? split : 0;
}

/** Sizes `audio` and converts the frames [0, split) on the calling thread while a second thread
    converts the rest. The first failure in file order is thrown, as one pass would throw it.
    False, with nothing done, when no thread could be started. */
bool convertInHalves(SongBytes& bytes, const WavData& d, uint64_t split, SampleBuffer& audio) {
    // Where the samples go is known now; the second thread writes there once the list is sized.
    float* const base = audio.append(0);
    // Most of the cost of new pages is the kernel clearing them, and both threads share that:
    // each brings in the pages of one part at once. Sizing the list then zeroes all of it on
    // the calling thread, so that thread takes the smaller part.
    const uint64_t cleared = d.frames / 8 * 3;
    SongBytes reader = bytes.anotherReader();
    BackHalfThread second;
    const bool started = second.start([&] {
        populatePages(base + 2 * cleared, 2 * (d.frames - cleared) * sizeof(float));
        second.waitUntilWritable();
        float* out = base + 2 * split;
        convertFrames(reader, d, split, d.frames, [&](uint64_t count) {
            // Once the first half has failed, that failure is the one reported, being first in
            // the file.
            second.stopIfAbandoned();
            float* at = out;
            out += 2 * count;
            return at;
        });
    });
    if (!started)
        return false;
    populatePages(base, 2 * cleared * sizeof(float));
    // Within the reserved room the list does not move and sizing it cannot fail.
    float* out = audio.append(d.frames);
    second.allowWriting();
    std::exception_ptr firstFailure;
    try {
        convertFrames(bytes, d, 0, split, [&](uint64_t count) {
            float* at = out;
            out += 2 * count;
            return at;
        });
    } catch (...) {
        firstFailure = std::current_exception();
        second.abandon();
    }
    const std::exception_ptr secondFailure = second.join();
    if (firstFailure)
        std::rethrow_exception(firstFailure);
    if (secondFailure)
        std::rethrow_exception(secondFailure);
    return true;
}

/** The checked layout of a WAV the decoder accepts; throws the refusal otherwise. */
WavData acceptedData(SongBytes& bytes) {
    if (bytes.size() < 20)
        throw std::runtime_error(damagedSongMessage(kKind));
    WavLayout w = walkChunks(bytes);
    if (w.dataToEnd && w.blockAlign != 0)
        w.dataSize -= w.dataSize % w.blockAlign;
    if (!isSupported(w))
        throw std::runtime_error(kMsgImportUnsupported);
    if (!isSongLength(w.dataSize / w.blockAlign, w.rate))
        throw std::runtime_error(kMsgImportDuration);
    return wavData(w);
}

} // namespace

bool isRiffWave(const uint8_t* bytes, size_t size) {
    return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

Audio decodeWav(SongBytes& bytes, WavThreads threads, DecodePath& taken) {
    const WavData d = acceptedData(bytes);
    SampleBuffer audio(d.rate, d.frames);
    const uint64_t split = splitFrame(d);
    if (threads == WavThreads::automatic && split != 0 && d.frames * d.align >= kHalvesBytes &&
        convertInHalves(bytes, d, split, audio)) {
        taken = DecodePath::twoHalves;
        return audio.finish();
    }
    taken = DecodePath::onePass;
    convertFrames(bytes, d, 0, d.frames, [&](uint64_t count) { return audio.append(count); });
    return audio.finish();
}

Audio decodeWav(SongBytes& bytes, WavThreads threads) {
    DecodePath taken = DecodePath::onePass;
    return decodeWav(bytes, threads, taken);
}

Audio decodeWav(SongBytes& bytes) {
    return decodeWav(bytes, WavThreads::automatic);
}

SongSource describeWav(SongBytes& bytes) {
    const WavData d = acceptedData(bytes);
    return {d.channels, d.sampleFormat};
}

std::optional<Audio> decodeWavInHalves(SongBytes& bytes) {
    const WavData d = acceptedData(bytes);
    SampleBuffer audio(d.rate, d.frames);
    const uint64_t split = splitFrame(d);
    if (split == 0 || !convertInHalves(bytes, d, split, audio))
        return std::nullopt;
    return audio.finish();
}

} // namespace ensemble
