// A read position over a song's bytes, for the decoding libraries that pull their input through
// read, seek and tell callbacks (libmpg123, libsndfile).
#pragma once

#include "SongBytes.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ensemble {

/** The song's bytes as several cursors share them: the SongBytes object keeps one window of its
    own, so every use of it is serialised. Notes a file that delivered fewer bytes than its size
    promised (it shrank while it was read), so a song cut short while it loads is refused instead
    of loading as its first part. */
struct SharedSong {
    /** The cursors see the bytes from `origin` on, as if the file began there. */
    explicit SharedSong(SongBytes& song, uint64_t origin = 0) : bytes(song), origin(origin) {}

    SongBytes& bytes;
    const uint64_t origin;
    std::mutex mutex;
    bool shrank = false; // under mutex
};

/** One reader's position. Each cursor reads ahead into a buffer of its own, so two decoders
    working at different places of the file do not take turns refilling one shared window. */
class SongCursor {
public:
    explicit SongCursor(SharedSong& song);

    /** Copies up to `count` bytes from the position and moves past them; 0 at the end. */
    size_t read(void* into, size_t count);

    /** Moves like lseek (SEEK_SET, SEEK_CUR, SEEK_END); -1, not moving, for any other `whence`
        or a target before the start or past the end. */
    int64_t seek(int64_t offset, int whence);

    uint64_t position() const { return position_; }
    uint64_t size() const { return song_.bytes.size() - song_.origin; }

private:
    static constexpr size_t kReadAhead = size_t(512) << 10;

    SharedSong& song_;
    uint64_t position_ = 0;
    std::unique_ptr<uint8_t[]> ahead_{new uint8_t[kReadAhead]};
    uint64_t aheadOffset_ = 0;
    size_t aheadSize_ = 0;
};

/** Whether the song's file shrank while a cursor read it. */
bool songShrank(SharedSong& song);

} // namespace ensemble
