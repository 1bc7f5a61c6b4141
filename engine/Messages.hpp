// User-facing messages shared by several parts of the engine.
#pragma once

namespace ensemble {

inline constexpr const char* kMsgLoadSongFirst = "Carga una cancion WAV o MP3 primero.";
inline constexpr const char* kMsgSongPathNotSavable =
    "El nombre del archivo tiene bytes que el proyecto no puede guardar; renombralo.";
inline constexpr const char* kMsgCancelled = "Operacion cancelada.";
inline constexpr const char* kMsgAudioReady =
    "Audio listo. Marca un fragmento de 0.25 a 32 segundos; revisa BPM y genera.";
inline constexpr const char* kMsgAnalysing = "Analizando BPM del fragmento seleccionado...";

} // namespace ensemble
