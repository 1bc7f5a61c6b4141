#include "ExportPaths.hpp"

#include "FileMessages.hpp"
#include "SystemFiles.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <set>
#include <stdexcept>

namespace ensemble {

namespace {

constexpr const char* kMarker = ".velmora-";
constexpr const char* kSuffix = ".tmp";
// A temporary is created and then locked by its writer; younger ones may be in that moment.
constexpr int64_t kStaleAfterSeconds = 60;
// A folder marker lists one name per slice or render file: a few kB at most.
constexpr size_t kLongestFolderMarker = 1 << 20;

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

/** `text` without its last character: up to three continuation bytes and the byte before them
    (a name that is not UTF-8 at all loses no more than that). */
void dropLastCharacter(std::string& text) {
    for (int step = 0; step < 3 && text.size() > 1 && isUtf8Continuation(text.back()); ++step)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

/** 64-bit FNV-1a: enough to tell one temporary's name from every other. */
uint64_t nameHash(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string readWhole(SystemFile& file, size_t most) {
    std::string text(most + 1, '\0');
    text.resize(readAt(file, 0, &text[0], text.size()));
    return text;
}

void sweepTemporaryFile(const SystemFolder& folder, const std::string& name) {
    SystemFile file = openExistingFileIn(folder, name);
    // A live writer holds the lock until its rename; a killed one released it when it died.
    if (!file.isOpen() || !tryLockFile(file))
        return;
    const std::string expected = temporaryFileMarker(name);
    std::string head(kFileMarkerBytes, '\0');
    if (readAt(file, 0, &head[0], head.size()) != head.size() || head != expected)
        return;
    removeOpenedFileIn(folder, name, file);
}

void sweepTemporaryFolder(const SystemFolder& parent, const std::string& name) {
    // Everything below goes through this handle, so a link swapped in for the folder meanwhile
    // leads nowhere.
    FileError error;
    SystemFolder folder = openFolderIn(parent, name, error);
    if (!folder.isOpen())
        return;
    SystemFile marker = openExistingFileIn(folder, kFolderMarkerName);
    if (!marker.isOpen() || !tryLockFile(marker))
        return;
    // A writer removes the marker while it holds the lock, before it publishes the folder.
    if (!isStillIn(folder, kFolderMarkerName, marker))
        return;
    const std::string text = readWhole(marker, kLongestFolderMarker);
    if (text.size() > kLongestFolderMarker || text.compare(0, name.size() + 1, name + "\n") != 0)
        return;
    std::set<std::string> expected;
    for (size_t at = name.size() + 1; at < text.size();) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break; // a line cut short by a crash names nothing
        expected.insert(text.substr(at, end - at));
        at = end + 1;
    }
    const std::vector<FolderEntry> entries = listFolder(folder);
    for (const FolderEntry& entry : entries) {
        if (entry.name == kFolderMarkerName)
            continue;
        if (entry.kind != PathKind::File || expected.count(entry.name) == 0)
            return; // something we did not make: the whole folder stays
    }
    removeTemporaryFolder(parent, name, folder, marker);
}

} // namespace

const char* placeFailure(const FileError& error) {
    switch (error.fault) {
    case FileFault::Missing:
    case FileFault::NotFolder:
        return kMsgFolderMissing;
    case FileFault::Denied:
    case FileFault::ReadOnly:
        return kMsgNoWritePermission;
    case FileFault::DiskFull:
        return kMsgDiskFullNothingSaved;
    case FileFault::NameTooLong:
        return kMsgNameTooLong;
    default:
        return nullptr;
    }
}

std::string withoutTrailingSlashes(const std::string& path) {
    const size_t root = pathRootLength(path);
    size_t end = path.size();
    while (end > std::max<size_t>(root, 1) && isPathSeparator(path[end - 1]))
        --end;
    return path.substr(0, end);
}

namespace {

size_t lastSeparator(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i)
        if (isPathSeparator(path[i - 1]))
            return i - 1;
    return std::string::npos;
}

} // namespace

std::string parentFolderOf(const std::string& path) {
    const std::string trimmed = withoutTrailingSlashes(path);
    const size_t root = pathRootLength(trimmed);
    const size_t separator = lastSeparator(trimmed);
    if (separator == std::string::npos || separator + 1 <= root)
        return root > 0 ? trimmed.substr(0, root) : ".";
    return trimmed.substr(0, separator);
}

std::string baseNameOf(const std::string& path) {
    const std::string trimmed = withoutTrailingSlashes(path);
    const size_t separator = lastSeparator(trimmed);
    return separator == std::string::npos ? trimmed : trimmed.substr(separator + 1);
}

bool isSameFile(const std::string& a, const std::string& b) {
    // Compared as the files they name, which an export writes: "beat.wav." is beat.wav even
    // where the system would look the dot up as written.
    const std::string first = pathAsTheSystemNamesIt(a), second = pathAsTheSystemNamesIt(b);
    return first == second || sameFileIdentity(first, second);
}

std::string temporaryPathFor(const std::string& target, bool hidden) {
    const int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    const uint64_t number = exportCounter.fetch_add(1) + 1;
    const std::string suffix = kMarker + std::to_string(ticks) + "-" + std::to_string(number) + kSuffix;
    const std::string trimmed = withoutTrailingSlashes(target);
    std::string base = baseNameOf(trimmed);
    const std::string folderPart = trimmed.substr(0, trimmed.size() - base.size());
    const std::string prefix = hidden ? "." : "";
    // Cut between characters, never inside one: a file system that insists on valid UTF-8
    // names would refuse half a character.
    while (!base.empty() && nameLength(prefix + base + suffix) > kLongestName)
        dropLastCharacter(base);
    return folderPart + prefix + base + suffix;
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

void refuseUnusableName(const std::string& target) {
    const std::string name = baseNameOf(target);
    if (isReservedDeviceName(name))
        throw std::runtime_error(kMsgDeviceName);
    if (isExportTemporaryName(name))
        throw std::runtime_error(kMsgTemporaryName);
}

std::string temporaryFileMarker(const std::string& temporaryName) {
    static const char* digits = "0123456789abcdef";
    std::string marker = "velmora temporary ";
    const uint64_t hash = nameHash(temporaryName);
    for (int shift = 60; shift >= 0; shift -= 4)
        marker += digits[(hash >> shift) & 0xF];
    marker += '\n';
    marker.resize(kFileMarkerBytes, '\0');
    return marker;
}

SystemFile createFolderMarker(const SystemFolder& folder, const std::string& name, bool& created) {
    FileError error;
    SystemFile marker = createNewFileIn(folder, kFolderMarkerName, error);
    created = marker.isOpen();
    if (!created)
        return marker;
    lockFile(marker);
    created = recordInFolderMarker(marker, name);
    return marker;
}

bool recordInFolderMarker(SystemFile& marker, const std::string& name) {
    const std::string line = name + "\n";
    return !writeAll(marker, line.data(), line.size());
}

void sweepStaleTemporaries(const SystemFolder& folder) {
    for (const FolderEntry& entry : listFolder(folder)) {
        if (!isExportTemporaryName(entry.name) || entry.ageSeconds < kStaleAfterSeconds)
            continue;
        // Links, and anything else that is neither, are never ours.
        if (entry.kind == PathKind::File)
            sweepTemporaryFile(folder, entry.name);
        else if (entry.kind == PathKind::Folder)
            sweepTemporaryFolder(folder, entry.name);
    }
}

void sweepStaleTemporaries(const std::string& path) {
    FileError unreadable; // a folder that cannot be opened holds nothing to sweep
    const SystemFolder folder = openFolder(path, unreadable);
    if (folder.isOpen())
        sweepStaleTemporaries(folder);
}

void removeTemporaryFolder(const SystemFolder& parent, const std::string& name, SystemFolder& folder,
                           SystemFile& marker) {
    if (folder.isOpen()) {
        for (const FolderEntry& entry : listFolder(folder))
            if (entry.kind == PathKind::File && entry.name != kFolderMarkerName)
                removeFileIn(folder, entry.name);
        if (marker.isOpen())
            removeOpenedFileIn(folder, kFolderMarkerName, marker);
    }
    marker.close();
    removeEmptyFolderIn(parent, name, folder);
}

} // namespace ensemble
