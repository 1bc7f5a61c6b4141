// The last stretched fragment, kept on the worker so regenerating with unchanged stretch
// inputs skips the expensive time-stretch.
#pragma once

#include "audiofile/Audio.hpp"

#include <cstring>
#include <utility>

namespace ensemble {

/** The stretch depends only on the selected frames, the tempo ratio and the transposition. The
    key is the selection itself (as cut from the song, before any rate conversion), so any other
    song, range or edit of the song's samples misses, whatever path or address it came from. */
struct StretchCache {
    bool valid = false;
    Audio fragment;
    double ratio = 0.0;
    float semitones = 0.0f;
    Audio stretched;

    /** The stored stretch when it was made from exactly these inputs, else null. */
    const Audio* find(const Audio& selection, double wantedRatio, float wantedSemitones) const {
        if (!valid || ratio != wantedRatio || semitones != wantedSemitones ||
            fragment.rate != selection.rate || fragment.samples.size() != selection.samples.size())
            return nullptr;
        // Bytes, not values: +0 and -0 (or two NaN patterns) are different inputs to the stretch.
        if (!selection.samples.empty() && std::memcmp(fragment.samples.data(), selection.samples.data(),
                                                      selection.samples.size() * sizeof(float)) != 0)
            return nullptr;
        return &stretched;
    }

    void store(Audio selection, double newRatio, float newSemitones, Audio result) {
        fragment = std::move(selection);
        ratio = newRatio;
        semitones = newSemitones;
        stretched = std::move(result);
        valid = true;
    }

    /** Frees the buffers (a new song makes them useless). */
    void clear() { *this = StretchCache(); }
};

} // namespace ensemble
