// Everything about files that differs between operating systems, behind one interface: opening
// a song by its path and reading it in pieces, creating, writing and flushing a file, renaming
// into place (over a file, or never over anything), locking a temporary while it is written,
// listing a folder for the sweep of stale temporaries, the user's folders and what a path looks
// like. Paths are UTF-8 text everywhere; an implementation turns them into the system's own form
// only at the system call. One implementation per system is built: SystemFilesPosix.cpp (Linux,
// and the base of a macOS one) or SystemFilesWindows.cpp (Win32).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ensemble {

/** Why a file operation failed, in the kinds the user-facing messages tell apart. */
enum class FileFault {
    None,
    Exists,
    Missing,
    NotFolder,
    Denied,
    ReadOnly,
    DiskFull,
    NameTooLong,
    NotEmpty,
    Other
};

/** One system error number and its kind: the tables the implementations translate with. */
struct FaultOfCode {
    long code;
    FileFault fault;
};

struct FileError {
    FileFault fault = FileFault::None;
    int code = 0; // the system's own number (errno, or GetLastError on Windows), for messages
    explicit operator bool() const { return fault != FileFault::None; }
};

/** An open file of the system; closed when the object goes away. */
class SystemFile {
public:
    SystemFile() = default;
    explicit SystemFile(intptr_t handle) : handle_(handle) {}
    SystemFile(SystemFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
    SystemFile& operator=(SystemFile&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            other.handle_ = kNone;
        }
        return *this;
    }
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;
    ~SystemFile() { close(); }

    bool isOpen() const { return handle_ != kNone; }
    /** The descriptor on POSIX, the HANDLE on Windows. */
    intptr_t handle() const { return handle_; }
    void close();

private:
    // -1 is both an invalid descriptor and INVALID_HANDLE_VALUE.
    static constexpr intptr_t kNone = -1;
    intptr_t handle_ = kNone;
};

// ---- Reading a song ----

/** Opens a regular file for reading without ever blocking or acting on anything else (a FIFO, a
    device, a folder is refused before it is opened) and tells its size. Not open on failure. */
SystemFile openSongFile(const std::string& path, uint64_t& size);

/** Copies up to `count` bytes at `offset`, retrying until all are in or the file ends; returns
    how many arrived. Never moves a position other readers of the same file rely on. */
size_t readAt(const SystemFile& file, uint64_t offset, void* into, size_t count);

// ---- Writing ----

/** Creates a new file for writing; fails with Exists when anything is at the path. On POSIX the
    mode is 0666 less the umask; on Windows the file inherits its folder's permissions. The file
    can be renamed and removed while this object holds it. */
SystemFile createNewFile(const std::string& path, FileError& error);

/** Writes all `count` bytes at the current position. */
FileError writeAll(SystemFile& file, const void* bytes, size_t count);

/** Writes all `count` bytes at `offset`. */
FileError writeAt(SystemFile& file, uint64_t offset, const void* bytes, size_t count);

/** Has the system start writing the file's data out now, without waiting (a flush later then
    finds little left to do). Only advice. */
void startWriteBack(SystemFile& file);

/** Waits until the file's data are on the disk. */
FileError flushToDisk(SystemFile& file);

/** Takes the exclusive lock that marks a temporary as in use, waiting if another holds it; the
    lock ends with the file's close or the death of the process. */
void lockFile(SystemFile& file);

/** Takes that lock only if nobody holds it. */
bool tryLockFile(SystemFile& file);

// ---- Names in folders ----

/** Renames a file over whatever file is at `to`, in one step. */
FileError renameReplacing(const std::string& from, const std::string& to);

/** Removes a file (or link) by its name; errors are ignored. */
void removeFile(const std::string& path);

/** Creates a folder with the usual permissions, and its missing parents. */
FileError makeFolders(const std::string& path);

/** Flushes a folder's entries (a creation or rename in it) to the disk; errors are ignored,
    since the data themselves are safe by then. */
void flushFolder(const std::string& folder);

// ---- Entries of an open folder ----
//
// A folder an export works in is opened once and its entries are then made, opened, listed and
// removed by name through that handle, never by a path looked up again: another user who can
// write to the folder above may rename the folder away or put a link in its place meanwhile, and
// nothing of ours may then act on what the link leads to. On POSIX the handle is a descriptor
// used with the *at calls; on Windows the handle of a folder the export made or sweeps does not
// share deletion, so the folder can be neither renamed nor replaced while it is held, and its
// entries are reached by its path.

/** An open folder: its handle and the path it was opened by. */
struct SystemFolder {
    SystemFile handle;
    std::string path;
    bool isOpen() const { return handle.isOpen(); }
};

/** Opens the folder at `path` (following links on the way: it is the user's own choice). */
SystemFolder openFolder(const std::string& path, FileError& error);

/** Opens the folder `name` in `parent`, never through a link, pinned as described above. */
SystemFolder openFolderIn(const SystemFolder& parent, const std::string& name, FileError& error);

/** Creates the folder `name` in `parent`, only the user can enter, for filling in private; fails
    with Exists when anything is there. Opens it as openFolderIn does and makes sure it is the
    folder just made (this user's): one swapped in between is refused. */
