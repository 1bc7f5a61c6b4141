#include "ExportPaths.hpp"

#include <cerrno>

#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ensemble {

namespace {

constexpr const char* kMarker = ".velmora-";
constexpr const char* kSuffix = ".tmp";
// A temporary is created and then locked by its writer; younger ones may be in that moment.
constexpr time_t kStaleAfterSeconds = 60;

// Shared by every plug-in instance in the process, so two exports never pick the same name.
std::atomic<uint64_t> exportCounter{0};

bool allDigits(const std::string& text, size_t first, size_t last) {
    if (first >= last)
        return false;
    for (size_t i = first; i < last; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

/** True for the second and later bytes of a UTF-8 encoded character. */
bool isUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

void removeTemporaryFolder(int parentFd, const char* name, int folderFd) {
    if (DIR* inside = ::fdopendir(::dup(folderFd))) {
        while (const dirent* entry = ::readdir(inside)) {
            const std::string child = entry->d_name;
            if (child != "." && child != "..")
                ::unlinkat(folderFd, child.c_str(), 0);
        }
        ::closedir(inside);
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

const char* placeFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return kMsgFolderMissing;
    case EACCES:
    case EPERM:
    case EROFS:
        return kMsgNoWritePermission;
    case ENOSPC:
    case EDQUOT:
        return kMsgDiskFullNothingSaved;
    case ENAMETOOLONG:
        return kMsgNameTooLong;
    default:
        return nullptr;
    }
}

std::string withoutTrailingSlashes(const std::string& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    return path.substr(0, end);
}

std::string parentFolderOf(const std::string& path) {
    const std::string trimmed = withoutTrailingSlashes(path);
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const std::string trimmed = withoutTrailingSlashes(path);
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool isSameFile(const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string temporaryPathFor(const std::string& target, bool hidden) {
    const int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    const uint64_t number = exportCounter.fetch_add(1) + 1;
    const std::string suffix = kMarker + std::to_string(ticks) + "-" + std::to_string(number) + kSuffix;
    const std::string trimmed = withoutTrailingSlashes(target);
    const std::string base = baseNameOf(trimmed);
    const std::string folderPart = trimmed.substr(0, trimmed.size() - base.size());
    const std::string prefix = hidden ? "." : "";
    size_t room = NAME_MAX - prefix.size() - suffix.size();
    // Cut between characters, never inside one: a file system that insists on valid UTF-8
    // names would refuse half a character. A character has at most three continuation bytes;
    // a name that is not UTF-8 at all loses no more than that.
    if (room < base.size())
        for (int step = 0; step < 3 && room > 0 && isUtf8Continuation(base[room]); ++step)
            --room;
    return folderPart + prefix + base.substr(0, room) + suffix;
}

bool isExportTemporaryName(const std::string& name) {
    const size_t suffixAt = name.size() >= 4 ? name.size() - 4 : std::string::npos;
    if (suffixAt == std::string::npos || name.compare(suffixAt, 4, kSuffix) != 0)
        return false;
    const size_t marker = name.rfind(kMarker);
    if (marker == std::string::npos)
        return false;
    const size_t ticksAt = marker + 9;
    const size_t dash = name.find('-', ticksAt);
    return dash != std::string::npos && dash < suffixAt && allDigits(name, ticksAt, dash) &&
           allDigits(name, dash + 1, suffixAt);
}

void sweepStaleTemporaries(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return;
    const int folderFd = ::dirfd(listing);
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (!isExportTemporaryName(name))
            continue;
        struct stat info;
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            now - info.st_mtime < kStaleAfterSeconds)
            continue;
        const bool isFolder = S_ISDIR(info.st_mode);
        if (!isFolder && !S_ISREG(info.st_mode))
            continue;
        const int fd =
            ::openat(folderFd, name.c_str(),
                     O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (isFolder ? O_DIRECTORY : 0));
        if (fd < 0)
            continue;
        // A live writer holds the lock until its rename; a killed one released it when it died.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (isFolder)
                removeTemporaryFolder(folderFd, name.c_str(), fd);
            else
                ::unlinkat(folderFd, name.c_str(), 0);
        }
        ::close(fd);
    }
    ::closedir(listing);
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace ensemble
