// Tempo estimate of a marked fragment, and the value the analysis stores from it.
#pragma once

#include "audiofile/Audio.hpp"

#include <atomic>

namespace ensemble {

/** The fragment's tempo in BPM, unrounded and unclamped. The onset strength of three frequency
    regions, on a 5 ms grid in seconds (OnsetStrength.hpp), is autocorrelated region by region
    and as one sum; a beat period from 240 down to 30 BPM, at most half the fragment, is scored
    by the mean of the two autocorrelations at the period and at its multiples up to four, by
    how well its half (or, for a beat in triplets, its thirds) repeats where the music has onsets
    between the beats, by whether a whole number of it fills the bar, by how strongly the kick and
    the rest take turns at it and by whether it holds more than two tatums (the fastest steady
    pulse; only against a half that scores about alike and has kick and rest taking turns), under
    a preference for tempos near 120 BPM. The period found is then weighed against its half and
    its double by a vote for each (each of those components compared apart, with the preference),
    so slow ballads are not read at their eighth notes nor fast grooves at their half; nothing is
    doubled or halved blindly. Noise (steady, or at the level of dither) is ambiguous: its best
    repetition barely stands above the rest and its onsets are as steady from one half second to
    the next.
    Costs about 30 ms for 32 s of audio.
    Needs at least two seconds. Throws DspFailure with one of the DspError::Bpm… codes, or
    DspError::Cancelled when `cancelFlag` is seen set (checked once per 5 ms of audio, once
    per two 10 ms analysis frames and once per lag). */
float estimateBpm(const Audio& fragment, const std::atomic<bool>& cancelFlag);

/** What one beat period scored on: the factors the search multiplies, and the components the beat
    level's vote compares between a period and its double. */
struct BpmPeriodScore {
    double bpm = 0.0;         // the tempo of the whole-lag period; 0 for no period
    double score = 0.0;       // the search's score: the preference times comb, subdivision, meter, turns
    double preference = 0.0;  // the log-normal weight around 120 BPM
    double comb = 0.0;        // the autocorrelation at the period and its multiples
    double subdivision = 1.0; // how well its half repeats against what lies between the beats
    double meter = 1.0;       // whether a whole number of it fills the bar
    double combined = 0.0;    // the autocorrelation the periods are scored on, at the period
    double together = 0.0;    // the summed regions' autocorrelation there
    double regions = 0.0;     // the regions' own autocorrelations there
    double turns = 1.0;       // how strongly the kick and the rest take turns at it
    double tatums = 1.0;      // how many of the fastest steady pulse it holds, as a factor
};

/** Everything estimateBpm decides on, for tests and benchmarks that check the estimate factor by
    factor. */
struct BpmEvidence {
    /** The estimate's answer is "ambiguous": no period repeats clearly enough, or the onsets are
        as steady as noise's. `bpm` still says what the periods point to. */
    bool ambiguous = false;
    float bpm = 0.0f;                // the refined tempo of `beat`, as estimateBpm returns it; 0 for none
    BpmPeriodScore found;            // the search's best period
    BpmPeriodScore half;             // the best period within two lags of half of it (bpm 0: none)
    BpmPeriodScore twice;            // the best period within two lags of twice it (bpm 0: none)
    BpmPeriodScore beat;             // the one of the three the beat level's vote keeps
    double fasterVote = 0.0;         // the vote for `half` against `found`: above 0 favours `half`
    double slowerVote = 0.0;         // the vote for `found` against `twice`: below 0 favours `twice`
    double repetitionContrast = 0.0; // how far the best repetition stands above the typical one
    double onsetUnsteadiness = 0.0;  // how much the onsets change from one half second to the next
    double tatumSeconds = 0.0;       // the fastest steady pulse; 0 for none
    double barSeconds = 0.0;         // the longest clear repetition, from 1.2 to 3.2 s; 0 for none
    /** From 0 to 1: how far the beat's octave family (x1/3, x1/2, x1, x2, x3) stands above every
        period in no octave relation to it; near 0 where a pulse of 2/3 or 4/3 of the beat scores
        as well. */
    double confidence = 0.0;
};

/** The evidence behind estimateBpm's answer, with the same checks in the same order: fails with the
    too-short, silence and cancellation codes as it does, and reports ambiguity in the record
    instead of throwing. estimateBpm is this, failing with DspError::BpmAmbiguous where `ambiguous`. */
BpmEvidence bpmEvidence(const Audio& fragment, const std::atomic<bool>& cancelFlag);

/** The value an estimate is stored as in `source_bpm`: limited to 240 then to 30, and rounded
    to one decimal with halves away from zero. */
float storedSourceBpm(float estimate);

} // namespace ensemble
