// A minimal command-line host of libqm-dsp's beat tracker, as its bar-and-beat plug-in drives it:
// complex-domain onset function (hop 512 at 44.1 kHz, window 1024, adaptive whitening), beat
// period by the comb-filtered autocorrelation, beats by dynamic programming. Prints the tempo of
// the median beat interval. Reads 16-bit PCM WAV only (what the tempo set holds).
#include <qm-dsp/dsp/onsets/DetectionFunction.h>
#include <qm-dsp/dsp/tempotracking/TempoTrackV2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint32_t rate = 44100;
    uint16_t channels = 2;
    std::vector<double> mono;
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size;
        std::memcpy(&size, &file[at + 4], 4);
        if (!std::memcmp(&file[at], "fmt ", 4)) {
            std::memcpy(&channels, &file[at + 10], 2);
            std::memcpy(&rate, &file[at + 12], 4);
        } else if (!std::memcmp(&file[at], "data", 4)) {
            const size_t frames = std::min<size_t>(size, file.size() - at - 8) / (2 * channels);
            const int16_t* pcm = reinterpret_cast<const int16_t*>(&file[at + 8]);
            for (size_t i = 0; i < frames; ++i) {
                double sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += pcm[i * channels + c] / 32768.0;
                mono.push_back(sum / channels);
            }
        }
        at += 8 + size + (size & 1);
    }
    const int step = static_cast<int>(512.0 * rate / 44100.0);
    DFConfig config{};
    config.stepSize = step;
    config.frameLength = 2 * step;
    config.DFType = DF_COMPLEXSD;
    config.dbRise = 3;
    config.adaptiveWhitening = false;
    config.whiteningRelaxCoeff = -1;
    config.whiteningFloor = -1;
    DetectionFunction detection(config);
    std::vector<double> df, frame(2 * step);
    for (size_t pos = 0; pos + 2 * step <= mono.size(); pos += step) {
        std::copy(mono.begin() + pos, mono.begin() + pos + 2 * step, frame.begin());
        df.push_back(detection.processTimeDomain(frame.data()));
    }
    // The plug-in drops the first two values (the start-up transient of the onset function).
    if (df.size() > 2)
        df.erase(df.begin(), df.begin() + 2);
    // The tracker fills a period per onset value into a vector of that size.
    std::vector<double> period(df.size(), 0.0), tempi, beats;
    TempoTrackV2 tracker(rate, step);
    tracker.calculateBeatPeriod(df, period, tempi);
    tracker.calculateBeats(df, period, beats);
    std::vector<double> intervals;
    for (size_t i = 1; i < beats.size(); ++i)
        intervals.push_back((beats[i] - beats[i - 1]) * step / rate);
    if (intervals.empty()) {
        std::printf("0\n");
        return 0;
    }
    std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
    std::printf("%.3f\n", 60.0 / intervals[intervals.size() / 2]);
    return 0;
}
