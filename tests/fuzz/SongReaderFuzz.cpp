// The song reader's public entry, which takes a path: every input is written to one private file
// and loaded from there, so whatever formats the reader recognises by content are reached.
#include "FuzzChecks.hpp"
#include "audiofile/AudioFileReader.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

/** A file in the temporary folder, removed when the process ends normally. */
struct ScratchFile {
    std::string path;
    ScratchFile() {
        const char* folder = std::getenv("TMPDIR");
        path = std::string(folder && *folder ? folder : "/tmp") + "/snipwright-fuzz-XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd < 0) {
            std::perror("mkstemp");
            std::abort();
        }
        ::close(fd);
    }
    ~ScratchFile() { ::unlink(path.c_str()); }

    void write(const uint8_t* data, size_t size) const {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        size_t done = 0;
        while (fd >= 0 && done < size) {
            const ssize_t wrote = ::write(fd, data + done, size - done);
            if (wrote <= 0)
                break;
            done += static_cast<size_t>(wrote);
        }
        if (fd < 0 || done != size) {
            std::perror("writing the scratch file");
            std::abort();
        }
        ::close(fd);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile scratch;
    scratch.write(data, size);
    try {
        fuzzcheck::checkSong(ensemble::loadAudioFile(scratch.path));
    } catch (const std::runtime_error& refused) {
        fuzzcheck::checkMessage(refused);
    }
    return 0;
}
