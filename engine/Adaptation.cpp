#include "Adaptation.hpp"

#include "Messages.hpp"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace ensemble {

namespace {

constexpr size_t kChunkFrames = 1024;

bool allFinite(const float* samples, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            return false;
    return true;
}

void throwIfCancelled(const std::atomic<bool>& cancelFlag) {
    if (cancelFlag.load())
        throw std::runtime_error(kMsgCancelled);
}

} // namespace

Audio adaptTempoAndPitch(const Audio& input, const std::atomic<bool>& cancelFlag, double ratio,
                         float semitones) {
    // A NaN ratio passes this comparison on purpose and is caught by the finiteness check below.
    if (ratio < 0.5 || ratio > 2.0)
        throw std::runtime_error(kMsgTempoRatio);
    if (!std::isfinite(ratio) || !std::isfinite(semitones))
        throw std::runtime_error(kMsgTempoOrPitchInvalid);
    if (std::abs(ratio - 1.0) < 1e-8 && std::abs(semitones) < 1e-8)
        return input;

    const size_t inFrames = static_cast<size_t>(input.frames());
    const size_t outFrames = static_cast<size_t>(std::llround(static_cast<double>(inFrames) * ratio));
    Audio output;
    output.rate = input.rate;
    output.samples.assign(outFrames * 2, 0.0f);
    if (inFrames == 0)
        return output;
    // One NaN would poison the whole stretch (and make the library warn once per frame).
    if (!allFinite(input.samples.data(), inFrames * 2))
        throw std::runtime_error(kMsgStretchFailed);

    const float factor = static_cast<float>(std::pow(2.0, static_cast<double>(semitones / 12.0f)));

    // Offline mode with the finer engine: exact output length, no latency to trim, and the same
    // output for the same input (no random seeding).
    using RubberBand::RubberBandStretcher;
    RubberBandStretcher stretcher(
        input.rate, 2,
        RubberBandStretcher::OptionProcessOffline | RubberBandStretcher::OptionEngineFiner |
            RubberBandStretcher::OptionChannelsTogether | RubberBandStretcher::OptionThreadingNever |
            RubberBandStretcher::OptionFormantShifted,
        ratio, factor);
    stretcher.setExpectedInputDuration(inFrames);
    stretcher.setMaxProcessSize(kChunkFrames);

    std::vector<float> inLeft(inFrames), inRight(inFrames);
    for (size_t i = 0; i < inFrames; ++i) {
        inLeft[i] = input.samples[2 * i];
        inRight[i] = input.samples[2 * i + 1];
    }
    const size_t capacity = outFrames + 4096;
    std::vector<float> outLeft(capacity, 0.0f), outRight(capacity, 0.0f);

    for (size_t position = 0; position < inFrames; position += kChunkFrames) {
        throwIfCancelled(cancelFlag);
        const size_t count = std::min(kChunkFrames, inFrames - position);
        const float* chunk[2] = {inLeft.data() + position, inRight.data() + position};
        stretcher.study(chunk, count, position + count == inFrames);
    }

    // Anything beyond the capacity is drained into a scratch buffer so the library never stalls.
    std::vector<float> spare(2 * kChunkFrames);
    size_t written = 0;
    auto collect = [&] {
        for (int available = stretcher.available(); available > 0; available = stretcher.available()) {
            const size_t room = capacity - written;
            if (room == 0) {
                float* target[2] = {spare.data(), spare.data() + kChunkFrames};
                stretcher.retrieve(target, std::min(static_cast<size_t>(available), kChunkFrames));
                continue;
            }
            const size_t take = std::min(static_cast<size_t>(available), room);
            float* target[2] = {outLeft.data() + written, outRight.data() + written};
            written += stretcher.retrieve(target, take);
        }
    };
    for (size_t position = 0; position < inFrames; position += kChunkFrames) {
        throwIfCancelled(cancelFlag);
        const size_t count = std::min(kChunkFrames, inFrames - position);
        const float* chunk[2] = {inLeft.data() + position, inRight.data() + position};
        stretcher.process(chunk, count, position + count == inFrames);
        collect();
    }
    collect();

    // Short outputs (tiny inputs) keep the zero padding; longer ones are cut to the exact length.
    for (size_t i = 0; i < outFrames; ++i) {
        output.samples[2 * i] = outLeft[i];
        output.samples[2 * i + 1] = outRight[i];
    }
    if (!allFinite(output.samples.data(), output.samples.size()))
        throw std::runtime_error(kMsgStretchFailed);
    return output;
}

} // namespace ensemble
