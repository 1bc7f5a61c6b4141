/*
 * Gives tests folders of their own and the means to craft audio files byte by byte. The builders
 * nest: sample converters such as pcm16() produce raw data, chunk() wraps it, riffWave() joins
 * chunks into a file image, and writeFile() puts that on disk. Since each layer returns plain
 * bytes, a test can swap one for a malformed piece, for example a chunkHeader() whose size does
 * not match what follows. File helpers report failure by throwing, so a broken setup stops the
 * test early.
 */
#include "TestFiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace testsupport {

namespace fs = std::filesystem;

std::string scratchFolder(const std::string& name) {
    const fs::path dir = fs::path(SNIPWRIGHT_TEST_TMP) / (name + "-" + std::to_string(::getpid()));
    // The folder outlives the process and process ids are reused, so an earlier run may have left
    // one of the same name.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

ScratchDir::ScratchDir(const std::string& name) : path_(scratchFolder(name)) {}

ScratchDir::~ScratchDir() {
    // The overloads taking an error code do not throw; an exception leaving a destructor would end
    // the test process. Permissions are restored on the folder itself only, not on folders inside
    // it.
    std::error_code ignored;
    // A test may have taken permissions away; give them back so the folder can go.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::entries() const {
    return entriesOf(path_);
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets tests compare against a fixed list.
    // Subfolders are listed by name but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check covers a failed open too, because the stream stays in its failed state through the
    // write.
    if (!out)
        throw std::runtime_error("cannot write test file " + path);
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read test file " + path);
    // Stream buffer iterators take the bytes raw, where formatted reading would skip whitespace.
    // An empty file gives an empty result.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeSparseFile(const std::string& path, const Bytes& head, uint64_t size) {
    writeFile(path, head);
    // Growing the file adds bytes that read as zero, so huge sizes need no buffer in memory. A
    // size below that of `head` would cut the head short.
    fs::resize_file(path, size);
}

// Writes the lowest `bytes` bytes, least significant first, and drops the rest: 0x12345 over 2
// bytes gives 45 23. `bytes` may be at most 8, the width of the value.
void appendLe(Bytes& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// `id` must point to at least four characters; exactly four are copied.
Bytes chunkHeader(const char* id, uint32_t claimedSize) {
    Bytes out(id, id + 4);
    appendLe(out, claimedSize, 4);
    return out;
}

Bytes chunk(const char* id, const Bytes& content) {
    Bytes out = chunkHeader(id, static_cast<uint32_t>(content.size()));
    out.insert(out.end(), content.begin(), content.end());
    // The pad byte keeps the next chunk at an even offset and is not counted in the size field: 3
    // bytes of content claim 3 but take 8 + 3 + 1 = 12.
    if (content.size() % 2 != 0)
        out.push_back(0);
    return out;
}

Bytes riffWave(std::initializer_list<Bytes> chunks) {
    Bytes body{'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes out{'R', 'I', 'F', 'F'};
    // The size counts "WAVE" and the chunks but not the 8 bytes before them. A 24-byte fmt chunk
    // and a 12-byte data chunk give 40 in a file of 48 bytes.
    appendLe(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes fmtContent(const WavFormat& f) {
    // Stereo at 24 bits gives 6 bytes a frame. Samples stored in wider containers need blockAlign
    // set, such as 8 for the same samples in 4 bytes each. A value that is set goes in unchecked,
    // even if it contradicts the other fields.
    const uint16_t align = f.blockAlign != 0 ? f.blockAlign : static_cast<uint16_t>(f.channels * f.bits / 8);
    Bytes out;
    appendLe(out, f.tag, 2);
    appendLe(out, f.channels, 2);
    appendLe(out, f.rate, 4);
    appendLe(out, uint64_t(f.rate) * align, 4);
    appendLe(out, align, 2);
    appendLe(out, f.bits, 2);
    // The extension adds 2 + 2 + 4 + 2 + 14 = 24 bytes to the basic 16. Its size field says 22
    // because it does not count itself.
    if (f.tag == 0xFFFE) {
        appendLe(out, 22, 2);     // extension size
        appendLe(out, f.bits, 2); // valid bits
        appendLe(out, 3, 4);      // channel mask
        appendLe(out, f.subFormat, 2);
        const uint8_t guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        out.insert(out.end(), guidTail, guidTail + 14);
    }
    return out;
}

Bytes wavFile(const WavFormat& format, const Bytes& data) {
    return riffWave({chunk("fmt ", fmtContent(format)), chunk("data", data)});
}

Bytes silence(const WavFormat& f, uint64_t frames) {
    // The same rule as in fmtContent(), and the two must stay in step for the data to match its
    // header: 100 frames of 16-bit stereo take 400 bytes.
    const uint16_t align = f.blockAlign != 0 ? f.blockAlign : static_cast<uint16_t>(f.channels * f.bits / 8);
    return Bytes(frames * align, 0);
}

Bytes pcm16(const std::vector<float>& samples) {
    Bytes out;
    // Samples must lie between -1 and 1, since nothing clamps them. The scale is symmetric: 1
    // becomes 32767 and -1 becomes -32767.
    for (float x : samples)
        appendLe(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(x * 32767.0f))), 2);
    return out;
}

Bytes float32(const std::vector<float>& samples) {
    Bytes out(samples.size() * 4);
    // Copies the bits unchanged, so NaN, -0 and values beyond 1 reach the file as given. The byte
    // order is the machine's own, which matches WAV on little-endian systems.
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

Bytes float64(const std::vector<double>& samples) {
    Bytes out(samples.size() * 8);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

bool runShell(const std::string& command) {
    // A shell that cannot be started counts as failure too. The command is passed as it stands, so
    // callers quote paths containing spaces.
    return std::system(command.c_str()) == 0;
}

bool haveTool(const std::string& tool) {
    // `command -v` is built into the shell, so the lookup needs no other program installed.
    return runShell("command -v " + tool + " > /dev/null 2>&1");
}

} // namespace testsupport
