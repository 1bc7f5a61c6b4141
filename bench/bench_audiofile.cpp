// Song import, sample-rate conversion and WAV writing on full-size inputs. The inputs are made
// once per run in a scratch folder: $SNIPWRIGHT_BENCH_TMP/audiofile when set (the comparison
// script then times reference tools on the very same files), otherwise a temporary folder.
#include "ColdMemory.hpp"
#include "audiofile/AudioFileReader.hpp"
#include "audiofile/WavDecoderThreads.hpp"
#include "audiofile/WavWriter.hpp"
#include "dsp/Resampler.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class BenchInputs {
public:
    BenchInputs() {
        const char* shared = std::getenv("SNIPWRIGHT_BENCH_TMP");
        if (shared != nullptr && *shared != '\0') {
            dir_ = fs::path(shared) / "audiofile";
            fs::create_directories(dir_);
        } else {
            std::string pattern = (fs::temp_directory_path() / "snipwright-bench-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr)
                throw std::runtime_error("cannot create a scratch folder");
            dir_ = pattern;
            ownsDir_ = true;
        }
    }
    ~BenchInputs() {
        std::error_code ignored;
        if (ownsDir_)
            fs::remove_all(dir_, ignored);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // 600 s of 44.1 kHz stereo at 192 kbps: the longest song the plug-in takes.
    const std::string& mp3() {
        if (mp3_.empty()) {
            const std::string out = path("song-10min.mp3");
            const std::string command =
                "sox -r 44100 -c 2 -n -b 16 -t wav - synth 600 sine 110-1760 sine 3000 "
                "tremolo 5 60 gain -6 2>/dev/null | lame --quiet -b 192 - '" +
                out + "'";
            if (!fs::exists(out) && std::system(command.c_str()) != 0)
                throw std::runtime_error("sox and lame are needed to make the MP3 input");
            mp3_ = out;
        }
        return mp3_;
    }

    // The same ten minutes as FLAC, a song format read through libsndfile.
    const std::string& flac() {
        if (flac_.empty()) {
            const std::string out = path("song-10min.flac");
            const std::string command =
                "sox -r 44100 -c 2 -n -b 16 '" + out +
                "' synth 600 sine 110-1760 sine 3000 tremolo 5 60 gain -6 2>/dev/null";
            if (!fs::exists(out) && std::system(command.c_str()) != 0)
                throw std::runtime_error("sox is needed to make the FLAC input");
            flac_ = out;
        }
        return flac_;
    }

    // 250 000 000 bytes of 24-bit stereo at 96 kHz (about 434 s) of pseudo-random samples.
    const std::string& wav() {
        if (wav_.empty()) {
            const std::string out = path("song-250MB.wav");
            const uint64_t frames = (250000000 - 44) / 6;
            if (!fs::exists(out) || fs::file_size(out) != 44 + 6 * frames)
                writeWav24(out, 96000, frames);
            wav_ = out;
        }
        return wav_;
    }

private:
    static void put(std::ofstream& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(static_cast<char>(value >> (8 * i)));
    }

    static void writeWav24(const std::string& file, uint32_t rate, uint64_t frames) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const uint32_t dataBytes = static_cast<uint32_t>(frames * 6);
        out.write("RIFF", 4);
        put(out, 36 + dataBytes, 4);
        out.write("WAVEfmt ", 8);
        put(out, 16, 4);
        put(out, 1, 2);
        put(out, 2, 2);
        put(out, rate, 4);
        put(out, rate * 6, 4);
        put(out, 6, 2);
        put(out, 24, 2);
        out.write("data", 4);
        put(out, dataBytes, 4);
        std::minstd_rand gen(1);
        std::vector<char> block(6 * 65536);
        for (uint64_t done = 0; done < frames;) {
            const uint64_t n = std::min<uint64_t>(65536, frames - done);
            for (uint64_t i = 0; i < 6 * n; ++i)
                block[i] = static_cast<char>(gen());
            out.write(block.data(), static_cast<std::streamsize>(6 * n));
            done += n;
        }
        if (!out)
            throw std::runtime_error("cannot write the WAV input");
    }

    fs::path dir_;
    bool ownsDir_ = false;
    std::string mp3_, flac_, wav_;
};

