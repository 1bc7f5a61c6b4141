// Prints the tempo estimate's evidence for each file named on standard input: one line per file,
// "name ambiguous bpm confidence fasterVote slowerVote", for bench/compare/bpm.sh.
// Input lines: "name path". A file the estimate refuses (too short, silent) prints "name failed".
#include "audiofile/AudioFileReader.hpp"
#include "dsp/BpmEstimator.hpp"

#include <atomic>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

int main() {
    const std::atomic<bool> neverCancelled{false};
    std::string name;
    std::string path;
    while (std::cin >> name >> path) {
        try {
            const ensemble::BpmEvidence evidence =
                ensemble::bpmEvidence(ensemble::loadAudioFile(path), neverCancelled);
            std::printf("%s %d %.4f %.4f %.4f %.4f\n", name.c_str(), evidence.ambiguous ? 1 : 0, evidence.bpm,
                        evidence.confidence, evidence.fasterVote, evidence.slowerVote);
        } catch (const std::exception&) {
            std::printf("%s failed\n", name.c_str());
        }
    }
}
