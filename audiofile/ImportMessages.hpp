// User-facing messages of song import. Each limit and each fault has one message; the ones that
// name the file's format take it as `kind` ("WAV", "MP3", "FLAC", "Ogg", "AIFF", "CAF", "W64",
// "RF64"), so a refusal always says what the file is and what is wrong with it.
#pragma once

#include <string>

namespace ensemble {

/** Content that is none of the formats read (no RIFF/WAVE, libsndfile container or MPEG
    audio stream). */
inline constexpr const char* kMsgNotAudio =
    "El archivo no es audio: carga WAV, MP3, FLAC, AIFF, Ogg, Opus, CAF o W64.";
/** An MP4/M4A/MOV file: audio, but in a container whose codecs are not decoded. */
inline constexpr const char* kMsgIsoMediaUnsupported = "M4A/MP4 no admitido: conviertelo a WAV.";
/** An MPEG audio stream the decoder cannot read. */
inline constexpr const char* kMsgNotASong = "MP3 invalido o danado.";
inline constexpr const char* kMsgMp3FormatChange = "El MP3 cambia de formato; conviertelo a WAV.";
/** The length limit (0.1 to 600 seconds), in every format. */
inline constexpr const char* kMsgImportDuration = "Importa una frase entre 0.1 y 600 segundos.";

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

} // namespace ensemble
