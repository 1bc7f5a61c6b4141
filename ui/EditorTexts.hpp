// Every text the editor shows or sends on its own.
#pragma once

#include "engine/Messages.hpp"
#include "engine/Version.hpp"

namespace editor {

inline constexpr const char* kTextAnalysing = ensemble::kMsgAnalysing;
inline constexpr const char* kTextCancelledByChanges =
    "Operacion cancelada por cambios. Pulsa ESTIMAR BPM o CREAR de nuevo.";
/** Beside BPM DE TU BEAT while it follows the host project's tempo. */
inline constexpr const char* kTempoFollowMark = "SIGUE AL PROYECTO";
inline constexpr const char* kTextLoading = "Cargando audio... Espera a que aparezca la onda.";
inline constexpr const char* kTextNewVariant = "Creando una alternativa nueva...";
inline constexpr const char* kTextPreparingExport =
    "Preparando el sample; despues elige donde guardar el WAV.";
inline constexpr const char* kTextPressCreateFirst =
    "Pulsa CREAR para escuchar: hay cambios pendientes o falta cargar audio.";

// Answers when no file dialog can be shown; the path follows.
inline constexpr const char* kTextNoOpenDialog =
    "No se pudo abrir ningun dialogo de archivos: instala zenity o el portal de escritorio.";
inline constexpr const char* kTextSavingToDefaultFolder = "Sin dialogo de archivos: se guarda en ";
inline constexpr const char* kTextWavExportedTo = "WAV exportado en ";
inline constexpr const char* kTextWavExportedToEnd = ". Arrastralo a tu proyecto.";
inline constexpr const char* kTextCutsExportedTo = "Cortes exportados en la carpeta nueva ";

// The save dialog confirmed the name typed, and ".wav" added to it names a file that exists:
// the dialog is shown again with that name. The name goes between the two parts.
inline constexpr const char* kTextExportNameTaken = "Se guardaria como ";
inline constexpr const char* kTextExportNameTakenEnd =
    ", que ya existe: confirma para reemplazarlo o elige otro nombre.";

inline constexpr const char* kTitle = "Velmora Snipwright";
inline constexpr const char* kSubtitle =
    "1 / ELIGE UN FRAGMENTO     2 / PRUEBA IDEAS     3 / LLEVALO A TU BEAT";
inline constexpr const char* kVersion = SNIPWRIGHT_VERSION " BETA";
inline constexpr const char* kFileLineEmpty =
    "Carga WAV o MP3 de hasta 10 minutos / 256 MB; selecciona hasta 32 segundos.";
inline constexpr const char* kWaveformEmpty = "ARRASTRA SOBRE LA ONDA PARA SELECCIONAR TU FRAGMENTO";
inline constexpr const char* kMessageEmpty =
    "ESTIMAR BPM analiza tu seleccion y aplica el resultado a BPM DEL SAMPLE.";
inline constexpr const char* kFooterEmpty =
    "Selecciona un fragmento, indica BPM y pulsa CREAR. Despues de mover controles, genera de nuevo.";
inline constexpr const char* kSavedFileCaption = "Archivo guardado / no temporal";
inline constexpr const char* kMissingPadCaption = "\xe2\x80\x94"; // em dash

inline constexpr const char* kLoadDialogTitle = "Cargar cancion WAV o MP3";
inline constexpr const char* kExportWavDialogTitle = "Exportar propuesta WAV";
inline constexpr const char* kExportCutsDialogTitle = "Exportar cortes a una carpeta NUEVA";
/** The load dialog's file type, where the system dialog offers one (Windows), and its patterns:
    the song formats the plug-in reads (it decides by content; "*.*" lists everything else). */
inline constexpr const char* kSongFileTypeName = "Canciones (wav, mp3, flac, aiff, ogg, opus, caf, w64)";
inline constexpr const char* kSongFilePatterns = "*.wav;*.wave;*.mp3;*.flac;*.aif;*.aiff;*.aifc;*.ogg;*.oga;*.opus;*.caf;*.w64";
inline constexpr const char* kDefaultWavName = "Velmora-Snipwright.wav";
inline constexpr const char* kDefaultCutsName = "Velmora-Snipwright-Cortes";

} // namespace editor
