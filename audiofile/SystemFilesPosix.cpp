// The files of SystemFiles.hpp on POSIX systems: Linux today, and the base of a macOS build
// (which would flush with F_FULLFSYNC and rename without replacing through renamex_np).
#include "SystemFiles.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ensemble {

namespace {

// Several codes may share one kind: EACCES and EPERM both count as Denied, a used-up quota
// (EDQUOT) as a full disk.
const FaultOfCode kFaults[] = {
    {EEXIST, FileFault::Exists},
    {ENOENT, FileFault::Missing},
    {ENOTDIR, FileFault::NotFolder},
    {EACCES, FileFault::Denied},
    {EPERM, FileFault::Denied},
    {EROFS, FileFault::ReadOnly},
    {ENOSPC, FileFault::DiskFull},
#if defined(EDQUOT)
    {EDQUOT, FileFault::DiskFull},
#endif
    {ENAMETOOLONG, FileFault::NameTooLong},
    {ENOTEMPTY, FileFault::NotEmpty},
};

// A code outside the table becomes Other but keeps its number, so a message can still show it.
FileError errorOf(int code) {
    for (const FaultOfCode& known : kFaults)
        if (known.code == code)
            return {known.fault, code};
    return {FileFault::Other, code};
}

// Call it right after the failing call, since a later system call may overwrite errno.
FileError lastError() {
    return errorOf(errno);
}

int fdOf(const SystemFile& file) {
    return static_cast<int>(file.handle());
}

// Link can only come out of a mode read without following links (lstat, or fstatat with
// AT_SYMLINK_NOFOLLOW); stat reports what the link points to.
PathKind kindOf(mode_t mode) {
    if (S_ISREG(mode))
        return PathKind::File;
    if (S_ISDIR(mode))
        return PathKind::Folder;
    if (S_ISLNK(mode))
        return PathKind::Link;
    return PathKind::Other;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

/** XDG_MUSIC_DIR as user-dirs.dirs writes it: XDG_MUSIC_DIR="$HOME/Music" or an absolute path. */
std::string musicFolderFromUserDirs(const std::string& home) {
    // A relative XDG_CONFIG_HOME is ignored like an unset one, because it would depend on the
    // current folder.
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/')
        config = home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    const std::string key = "XDG_MUSIC_DIR=";
    // The first line starting with the key decides. With home /home/u, the line
    // XDG_MUSIC_DIR="$HOME/Music" loses its 14-character key, then its quotes, and $HOME is
    // replaced, giving /home/u/Music.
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

// The callers build masks from page - 1, which works because a page size is a power of two.
uintptr_t pageSize() {
    return static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace

// Clearing the handle makes a second close do nothing. Without it, the destructor could close a
// descriptor number the system has since given to another file.
void SystemFile::close() {
    if (handle_ != kNone)
        ::close(static_cast<int>(handle_));
    handle_ = kNone;
}

SystemFile openSongFile(const std::string& path, uint64_t& size) {
    // The type is checked before opening: opening a FIFO waits for a writer and opening a
    // device can act on it. O_NONBLOCK covers a path swapped for one of those in between.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return SystemFile();
    SystemFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.isOpen())
        return file;
    const int fd = fdOf(file);
    const int flags = ::fcntl(fd, F_GETFL);
    // The type is checked again on the descriptor itself, as the path may have changed since stat.
    // O_NONBLOCK has done its work once the file is open and is taken off. On failure the local
    // object closes the descriptor as it goes away, and size is left unset.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return SystemFile();
    size = static_cast<uint64_t>(info.st_size);
    // The pieces are read front to back; let the kernel read ahead generously.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

// pread takes its own offset and leaves the file's position alone, which lets several readers
// share one descriptor. An interrupted call is repeated; the end of the file and a real error both
// end the loop, so the caller sees either one as a short count.
size_t readAt(const SystemFile& file, uint64_t offset, void* into, size_t count) {
    uint8_t* bytes = static_cast<uint8_t*>(into);
    size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fdOf(file), bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// O_EXCL makes the test for an existing name and the creation one step, and it also refuses a link
// at the path, even one that points nowhere.
SystemFile createNewFile(const std::string& path, FileError& error) {
    SystemFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    error = file.isOpen() ? FileError{} : lastError();
    return file;
}

namespace {

/** Writes every byte, from `offset` on or, without one, at the current position. A write that
    stops short is retried to learn why. */
FileError writeEvery(SystemFile& file, const void* bytes, size_t count, const uint64_t* offset) {
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    uint64_t at = offset != nullptr ? *offset : 0;
    while (count > 0) {
        // If 10 bytes are asked for and 6 are written, the loop goes on with the last 4, six bytes
        // further on. On a full disk that second call is the one that fails and gives the reason.
        const ssize_t written = offset != nullptr ? ::pwrite(fdOf(file), from, count, static_cast<off_t>(at))
                                                  : ::write(fdOf(file), from, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        // No progress and no error number would loop for good, so it is reported as an I/O error,
        // which maps to Other.
        if (written == 0)
            return errorOf(EIO);
        from += written;
        at += static_cast<uint64_t>(written);
        count -= static_cast<size_t>(written);
    }
    return {};
}

} // namespace

FileError writeAll(SystemFile& file, const void* bytes, size_t count) {
    return writeEvery(file, bytes, count, nullptr);
}

FileError writeAt(SystemFile& file, uint64_t offset, const void* bytes, size_t count) {
    return writeEvery(file, bytes, count, &offset);
}

// Offset 0 with length 0 covers the file from its start to its end. The result is dropped, since
// flushToDisk is what reports whether the data arrived.
void startWriteBack(SystemFile& file) {
#if defined(__linux__)
    ::sync_file_range(fdOf(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
#endif
}

FileError flushToDisk(SystemFile& file) {
    return ::fsync(fdOf(file)) == 0 ? FileError{} : lastError();
}

// The lock belongs to the open file, not the process, so a second open of the same file has to
// wait even within one program. Only a wait interrupted by a signal is repeated.
void lockFile(SystemFile& file) {
    while (::flock(fdOf(file), LOCK_EX) != 0 && errno == EINTR) {
    }
}

bool tryLockFile(SystemFile& file) {
    return ::flock(fdOf(file), LOCK_EX | LOCK_NB) == 0;
}

// Both paths must lie on the same file system; rename does not copy data across and fails instead.
FileError renameReplacing(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? FileError{} : lastError();
}

void removeFile(const std::string& path) {
    ::unlink(path.c_str());
}

FileError makeFolders(const std::string& path) {
    // Creates one level per turn: for "/a/b" first "/a", then, with no slash left, the whole path.
    // The search starts at 1 because a leading slash would give an empty first part.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return lastError();
        if (slash == std::string::npos)
            break;
    }
    return {};
}

// A new or renamed entry is part of the folder's own data, so flushing the file alone may not keep
// its name through a power cut.
void flushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/** True while `name` in `folder` is, itself and not through a link, what `fd` is open on. */
bool namesOpened(const SystemFolder& folder, const std::string& name, int fd) {
    struct stat named, opened;
    return ::fstatat(fdOf(folder.handle), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && sameInode(named, opened);
}

} // namespace

SystemFolder openFolder(const std::string& path, FileError& error) {
    SystemFolder folder{SystemFile(::open(path.c_str(), kFolderFlags)), path};
#if defined(O_PATH)
    // A folder that may be written and searched but not read still takes new entries; only the
    // sweep, which must list it, then has nothing to do.
    if (!folder.isOpen() && errno == EACCES)
        folder.handle = SystemFile(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
#endif
    error = folder.isOpen() ? FileError{} : lastError();
    return folder;
}

SystemFolder openFolderIn(const SystemFolder& parent, const std::string& name, FileError& error) {
    SystemFolder folder{SystemFile(::openat(fdOf(parent.handle), name.c_str(), kFolderFlags | O_NOFOLLOW)),
                        joinPath(parent.path, name)};
    error = folder.isOpen() ? FileError{} : lastError();
    return folder;
}

SystemFolder makePrivateFolderIn(const SystemFolder& parent, const std::string& name, FileError& error) {
    if (::mkdirat(fdOf(parent.handle), name.c_str(), 0700) != 0) {
        error = lastError();
        return {};
    }
    SystemFolder folder = openFolderIn(parent, name, error);
    // Between the creation and the opening another user may have put a folder of theirs in its
    // place, to be handed the files: only a folder of this user's is filled. (The permission bits
    // tell nothing on every file system: FAT shows fixed ones.)
    struct stat info;
    if (folder.isOpen() && (::fstat(fdOf(folder.handle), &info) != 0 || info.st_uid != ::geteuid())) {
        folder.handle.close();
        error = errorOf(EEXIST);
    }
    return folder;
}

FileError giveUsualPermissions(SystemFolder& folder) {
    // What a new folder would get here, learnt from a probe made beside the files: the umask,
    // or the default access list of the folder it lies in (inherited by the private folder).
    // The umask itself cannot be read without changing it for every thread of the host.
    const int fd = fdOf(folder.handle);
    const char* probe = ".velmora-permissions";
    if (::mkdirat(fd, probe, 0777) != 0)
        return lastError();
    struct stat info;
    const bool known = ::fstatat(fd, probe, &info, AT_SYMLINK_NOFOLLOW) == 0;
    const int error = errno;
    ::unlinkat(fd, probe, AT_REMOVEDIR);
    if (!known)
        return errorOf(error);
    return ::fchmod(fd, info.st_mode & 07777) == 0 ? FileError{} : lastError();
}

SystemFile createNewFileIn(const SystemFolder& folder, const std::string& name, FileError& error) {
    SystemFile file(::openat(fdOf(folder.handle), name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    error = file.isOpen() ? FileError{} : lastError();
    return file;
}

SystemFile openExistingFileIn(const SystemFolder& folder, const std::string& name) {
    SystemFile file(::openat(fdOf(folder.handle), name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info;
    if (file.isOpen() && (::fstat(fdOf(file), &info) != 0 || !S_ISREG(info.st_mode)))
        file.close();
    return file;
}

bool isStillIn(const SystemFolder& folder, const std::string& name, const SystemFile& file) {
    return namesOpened(folder, name, fdOf(file));
}

bool removeOpenedFileIn(const SystemFolder& folder, const std::string& name, SystemFile& file) {
    return isStillIn(folder, name, file) && ::unlinkat(fdOf(folder.handle), name.c_str(), 0) == 0;
}

void removeFileIn(const SystemFolder& folder, const std::string& name) {
    struct stat info;
    if (::fstatat(fdOf(folder.handle), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode))
        ::unlinkat(fdOf(folder.handle), name.c_str(), 0);
}

FileError renameFolderIn(const SystemFolder& parent, const std::string& name, SystemFolder& folder,
                         const std::string& to) {
    if (!namesOpened(parent, name, fdOf(folder.handle)))
        return errorOf(ENOENT);
    const int at = fdOf(parent.handle);
#if defined(__linux__)
    if (::renameat2(at, name.c_str(), at, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return lastError();
#endif
    // A file system without the no-replace flag: a plain rename would replace an empty folder.
    struct stat info;
    if (::fstatat(at, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return errorOf(EEXIST);
    return ::renameat(at, name.c_str(), at, to.c_str()) == 0 ? FileError{} : lastError();
}

void removeEmptyFolderIn(const SystemFolder& parent, const std::string& name, SystemFolder& folder) {
    if (folder.isOpen() && namesOpened(parent, name, fdOf(folder.handle)))
        ::unlinkat(fdOf(parent.handle), name.c_str(), AT_REMOVEDIR);
    folder.handle.close();
}

void flushFolder(const SystemFolder& folder) {
    ::fsync(fdOf(folder.handle));
}

PathInfo inspectPath(const std::string& path, bool followLinks) {
    struct stat info;
    if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
        const FileError error = lastError();
        // Only ENOENT means Missing. Looking for "x" below a regular file gives ENOTDIR, so the
        // kind is Unknown and the error says NotFolder.
        return {error.fault == FileFault::Missing ? PathKind::Missing : PathKind::Unknown, error};
    }
    return {kindOf(info.st_mode), {}};
}

// Creating an entry takes both write and search permission on the folder. The answer holds only
// for this moment, so a later creation can still fail.
FileError checkCanWriteInto(const std::string& path) {
    return ::access(path.c_str(), W_OK | X_OK) == 0 ? FileError{} : lastError();
}

// Inode numbers repeat from one file system to another, so the device must match too. Links are
// followed, so a link and its target count as one file.
bool sameFileIdentity(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::vector<FolderEntry> listFolder(const SystemFolder& folder) {
    std::vector<FolderEntry> entries;
    // A descriptor of its own: the listing moves its position, and closedir closes it.
    const int own = ::openat(fdOf(folder.handle), ".", kFolderFlags);
    DIR* listing = own >= 0 ? ::fdopendir(own) : nullptr;
    if (listing == nullptr) {
        if (own >= 0)
            ::close(own);
        return entries;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info;
        if (::fstatat(own, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries.push_back({name, kindOf(info.st_mode), static_cast<int64_t>(now - info.st_mtime)});
    }
    ::closedir(listing);
    return entries;
}

bool isPathSeparator(char c) {
    return c == '/';
}

// An empty folder gives the bare name, which stays relative; adding a separator would turn it into
// a path at the root.
std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || isPathSeparator(folder.back()))
        return folder + name;
    return folder + '/' + name;
}

size_t pathRootLength(const std::string& path) {
    return !path.empty() && path[0] == '/' ? 1 : 0;
}

std::string pathAsTheSystemNamesIt(const std::string& path) {
    return path;
}

bool isReservedDeviceName(const std::string&) {
    return false;
}

size_t nameLength(const std::string& name) {
    return name.size();
}

std::string userHomeFolder() {
    std::string home = environment("HOME");
    if (home.empty()) {
        if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
            home = user->pw_dir;
    }
    // Stops at one character, so a home of "/" is kept and does not become empty.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

std::string userCacheFolder() {
    const std::string cache = environment("XDG_CACHE_HOME");
    if (!cache.empty() && cache[0] == '/')
        return cache;
    const std::string home = userHomeFolder();
    return home.empty() ? std::string() : home + "/.cache";
}

// Tries the environment, then user-dirs.dirs, then Music in the home folder, and takes only
// absolute paths from the first two. Without a known home, only an absolute XDG_MUSIC_DIR gives a
// result.
std::string userMusicFolder() {
    const std::string home = userHomeFolder();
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

void adviseHugePages(void* begin, uint64_t bytes) {
#if defined(MADV_HUGEPAGE)
    const uintptr_t page = pageSize();
    const uintptr_t start = reinterpret_cast<uintptr_t>(begin);
    // Rounds inwards so that neighbouring memory is not touched. With 4096-byte pages, a block of
    // 10000 bytes at address 5000 gives 8192 to 12288, one whole page; a block without a whole
    // page gives no call.
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t last = (start + bytes) & ~(page - 1);
    // Only advice: where the kernel has no huge pages to give, ordinary pages are used.
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)bytes;
#endif
}

// Faults the pages in with one call rather than one by one at the first write, leaving their
// contents as they are. The result is ignored: a kernel that does not know the request refuses it,
// and the pages arrive on first use as usual.
void populatePagesForWriting(void* begin, uint64_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    const uintptr_t page = pageSize();
    const uintptr_t start = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}

} // namespace ensemble
