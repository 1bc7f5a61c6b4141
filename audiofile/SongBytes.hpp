// The bytes of a song, read piece by piece from an open file or taken from a block in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ensemble {

class SystemFile;

/** Random access to a song's bytes. A file is never held whole: decoders pull the pieces they
    need through a small reused window, so loading costs memory only for the decoded samples,
    and a file that shrinks while it is read reports itself as incomplete instead of faulting.
    One object serves one decoder on one thread. */
class SongBytes {
public:
    /** The largest piece `view` hands out at once. */
    static constexpr size_t kMaxView = size_t(1) << 20;

    /** Wraps bytes owned by the caller; they must outlive the object. */
    static SongBytes inMemory(const uint8_t* bytes, size_t size);

    /** Opens a regular file without ever blocking: anything else (a FIFO, a device, a folder)
        is refused before it is opened. Throws std::runtime_error with the user-facing text when
        it cannot open the file or its size lies outside the song limits. */
    static SongBytes openSong(const std::string& path);

    SongBytes(SongBytes&& other) noexcept;
    SongBytes& operator=(SongBytes&&) = delete;
    SongBytes(const SongBytes&) = delete;
    ~SongBytes();

    /** Another reader of the same bytes, with a window of its own, so a second thread can read
        another part of the song while this object is in use. It must not outlive this object. */
    SongBytes anotherReader() const;

    uint64_t size() const { return size_; }

    /** `count` (≤ kMaxView) bytes at `offset`, valid until the next call on this object.
        Throws "Archivo incompleto." when the bytes are not all there. */
    const uint8_t* view(uint64_t offset, size_t count);

    /** Copies up to `count` bytes at `offset`; fewer only at the end of the bytes or when a file
        ended early. Returns how many were copied. */
    size_t copy(uint64_t offset, void* into, size_t count);

private:
    SongBytes(const uint8_t* memory, std::shared_ptr<SystemFile> file, uint64_t size);
    /** Reads the window from `offset`; false when nothing could be read there. */
    bool fillWindow(uint64_t offset);

    const uint8_t* memory_;
    // Another reader shares the file of the object it came from: readAt leaves the file's
    // position alone, so both read the one open file at once.
    std::shared_ptr<SystemFile> file_;
    uint64_t size_;
    std::unique_ptr<uint8_t[]> window_;
    uint64_t windowOffset_ = 0;
    size_t windowSize_ = 0;
};

} // namespace ensemble
