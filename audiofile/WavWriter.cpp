#include "WavWriter.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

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
    int32_t n = static_cast<int32_t>(y);
    const double rest = y - n;
    if (rest >= 0.5)
        ++n;
    else if (rest <= -0.5)
        --n;
    return n;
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
    for (float x : samples)
        if (!std::isfinite(x))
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

    uint8_t buffer[kBufferSamples * 3];
    size_t used = 0;
    const double g = gain;
    for (float x : samples) {
        putLe(buffer + used, static_cast<uint32_t>(quantise(x, g)), 3);
        used += 3;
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
