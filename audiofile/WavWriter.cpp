#include "WavWriter.hpp"

#include "ExportPaths.hpp"
#include "FileMessages.hpp"
#include "SampleScan.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SNIPWRIGHT_X86 1
#endif

namespace ensemble {

namespace {

constexpr size_t kMaxFloats = 70000000;
constexpr size_t kHeaderBytes = 44;
// Large writes keep the system-call count low; the buffer is reused by every write on a thread.
constexpr size_t kBlockBytes = 3 * 131072;
// The vector encoder stores 16 bytes for every 12 it produces.
constexpr size_t kBlockSlack = 16;

uint8_t* blockBuffer() {
    thread_local std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBlockBytes + kBlockSlack]);
    return buffer.get();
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

void encodeScalar(const float* in, size_t count, double gain, uint8_t* out) {
    for (size_t i = 0; i < count; ++i)
        putLe(out + 3 * i, static_cast<uint32_t>(quantise(in[i], gain)), 3);
}

#if SNIPWRIGHT_X86
// Four samples with exactly the scalar arithmetic: the same double products, min/max (equal to
// std::min/std::max on finite values), truncation and half-away-from-zero step.
__attribute__((target("avx2"))) inline __m128i codesOfFour(__m128 four, __m256d gain) {
    const __m256d high = _mm256_set1_pd(0.999999), low = _mm256_set1_pd(-0.999999),
                  scale = _mm256_set1_pd(8388607.0), half = _mm256_set1_pd(0.5),
                  minusHalf = _mm256_set1_pd(-0.5), one = _mm256_set1_pd(1.0);
    __m256d y = _mm256_mul_pd(_mm256_cvtps_pd(four), gain);
    y = _mm256_mul_pd(_mm256_max_pd(_mm256_min_pd(y, high), low), scale);
    const __m256d whole = _mm256_round_pd(y, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d rest = _mm256_sub_pd(y, whole);
    const __m256d step = _mm256_sub_pd(_mm256_and_pd(_mm256_cmp_pd(rest, half, _CMP_GE_OQ), one),
                                       _mm256_and_pd(_mm256_cmp_pd(rest, minusHalf, _CMP_LE_OQ), one));
    return _mm256_cvttpd_epi32(_mm256_add_pd(whole, step));
}

/** Encodes the whole groups of eight and returns how many samples it did. Writes up to four
    bytes past the last group. */
__attribute__((target("avx2"))) size_t encodeAvx2(const float* in, size_t count, double gain, uint8_t* out) {
    const __m256d g = _mm256_set1_pd(gain);
    // Per 128-bit lane: keep the low three bytes of each of the four codes.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                                          5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 x = _mm256_loadu_ps(in + i);
        const __m128i low = codesOfFour(_mm256_castps256_ps128(x), g);
        const __m128i high = codesOfFour(_mm256_extractf128_ps(x, 1), g);
        const __m256i bytes = _mm256_shuffle_epi8(_mm256_set_m128i(high, low), pack);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), _mm256_castsi256_si128(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i + 12), _mm256_extracti128_si256(bytes, 1));
    }
    return i;
}

bool haveAvx2() {
    static const bool supported = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return supported;
}
#endif

/** Encodes `count` samples as 24-bit little-endian; may write up to four bytes past the end. */
void encodeRun(const float* in, size_t count, double gain, uint8_t* out) {
    size_t done = 0;
#if SNIPWRIGHT_X86
    if (haveAvx2())
        done = encodeAvx2(in, count, gain, out);
#endif
    encodeScalar(in + done, count - done, gain, out + 3 * done);
}

/** True when an earlier file (or link) at `path` is still there to be kept. A folder of that
    name is no earlier file: the rename fails on it and nothing at all has been saved. */
bool oldFileAt(const std::string& path) {
    const PathKind kind = inspectPath(path, false).kind;
    return kind != PathKind::Missing && kind != PathKind::Folder && kind != PathKind::Unknown;
}

/** True when what is at `path` is no file to replace: a FIFO, a socket or a device, or a link to
    one. The rename would put a regular file in its place (as root, /dev/null's own). */
