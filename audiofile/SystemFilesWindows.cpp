// The files of SystemFiles.hpp on Windows (Win32). UTF-8 paths become UTF-16 only here, at the
// system call. What is whole-or-nothing on POSIX stays so: data are flushed with
// FlushFileBuffers before a rename, renames are written through, a folder is renamed into place
// with MoveFileExW without MOVEFILE_REPLACE_EXISTING (which fails when anything is there), and a
// temporary in use carries an exclusive LockFileEx lock that ends with its writer.
#include "SystemFiles.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>

namespace ensemble {

namespace {

/** UTF-16 of a UTF-8 text; empty when the text is not valid UTF-8, so a mangled path never
    opens some other file. */
std::wstring wide(const std::string& text) {
    // An empty path and malformed UTF-8 both come back as an empty string, so a caller cannot tell
    // the two apart.
    if (text.empty())
        return L"";
    // This first call has no buffer and just counts UTF-16 units. The length is given explicitly,
    // so no terminator is counted and the string gets exactly the units of the text.
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0)
        return L"";
    std::wstring out(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), &out[0],
                          size);
    return out;
}

std::string utf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // With -1 as the length the count includes the terminating null, so 1 means an empty text and
    // 0 a failure.
    if (size <= 1)
        return "";
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    // Drops the terminator that the system wrote into the string: "ab" is counted as 3 and must
    // end with a size of 2.
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

// Named in newer SDKs only; the values are the system's.
constexpr DWORD kDiskQuotaExceeded = 1295;                                  // ERROR_DISK_QUOTA_EXCEEDED
const auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21); // FileDispositionInfoEx

// Several system codes fold into one fault because different calls report the same condition
// differently: CREATE_NEW gives ERROR_FILE_EXISTS where CreateDirectoryW gives
// ERROR_ALREADY_EXISTS. A code that is not listed becomes FileFault::Other.
const FaultOfCode kFaults[] = {
    {ERROR_FILE_EXISTS, FileFault::Exists},
    {ERROR_ALREADY_EXISTS, FileFault::Exists},
    {ERROR_FILE_NOT_FOUND, FileFault::Missing},
    {ERROR_PATH_NOT_FOUND, FileFault::Missing},
    {ERROR_INVALID_DRIVE, FileFault::Missing},
    {ERROR_BAD_NETPATH, FileFault::Missing},
    {ERROR_BAD_NET_NAME, FileFault::Missing},
    {ERROR_DIRECTORY, FileFault::NotFolder},
    {ERROR_ACCESS_DENIED, FileFault::Denied},
    {ERROR_PRIVILEGE_NOT_HELD, FileFault::Denied},
    {ERROR_WRITE_PROTECT, FileFault::ReadOnly},
    {ERROR_DISK_FULL, FileFault::DiskFull},
    {ERROR_HANDLE_DISK_FULL, FileFault::DiskFull},
    {kDiskQuotaExceeded, FileFault::DiskFull},
    {ERROR_FILENAME_EXCED_RANGE, FileFault::NameTooLong},
    {ERROR_BUFFER_OVERFLOW, FileFault::NameTooLong},
    {ERROR_DIR_NOT_EMPTY, FileFault::NotEmpty},
};

// The system's code travels along with the fault, so a failure that maps to Other can still be
// told from another one.
FileError errorOf(DWORD code) {
    for (const FaultOfCode& known : kFaults)
        if (static_cast<DWORD>(known.code) == code)
            return {known.fault, static_cast<int>(code)};
    return {FileFault::Other, static_cast<int>(code)};
}

// Call this straight after the failing call: the code is kept per thread, and a later system call,
// even a CloseHandle, may overwrite it.
FileError lastError() {
    return errorOf(::GetLastError());
}

HANDLE handleOf(const SystemFile& file) {
    return reinterpret_cast<HANDLE>(file.handle());
}

// A failed CreateFileW returns INVALID_HANDLE_VALUE, which goes in here as -1. The openers below
// pass their result through unchecked and rely on isOpen() to tell.
SystemFile fileOf(HANDLE handle) {
    return SystemFile(reinterpret_cast<intptr_t>(handle));
}