SystemFolder makePrivateFolderIn(const SystemFolder& parent, const std::string& name, FileError& error);

/** Gives a folder made by makePrivateFolderIn the permissions any new folder in the same place
    gets (the umask, or an inherited default), as it is about to be published. */
FileError giveUsualPermissions(SystemFolder& folder);

/** Creates a new file `name` in `folder` as createNewFile does. */
SystemFile createNewFileIn(const SystemFolder& folder, const std::string& name, FileError& error);

/** Opens the existing regular file `name` in `folder` for checking and removal, never through a
    link. */
SystemFile openExistingFileIn(const SystemFolder& folder, const std::string& name);

/** True while `name` in `folder` still names the very file `file` is open on. */
bool isStillIn(const SystemFolder& folder, const std::string& name, const SystemFile& file);

/** Removes `name` from `folder` if it still names the very file `file` is open on, and returns
    whether it did. */
bool removeOpenedFileIn(const SystemFolder& folder, const std::string& name, SystemFile& file);

/** Removes the regular file `name` from `folder`; anything else there (a link, a folder) stays.
    Errors are ignored. */
void removeFileIn(const SystemFolder& folder, const std::string& name);

/** Gives `folder`, the folder `name` in `parent`, the name `to` in `parent`, never over anything
    there: Exists (or NotEmpty) when something is. Fails when `name` no longer names that very
    folder. The handle may be closed by it (Windows must, to rename). */
FileError renameFolderIn(const SystemFolder& parent, const std::string& name, SystemFolder& folder,
                         const std::string& to);

/** Removes `folder`, the folder `name` in `parent`, if it is empty and `name` still names it;
    closes the handle. Errors are ignored. */
void removeEmptyFolderIn(const SystemFolder& parent, const std::string& name, SystemFolder& folder);

/** Flushes the entries of an open folder to the disk; errors are ignored. */
void flushFolder(const SystemFolder& folder);

enum class PathKind { Missing, File, Folder, Link, Other, Unknown };

struct PathInfo {
    PathKind kind = PathKind::Unknown;
    FileError error; // why the path could not be looked at (Missing included)
};

/** What is at `path`, following links or not. */
PathInfo inspectPath(const std::string& path, bool followLinks);

/** Why the process may not create entries in the folder `path`, if it may not. */
FileError checkCanWriteInto(const std::string& path);

/** True when both paths name one file (same device and file number, so a hard link counts);
    false when either cannot be looked at. */
bool sameFileIdentity(const std::string& a, const std::string& b);

struct FolderEntry {
    std::string name;
    PathKind kind;          // never followed through a link
    int64_t ageSeconds = 0; // since the last change of its content
};

/** The entries of an open folder ("." and ".." left out); empty when it cannot be read. */
std::vector<FolderEntry> listFolder(const SystemFolder& folder);

// ---- What paths look like ----

/** True for a character that separates folders in a path: '/', and on Windows '\' too. */
bool isPathSeparator(char c);

/** `folder` and `name` joined with the system's own separator ('/', or '\' on Windows). */
std::string joinPath(const std::string& folder, const std::string& name);

/** Length of the root at the start of `path` that no folder lies above: "/" on POSIX; "C:\",
    "\\server\share\" or "\" on Windows; 0 for a relative path. */
size_t pathRootLength(const std::string& path);

/** `path` naming what the system takes it to name: on Windows its last name loses the dots and
    spaces the system ignores at a name's end ("beat.wav." and "beat.wav " are "beat.wav"), in
    the "\\?\" form too, where they would otherwise make a name other programs cannot open.
    Trailing separators stay. Unchanged on POSIX. Exports and the dialogs' checks of an existing
    file call it on what the user typed. */
std::string pathAsTheSystemNamesIt(const std::string& path);

/** True for a name the system keeps for a device, which no file can take: on Windows CON, PRN,
    AUX, NUL, COM1-9, LPT1-9, CONIN$ and CONOUT$ in any case, with any extension ("nul.wav");
    never on POSIX. */
bool isReservedDeviceName(const std::string& name);

/** The longest name of one file the system takes, counted with nameLength. */
constexpr size_t kLongestName = 255;

/** The length of a UTF-8 name as the system counts it against kLongestName: bytes on POSIX,
    UTF-16 units on Windows. */
size_t nameLength(const std::string& name);

// ---- The user's folders ----

/** The user's home folder without a trailing separator; empty when none is known. */
std::string userHomeFolder();

/** The user's music folder (XDG_MUSIC_DIR or ~/Music on POSIX, the Music known folder on
    Windows); empty when none is known. */
std::string userMusicFolder();

/** The user's own folder for files the program may make again at any time: $XDG_CACHE_HOME (when
    absolute) or ~/.cache on POSIX, the local application data folder on Windows; empty when
    unknown. Unlike the system's temporary folder, no other user can write there. */
std::string userCacheFolder();

// ---- Memory ----

/** Asks for huge pages for a large block; only advice. */
void adviseHugePages(void* begin, uint64_t bytes);

/** Brings in the pages wholly inside the block ready for writing, where the system can. */
void populatePagesForWriting(void* begin, uint64_t bytes);

} // namespace ensemble
