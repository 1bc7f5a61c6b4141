// Where exports put their temporary files and folders, how stale ones are found again, and which
// message (FileMessages.hpp) tells the user why a file or folder could not be written.
#pragma once

#include <string>

namespace ensemble {

class SystemFile;
struct FileError;
struct SystemFolder;

/** Why nothing could be created in a folder: the folder is missing, may not be written, the disk
    is full or the name too long. Null for any other cause, which the caller names in its own
    words. */
const char* placeFailure(const FileError& error);

/** `path` without trailing separators (a root such as "/" stays). */
std::string withoutTrailingSlashes(const std::string& path);

/** The folder that holds `path`: "." for a bare name, the root for an entry of the root. */
std::string parentFolderOf(const std::string& path);

/** The final component of `path`. */
std::string baseNameOf(const std::string& path);

/** True when both paths, as pathAsTheSystemNamesIt gives them, are the same text or name the
    same file (same device and inode, so a hard link counts). */
bool isSameFile(const std::string& a, const std::string& b);

/** A fresh temporary name beside `target`: its base name + ".velmora-" + monotonic nanoseconds +
    "-" + a process-wide counter + ".tmp", with a leading dot when `hidden`. A long base name is
    shortened so the temporary name never exceeds the system's longest name even when the
    target just fits. */
std::string temporaryPathFor(const std::string& target, bool hidden);

/** True for a name built by temporaryPathFor (with or without its leading dot). */
bool isExportTemporaryName(const std::string& name);

/** Refuses an export target whose name no export may take: one the system keeps for a device
    (kMsgDeviceName), or one named like a temporary (kMsgTemporaryName), which the sweep would
    take for an abandoned one of ours. `target` is as pathAsTheSystemNamesIt gives it. */
void refuseUnusableName(const std::string& target);

/** Bytes a temporary file starts with while it is written, in place of the WAV header: the proof
    that the sweep may remove it should its writer die. They name the temporary itself, so a file
    that is not that very temporary (a user's file, one renamed since) never carries them. */
inline constexpr size_t kFileMarkerBytes = 44;
std::string temporaryFileMarker(const std::string& temporaryName);

/** The file inside a temporary folder that proves it ours: its first line is the folder's name,
    each further line a file the export created in it. The writer holds it locked until the
    folder is published or removed, then removes it while still holding the lock. */
inline constexpr const char* kFolderMarkerName = ".velmora-temporary";

/** Creates and locks the marker of the new temporary folder `folder`, named `name`. */
SystemFile createFolderMarker(const SystemFolder& folder, const std::string& name, bool& created);

/** Records in the marker that the folder is about to receive a file named `name`. */
bool recordInFolderMarker(SystemFile& marker, const std::string& name);

/** Removes, from `folder`, temporary files and folders that a killed or crashed export left
    behind, and only what it can prove an export made: a regular file that starts with its own
    marker, or a folder whose marker names it and that holds nothing but regular files the marker
    lists. Links are never followed, and a temporary folder is looked into only through a handle
    of its own. One still being written is locked by its writer and kept, and so is any younger
    than a minute (the moment between its creation and its lock). Never throws. */
void sweepStaleTemporaries(const SystemFolder& folder);

/** The same sweep of the folder at `path`, opened for it. */
void sweepStaleTemporaries(const std::string& path);

/** Removes a temporary folder, `folder`, the folder `name` in `parent`: the files in it, then its
    marker (held open in `marker`), then the folder if `name` still names it; anything unexpected
    in it stays, and nothing is reached by a path looked up again. Closes both handles. */
void removeTemporaryFolder(const SystemFolder& parent, const std::string& name, SystemFolder& folder,
                           SystemFile& marker);

} // namespace ensemble