// Without FILE_SHARE_DELETE, other programs could not rename or delete the file while it is open
// here.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Big pieces for one call: the counts of ReadFile and WriteFile are 32-bit.
constexpr size_t kLargestCall = size_t(1) << 30;

// Splits the offset into the two 32-bit halves Win32 wants: 5 GiB, 0x140000000, becomes Offset
// 0x40000000 and OffsetHigh 1. For the lock calls the same fields give the start of the range.
OVERLAPPED at(uint64_t offset) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

/** Opens anything at `path` (a folder too) for looking at it, through a link when asked. */
HANDLE openForQuery(const std::string& path, bool followLinks) {
    const std::wstring name = wide(path);
    if (name.empty())
        return INVALID_HANDLE_VALUE;
    // Backup semantics are what lets CreateFileW open a folder. Asking for the attributes alone
    // lets the open succeed where another program's sharing mode would refuse reading. The caller
    // owns the bare handle and must close it.
    return ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                         nullptr);
}

PathKind kindOf(DWORD attributes) {
    // Tested first because a link to a folder carries the directory attribute as well and would
    // otherwise pass for a plain folder.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return PathKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return PathKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return PathKind::Other;
    return PathKind::File;
}

// Two handles are the same file when the volume serial number and both halves of the file index
// agree, whatever paths they were opened by. If either query fails the answer is false.
bool sameIdentity(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return ::GetFileInformationByHandle(a, &ia) && ::GetFileInformationByHandle(b, &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

std::string knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string out;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path != nullptr)
        out = utf8(path);
    ::CoTaskMemFree(path);
    // Trailing separators go, but not the one that belongs to the root: "D:\Music\" becomes
    // "D:\Music", while "D:\" has a root length of 3 and stays, since "D:" would mean the current
    // folder of that drive.
    while (out.size() > pathRootLength(out) && isPathSeparator(out.back()))
        out.pop_back();
    return out;
}

} // namespace

void SystemFile::close() {
    if (handle_ != kNone)
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    // Forgetting the handle makes a second close do nothing. Otherwise it could close an unrelated
    // object that had been given the same handle value.
    handle_ = kNone;
}

SystemFile openSongFile(const std::string& path, uint64_t& size) {
    const std::wstring name = wide(path);
    if (name.empty())
        return SystemFile();
    // Others may go on reading, writing, renaming the song while it loads, as on POSIX.
    SystemFile file = fileOf(::CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.isOpen())
        return file;
    // Only a file on a disk: a pipe, a console or a device is refused before any read.
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER length;
    if (::GetFileType(handleOf(file)) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(handleOf(file), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !::GetFileSizeEx(handleOf(file), &length))
        return SystemFile();
    // Set on success alone; after a refusal the caller's value is unchanged.
    size = static_cast<uint64_t>(length.QuadPart);
    return file;
}

// Returns how many bytes were read. Fewer than `count` means the file ended or a read failed, and
// the two are not told apart.
size_t readAt(const SystemFile& file, uint64_t offset, void* into, size_t count) {
    uint8_t* bytes = static_cast<uint8_t*>(into);
    size_t done = 0;
    while (done < count) {
        // With the offset given, readers on other threads of the same handle never disturb it.
        OVERLAPPED where = at(offset + done);
        DWORD got = 0;
        // A request above 1 GiB is cut up: 2.5 GiB is read as 1, 1 and 0.5 GiB, each at its own
        // offset.
        const DWORD want = static_cast<DWORD>(std::min(count - done, kLargestCall));
        // Reading at the end of the file with an explicit offset may fail rather than succeed with
        // no bytes, so both results end the loop.
        if (!::ReadFile(handleOf(file), bytes + done, want, &got, &where) || got == 0)
            break;
        done += got;
    }
    return done;
}

SystemFile createNewFile(const std::string& path, FileError& error) {
    const std::wstring name = wide(path);
    if (name.empty()) {
        error = {FileFault::Other, ERROR_INVALID_NAME};
        return SystemFile();
    }
    // DELETE access and the sharing of it let the file be renamed into place or removed while
    // it is held; others may read it, never write it.
    SystemFile file =
        fileOf(::CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    // CREATE_NEW makes the check and the creation one step, so of two writers choosing the same
    // name one gets FileFault::Exists. On success `error` is cleared.
    error = file.isOpen() ? FileError{} : lastError();
    return file;
}

// Writes at the handle's current position, which moves on with each call. After a failure the
// pieces already written remain in the file.
FileError writeAll(SystemFile& file, const void* bytes, size_t count) {
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        DWORD written = 0;
        if (!::WriteFile(handleOf(file), from, static_cast<DWORD>(std::min(count, kLargestCall)), &written,
                         nullptr))
            return lastError();
        // A successful call that wrote nothing would repeat this loop forever, so it is turned
        // into an error.
        if (written == 0)
            return errorOf(ERROR_WRITE_FAULT);
        from += written;
        count -= written;
    }
    return {};
}

// Like writeAll, but at a given offset. On these synchronous handles the system moves the file
// position here too, so a later writeAll continues after the last piece written at an offset.
FileError writeAt(SystemFile& file, uint64_t offset, const void* bytes, size_t count) {
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        OVERLAPPED where = at(offset);
        DWORD written = 0;
        if (!::WriteFile(handleOf(file), from, static_cast<DWORD>(std::min(count, kLargestCall)), &written,
                         &where))
            return lastError();
        if (written == 0)
            return errorOf(ERROR_WRITE_FAULT);
        from += written;
        offset += written;
        count -= written;
    }
    return {};
}

