// Where the slices of the adapted fragment are cut: each inner boundary moves from the regular
// grid to just before the strongest attack near it, so a slice starts with its note and the
// slice before it ends before that note begins.
#pragma once

#include "audiofile/Audio.hpp"

#include <atomic>
#include <cstdint>
#include <vector>

namespace ensemble {

/** The N + 1 slice boundaries of `audio` (N = `sliceCount`, at least 1): 0, N - 1 inner ones in
    increasing order, and the frame count.

    Inner boundary i starts on the regular grid, b = floor(frames × i / N), and is searched within
    a quarter of a nominal slice, floor(floor(frames / N) / 4) frames, on either side; the search
    ranges of neighbours never meet, so the order holds.

    Attacks are found per frequency band: log band powers (4 bands an octave, 40 Hz - 16 kHz) of
    20 ms windows every 5 ms, and their rises over 10 ms summed (spectral flux). A steady tone,
    however low, rises nowhere, so the ripple of a held bass is not taken for a note. The
    strongest flux peak that clearly stands out (above an absolute floor and three times the
    median of the range; nearer peaks weigh slightly more, ties keep the earlier one) is then
    placed in time: in each frequency region that carries a good share of its rise (below
    200 Hz, 200 Hz - 2 kHz, above 2 kHz) and rises there well above everything it held before,
    the region's envelope is followed back from its peak to where it starts to rise, and the cut
    goes 5 ms before the earliest of those starts (so the slice's own fade-in, 5 ms by default,
    ends as the attack begins). A boundary whose range holds no such attack, or whose attack is
    near-silent (the 10 ms after the cut below 1e-4 in mean left² + right²), stays on the grid;
    silence leaves the whole grid alone.

    Cost: about one 1024-point FFT per 10 ms of the searched half of the audio (about 0.1 s for
    the longest result, 64 s at 48 kHz), plus a few filtered 130 ms segments per boundary. When
    `cancelFlag` is given it is checked before every boundary, and a set flag throws
    DspFailure(DspError::Cancelled). */
std::vector<uint64_t> sliceBoundaries(const Audio& audio, uint32_t sliceCount,
                                      const std::atomic<bool>* cancelFlag = nullptr);

} // namespace ensemble
