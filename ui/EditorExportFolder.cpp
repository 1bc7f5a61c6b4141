/*
 * Finds a free file name for an export when no dialog can be shown, and the folder a dialog opens
 * in. defaultExportTarget derives the folder, creates and checks it, then tries numbered names
 * until one is free; a failure comes back as Spanish text with an empty path. Nothing is
 * remembered between calls, so the disk is asked again.
 */
#include "EditorExportFolder.hpp"

#include "audiofile/SystemFiles.hpp"

#include <string>

namespace editor {

namespace {

using ensemble::FileError;
using ensemble::FileFault;

constexpr const char* kFolderName = "Velmora Snipwright";
constexpr int kMostNumberedNames = 9999;

/** Why a folder cannot be used, in the user's words. */
std::string reasonFor(const FileError& error) {
    switch (error.fault) {
    case FileFault::Denied:
        return "sin permiso de escritura";
    case FileFault::ReadOnly:
        return "el disco es de solo lectura";
    case FileFault::DiskFull:
        return "el disco esta lleno";
    case FileFault::Missing:
    case FileFault::NotFolder:
    case FileFault::Exists:
        return "la ruta no es una carpeta";
    default:
        return "error del sistema " + std::to_string(error.code);
    }
}

/** Creates `folder` and any missing parents, and checks it can be written into. */
FileError makeUsableFolder(const std::string& folder) {
    if (const FileError error = ensemble::makeFolders(folder))
        return error;
    const ensemble::PathInfo info = ensemble::inspectPath(folder, true);
    if (info.error)
        return info.error;
    // Code 0 is enough because reasonFor has a fixed text for NotFolder and prints the code only
    // in its default case.
    if (info.kind != ensemble::PathKind::Folder)
        return {FileFault::NotFolder, 0};
    return ensemble::checkCanWriteInto(folder);
}

} // namespace

bool pathIsTaken(const std::string& path) {
    // Any kind other than Missing counts as taken, so a doubtful name is skipped rather than
    // offered.
    return ensemble::inspectPath(path, false).kind != ensemble::PathKind::Missing;
}

bool isFolder(const std::string& path) {
    return !path.empty() && ensemble::inspectPath(path, true).kind == ensemble::PathKind::Folder;
}

std::string musicFolder() {
    return ensemble::userMusicFolder();
}

std::string defaultExportFolder() {
    const std::string music = musicFolder();
    return music.empty() ? "" : ensemble::joinPath(music, kFolderName);
}

DefaultExport defaultExportTarget(const std::string& defaultName) {
    const std::string folder = defaultExportFolder();
    if (folder.empty())
        return {"", "No hay dialogo de archivos y no se encuentra tu carpeta personal (HOME)."};
    if (const FileError error = makeUsableFolder(folder))
        return {"", "No hay dialogo de archivos y no se puede guardar en " + shownPath(folder) + ": " +
                        reasonFor(error) + "."};

    const std::string ext = ".wav";
    // Strictly longer, so a stem remains once the ending is cut. "Take.wav" splits into "Take" and
    // ".wav", which gives "Take-2.wav" on the second try.
    const bool hasExt = defaultName.size() > ext.size() &&
                        defaultName.compare(defaultName.size() - ext.size(), ext.size(), ext) == 0;
    const std::string stem = hasExt ? defaultName.substr(0, defaultName.size() - ext.size()) : defaultName;
    const std::string suffix = hasExt ? ext : "";
    for (int n = 1; n <= kMostNumberedNames; ++n) {
        const std::string name = n == 1 ? defaultName : stem + "-" + std::to_string(n) + suffix;
        const std::string path = ensemble::joinPath(folder, name);
        if (!pathIsTaken(path))
            return {path, ""};
    }
    return {"", "No hay dialogo de archivos y " + shownPath(folder) + " ya no tiene nombres libres."};
}

std::string dialogStartFolder() {
    // Unknown folders are empty strings here, which isFolder rejects. Nothing is created, so the
    // music folder serves until the export folder exists.
    for (const std::string& folder : {defaultExportFolder(), musicFolder(), ensemble::userHomeFolder()})
        if (isFolder(folder))
            return folder;
    return "";
}

std::string shownPath(const std::string& path) {
    const std::string home = ensemble::userHomeFolder();
    // An empty home would match every path and turn "/tmp" into "~/tmp". The separator test keeps
    // a home of "/home/me" from shortening "/home/metal/x".
    if (home.size() > 1 && path.compare(0, home.size(), home) == 0 &&
        (path.size() == home.size() || ensemble::isPathSeparator(path[home.size()])))
        return "~" + path.substr(home.size());
    return path;
}

} // namespace editor
