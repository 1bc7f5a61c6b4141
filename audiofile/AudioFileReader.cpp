#include "AudioFileReader.hpp"

#include "FileMessages.hpp"
#include "Mp3Decoder.hpp"
#include "MpegStream.hpp"
#include "SndfileDecoder.hpp"
#include "SongBytes.hpp"
#include "WavDecoder.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

// Test programs define this to hold a load at its start, so a test can keep the worker busy
// for as long as it needs; in the product nothing defines it and it is never called.
extern "C" __attribute__((weak, visibility("hidden"))) void snipwrightBeforeSongLoad(const char* path);

namespace ensemble {

namespace {

// ISO base media files (MP4, M4A, MOV) announce themselves with an "ftyp" box right at the
// start. Their codecs are not decoded here, and their contents must never reach the MP3
// decoder, which would find chance frame headers in the compressed data.
bool isIsoMediaFile(const uint8_t* head, size_t size) {
    return size >= 8 && std::memcmp(head + 4, "ftyp", 4) == 0;
}

} // namespace

namespace {

enum class SongKind { wav, sndfile, mp3 };

/** Which decoder reads the song, by its content. */
SongKind songKind(SongBytes& bytes) {
    // The signatures of every format sit within the first 28 bytes; the file has at least 44.
    constexpr size_t kHeadSize = 28;
    uint8_t head[kHeadSize];
    std::memcpy(head, bytes.view(0, kHeadSize), kHeadSize);
    if (isRiffWave(head, kHeadSize))
        return SongKind::wav;
    if (isSndfileSong(head, kHeadSize))
        return SongKind::sndfile;
    if (isIsoMediaFile(head, kHeadSize))
        throw std::runtime_error(kMsgIsoMediaUnsupported);
    const uint64_t tagEnd = afterId3v2Tag(head, kHeadSize);
    // Some taggers put an ID3v2 tag before a FLAC stream.
    if (tagEnd != 0 && tagEnd <= bytes.size() - kHeadSize &&
        isSndfileSong(bytes.view(tagEnd, kHeadSize), kHeadSize))
        return SongKind::sndfile;
    return SongKind::mp3;
}

Audio load(const std::string& path, SongSource* source) {
    if (snipwrightBeforeSongLoad != nullptr)
        snipwrightBeforeSongLoad(path.c_str());
    SongBytes bytes = SongBytes::openSong(path);
    switch (songKind(bytes)) {
    case SongKind::wav:
        if (source)
            *source = describeWav(bytes);
        return decodeWav(bytes);
    case SongKind::sndfile:
        if (source)
            *source = describeWithSndfile(bytes);
        return decodeWithSndfile(bytes);
    case SongKind::mp3:
        break;
    }
    Audio audio = decodeMp3(bytes);
    if (source)
        *source = describeMp3(bytes);
    return audio;
}

} // namespace

Audio loadAudioFile(const std::string& path) {
    return load(path, nullptr);
}

Audio loadAudioFile(const std::string& path, SongSource& source) {
    return load(path, &source);
}

} // namespace ensemble