void startWriteBack(SystemFile& file) {
    (void)file; // the system writes dirty pages out soon on its own
}

FileError flushToDisk(SystemFile& file) {
    // FlushFileBuffers needs a handle opened for writing, such as one from createNewFile; those
    // from openSongFile and openExistingFile are read handles and get an error.
    return ::FlushFileBuffers(handleOf(file)) ? FileError{} : lastError();
}

void lockFile(SystemFile& file) {
    // The range starts at 0 and has the largest possible length, so it also covers bytes the file
    // has yet to grow by. Without LOCKFILE_FAIL_IMMEDIATELY the call waits for the current holder.
    OVERLAPPED whole = at(0);
    ::LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
}

bool tryLockFile(SystemFile& file) {
    OVERLAPPED whole = at(0);
    // The lock belongs to the handle, so even a second handle in the same process is refused.
    // False stands for a lock held elsewhere and for any other failure alike.
    return ::LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                        MAXDWORD, &whole) != 0;
}

FileError renameReplacing(const std::string& from, const std::string& to) {
    const std::wstring source = wide(from), target = wide(to);
    if (source.empty() || target.empty())
        return errorOf(ERROR_INVALID_NAME);
    // MOVEFILE_COPY_ALLOWED is left out, so a move to another volume fails instead of turning into
    // a copy that could stop halfway.
    return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? FileError{}
               : lastError();
}

// Does its best and reports nothing. DeleteFileW refuses folders and removes a link itself, not
// its target.
void removeFile(const std::string& path) {
    const std::wstring name = wide(path);
    if (!name.empty())
        ::DeleteFileW(name.c_str());
}

