#include "SongBytes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ensemble {

namespace {

const char* kCannotOpen = "No se pudo abrir el audio. Localiza el archivo de nuevo.";
const char* kBadSize = "Audio vacio o mayor de 256 MB.";
const char* kIncomplete = "Archivo incompleto.";

constexpr uint64_t kSmallestFile = 44;
constexpr uint64_t kLargestFile = 268435456;

// Reads until `count` bytes are in or the file ends; returns how many arrived.
size_t readAt(int fd, uint64_t offset, uint8_t* into, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

} // namespace

SongBytes::SongBytes(const uint8_t* memory, int fd, uint64_t size, bool ownsFd)
    : memory_(memory), fd_(fd), size_(size), ownsFd_(ownsFd) {}

SongBytes::SongBytes(SongBytes&& other) noexcept
    : memory_(other.memory_), fd_(other.fd_), size_(other.size_), ownsFd_(other.ownsFd_),
      window_(std::move(other.window_)), windowOffset_(other.windowOffset_), windowSize_(other.windowSize_) {
    other.fd_ = -1;
}

SongBytes::~SongBytes() {
    if (fd_ >= 0 && ownsFd_)
        ::close(fd_);
}

SongBytes SongBytes::inMemory(const uint8_t* bytes, size_t size) {
    return SongBytes(bytes, -1, bytes == nullptr ? 0 : size, false);
}

SongBytes SongBytes::anotherReader() const {
    return SongBytes(memory_, fd_, size_, false);
}

SongBytes SongBytes::openSong(const std::string& path) {
    // The type is checked before opening: opening a FIFO waits for a writer and opening a
    // device can act on it. O_NONBLOCK covers a path swapped for one of those in between.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw std::runtime_error(kCannotOpen);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw std::runtime_error(kCannotOpen);
    SongBytes file(nullptr, fd, 0, true);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw std::runtime_error(kCannotOpen);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw std::runtime_error(kCannotOpen);
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size < kSmallestFile || size > kLargestFile)
        throw std::runtime_error(kBadSize);
    file.size_ = size;
    // The pieces are read front to back; let the kernel read ahead generously.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

bool SongBytes::fillWindow(uint64_t offset) {
    if (!window_)
        window_.reset(new uint8_t[kMaxView]);
    // Reads a whole window ahead, so walking many small headers costs few system calls.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kMaxView, size_ - offset));
    windowOffset_ = offset;
    windowSize_ = readAt(fd_, offset, window_.get(), want);
    return windowSize_ > 0;
}

const uint8_t* SongBytes::view(uint64_t offset, size_t count) {
    if (count > kMaxView || offset > size_ || count > size_ - offset)
        throw std::runtime_error(kIncomplete);
    if (memory_ != nullptr)
        return memory_ + offset;
    const bool inWindow = offset >= windowOffset_ && offset + count <= windowOffset_ + windowSize_;
    if (!inWindow && (!fillWindow(offset) || windowSize_ < count))
        throw std::runtime_error(kIncomplete);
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
        const size_t available =
            static_cast<size_t>(std::min<uint64_t>(n, windowOffset_ + windowSize_ - offset));
        std::memcpy(into, window_.get() + (offset - windowOffset_), available);
        return available;
    }
    return readAt(fd_, offset, static_cast<uint8_t*>(into), n);
}

} // namespace ensemble
