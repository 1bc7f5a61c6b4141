// Finding where an MPEG audio stream starts, before the decoder is asked to read it. The decoder
// takes any sync word that looks like a frame header, so on a file that is no MP3 at all it
// found chance headers and reported a change of format, or decoded a moment of noise.
#pragma once

#include "SongBytes.hpp"

#include <cstdint>
#include <optional>

namespace ensemble {

struct MpegStart {
    uint64_t offset = 0; // where the first frame starts
    /** Bytes the stream claims in its Xing/Info header, counted from its first frame (0 when
        it does not say). */
    uint64_t claimedBytes = 0;
};

/** The first MPEG audio frame after an ID3v2 tag, within `searchLimit` bytes of the tag's end,
    that is followed by further frames of the same stream, each where the previous one's length
    says (or by the end of the file). Nothing when there is none. */
std::optional<MpegStart> findMpegStream(SongBytes& bytes, uint64_t searchLimit);

/** Where the content after a leading ID3v2 tag starts, or 0 when there is no tag. The result may
    lie past the end of the file when the tag claims more bytes than it holds. */
uint64_t afterId3v2Tag(const uint8_t* head, size_t size);

} // namespace ensemble
