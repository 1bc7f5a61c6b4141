// The stretch of a fragment made three ways, for bench/split-seams.sh to compare the seam of the
// two-part stretch with what the one pass does on its own:
//   snipwright_stretch_parts SONG START END RATIO SEMITONES FOLDER
// writes into FOLDER, as raw interleaved 32-bit float stereo:
//   one.f32      the fragment [START, END) s stretched in one pass;
//   parts.f32    the same stretched in two parts (what a generation uses);
//   shifted.f32  the one pass of the fragment starting 301 frames later: how much the one pass
//                differs from itself when nothing but its starting point moves;
// and prints {"rate": Hz, "frames": N, "seam": output frame of the join, "shift": the shifted
// stretch's offset in output frames}.
#include "audiofile/AudioFileReader.hpp"
#include "dsp/Adaptation.hpp"
#include "dsp/StretchSplit.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

constexpr size_t kShift = 301;

void writeRaw(const std::string& path, const ensemble::Audio& audio) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr ||
        std::fwrite(audio.samples.data(), sizeof(float), audio.samples.size(), file) != audio.samples.size())
        throw std::runtime_error("cannot write " + path);
    std::fclose(file);
}

ensemble::Audio framesOf(const ensemble::Audio& song, size_t first, size_t last) {
    ensemble::Audio part;
    part.rate = song.rate;
    part.samples.assign(song.samples.begin() + 2 * first, song.samples.begin() + 2 * last);
    return part;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: snipwright_stretch_parts SONG START END RATIO SEMITONES FOLDER\n");
        return 2;
    }
    try {
        const ensemble::Audio song = ensemble::loadAudioFile(argv[1]);
        const size_t first = static_cast<size_t>(std::llround(std::atof(argv[2]) * song.rate));
        const size_t last = std::min<size_t>(song.frames(), std::llround(std::atof(argv[3]) * song.rate));
        const double ratio = std::atof(argv[4]);
        const float semitones = static_cast<float>(std::atof(argv[5]));
        const std::string folder = argv[6];
        if (last < first + kShift)
            throw std::runtime_error("fragment too short");
        std::atomic<bool> noCancel{false};
        const ensemble::Audio fragment = framesOf(song, first, last);
        const auto split = ensemble::planStretchSplit(fragment);
        if (!split)
            throw std::runtime_error("fragment too short to be stretched in two parts");
        const ensemble::Audio one =
            ensemble::adaptTempoAndPitch(fragment, noCancel, ratio, semitones, ensemble::StretchPasses::One);
        writeRaw(folder + "/one.f32", one);
        writeRaw(folder + "/parts.f32", ensemble::adaptTempoAndPitch(fragment, noCancel, ratio, semitones,
                                                                     ensemble::StretchPasses::TwoWhenLong));
        writeRaw(folder + "/shifted.f32",
                 ensemble::adaptTempoAndPitch(framesOf(song, first + kShift, last), noCancel, ratio,
                                              semitones, ensemble::StretchPasses::One));
        std::printf("{\"rate\": %u, \"frames\": %zu, \"seam\": %lld, \"shift\": %.3f}\n", song.rate,
                    static_cast<size_t>(one.frames()), std::llround(split->cut * ratio), kShift * ratio);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "snipwright_stretch_parts: %s\n", error.what());
        return 1;
    }
    return 0;
}
