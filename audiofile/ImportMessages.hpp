// User-facing messages of song import that several decoders raise for the same reason.
#pragma once

namespace ensemble {

inline constexpr const char* kMsgNotASong = "MP3 invalido o danado.";
inline constexpr const char* kMsgImportDamaged = "WAV incompleto o danado.";
inline constexpr const char* kMsgImportUnsupported =
    "WAV no admitido: mono/estereo, 16-96 kHz, PCM 16/24/32 o float.";
inline constexpr const char* kMsgImportDuration = "Importa una frase entre 0.1 y 600 segundos.";
inline constexpr const char* kMsgImportExtreme = "El WAV contiene valores invalidos o nivel extremo.";

} // namespace ensemble
