/*
 * Joins a format name to fixed Spanish text, giving the refusals worded per format.
 */
#include "FileMessages.hpp"

namespace ensemble {

std::string damagedSongMessage(const char* kind) {
    // `kind` must not be null, since std::string reads it unchecked.
    return std::string(kind) + " incompleto o danado.";
}

std::string unsupportedSongMessage(const char* kind) {
    return std::string(kind) + " no admitido: mono/estereo, 16-96 kHz.";
}

std::string unsupportedEncodingMessage(const char* kind) {
    return std::string(kind) + " con codificacion no admitida; conviertelo a WAV.";
}

std::string extremeSongMessage(const char* kind) {
    // The literal is wrapped first because two char pointers cannot be added.
    return std::string("El ") + kind + " contiene valores invalidos o nivel extremo.";
}

} // namespace ensemble