bool isSpecialFileAt(const std::string& path) {
    const PathKind kind = inspectPath(path, false).kind;
    return kind == PathKind::Other ||
           (kind == PathKind::Link && inspectPath(path, true).kind == PathKind::Other);
}

/** Why the temporary file could not be made. */
const char* creationFailure(const FileError& error, bool oldKept) {
    if (error.fault == FileFault::DiskFull)
        return oldKept ? kMsgDiskFullOldKept : kMsgDiskFullNothingSaved;
    // Named as the folder export names it: a missing folder, no permission, a read-only disk.
    const char* reason = placeFailure(error);
    return reason != nullptr ? reason : kMsgCannotWriteWav;
}

/** Why a started write was given up; whatever was at the target is still there. */
const char* writeFailure(const FileError& error, bool oldKept) {
    if (error.fault == FileFault::DiskFull)
        return oldKept ? kMsgDiskFullOldKept : kMsgDiskFullNothingSaved;
    return oldKept ? kMsgIncompleteOldKept : kMsgIncompleteNothingSaved;
}

} // namespace

void checkWavExportable(const Audio& audio, float gain) {
    const std::vector<float>& samples = audio.samples;
    if (samples.size() < 2 || samples.size() > kMaxFloats || samples.size() % 2 != 0 ||
        !std::isfinite(gain) || gain < 0.0f)
        throw std::runtime_error(kMsgExportInputInvalid);
    if (!allFinite(samples.data(), samples.size()))
        throw std::runtime_error(kMsgExportSamplesInvalid);
}

FileError writeWavContent(SystemFile& file, const Audio& audio, float gain, const std::string* marker) {
    uint8_t* buffer = blockBuffer();
    buildHeader(buffer, audio.rate, static_cast<uint32_t>(audio.samples.size() * 3));
    uint8_t header[kHeaderBytes];
    std::memcpy(header, buffer, kHeaderBytes);
    if (marker != nullptr)
        std::memcpy(buffer, marker->data(), kHeaderBytes);
    size_t used = kHeaderBytes;
    const float* in = audio.samples.data();
    size_t left = audio.samples.size();
    const double g = gain;
    while (left > 0) {
        const size_t count = std::min(left, (kBlockBytes - used) / 3);
        encodeRun(in, count, g, buffer + used);
        used += 3 * count;
        in += count;
        left -= count;
        if (left == 0 || kBlockBytes - used < 3) {
            if (const FileError error = writeAll(file, buffer, used))
                return error;
            used = 0;
        }
    }
    if (marker != nullptr)
        return writeAt(file, 0, header, kHeaderBytes);
    return {};
}

void writeWavFile(const std::string& requested, const Audio& audio, float gain) {
    checkWavExportable(audio, gain);
    // The file the system will write, by its true name: the temporary beside it and the checks
    // of its name are about that one.
    const std::string target = pathAsTheSystemNamesIt(requested);
    if (nameLength(baseNameOf(target)) > kLongestName)
        throw std::runtime_error(kMsgNameTooLong);
    refuseUnusableName(target);
    if (isSpecialFileAt(target))
        throw std::runtime_error(kMsgTargetNotAFile);

    const std::string folder = parentFolderOf(target);
    sweepStaleTemporaries(folder);
    const std::string temporary = temporaryPathFor(target, false);
    FileError error;
    SystemFile file = createNewFile(temporary, error);
    if (!file.isOpen())
        throw std::runtime_error(creationFailure(error, oldFileAt(target)));
    // Marks the file as in use, so an export in another process does not sweep it away.
    lockFile(file);

    // Until the last sample is written, the file starts with the proof that it is this
    // temporary, so a sweep may remove it if this process dies.
    const std::string marker = temporaryFileMarker(baseNameOf(temporary));
    error = writeWavContent(file, audio, gain, &marker);
    // On the disk before it takes the final name: a power cut never leaves an empty file there.
    if (!error)
        error = flushToDisk(file);
    if (!error)
        error = renameReplacing(temporary, target);
    file.close(); // after a successful flush, closing has nothing left to report
    if (error) {
        removeFile(temporary);
        throw std::runtime_error(writeFailure(error, oldFileAt(target)));
    }
    flushFolder(folder);
}

} // namespace ensemble
