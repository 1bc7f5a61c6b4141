#include "Selection.hpp"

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

} // namespace

Audio extractSelection(const Audio& song, const ParameterSnapshot& params) {
    const uint32_t rate = song.rate;
    const uint64_t startFrame = secondsToFrame(params[kStart], rate);
    const uint64_t endFrame = std::min(secondsToFrame(params[kEnd], rate), song.frames());

    if (endFrame <= startFrame || endFrame - startFrame < rate / 4)
        throw std::runtime_error(kMsgSelectionTooShort);
    if (endFrame - startFrame > 32 * static_cast<uint64_t>(rate))
        throw std::runtime_error(kMsgSelectionTooLong);

    Audio fragment;
    fragment.rate = rate;
    fragment.samples.assign(song.samples.begin() + static_cast<std::ptrdiff_t>(2 * startFrame),
                            song.samples.begin() + static_cast<std::ptrdiff_t>(2 * endFrame));
    return fragment;
}

} // namespace ensemble
