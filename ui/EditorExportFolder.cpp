#include "EditorExportFolder.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#if !defined(_WIN32)
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace editor {

namespace {

constexpr const char* kFolderName = "Velmora Snipwright";
constexpr int kMostNumberedNames = 9999;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string homeFolder() {
    std::string home = environment("HOME");
#if !defined(_WIN32)
    if (home.empty()) {
        if (const passwd* user = getpwuid(getuid()); user && user->pw_dir)
            home = user->pw_dir;
    }
#endif
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

/** XDG_MUSIC_DIR as user-dirs.dirs writes it: XDG_MUSIC_DIR="$HOME/Music" or an absolute path. */
std::string musicFolderFromUserDirs(const std::string& home) {
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/')
        config = home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    const std::string key = "XDG_MUSIC_DIR=";
    for (std::string line; std::getline(file, line);) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        return value;
    }
    return "";
}

/** Why a folder cannot be used, in the user's words. */
std::string reasonFor(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return "sin permiso de escritura";
    case EROFS:
        return "el disco es de solo lectura";
    case ENOSPC:
#if defined(EDQUOT)
    case EDQUOT:
#endif
        return "el disco esta lleno";
    case ENOENT:
    case ENOTDIR:
    case EEXIST:
        return "la ruta no es una carpeta";
    default:
        return "error del sistema " + std::to_string(error);
    }
}

/** Creates `folder` and any missing parents; 0 or the errno of the step that failed. */
int makeFolders(const std::string& folder) {
#if defined(_WIN32)
    (void)folder;
    return ENOSYS;
#else
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            break;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return errno;
    return 0;
#endif
}

} // namespace

bool pathIsTaken(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return false;
#else
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
#endif
}

std::string musicFolder() {
    const std::string home = homeFolder();
    std::string music = environment("XDG_MUSIC_DIR");
    if (music.empty() || music[0] != '/')
        music = home.empty() ? "" : musicFolderFromUserDirs(home);
    // user-dirs.dirs names the home folder itself for a folder the user switched off.
    if (music.empty() || music[0] != '/' || music == home || music == home + "/")
        music = home.empty() ? "" : home + "/Music";
    while (music.size() > 1 && music.back() == '/')
        music.pop_back();
    return music;
}

std::string defaultExportFolder() {
    const std::string music = musicFolder();
    return music.empty() ? "" : music + "/" + kFolderName;
}

DefaultExport defaultExportTarget(const std::string& defaultName) {
    const std::string folder = defaultExportFolder();
    if (folder.empty())
        return {"", "No hay dialogo de archivos y no se encuentra tu carpeta personal (HOME)."};
    if (const int error = makeFolders(folder))
        return {"", "No hay dialogo de archivos y no se puede guardar en " + shownPath(folder) + ": " +
                        reasonFor(error) + "."};

    const std::string ext = ".wav";
    const bool hasExt = defaultName.size() > ext.size() &&
                        defaultName.compare(defaultName.size() - ext.size(), ext.size(), ext) == 0;
    const std::string stem = hasExt ? defaultName.substr(0, defaultName.size() - ext.size()) : defaultName;
    const std::string suffix = hasExt ? ext : "";
    for (int n = 1; n <= kMostNumberedNames; ++n) {
        const std::string name = n == 1 ? defaultName : stem + "-" + std::to_string(n) + suffix;
        const std::string path = folder + "/" + name;
        if (!pathIsTaken(path))
            return {path, ""};
    }
    return {"", "No hay dialogo de archivos y " + shownPath(folder) + " ya no tiene nombres libres."};
}

std::string dialogStartFolder() {
#if !defined(_WIN32)
    for (const std::string& folder : {defaultExportFolder(), musicFolder(), homeFolder()}) {
        struct stat info {};
        if (!folder.empty() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return folder;
    }
#endif
    return "";
}

std::string shownPath(const std::string& path) {
    const std::string home = homeFolder();
    if (home.size() > 1 && path.compare(0, home.size(), home) == 0 &&
        (path.size() == home.size() || path[home.size()] == '/'))
        return "~" + path.substr(home.size());
    return path;
}

} // namespace editor
