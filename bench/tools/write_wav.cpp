// Whole-process WAV writing for bench/compare: writes in a fresh process what an export or a
// render writes, and prints the write phase alone (after the audio is in memory) as JSON:
//   snipwright_write_wav file SECONDS TARGET    one 48 kHz stereo file, as "export" writes it
//   snipwright_write_wav render SECONDS FOLDER  the twelve files of a render of a SECONDS long
//                                               fragment at 100 -> 120 BPM, into a new folder
// {"bytes": N, "cpu": seconds, "wall": seconds}
#include "audiofile/WavFolder.hpp"
#include "audiofile/WavWriter.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

/** A cheap, non-trivial signal: two slowly detuned rotating phasors. */
ensemble::Audio tone(uint32_t rate, uint64_t frames) {
    ensemble::Audio a;
    a.rate = rate;
    a.samples.resize(2 * frames);
    double c1 = 1.0, s1 = 0.0, c2 = 1.0, s2 = 0.0;
    const double w1 = 0.0123, w2 = 0.0456;
    for (uint64_t i = 0; i < frames; ++i) {
        a.samples[2 * i] = static_cast<float>(0.5 * s1);
        a.samples[2 * i + 1] = static_cast<float>(0.4 * s2);
        const double n1 = c1 * std::cos(w1) - s1 * std::sin(w1), n2 = c2 * std::cos(w2) - s2 * std::sin(w2);
        s1 = s1 * std::cos(w1) + c1 * std::sin(w1);
        s2 = s2 * std::cos(w2) + c2 * std::sin(w2);
        c1 = n1;
        c2 = n2;
    }
    return a;
}

double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const std::string mode = argv[1];
    const double seconds = std::atof(argv[2]);
    const std::string target = argv[3];
    const uint32_t rate = 48000;
    const float gain = 0.2511886f; // the default -12 dB

    std::vector<ensemble::Audio> records;
    std::vector<ensemble::WavFolderFile> files;
    if (mode == "file") {
        records.push_back(tone(rate, static_cast<uint64_t>(seconds * rate)));
    } else if (mode == "render") {
        // Four results of the adapted length and eight slices that add up to it.
        const uint64_t frames = static_cast<uint64_t>(std::llround(seconds * rate * 100.0 / 120.0));
        for (int r = 0; r < 4; ++r)
            records.push_back(tone(rate, frames));
        for (int k = 0; k < 8; ++k)
            records.push_back(tone(rate, frames / 8 + (k == 7 ? frames % 8 : 0)));
        const char* names[] = {"Adaptado.wav", "Propuesta-1.wav", "Propuesta-2.wav", "Propuesta-3.wav"};
        for (int r = 0; r < 4; ++r)
            files.push_back({names[r], &records[r]});
        for (int k = 0; k < 8; ++k)
            files.push_back({"Corte-" + std::to_string(k + 1) + ".wav", &records[4 + k]});
    } else {
        return 2;
    }
    uint64_t bytes = 0;
    for (const ensemble::Audio& record : records)
        bytes += 44 + 3 * record.samples.size();

    const double cpu0 = cpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    if (mode == "file") {
        ensemble::writeWavFile(target, records[0], gain);
    } else {
        ensemble::NewWavFolder folder(target);
        folder.write(files, gain);
        folder.publish();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    std::printf("{\"bytes\": %llu, \"cpu\": %.6f, \"wall\": %.6f}\n", static_cast<unsigned long long>(bytes),
                cpuSeconds() - cpu0, wall);
    return 0;
}
