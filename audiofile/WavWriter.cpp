#include "WavWriter.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ensemble {

namespace {

constexpr size_t kMaxFloats = 70000000;
constexpr size_t kBufferSamples = 4096;
constexpr size_t kHeaderBytes = 44;

const char* kBadInput = "Audio o ganancia de exportacion invalido.";
const char* kBadSamples = "El audio generado contiene valores invalidos.";
const char* kCannotCreate = "No se pudo escribir el WAV en esa carpeta.";
const char* kIncomplete = "No se completo la exportacion; el archivo anterior se ha conservado.";

// Shared by every plug-in instance in the process, so two exports never pick the same name.
std::atomic<uint64_t> exportCounter{0};

std::string temporaryNameFor(const std::string& target) {
    const int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    const uint64_t number = exportCounter.fetch_add(1) + 1;
    return target + ".velmora-" + std::to_string(ticks) + "-" + std::to_string(number) + ".tmp";
}

void putLe(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void buildHeader(uint8_t* h, uint32_t rate, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    putLe(h + 4, 36 + dataBytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe(h + 16, 16, 4);
    putLe(h + 20, 1, 2);
    putLe(h + 22, 2, 2);
    putLe(h + 24, rate, 4);
    putLe(h + 28, rate * 6, 4);
    putLe(h + 32, 6, 2);
    putLe(h + 34, 24, 2);
    std::memcpy(h + 36, "data", 4);
    putLe(h + 40, dataBytes, 4);
}

// Scaled, clamped and rounded half away from zero. |y| stays below 2^23, so y - trunc(y) is
// exact and the rounding needs no library call.
int32_t quantise(float x, double gain) {
    double y = static_cast<double>(x) * gain;
    y = std::min(y, 0.999999);
    y = std::max(y, -0.999999);
    y *= 8388607.0;
    const int32_t n = static_cast<int32_t>(y);
    const double rest = y - n;
    // Branch-free: the rounding direction of audio is as good as random.
    return n + (rest >= 0.5) - (rest <= -0.5);
}

// The codes of `count` samples. SSE2 does two samples per instruction with exactly the scalar
// arithmetic (min/max agree with std::min/std::max on finite values).
void quantiseRun(const float* in, size_t count, double gain, int32_t* codes) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128d g = _mm_set1_pd(gain), high = _mm_set1_pd(0.999999), low = _mm_set1_pd(-0.999999),
                  scale = _mm_set1_pd(8388607.0), half = _mm_set1_pd(0.5), minusHalf = _mm_set1_pd(-0.5);
    for (; i + 2 <= count; i += 2) {
        const __m128 pair = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in + i)));
        __m128d y = _mm_mul_pd(_mm_cvtps_pd(pair), g);
        y = _mm_mul_pd(_mm_max_pd(_mm_min_pd(y, high), low), scale);
        const __m128i n = _mm_cvttpd_epi32(y);
        const __m128d rest = _mm_sub_pd(y, _mm_cvtepi32_pd(n));
        // Compare masks are all ones (-1) per 64-bit lane; take one 32-bit word of each lane.
        const __m128i up =
            _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpge_pd(rest, half)), _MM_SHUFFLE(3, 3, 2, 0));
        const __m128i down =
            _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmple_pd(rest, minusHalf)), _MM_SHUFFLE(3, 3, 2, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(codes + i), _mm_add_epi32(_mm_sub_epi32(n, up), down));
    }
#endif
    for (; i < count; ++i)
        codes[i] = quantise(in[i], gain);
}

// Vectorisable (no early exit): true when any value is NaN or infinite.
bool anyNonFinite(const std::vector<float>& samples) {
    uint32_t found = 0;
    for (float x : samples) {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        found |= (bits & 0x7F800000u) == 0x7F800000u;
    }
    return found != 0;
}

bool writeAll(int fd, const uint8_t* bytes, size_t count) {
    const ssize_t written = ::write(fd, bytes, count);
    return written >= 0 && static_cast<size_t>(written) == count;
}

} // namespace

void writeWavFile(const std::string& target, const Audio& audio, float gain) {
    const std::vector<float>& samples = audio.samples;
    if (samples.size() < 2 || samples.size() > kMaxFloats || samples.size() % 2 != 0 ||
        !std::isfinite(gain) || gain < 0.0f)
        throw std::runtime_error(kBadInput);
    if (anyNonFinite(samples))
        throw std::runtime_error(kBadSamples);

    const std::string temporary = temporaryNameFor(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw std::runtime_error(kCannotCreate);
    auto fail = [&temporary](int openFd) {
        if (openFd >= 0)
            ::close(openFd);
        ::unlink(temporary.c_str());
        throw std::runtime_error(kIncomplete);
    };

    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 3);
    uint8_t header[kHeaderBytes];
    buildHeader(header, audio.rate, dataBytes);
    bool allWritten = writeAll(fd, header, kHeaderBytes);

    // The samples go in buffer-sized runs: first all codes of a run, then their bytes.
    uint8_t buffer[kBufferSamples * 3];
    int32_t codes[kBufferSamples];
    size_t used = 0;
    const double g = gain;
    for (size_t first = 0; first < samples.size(); first += kBufferSamples) {
        const size_t count = std::min(kBufferSamples, samples.size() - first);
        const float* in = samples.data() + first;
        quantiseRun(in, count, g, codes);
        for (size_t i = 0; i < count; ++i)
            putLe(buffer + 3 * i, static_cast<uint32_t>(codes[i]), 3);
        used = 3 * count;
        if (used == sizeof buffer) {
            if (allWritten)
                allWritten = writeAll(fd, buffer, used);
            used = 0;
        }
    }
    if (used > 0) {
        if (!allWritten)
            fail(fd);
        allWritten = writeAll(fd, buffer, used);
    }
    const bool closed = ::close(fd) == 0;
    if (!closed || !allWritten)
        fail(-1);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        fail(-1);
}

bool isSameFile(const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace ensemble
