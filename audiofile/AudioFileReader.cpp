#include "AudioFileReader.hpp"

#include "WavDecoder.hpp"

#include <cerrno>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ensemble {

namespace {

constexpr uint64_t kSmallestFile = 44;
constexpr uint64_t kLargestFile = 268435456;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads until `size` bytes are in or the file ends early; returns how many arrived.
uint64_t readUpTo(int fd, uint8_t* into, uint64_t size) {
    uint64_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, into + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<uint64_t>(got);
    }
    return done;
}

} // namespace

Audio loadAudioFile(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    // Folders and devices open on some systems but are never songs.
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw std::runtime_error("No se pudo abrir el audio. Localiza el archivo de nuevo.");
    const off_t end = ::lseek(file.get(), 0, SEEK_END);
    if (end < 0 || ::lseek(file.get(), 0, SEEK_SET) != 0)
        throw std::runtime_error("No se pudo abrir el audio. Localiza el archivo de nuevo.");
    const uint64_t size = static_cast<uint64_t>(end);
    if (size < kSmallestFile || size > kLargestFile)
        throw std::runtime_error("Audio vacio o mayor de 256 MB.");

    // Left uninitialised: every byte is either read or the load fails as incomplete.
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    if (readUpTo(file.get(), bytes.get(), size) < size)
        throw std::runtime_error("Archivo incompleto.");

    if (isRiffWave(bytes.get(), size))
        return decodeWav(bytes.get(), size);
    return decodeMp3(bytes.get(), size);
}

} // namespace ensemble
