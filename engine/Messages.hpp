// User-facing messages shared by several parts of the engine.
#pragma once

namespace ensemble {

inline constexpr const char* kMsgLoadSongFirst = "Carga una cancion WAV o MP3 primero.";
inline constexpr const char* kMsgCancelled = "Operacion cancelada.";
inline constexpr const char* kMsgAudioReady =
    "Audio listo. Marca un fragmento de 0.25 a 32 segundos; revisa BPM y genera.";
inline constexpr const char* kMsgAnalysing = "Analizando BPM del fragmento seleccionado...";
/** A song file that is not there; the path follows. */
inline constexpr const char* kMsgSongMissing = "No se encuentra el audio. Localiza el archivo de nuevo: ";
/** Results of a generation that estimated the sample tempo first: the tempo goes between the
    two texts, and the results' own message follows. */
inline constexpr const char* kMsgEstimatedBeforeCreating = "BPM estimado: ";
inline constexpr const char* kMsgEstimatedBeforeCreatingEnd = ", aplicado a BPM DEL SAMPLE. ";
/** The same when the estimate failed: the tempo used and a period follow. */
inline constexpr const char* kMsgNotEstimatedBeforeCreating = "BPM sin estimar en este fragmento: se usa ";

} // namespace ensemble
