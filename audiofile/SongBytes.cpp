/*
 * Serves pieces of a song from one of two sources: a block of memory handed in by the caller, or
 * an open file read on demand. For memory, a view is a plain pointer into the block; for a file,
 * it points into a window that is allocated on first need and refilled when a request falls
 * outside it. Requests are held against the size fixed at construction: view throws past it, copy
 * shortens the count.
 */
#include "SongBytes.hpp"

#include "FileMessages.hpp"
#include "SystemFiles.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ensemble {

namespace {

constexpr uint64_t kSmallestFile = 44;
constexpr uint64_t kLargestFile = 268435456;

} // namespace

SongBytes::SongBytes(const uint8_t* memory, std::shared_ptr<SystemFile> file, uint64_t size)
    : memory_(memory), file_(std::move(file)), size_(size) {}

SongBytes::SongBytes(SongBytes&& other) noexcept
    : memory_(other.memory_), file_(std::move(other.file_)), size_(other.size_),
      window_(std::move(other.window_)), windowOffset_(other.windowOffset_), windowSize_(other.windowSize_) {}

SongBytes::~SongBytes() = default;

SongBytes SongBytes::inMemory(const uint8_t* bytes, size_t size) {
    return SongBytes(bytes, nullptr, bytes == nullptr ? 0 : size);
}

// The new reader starts with an empty window, so its first small read goes to the file even if
// this object already holds those bytes.
SongBytes SongBytes::anotherReader() const {
    return SongBytes(memory_, file_, size_);
}

SongBytes SongBytes::openSong(const std::string& path) {
    uint64_t size = 0;
    auto file = std::make_shared<SystemFile>(openSongFile(path, size));
    if (!file->isOpen())
        throw std::runtime_error(kMsgCannotOpenSong);
    if (size < kSmallestFile || size > kLargestFile)
        throw std::runtime_error(kMsgSongFileSize);
    return SongBytes(nullptr, std::move(file), size);
}

// Needs offset ≤ size_, or the subtraction below would wrap to a huge count; view and copy both
// check that first.
bool SongBytes::fillWindow(uint64_t offset) {
    if (!window_)
        window_.reset(new uint8_t[kMaxView]);
    // Reads a whole window ahead, so walking many small headers costs few system calls.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kMaxView, size_ - offset));
    windowOffset_ = offset;
    windowSize_ = readAt(*file_, offset, window_.get(), want);
    return windowSize_ > 0;
}

const uint8_t* SongBytes::view(uint64_t offset, size_t count) {
    // The offset is tested before the subtraction, so nothing wraps: with size_ 100 and offset 90,
    // a count of 11 exceeds the 10 bytes left and throws.
    if (count > kMaxView || offset > size_ || count > size_ - offset)
        throw std::runtime_error(kMsgFileIncomplete);
    if (memory_ != nullptr)
        return memory_ + offset;
    const bool inWindow = offset >= windowOffset_ && offset + count <= windowOffset_ + windowSize_;
    if (!inWindow && (!fillWindow(offset) || windowSize_ < count))
        throw std::runtime_error(kMsgFileIncomplete);
    return window_.get() + (offset - windowOffset_);
}

size_t SongBytes::copy(uint64_t offset, void* into, size_t count) {
    if (offset >= size_)
        return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
    if (memory_ != nullptr) {
        std::memcpy(into, memory_ + offset, n);
        return n;
    }
    // Decoders searching for a frame ask for a few bytes at a time; those are served from the
    // window, large reads go straight into the caller's buffer.
    if (n <= kMaxView / 4) {
        const bool inWindow = offset >= windowOffset_ && offset + n <= windowOffset_ + windowSize_;
        if (!inWindow && !fillWindow(offset))
            return 0;
        // After a refill the window starts at offset, so this is less than n only when the file
        // delivered less than its size promised.
        const size_t available =
            static_cast<size_t>(std::min<uint64_t>(n, windowOffset_ + windowSize_ - offset));
        std::memcpy(into, window_.get() + (offset - windowOffset_), available);
        return available;
    }
    return readAt(*file_, offset, into, n);
}

} // namespace ensemble
