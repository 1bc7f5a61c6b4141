// MP3 decoding through libmpg123, driven straight from the in-memory file.
#include "AudioFileReader.hpp"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/types.h>

namespace ensemble {

namespace {

const char* kInvalid = "MP3 invalido o danado.";
const char* kUnsupported = "MP3 no admitido: mono/estereo, 16-96 kHz.";
const char* kFormatChange = "El MP3 cambia de formato; conviertelo a WAV.";
const char* kTooLong = "Importa audio de hasta 10 minutos.";
const char* kBadAudio = "MP3 con audio invalido.";
const char* kTooShort = "MP3 vacio o demasiado corto.";

constexpr size_t kBlockFrames = 4096;

// A seekable view of the caller's bytes, so the decoder can also read the Info/LAME header and
// the tags at the end without a copy of the file.
struct MemoryCursor {
    const uint8_t* bytes;
    size_t size;
    size_t position;
};

mpg123_ssize_t readFromMemory(void* handle, void* into, size_t count) {
    auto* cursor = static_cast<MemoryCursor*>(handle);
    const size_t available = cursor->size - cursor->position;
    const size_t n = count < available ? count : available;
    std::memcpy(into, cursor->bytes + cursor->position, n);
    cursor->position += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t seekInMemory(void* handle, off_t offset, int whence) {
    auto* cursor = static_cast<MemoryCursor*>(handle);
    off_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<off_t>(cursor->position);
    else if (whence == SEEK_END)
        base = static_cast<off_t>(cursor->size);
    else if (whence != SEEK_SET)
        return -1;
    const off_t target = base + offset;
    if (target < 0 || target > static_cast<off_t>(cursor->size))
        return -1;
    cursor->position = static_cast<size_t>(target);
    return target;
}

struct HandleDeleter {
    void operator()(mpg123_handle* h) const { mpg123_delete(h); }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

Handle openDecoder(MemoryCursor& cursor) {
    int error = MPG123_OK;
    Handle h(mpg123_new(nullptr, &error));
    if (!h)
        throw std::runtime_error(kInvalid);
    // These flags replace the defaults: no resampling, no float fallback. Gapless trimming is
    // taken from the Info/LAME header; junk anywhere in the stream is skipped without limit.
    mpg123_param(h.get(), MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0);
    mpg123_param(h.get(), MPG123_RESYNC_LIMIT, -1, 0);
    // Both channel counts must be allowed, or mono would be widened silently and a change of
    // channels mid-stream would never be seen.
    mpg123_format_none(h.get());
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_replace_reader_handle(h.get(), readFromMemory, seekInMemory, nullptr) != MPG123_OK ||
        mpg123_open_handle(h.get(), &cursor) != MPG123_OK)
        throw std::runtime_error(kInvalid);
    return h;
}

bool isAcceptable(float v) {
    return std::fabs(v) <= 8.0f;
}

} // namespace

Audio decodeMp3(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size == 0)
        throw std::runtime_error(kInvalid);
    MemoryCursor cursor{bytes, size, 0};
    const Handle h = openDecoder(cursor);

    // Opening always succeeds; the first frame is only looked for here.
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(h.get(), &rate, &channels, &encoding) != MPG123_OK)
        throw std::runtime_error(kInvalid);
    if ((channels != 1 && channels != 2) || rate < 16000 || rate > 96000)
        throw std::runtime_error(kUnsupported);

    Audio audio;
    audio.rate = static_cast<uint32_t>(rate);
    const uint64_t maxFrames = static_cast<uint64_t>(rate) * 600;
    const off_t expected = mpg123_length(h.get());
    // With an Info frame this is the exact length, so the list is sized once.
    if (expected > 0)
        audio.samples.reserve(2 *
                              std::min<uint64_t>(static_cast<uint64_t>(expected), maxFrames + kBlockFrames));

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
            const size_t start = audio.samples.size();
            audio.samples.resize(start + 2 * frames);
            float* out = audio.samples.data() + start;
            for (uint64_t f = 0; f < frames; ++f) {
                const float left = block[f * channels] * (1.0f / 32768.0f);
                const float right = block[f * channels + channels - 1] * (1.0f / 32768.0f);
                if (!isAcceptable(left) || !isAcceptable(right))
                    throw std::runtime_error(kBadAudio);
                out[2 * f] = left;
                out[2 * f + 1] = right;
            }
        }
        if (status == MPG123_NEW_FORMAT)
            continue;
        // A decoding error keeps what was decoded so far, like the end of the stream.
        if (status != MPG123_OK || frames == 0)
            break;
    }
    if (audio.frames() < static_cast<uint64_t>(rate) / 10)
        throw std::runtime_error(kTooShort);
    return audio;
}

} // namespace ensemble