namespace {

// Tells whether `path` still names the file behind the handle, and not a newer file that has taken
// its name.
bool isStillAt(const std::string& path, const SystemFile& file) {
    FILE_STANDARD_INFO standard{};
    // A file already marked for deletion can keep its name until its last handle closes, so
    // finding the name would not be enough.
    if (!::GetFileInformationByHandleEx(handleOf(file), FileStandardInfo, &standard, sizeof standard) ||
        standard.DeletePending)
        return false;
    // Links are not followed: a link put at the path has an identity of its own, so it does not
    // match even if it leads back to the same file.
    const HANDLE named = openForQuery(path, false);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    const bool same = sameIdentity(named, handleOf(file));
    ::CloseHandle(named);
    return same;
}

/** Removes the file `file` is open on (with DELETE access) through that very handle; with POSIX
    semantics the name goes at once even while another process still has the file open. */
bool removeThrough(SystemFile& file) {
    FILE_DISPOSITION_INFO_EX posix{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
    if (::SetFileInformationByHandle(handleOf(file), kDispositionInfoEx, &posix, sizeof posix))
        return true;
    FILE_DISPOSITION_INFO plain{TRUE};
    return ::SetFileInformationByHandle(handleOf(file), FileDispositionInfo, &plain, sizeof plain) != 0;
}

/** Opens an existing regular file for checking and removal, never through a reparse point. */
SystemFile openExistingFile(const std::string& path) {
    const std::wstring name = wide(path);
    if (name.empty())
        return SystemFile();
    SystemFile file = fileOf(::CreateFileW(name.c_str(), GENERIC_READ | DELETE, kShareAll, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    // The order matters: `info` is filled by the second test and read by the third. As the open
    // does not follow links, a link shows up here as PathKind::Link and is closed, as is a device.
    if (file.isOpen() && (::GetFileType(handleOf(file)) != FILE_TYPE_DISK ||
                          !::GetFileInformationByHandle(handleOf(file), &info) ||
                          kindOf(info.dwFileAttributes) != PathKind::File))
        file.close();
    return file;
}

/** Opens the folder at `path` itself, never a reparse point, without sharing deletion: while the
    handle is held nobody can rename, remove or replace it. */
SystemFolder openPinnedFolder(const std::string& path, FileError& error) {
    const std::wstring name = wide(path);
    if (name.empty()) {
        error = errorOf(ERROR_INVALID_NAME);
        return {};
    }
    SystemFolder folder{
        fileOf(::CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)),
        path};
    if (!folder.isOpen()) {
        error = lastError();
        return folder;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handleOf(folder.handle), &info) ||
        kindOf(info.dwFileAttributes) != PathKind::Folder) {
        folder.handle.close();
        error = errorOf(ERROR_DIRECTORY);
        return folder;
    }
    error = {};
    return folder;
}

/** Sets the attributes of an open folder (FILE_WRITE_ATTRIBUTES) through its handle. */
bool setAttributes(const SystemFolder& folder, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handleOf(folder.handle), FileBasicInfo, &basic, sizeof basic))
        return false;
    // No attribute at all would mean "leave them as they are".
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(handleOf(folder.handle), FileBasicInfo, &basic, sizeof basic) != 0;
}

} // namespace

FileError makeFolders(const std::string& path) {
    const size_t root = pathRootLength(path);
    // Creates each prefix that ends before a separator or at the end of the path. For "C:\a\b" the
    // root length is 3, so "C:\a" is made at i = 4 and "C:\a\b" at i = 6.
    for (size_t i = root; i <= path.size(); ++i) {
        if (i < path.size() && !isPathSeparator(path[i]))
            continue;
        const std::wstring part = wide(path.substr(0, i));
        // The root itself is skipped, as a drive or share cannot be created. An existing prefix is
        // no error, which also covers doubled separators. Folders made before a failure are left
        // in place.
        if (i > root && !part.empty() && !::CreateDirectoryW(part.c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS)
            return lastError();
    }
    return {};
}

SystemFolder openFolder(const std::string& path, FileError& error) {
    const std::wstring name = wide(path);
    if (name.empty()) {
        error = errorOf(ERROR_INVALID_NAME);
        return {};
    }
    // The user's own folder: others may go on renaming it, so it is shared wholly.
    SystemFolder folder{
        fileOf(::CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)),
        path};
    error = folder.isOpen() ? FileError{} : lastError();
    return folder;
}

SystemFolder openFolderIn(const SystemFolder& parent, const std::string& name, FileError& error) {
    return openPinnedFolder(joinPath(parent.path, name), error);
}

SystemFolder makePrivateFolderIn(const SystemFolder& parent, const std::string& name, FileError& error) {
    const std::wstring path = wide(joinPath(parent.path, name));
    if (path.empty()) {
        error = errorOf(ERROR_INVALID_NAME);
        return {};
    }
    if (!::CreateDirectoryW(path.c_str(), nullptr)) {
        error = lastError();
        return {};
    }
    // It inherits the permissions of the folder it lies in, like any new folder; hidden from
    // the user's view while it is filled.
    SystemFolder folder = openFolderIn(parent, name, error);
    if (folder.isOpen())
        setAttributes(folder, FILE_ATTRIBUTE_HIDDEN);
    return folder;
}

FileError giveUsualPermissions(SystemFolder& folder) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handleOf(folder.handle), FileBasicInfo, &basic, sizeof basic))
        return lastError();
    return setAttributes(folder, basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN))
               ? FileError{}
               : lastError();
}

SystemFile createNewFileIn(const SystemFolder& folder, const std::string& name, FileError& error) {
    return createNewFile(joinPath(folder.path, name), error);
}

