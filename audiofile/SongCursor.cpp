/*
 * Turns a shared song into a stream with a position, where each cursor serves reads from its own
 * buffer and takes the song's mutex only to refill it. Seeking moves the position alone; the next
 * read decides whether the buffer still covers it.
 */
#include "SongCursor.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ensemble {

SongCursor::SongCursor(SharedSong& song) : song_(song) {}

size_t SongCursor::read(void* into, size_t count) {
    if (position_ < aheadOffset_ || position_ >= aheadOffset_ + aheadSize_) {
        std::lock_guard<std::mutex> lock(song_.mutex);
        const uint64_t available = size();
        // What a file of the promised size must deliver here. With 614400 bytes and the position
        // at 524288, 90112 are expected; fewer mean the file shrank.
        const size_t expected =
            position_ < available ? static_cast<size_t>(std::min<uint64_t>(kReadAhead, available - position_))
                                  : 0;
        aheadOffset_ = position_;
        aheadSize_ = song_.bytes.copy(song_.origin + position_, ahead_.get(), kReadAhead);
        if (aheadSize_ < expected)
            song_.shrank = true;
    }
    // After a refill the position is the buffer's start, so this is 0 only at the end.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, aheadOffset_ + aheadSize_ - position_));
    std::memcpy(into, ahead_.get() + (position_ - aheadOffset_), n);
    position_ += n;
    return n;
}

int64_t SongCursor::seek(int64_t offset, int whence) {
    const int64_t size = static_cast<int64_t>(this->size());
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<int64_t>(position_);
    else if (whence == SEEK_END)
        base = size;
    else if (whence != SEEK_SET)
        return -1;
    const int64_t target = base + offset;
    // A target equal to the size is allowed; the next read there returns 0.
    if (target < 0 || target > size)
        return -1;
    position_ = static_cast<uint64_t>(target);
    return target;
}

bool songShrank(SharedSong& song) {
    std::lock_guard<std::mutex> lock(song.mutex);
    return song.shrank;
}

} // namespace ensemble
