// Any byte string handed to the WAV decoder either decodes to a well-formed stereo record or is
// refused with a message; it never reads out of bounds or overflows.
#include "FuzzChecks.hpp"
#include "audiofile/SongBytes.hpp"
#include "audiofile/WavDecoder.hpp"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ensemble::isRiffWave(data, size))
        return 0;
    try {
        ensemble::SongBytes bytes = ensemble::SongBytes::inMemory(data, size);
        fuzzcheck::checkSong(ensemble::decodeWav(bytes));
    } catch (const std::runtime_error& refused) {
        fuzzcheck::checkMessage(refused);
    }
    return 0;
}
