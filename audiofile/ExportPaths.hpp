// Where exports put their temporary files and folders, how stale ones are found again, and the
// messages that tell the user why a file or folder could not be written.
#pragma once

#include <string>

namespace ensemble {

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

/** Why nothing could be created in a folder, from the errno of the attempt: the folder is
    missing, may not be written, the disk is full or the name too long. Null for any other cause,
    which the caller names in its own words. */
const char* placeFailure(int error);

/** `path` without trailing slashes (a lone "/" stays). */
std::string withoutTrailingSlashes(const std::string& path);

/** The folder that holds `path`: "." for a bare name, "/" for an entry of the root. */
std::string parentFolderOf(const std::string& path);

/** The final component of `path`. */
std::string baseNameOf(const std::string& path);

/** True when both paths are the same text or name the same file (same device and inode, so a
    hard link counts). */
bool isSameFile(const std::string& a, const std::string& b);

/** A fresh temporary name beside `target`: its base name + ".velmora-" + monotonic nanoseconds +
    "-" + a process-wide counter + ".tmp", with a leading dot when `hidden`. A long base name is
    shortened so the temporary name never exceeds NAME_MAX even when the target just fits. */
std::string temporaryPathFor(const std::string& target, bool hidden);

/** True for a name built by temporaryPathFor. */
bool isExportTemporaryName(const std::string& name);

/** Removes, from `folder`, temporary files and folders of our naming that a killed or crashed
    export left behind. One still being written is locked by its writer and kept, and so is any
    younger than a minute (the moment between its creation and its lock). Never throws. */
void sweepStaleTemporaries(const std::string& folder);

/** Removes the files in a temporary folder (open as `folderFd`), then the folder `name` of the
    folder `parentFd` (or AT_FDCWD with a path); anything unexpected in it stays. */
void removeTemporaryFolder(int parentFd, const char* name, int folderFd);

/** Flushes the folder's entries (a rename or creation in it) to the disk; errors are ignored,
    since the data itself is already safe. */
void syncFolder(const std::string& folder);

} // namespace ensemble
