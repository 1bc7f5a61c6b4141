// Every sentence the file layer says to the user, thrown as std::runtime_error: reading a song,
// decoding it, writing WAV files and folders. The code that throws one, the engine, the CLI and
// the tests all use these constants and functions, never a copy of the text. What the engine
// itself says is in engine/Messages.hpp (the file layer may not include the engine).
//
// Each song limit and each fault has one message; the ones that name the file's format take it as
// `kind` ("WAV", "MP3", "FLAC", "Ogg", "AIFF", "CAF", "W64", "RF64"), so a refusal always says
// what the file is and what is wrong with it.
#pragma once

#include <string>

namespace ensemble {

// Opening a song and reading its bytes (SongBytes.cpp).
inline constexpr const char* kMsgCannotOpenSong = "No se pudo abrir el audio. Localiza el archivo de nuevo.";
/** Smaller than a WAV header or larger than 256 MB. */
inline constexpr const char* kMsgSongFileSize = "Audio vacio o mayor de 256 MB.";
/** The file shrank while it was read. */
inline constexpr const char* kMsgFileIncomplete = "Archivo incompleto.";

// Recognising and decoding a song (AudioFileReader.cpp and the decoders).
/** Content that is none of the formats read (no RIFF/WAVE, libsndfile container or MPEG
    audio stream). */
inline constexpr const char* kMsgNotAudio =
    "El archivo no es audio: carga WAV, MP3, FLAC, AIFF, Ogg, Opus, CAF o W64.";
/** An MP4/M4A/MOV file: audio, but in a container whose codecs are not decoded. */
inline constexpr const char* kMsgIsoMediaUnsupported = "M4A/MP4 no admitido: conviertelo a WAV.";
/** An MPEG audio stream the decoder cannot read. */
inline constexpr const char* kMsgNotASong = "MP3 invalido o danado.";
inline constexpr const char* kMsgMp3FormatChange = "El MP3 cambia de formato; conviertelo a WAV.";
/** The length limit (0.1 to 600 seconds), in every format but MP3. */
inline constexpr const char* kMsgImportDuration = "Importa una frase entre 0.1 y 600 segundos.";
/** An MP3 that decodes to more than 600 seconds; the test runs block by block while decoding. */
inline constexpr const char* kMsgMp3TooLong = "Importa audio de hasta 10 minutos.";
/** An MP3 that decodes to less than a tenth of a second. */
inline constexpr const char* kMsgMp3TooShort = "MP3 vacio o demasiado corto.";

/** A WAV's layout and encoding, refused in one test. */
inline constexpr const char* kMsgImportUnsupported =
    "WAV no admitido: mono/estereo, 16-96 kHz, PCM 16/24/32 o float.";
/** An Ogg stream whose comment packet (tags, cover pictures) passes the bound the decoder keeps. */
inline constexpr const char* kMsgOggCommentTooLarge =
    "Ogg con metadatos de mas de 16 MB; quitalos o conviertelo a WAV.";

/** A song cut short or with a broken structure: "<kind> incompleto o danado.". Songs cut short
    are refused in every format, never loaded shorter. */
std::string damagedSongMessage(const char* kind);

/** The channel and rate limit: "<kind> no admitido: mono/estereo, 16-96 kHz.". A WAV's refusal
    also covers its sample encoding (kMsgImportUnsupported). */
std::string unsupportedSongMessage(const char* kind);

/** A container libsndfile opens but whose codec it does not decode:
    "<kind> con codificacion no admitida; conviertelo a WAV.". */
std::string unsupportedEncodingMessage(const char* kind);

/** The sample bound: "El <kind> contiene valores invalidos o nivel extremo.". */
std::string extremeSongMessage(const char* kind);

// Writing a WAV file (WavWriter.cpp).
/** Stereo samples missing, too many or unpaired, or a gain that is negative or not finite. */
inline constexpr const char* kMsgExportInputInvalid = "Audio o ganancia de exportacion invalido.";
inline constexpr const char* kMsgExportSamplesInvalid = "El audio generado contiene valores invalidos.";

// Where an export goes (ExportPaths.cpp, WavWriter.cpp, WavFolder.cpp): why a file or folder
// could not be written there.
inline constexpr const char* kMsgCannotWriteWav = "No se pudo escribir el WAV en esa carpeta.";
inline constexpr const char* kMsgIncompleteOldKept =
    "No se completo la exportacion; el archivo anterior se ha conservado.";
inline constexpr const char* kMsgIncompleteNothingSaved =
    "No se completo la exportacion; no se ha guardado nada.";
inline constexpr const char* kMsgDiskFullOldKept =
    "No queda espacio en el disco; el archivo anterior se ha conservado.";
inline constexpr const char* kMsgDiskFullNothingSaved =
    "No queda espacio en el disco; no se ha guardado nada.";
inline constexpr const char* kMsgFolderMissing = "La carpeta de destino no existe; elige otra ubicacion.";
inline constexpr const char* kMsgNoWritePermission =
    "Sin permiso de escritura en esa carpeta; elige otra ubicacion.";
inline constexpr const char* kMsgNameTooLong = "El nombre es demasiado largo; elige uno mas corto.";
inline constexpr const char* kMsgFolderNotCreated = "No se pudo crear la carpeta nueva.";
inline constexpr const char* kMsgNewFolder = "Elige una carpeta NUEVA; no se reemplazan carpetas existentes.";

/** A FIFO, a socket or a device at the target's name (or a link to one): never replaced. */
inline constexpr const char* kMsgTargetNotAFile =
    "Ese nombre es un dispositivo, una FIFO o un socket, no un archivo; no se ha guardado nada.";

/** A name Windows keeps for a device ("NUL", "nul.wav", "COM1"): nothing is written, and there
    was no earlier file to keep. */
inline constexpr const char* kMsgDeviceName =
    "Windows reserva ese nombre para un dispositivo (como NUL o CON); no se ha guardado nada.";

inline constexpr const char* kMsgTemporaryName =
    "Ese nombre es el de un archivo temporal de exportacion; elige otro.";

} // namespace ensemble
