// What a song file holds before it is decoded to the stereo float record every layer uses.
#pragma once

#include <string>

namespace ensemble {

struct SongSource {
    /** 1 or 2: the file's own channels (a mono song is still decoded to two equal ones). */
    int channels = 0;
    /** The file's samples: "pcm8", "pcm16", "pcm24", "pcm32", "float32", "float64", or the
        compressed encoding ("mp3", "vorbis", "opus", ...). */
    std::string sampleFormat;
};

} // namespace ensemble
