// Any byte string handed to the MP3 decoder either decodes to a well-formed stereo record or is
// refused with a message.
#include "FuzzChecks.hpp"
#include "audiofile/Mp3Decoder.hpp"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        fuzzcheck::checkSong(ensemble::decodeMp3(data, size));
    } catch (const std::runtime_error& refused) {
        fuzzcheck::checkMessage(refused);
    }
    return 0;
}