SystemFile openExistingFileIn(const SystemFolder& folder, const std::string& name) {
    return openExistingFile(joinPath(folder.path, name));
}

bool isStillIn(const SystemFolder& folder, const std::string& name, const SystemFile& file) {
    return isStillAt(joinPath(folder.path, name), file);
}

bool removeOpenedFileIn(const SystemFolder& folder, const std::string& name, SystemFile& file) {
    return isStillIn(folder, name, file) && removeThrough(file);
}

void removeFileIn(const SystemFolder& folder, const std::string& name) {
    // Opened first and looked at: only a regular file goes, never a reparse point or a folder.
    SystemFile file = openExistingFile(joinPath(folder.path, name));
    if (file.isOpen())
        removeThrough(file);
}

FileError renameFolderIn(const SystemFolder& parent, const std::string& name, SystemFolder& folder,
                         const std::string& to) {
    const std::wstring source = wide(joinPath(parent.path, name)), target = wide(joinPath(parent.path, to));
    if (source.empty() || target.empty())
        return errorOf(ERROR_INVALID_NAME);
    // The pinning handle would refuse the move itself; without MOVEFILE_REPLACE_EXISTING the move
    // fails when anything is at the target.
    folder.handle.close();
    if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return {};
    const FileError error = lastError();
    FileError ignored; // pinned again, so that its removal still goes through it
    folder = openFolderIn(parent, name, ignored);
    return error;
}

void removeEmptyFolderIn(const SystemFolder& parent, const std::string& name, SystemFolder& folder) {
    folder.handle.close();
    const std::wstring path = wide(joinPath(parent.path, name));
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && kindOf(attributes) == PathKind::Folder)
        ::RemoveDirectoryW(path.c_str());
}

void flushFolder(const SystemFolder& folder) {
    flushFolder(folder.path);
}

void flushFolder(const std::string& folder) {
    const std::wstring name = wide(folder);
    // Flushing needs write access, and opening a folder needs backup semantics.
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return; // the renames were written through already
    ::FlushFileBuffers(handle);
    ::CloseHandle(handle);
}

