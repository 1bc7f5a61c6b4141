#include "WavFolder.hpp"

#include "ExportPaths.hpp"
#include "WavWriter.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ensemble {

namespace {

/** Why a folder could not be made in `parent` (errno of mkdir, or of stat on the parent). */
const char* folderCreationFailure(int error) {
    if (error == EEXIST)
        return kMsgNewFolder;
    const char* reason = placeFailure(error);
    return reason != nullptr ? reason : kMsgFolderNotCreated;
}

/** Why a file inside the new folder could not be written; nothing of the folder is kept. */
const char* writeFailure(int error) {
    return error == ENOSPC || error == EDQUOT ? kMsgDiskFullNothingSaved : kMsgIncompleteNothingSaved;
}

/** Renames without ever replacing: fails with EEXIST when anything is at `to`. */
int renameNew(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the no-replace flag: a plain rename would replace an empty folder.
    struct stat info;
    if (::lstat(to.c_str(), &info) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

std::vector<WavFolderFile> sliceFiles(const std::vector<Audio>& slices) {
    std::vector<WavFolderFile> files;
    files.reserve(slices.size());
    for (size_t k = 0; k < slices.size(); ++k)
        files.push_back({"Corte-" + std::to_string(k + 1) + ".wav", &slices[k]});
    return files;
}

NewWavFolder::NewWavFolder(const std::string& target, mode_t mode)
    : target_(withoutTrailingSlashes(target)), parent_(parentFolderOf(target)) {
    struct stat info;
    if (::lstat(target_.c_str(), &info) == 0)
        throw std::runtime_error(kMsgNewFolder);
    // The parent can exist and still be out of reach (a folder on the way that may not be
    // searched, a loop of links): only a parent that is really missing is called missing.
    if (::stat(parent_.c_str(), &info) != 0)
        throw std::runtime_error(folderCreationFailure(errno));
    if (!S_ISDIR(info.st_mode))
        throw std::runtime_error(kMsgFolderMissing);
    if (baseNameOf(target_).size() > NAME_MAX)
        throw std::runtime_error(kMsgNameTooLong);
    sweepStaleTemporaries(parent_);
    temporary_ = temporaryPathFor(target_, true);
    if (::mkdir(temporary_.c_str(), mode) != 0) {
        const int error = errno;
        throw std::runtime_error(folderCreationFailure(error == EEXIST ? EIO : error));
    }
    folderFd_ = ::open(temporary_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) {
        ::rmdir(temporary_.c_str());
        throw std::runtime_error(kMsgFolderNotCreated);
    }
    // Held until the folder is published or removed: sweeps by other exports leave it alone.
    ::flock(folderFd_, LOCK_EX);
}

NewWavFolder::~NewWavFolder() {
    if (!published_ && folderFd_ >= 0)
        removeTemporaryFolder(AT_FDCWD, temporary_.c_str(), folderFd_);
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

int NewWavFolder::writeOne(const WavFolderFile& file, float gain) {
    // Inside the private folder the final names can be used at once: nobody sees them before
    // the folder is published.
    const int fd = ::openat(folderFd_, file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw std::runtime_error(writeFailure(errno));
    const int error = writeWavContent(fd, *file.audio, gain);
    if (error != 0) {
        ::close(fd);
        throw std::runtime_error(writeFailure(error));
    }
#if defined(__linux__)
    // The disk starts on it now; the flush after the last file then finds little left to do.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    return fd;
}

void NewWavFolder::write(const std::vector<WavFolderFile>& files, float gain) {
    for (const WavFolderFile& file : files)
        checkWavExportable(*file.audio, gain);

    // Files are taken in list order; after a failure no further file is started, so every file
    // before the first failing one has been written.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> failures(files.size());
    std::vector<int> open(files.size(), -1);
    auto work = [&] {
        for (size_t i = next.fetch_add(1); i < files.size() && !failed.load(); i = next.fetch_add(1)) {
            try {
                open[i] = writeOne(files[i], gain);
            } catch (...) {
                failures[i] = std::current_exception();
                failed.store(true);
            }
        }
    };
    std::thread helper;
    if (files.size() > 1) {
        try {
            helper = std::thread(work);
        } catch (const std::system_error&) {
            // No thread to spare (a process limit, say): this one writes every file.
        }
    }
    work();
    if (helper.joinable())
        helper.join();
    // All files on the disk before the folder can take its name. Flushed together at the end,
    // one journal commit covers most of them instead of one commit per file.
    for (size_t i = 0; i < files.size(); ++i) {
        if (open[i] < 0)
            continue;
        if (!failed.load() && ::fsync(open[i]) != 0) {
            failures[i] = std::make_exception_ptr(std::runtime_error(writeFailure(errno)));
            failed.store(true);
        }
        ::close(open[i]);
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

void NewWavFolder::publish() {
    ::fsync(folderFd_);
    if (const int error = renameNew(temporary_, target_))
        throw std::runtime_error(error == EEXIST || error == ENOTEMPTY ? kMsgNewFolder
                                                                       : kMsgIncompleteNothingSaved);
    published_ = true;
    syncFolder(parent_);
}

} // namespace ensemble
