// MP3 decoding through libmpg123, driven straight from the in-memory file.
#include "Mp3Decoder.hpp"
#include "ImportMessages.hpp"
#include "SampleBuffer.hpp"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/types.h>

namespace ensemble {

namespace {

const char* kUnsupported = "MP3 no admitido: mono/estereo, 16-96 kHz.";
const char* kFormatChange = "El MP3 cambia de formato; conviertelo a WAV.";
const char* kTooLong = "Importa audio de hasta 10 minutos.";
const char* kBadAudio = "MP3 con audio invalido.";
const char* kTooShort = "MP3 vacio o demasiado corto.";

constexpr size_t kBlockFrames = 4096;

// Real MP3s reach their first frame within an ID3v2 tag (skipped whole, however large) and a
// little padding. Searching further only finds chance sync words in data that is not MP3, and
// costs seconds on a large file of junk, so the first frame must start within this distance;
// later gaps inside the stream are skipped without limit.
constexpr long kFirstFrameSearch = 2L << 20;

// A seekable cursor over the song's bytes, so the decoder can also read the Info/LAME header and
// the tags at the end, reading straight from the file.
struct SongCursor {
    SongBytes& bytes;
    uint64_t position;
};

mpg123_ssize_t readFromSong(void* handle, void* into, size_t count) {
    auto* cursor = static_cast<SongCursor*>(handle);
    const size_t n = cursor->bytes.copy(cursor->position, into, count);
    cursor->position += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t seekInSong(void* handle, off_t offset, int whence) {
    auto* cursor = static_cast<SongCursor*>(handle);
    off_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<off_t>(cursor->position);
    else if (whence == SEEK_END)
        base = static_cast<off_t>(cursor->bytes.size());
    else if (whence != SEEK_SET)
        return -1;
    const off_t target = base + offset;
    if (target < 0 || target > static_cast<off_t>(cursor->bytes.size()))
        return -1;
    cursor->position = static_cast<uint64_t>(target);
    return target;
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

// 16-bit values scaled by 2^-15 always lie within [-1, 1); the level test stays for any decoder
// output that would not.
bool isAcceptable(float v) {
    return std::fabs(v) <= 8.0f;
}

template <int Channels> void convertBlock(const int16_t* block, uint64_t frames, float* out) {
    bool acceptable = true;
    for (uint64_t f = 0; f < frames; ++f) {
        const float left = block[f * Channels] * (1.0f / 32768.0f);
        const float right = block[f * Channels + Channels - 1] * (1.0f / 32768.0f);
        acceptable &= isAcceptable(left);
        acceptable &= isAcceptable(right);
        out[2 * f] = left;
        out[2 * f + 1] = right;
    }
    if (!acceptable)
        throw std::runtime_error(kBadAudio);
}

} // namespace

Audio decodeMp3(SongBytes& bytes) {
    if (bytes.size() == 0)
        throw std::runtime_error(kMsgNotASong);
    SongCursor cursor{bytes, 0};
    const Handle h = openDecoder(cursor);

    // Opening always succeeds; the first frame is only looked for here.
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(h.get(), &rate, &channels, &encoding) != MPG123_OK)
        throw std::runtime_error(kMsgNotASong);
    if ((channels != 1 && channels != 2) || rate < 16000 || rate > 96000)
        throw std::runtime_error(kUnsupported);
    // Once in the stream, junk between frames is skipped however long it is.
    mpg123_param(h.get(), MPG123_RESYNC_LIMIT, -1, 0);

    const uint64_t maxFrames = static_cast<uint64_t>(rate) * 600;
    // The Info header's frame count is only a claim. A scan of the frame headers (no decoding)
    // gives the length the stream really has, so the list is sized once from that.
    uint64_t expected = 0;
    if (mpg123_scan(h.get()) == MPG123_OK && mpg123_length(h.get()) > 0)
        expected =
            std::min<uint64_t>(static_cast<uint64_t>(mpg123_length(h.get())), maxFrames + kBlockFrames);
    SampleBuffer audio(static_cast<uint32_t>(rate), expected);

    int16_t block[kBlockFrames * 2];
    for (;;) {
        size_t doneBytes = 0;
        const int status = mpg123_read(h.get(), block, kBlockFrames * channels * sizeof(int16_t), &doneBytes);
        if (status == MPG123_NEW_FORMAT) {
            long newRate = 0;
            int newChannels = 0;
            mpg123_getformat(h.get(), &newRate, &newChannels, &encoding);
            if (newRate != rate || newChannels != channels)
                throw std::runtime_error(kFormatChange);
        }
        const uint64_t frames = doneBytes / (sizeof(int16_t) * channels);
        if (frames > 0) {
            if (audio.frames() + frames > maxFrames)
                throw std::runtime_error(kTooLong);
            float* out = audio.append(frames);
            if (channels == 2)
                convertBlock<2>(block, frames, out);
            else
                convertBlock<1>(block, frames, out);
        }
        if (status == MPG123_NEW_FORMAT)
            continue;
        // A decoding error keeps what was decoded so far, like the end of the stream.
        if (status != MPG123_OK || frames == 0)
            break;
    }
    if (audio.frames() < static_cast<uint64_t>(rate) / 10)
        throw std::runtime_error(kTooShort);
    return audio.finish();
}

Audio decodeMp3(const uint8_t* bytes, size_t size) {
    SongBytes song = SongBytes::inMemory(bytes, size);
    return decodeMp3(song);
}

} // namespace ensemble