PathInfo inspectPath(const std::string& path, bool followLinks) {
    const std::wstring name = wide(path);
    if (name.empty())
        return {PathKind::Unknown, errorOf(ERROR_INVALID_NAME)};
    // This call describes a link itself rather than its target, which is the whole answer when
    // links are not to be followed.
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const FileError error = lastError();
        // Just the codes that mean absence give Missing. Something that exists but may not be
        // looked at gives Unknown, so a caller does not take it for a free name.
        return {error.fault == FileFault::Missing ? PathKind::Missing : PathKind::Unknown, error};
    }
    if (!followLinks || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return {kindOf(attributes), {}};
    const HANDLE target = openForQuery(path, true);
    if (target == INVALID_HANDLE_VALUE) {
        const FileError error = lastError();
        // A link whose target is gone ends here as Missing, although the link itself exists.
        return {error.fault == FileFault::Missing ? PathKind::Missing : PathKind::Unknown, error};
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = ::GetFileInformationByHandle(target, &info);
    ::CloseHandle(target);
    // What was reached by following may still carry the reparse attribute; masking it makes kindOf
    // report the file or folder instead of Link.
    return known ? PathInfo{kindOf(info.dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT), {}} : PathInfo{};
}

FileError checkCanWriteInto(const std::string& path) {
    // Access lists decide, and only an attempt tells; the export itself reports a refusal.
    (void)path;
    return {};
}

// Links are followed, so a link and its target count as the same, as do two hard links to one
// file. A path that cannot be opened is not the same as anything, not even itself.
bool sameFileIdentity(const std::string& a, const std::string& b) {
    const HANDLE first = openForQuery(a, true);
    if (first == INVALID_HANDLE_VALUE)
        return false;
    const HANDLE second = openForQuery(b, true);
    // Both handles stay open during the comparison, so neither file can vanish and hand its index
    // to the other.
    const bool same = second != INVALID_HANDLE_VALUE && sameIdentity(first, second);
    ::CloseHandle(first);
    if (second != INVALID_HANDLE_VALUE)
        ::CloseHandle(second);
    return same;
}

std::vector<FolderEntry> listFolder(const SystemFolder& folder) {
    std::vector<FolderEntry> entries;
    const std::wstring pattern = wide(joinPath(folder.path, "*"));
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                             nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return entries;
    FILETIME nowTime;
    ::GetSystemTimeAsFileTime(&nowTime);
    const auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    do {
        const std::string name = utf8(found.cFileName);
        if (name.empty() || name == "." || name == "..")
            continue;
        const int64_t age =
            (static_cast<int64_t>(ticks(nowTime)) - static_cast<int64_t>(ticks(found.ftLastWriteTime))) /
            10000000;
        entries.push_back({name, kindOf(found.dwFileAttributes), age});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return entries;
}

// Comparing single bytes works on UTF-8 because every byte of a multi-byte character is above 0x7F
// and cannot look like a separator.
bool isPathSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string joinPath(const std::string& folder, const std::string& name) {
    // An empty folder gives the bare name, so a relative name stays relative instead of starting
    // at the root of the drive.
    if (folder.empty() || isPathSeparator(folder.back()))
        return folder + name;
    return folder + '\\' + name;
}

// Length of the part that cannot be created or shortened: 3 for "C:\a", 2 for "C:a", 1 for "\a"
// and 0 for "a".
size_t pathRootLength(const std::string& path) {
    const auto separator = [&](size_t i) { return i < path.size() && isPathSeparator(path[i]); };
    // \\server\share\ : the share is the root.
    if (separator(0) && separator(1)) {
        size_t i = 2;
        // Passes over server and share, each with its separator if there is one: "\\srv\music\x"
        // gives 12, and "\\srv\music" gives 11, its whole length.
        for (int part = 0; part < 2 && i < path.size(); ++part) {
            while (i < path.size() && !isPathSeparator(path[i]))
                ++i;
            if (i < path.size())
                ++i;
        }
        return i;
    }
    // The cast is needed because std::isalpha is undefined for negative values, which bytes of
    // non-ASCII characters have where char is signed.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        return separator(2) ? 3 : 2;
    return separator(0) ? 1 : 0;
}

std::string pathAsTheSystemNamesIt(const std::string& path) {
    size_t end = path.size();
    while (end > pathRootLength(path) && isPathSeparator(path[end - 1]))
        --end;
    size_t begin = end;
    while (begin > pathRootLength(path) && !isPathSeparator(path[begin - 1]))
        --begin;
    size_t kept = end;
    while (kept > begin && (path[kept - 1] == '.' || path[kept - 1] == ' '))
        --kept;
    // "." and ".." are no names to trim, and a name of dots and spaces alone is left to fail.
    const bool dotsAndSpacesOnly = kept == begin;
    if (dotsAndSpacesOnly || kept == end)
        return path;
    return path.substr(0, kept) + path.substr(end);
}

bool isReservedDeviceName(const std::string& name) {
    // The system reads the part before the first dot, spaces at its end ignored.
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    std::string upper;
    for (const char c : base)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == device)
            return true;
    if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0))
        return false;
    // COM1 to COM9 and LPT1 to LPT9, and the superscript digits one to three, also devices.
    const std::string number = upper.substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

size_t nameLength(const std::string& name) {
    if (name.empty())
        return 0;
    // Counts UTF-16 units, the measure Windows limits names by: "é" is two bytes but one unit.
    // Without MB_ERR_INVALID_CHARS a malformed name is still counted, its bad bytes as replacement
    // characters.
    const int units =
        ::MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    return units > 0 ? static_cast<size_t>(units) : name.size();
}

std::string userHomeFolder() {
    return knownFolder(FOLDERID_Profile);
}

std::string userMusicFolder() {
    // Asked of the system rather than built from the profile folder, because users can move their
    // music folder elsewhere. Empty when the system gives no answer.
    return knownFolder(FOLDERID_Music);
}

std::string userCacheFolder() {
    return knownFolder(FOLDERID_LocalAppData);
}

void adviseHugePages(void* begin, uint64_t bytes) {
    // Large pages need a privilege ordinary users lack; ordinary pages serve.
    (void)begin;
    (void)bytes;
}

void populatePagesForWriting(void* begin, uint64_t bytes) {
    (void)begin;
    (void)bytes;
}

} // namespace ensemble
