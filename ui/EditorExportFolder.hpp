// Where an export goes when no file dialog can be shown at all: a folder of our own inside the
// user's music folder, and a name there that nothing has taken yet.
#pragma once

#include <string>

namespace editor {

/** The user's music folder: on Linux $XDG_MUSIC_DIR, else XDG_MUSIC_DIR from user-dirs.dirs in
    the configuration folder, else ~/Music; on Windows the Music known folder. Empty when no home
    folder is known. */
std::string musicFolder();

/** The default export folder, "<music folder>/Velmora Snipwright". Empty when no home folder is
    known. */
std::string defaultExportFolder();

struct DefaultExport {
    std::string path;  // the free path to export to; empty on failure
    std::string error; // the user-facing reason when there is no path
};

/** Creates the default export folder when missing and picks the first free name in it from
    `defaultName`: "Velmora-Snipwright.wav", then "Velmora-Snipwright-2.wav" and so on (the number
    goes before a ".wav" ending). Never names an existing file or folder. */
DefaultExport defaultExportTarget(const std::string& defaultName);

/** Where a helper file dialog starts: the default export folder, else the music folder, else
    the home folder, whichever exists first; empty when none does. */
std::string dialogStartFolder();

/** Whether something (a file, a folder, a link) already has this name, or it cannot be told. */
bool pathIsTaken(const std::string& path);

/** The path as shown to the user: the home folder written as "~". */
std::string shownPath(const std::string& path);

} // namespace editor
