#include "MpegStream.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ensemble {

namespace {

struct FrameHeader {
    uint32_t length = 0;
    uint32_t rate = 0;
    int version = 0; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer = 0;   // 1, 2 or 3
    bool mono = false;
};

constexpr uint16_t kBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2/2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2/2.5 layers II, III
};
constexpr uint32_t kRates[3] = {44100, 48000, 32000};

// The longest frame any header describes (MPEG-1 layer II at 384 kbit/s and 32 kHz), with room.
constexpr uint64_t kLongestFrame = 1800;
// Frames after the first that must follow where the lengths say.
constexpr int kFollowingFrames = 8;

std::optional<FrameHeader> parseHeader(const uint8_t* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    FrameHeader h;
    h.version = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    const int emphasis = p[3] & 3;
    if (h.version == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3 || emphasis == 2)
        return std::nullopt;
    h.layer = 4 - layerBits;
    h.rate = kRates[rateIndex] >> (h.version == 3 ? 0 : h.version == 2 ? 1 : 2);
    h.mono = (p[3] >> 6) == 3;
    const uint32_t padding = (p[2] >> 1) & 1;
    const int table = h.version == 3 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
    // Free format (no bitrate in the header) is not taken: its frames cannot be followed, and
    // such headers abound by chance in files that are no audio.
    const uint32_t bitrate = kBitrates[table][bitrateIndex] * 1000u;
    if (bitrate == 0)
        return std::nullopt;
    if (h.layer == 1)
        h.length = (12 * bitrate / h.rate + padding) * 4;
    else if (h.layer == 3 && h.version != 3)
        h.length = 72 * bitrate / h.rate + padding;
    else
        h.length = 144 * bitrate / h.rate + padding;
    return h;
}

bool sameStream(const FrameHeader& a, const FrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.rate == b.rate && a.mono == b.mono;
}

/** Whether frames follow the one at `at` where the lengths say, or the file ends there. `end`
    is the end of `data`, `fileEnd` the file's size measured from the same origin. */
bool framesFollow(const uint8_t* data, uint64_t at, uint64_t end, uint64_t fileEnd,
                  const FrameHeader& first) {
    FrameHeader frame = first;
    for (int i = 0; i < kFollowingFrames; ++i) {
        at += frame.length;
        if (at >= fileEnd)
            return at == fileEnd || i > 0; // the file ends with this frame (the last may be cut)
        if (at + 4 > end)
            return false;
        const auto next = parseHeader(data + at);
        if (!next || !sameStream(*next, first))
            return false;
        frame = *next;
    }
    return true;
}

/** The byte count of a Xing/Info header in the frame at `frame`, or 0. */
uint64_t claimedStreamBytes(const uint8_t* frame, uint64_t available, const FrameHeader& h) {
    const uint64_t sideInfo = h.version == 3 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    const uint64_t tag = 4 + sideInfo;
    if (h.layer != 3 || tag + 16 > available)
        return 0;
    if (std::memcmp(frame + tag, "Xing", 4) != 0 && std::memcmp(frame + tag, "Info", 4) != 0)
        return 0;
    auto be32 = [](const uint8_t* p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    const uint32_t flags = be32(frame + tag + 4);
    if ((flags & 2) == 0)
        return 0;
    return be32(frame + tag + 8 + ((flags & 1) ? 4 : 0));
}

} // namespace

uint64_t afterId3v2Tag(const uint8_t* head, size_t size) {
    if (size < 10 || std::memcmp(head, "ID3", 3) != 0)
        return 0;
    const uint64_t tagSize = uint64_t(head[6] & 0x7F) << 21 | uint64_t(head[7] & 0x7F) << 14 |
                             uint64_t(head[8] & 0x7F) << 7 | uint64_t(head[9] & 0x7F);
    const bool hasFooter = (head[5] & 0x10) != 0;
    return 10 + tagSize + (hasFooter ? 10 : 0);
}

std::optional<MpegStart> findMpegStream(SongBytes& bytes, uint64_t searchLimit) {
    const uint64_t size = bytes.size();
    uint8_t head[10] = {};
    const size_t headSize = bytes.copy(0, head, sizeof head);
    const uint64_t start = afterId3v2Tag(head, headSize);
    if (start >= size)
        return std::nullopt;
    const uint64_t reach =
        std::min<uint64_t>(size - start, searchLimit + (kFollowingFrames + 1) * kLongestFrame * 4);
    std::vector<uint8_t> data(static_cast<size_t>(reach));
    const size_t got = bytes.copy(start, data.data(), data.size());
    const uint64_t end = got;
    const uint64_t fileEnd = size - start;
    for (uint64_t at = 0; at + 4 <= end && at <= searchLimit; ++at) {
        if (data[at] != 0xFF)
            continue;
        const auto h = parseHeader(data.data() + at);
        if (!h || !framesFollow(data.data(), at, end, fileEnd, *h))
            continue;
        MpegStart found;
        found.offset = start + at;
        found.claimedBytes = claimedStreamBytes(data.data() + at, end - at, *h);
        return found;
    }
    return std::nullopt;
}

} // namespace ensemble