BenchInputs& inputs() {
    static BenchInputs shared;
    return shared;
}

ensemble::Audio tone(uint32_t rate, double seconds) {
    ensemble::Audio a;
    a.rate = rate;
    const size_t frames = static_cast<size_t>(rate * seconds);
    a.samples.resize(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        a.samples[2 * i] = static_cast<float>(0.5 * std::sin(0.0123 * static_cast<double>(i)));
        a.samples[2 * i + 1] = static_cast<float>(0.4 * std::sin(0.0456 * static_cast<double>(i)));
    }
    return a;
}

// A song load in the product always gets its sample list as new pages from the kernel (the
// list is far above the allocator's mapping threshold in a fresh process). glibc raises that
// threshold after the first large free, which would let later iterations reuse warm heap pages;
// fixing it keeps every iteration's song buffer as fresh as the user's.
void freshSongBuffers() {
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

void loadSong(benchmark::State& state, const std::string& file) {
    freshSongBuffers();
    uint64_t frames = 0;
    for (auto _ : state) {
        ensemble::Audio song = ensemble::loadAudioFile(file);
        benchmark::DoNotOptimize(song.samples.data());
        frames = song.frames();
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(file)));
}

void BM_LoadMp3_10min(benchmark::State& state) {
    loadSong(state, inputs().mp3());
}
BENCHMARK(BM_LoadMp3_10min)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadFlac_10min(benchmark::State& state) {
    loadSong(state, inputs().flac());
}
BENCHMARK(BM_LoadFlac_10min)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadWav_250MB(benchmark::State& state) {
    loadSong(state, inputs().wav());
}
BENCHMARK(BM_LoadWav_250MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where a WAV starts to pay for a second thread: the same data, in memory, converted in one pass
// and as two halves, at sizes around the threshold decodeWav uses (4 MB of samples).
// Arguments: megabytes of 24-bit stereo data, 1 for halves.
void BM_DecodeWavHalves(benchmark::State& state) {
    freshSongBuffers();
    const uint64_t frames = (static_cast<uint64_t>(state.range(0)) << 20) / 6;
    std::vector<uint8_t> file(44 + 6 * frames);
    const uint32_t dataBytes = static_cast<uint32_t>(6 * frames);
    const uint32_t header[] = {0x46464952, 36 + dataBytes, 0x45564157, 0x20746d66, 16,       0x00020001,
                               96000,      96000 * 6,      0x00180006, 0x61746164, dataBytes};
    std::memcpy(file.data(), header, sizeof header);
    std::minstd_rand gen(1);
    for (size_t i = 44; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(gen());
    const bool halves = state.range(1) != 0;
    for (auto _ : state) {
        ensemble::SongBytes bytes = ensemble::SongBytes::inMemory(file.data(), file.size());
        ensemble::Audio song = halves ? *ensemble::decodeWavInHalves(bytes)
                                      : ensemble::decodeWav(bytes, ensemble::WavThreads::onePass);
        benchmark::DoNotOptimize(song.samples.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DecodeWavHalves)
    ->ArgsProduct({{2, 4, 8, 32, 128}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Resample_32s_96k(benchmark::State& state) {
    const ensemble::Audio source = tone(96000, 32.0);
    for (auto _ : state) {
        returnFreedMemory(state);
        ensemble::Audio out = ensemble::resampleAudio(source, 48000);
        benchmark::DoNotOptimize(out.samples.data());
    }
}
BENCHMARK(BM_Resample_32s_96k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteWav_64s(benchmark::State& state) {
    const ensemble::Audio audio = tone(48000, 64.0);
    const std::string target = inputs().path("written-64s.wav");
    for (auto _ : state) {
        returnFreedMemory(state);
        ensemble::writeWavFile(target, audio, 0.5f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(44 + 3 * audio.samples.size()));
}
BENCHMARK(BM_WriteWav_64s)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
