// Every sentence the engine says to the user: thrown as std::runtime_error or published as the
// status message. The code that raises one, the editor, the CLI and the tests all use these
// constants, never a copy of the text. What the file layer says (reading, decoding, writing,
// export paths) is in audiofile/FileMessages.hpp.
#pragma once

namespace ensemble {

// Song and job state (Requests.cpp, Worker.cpp, LoadJob.cpp, DspWording.cpp).
inline constexpr const char* kMsgLoadSongFirst = "Carga una cancion WAV o MP3 primero.";
inline constexpr const char* kMsgCancelled = "Operacion cancelada.";
inline constexpr const char* kMsgAudioReady =
    "Audio listo. Marca un fragmento de 0.25 a 32 segundos; revisa BPM y genera.";
/** A song file that is not there; the path follows. */
inline constexpr const char* kMsgSongMissing = "No se encuentra el audio. Localiza el archivo de nuevo: ";

// The marked fragment (Selection.cpp).
inline constexpr const char* kMsgSelectionTooShort = "Selecciona al menos 0.25 segundos.";
inline constexpr const char* kMsgSelectionTooLong = "Selecciona un fragmento de hasta 32 segundos.";

// Tempo estimate (DspWording.cpp for dsp/BpmEstimator.cpp, AnalyzeJob.cpp, Requests.cpp).
inline constexpr const char* kMsgAnalysing = "Analizando BPM del fragmento seleccionado...";
inline constexpr const char* kMsgBpmTooShort =
    "BPM: seleccion demasiado corta. Marca 4-16 segundos con ritmo; valor sin cambios.";
inline constexpr const char* kMsgBpmSilent =
    "BPM: el fragmento esta en silencio. Selecciona otra parte; valor sin cambios.";
inline constexpr const char* kMsgBpmAmbiguous =
    "BPM ambiguo: no hay pulsos claros. Prueba otro fragmento o indica BPM manualmente.";
/** Opens every message that reports an estimate; the stored tempo follows. */
inline constexpr const char* kMsgBpmEstimated = "BPM estimado: ";
/** Closes the estimate's own message: kMsgBpmEstimated + tempo + this. */
inline constexpr const char* kMsgBpmEstimatedAppliedEnd =
    ". Aplicado a BPM DEL SAMPLE. Revisa mitad/doble; despues genera de nuevo.";

// Tempo and pitch change (DspWording.cpp for dsp/Adaptation.cpp).
inline constexpr const char* kMsgTempoRatio =
    "Usa una relacion de tempo entre 0.5 y 2; prueba mitad/doble BPM.";
inline constexpr const char* kMsgTempoOrPitchInvalid = "Tempo o tono invalido.";
inline constexpr const char* kMsgStretchFailed = "Fallo en el estiramiento de audio.";

// Generation (DspWording.cpp for dsp/ProposalGenerator.cpp, Outcomes.cpp).
inline constexpr const char* kMsgResultTooLong = "El resultado supera 64 segundos.";
inline constexpr const char* kMsgInvalidResult = "Resultado de audio invalido.";
inline constexpr const char* kMsgResultsReady =
    "Listo: compara Adaptado y tres propuestas. Pads MIDI: Do2 (36) en adelante.";
/** Results of a generation that estimated the sample tempo first: kMsgBpmEstimated + tempo +
    this, then the results' own message. */
inline constexpr const char* kMsgEstimatedBeforeCreatingEnd = ", aplicado a BPM DEL SAMPLE. ";
/** The same when the estimate failed: the tempo used and a period follow. */
inline constexpr const char* kMsgNotEstimatedBeforeCreating = "BPM sin estimar en este fragmento: se usa ";

// Exports (ExportJobs.cpp). Why a file or folder could not be written comes from the file layer.
inline constexpr const char* kMsgStaleResults = "Genera de nuevo antes de exportar.";
inline constexpr const char* kMsgKeepSong = "Elige otro nombre: se conserva la cancion original.";
inline constexpr const char* kMsgWavExported = "WAV exportado. Arrastralo a tu proyecto.";
inline constexpr const char* kMsgCutsExported = "Cortes exportados en una carpeta nueva.";

} // namespace ensemble
