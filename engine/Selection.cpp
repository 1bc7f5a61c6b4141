#include "Selection.hpp"

#include "Messages.hpp"
#include "Parameters.hpp"

#include <algorithm>
#include <stdexcept>

namespace ensemble {

namespace {

/** Seconds to a frame position. The product is taken in 32-bit float on purpose: the boundary
    frames must be the same ones the editor and the host see for the stored float. Negative and
    non-numeric positions count as 0, and positions past the 64-bit range saturate instead of
    overflowing. */
uint64_t secondsToFrame(float seconds, uint32_t rate) {
    const float product = std::max(seconds, 0.0f) * static_cast<float>(rate);
    if (!(product > 0.0f))
        return 0;
    if (product >= 18446744073709551616.0f)
        return UINT64_MAX;
    return static_cast<uint64_t>(product);
}

struct FrameRange {
    uint64_t start;
    uint64_t end;
};

FrameRange selectionRange(const Audio& song, const ParameterSnapshot& params) {
    return {secondsToFrame(params[kStart], song.rate),
            std::min(secondsToFrame(params[kEnd], song.rate), song.frames())};
}

} // namespace

const char* selectionProblem(const Audio& song, const ParameterSnapshot& params) {
    const uint32_t rate = song.rate;
    const auto [startFrame, endFrame] = selectionRange(song, params);
    if (endFrame <= startFrame || endFrame - startFrame < rate / 4)
        return kMsgSelectionTooShort;
    if (endFrame - startFrame > 32 * static_cast<uint64_t>(rate))
        return kMsgSelectionTooLong;
    return nullptr;
}

Audio extractSelection(const Audio& song, const ParameterSnapshot& params) {
    if (const char* problem = selectionProblem(song, params))
        throw std::runtime_error(problem);
    const auto [startFrame, endFrame] = selectionRange(song, params);

    Audio fragment;
    fragment.rate = song.rate;
    fragment.samples.assign(song.samples.begin() + static_cast<std::ptrdiff_t>(2 * startFrame),
                            song.samples.begin() + static_cast<std::ptrdiff_t>(2 * endFrame));
    return fragment;
}

} // namespace ensemble
