// Placeholder until the WAV and MP3 readers land.
#include "AudioFileReader.hpp"

#include <stdexcept>

namespace ensemble {

Audio loadAudioFile(const std::string&) {
    throw std::runtime_error("No se pudo abrir el audio. Localiza el archivo de nuevo.");
}

Audio decodeMp3(const uint8_t*, size_t) {
    throw std::runtime_error("MP3 invalido o danado.");
}

} // namespace ensemble
