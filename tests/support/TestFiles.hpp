// Scratch folders and byte-level file crafting for tests that read or write audio files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

/** A fresh, empty folder for `name` below the build's test scratch area, one for each test
    process: ctest runs the tests of one fixture side by side, each in a process of its own, and
    a shared folder would let one clear the songs of another. The folder stays after the test. */
std::string scratchFolder(const std::string& name);

/** A scratchFolder() removed with its contents when the object goes away. */
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    /** Names of the entries in the folder, sorted. */
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

/** Names of the entries in `folder`, sorted. */
std::vector<std::string> entriesOf(const std::string& folder);

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
/** Makes a file of `size` bytes that starts with `head` and is a hole after it. */
void writeSparseFile(const std::string& path, const Bytes& head, uint64_t size);

void appendLe(Bytes& out, uint64_t value, int bytes);
/** `parts` one after another. */
Bytes concat(std::initializer_list<Bytes> parts);

/** A chunk: identifier, 32-bit size of `content`, the content and a pad byte when it is odd. */
Bytes chunk(const char* id, const Bytes& content);
/** A chunk header claiming `claimedSize` bytes, with no content. */
Bytes chunkHeader(const char* id, uint32_t claimedSize);
/** "RIFF", size, "WAVE" and the given chunks in order. */
Bytes riffWave(std::initializer_list<Bytes> chunks);

struct WavFormat {
    uint16_t tag = 1; // 1 PCM, 3 float, 0xFFFE extensible
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint16_t blockAlign = 0; // 0: channels * bits / 8
    uint16_t subFormat = 0;  // first word of the sub-format identifier, extensible only
};

/** The content of a `fmt ` chunk: 16 bytes, or 40 for the extensible format. */
Bytes fmtContent(const WavFormat& format);
/** A canonical file: `fmt ` then `data` holding `data`. */
Bytes wavFile(const WavFormat& format, const Bytes& data);
/** Zero-valued data for `frames` frames of `format`. */
Bytes silence(const WavFormat& format, uint64_t frames);

/** 16-bit PCM of interleaved float samples (already in the channel layout of the file). */
Bytes pcm16(const std::vector<float>& samples);
Bytes float32(const std::vector<float>& samples);
Bytes float64(const std::vector<double>& samples);

/** Runs `command` through the shell; true when it exits with 0. */
bool runShell(const std::string& command);
/** True when `tool` is found on PATH. */
bool haveTool(const std::string& tool);

} // namespace testsupport
