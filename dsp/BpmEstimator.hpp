// Tempo estimate of a marked fragment, and the value the analysis stores from it.
#pragma once

#include "audiofile/Audio.hpp"

#include <atomic>

namespace ensemble {

/** The fragment's tempo in BPM, unrounded and unclamped. The onset strength of three frequency
    regions, on a 5 ms grid in seconds (OnsetStrength.hpp), is autocorrelated region by region
    and as one sum; a beat period from 240 down to 30 BPM, at most half the fragment, is scored
    by the mean of the two autocorrelations at the period and at its multiples up to four, by
    how well its half repeats where the music has onsets between the beats, by whether a whole
    number of it fills the bar, by how strongly the kick and the rest take turns at it and by
    whether it holds more than two tatums (the fastest steady pulse; only against a half that
    scores about alike and has kick and rest taking turns), under a preference for tempos near
    120 BPM. The period found is then weighed against the periods an octave either side by the
    beat level's vote (each of those components compared apart, with the preference), so slow
    ballads are not read at their eighth notes nor fast grooves at their half; nothing is doubled
    or halved blindly. Noise (steady, or at the level of dither) is ambiguous: its best repetition
    barely stands above the rest and its onsets are as steady from one half second to the next.
    Costs about 30 ms for 32 s of audio.
    Needs at least two seconds. Throws DspFailure with one of the DspError::Bpm… codes, or
    DspError::Cancelled when `cancelFlag` is seen set (checked once per 5 ms of audio, once
    per two 10 ms analysis frames and once per lag). */
float estimateBpm(const Audio& fragment, const std::atomic<bool>& cancelFlag);

/** The value an estimate is stored as in `source_bpm`: limited to 240 then to 30, and rounded
    to one decimal with halves away from zero. */
float storedSourceBpm(float estimate);

} // namespace ensemble
