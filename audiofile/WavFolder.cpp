#include "WavFolder.hpp"

#include "ExportPaths.hpp"
#include "FileMessages.hpp"
#include "WavWriter.hpp"

#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace ensemble {

namespace {

/** Why a folder could not be made in `parent`. */
const char* folderCreationFailure(const FileError& error) {
    if (error.fault == FileFault::Exists)
        return kMsgNewFolder;
    const char* reason = placeFailure(error);
    return reason != nullptr ? reason : kMsgFolderNotCreated;
}

/** Why a file inside the new folder could not be written; nothing of the folder is kept. */
const char* writeFailure(const FileError& error) {
    return error.fault == FileFault::DiskFull ? kMsgDiskFullNothingSaved : kMsgIncompleteNothingSaved;
}

} // namespace

std::vector<WavFolderFile> sliceFiles(const std::vector<Audio>& slices) {
    std::vector<WavFolderFile> files;
    files.reserve(slices.size());
    for (size_t k = 0; k < slices.size(); ++k)
        files.push_back({"Corte-" + std::to_string(k + 1) + ".wav", &slices[k]});
    return files;
}

NewWavFolder::NewWavFolder(const std::string& target)
    : target_(withoutTrailingSlashes(pathAsTheSystemNamesIt(target))), parent_(parentFolderOf(target_)),
      name_(baseNameOf(target_)) {
    // Before anything is looked at: a device's name would be taken for an existing folder.
    refuseUnusableName(target_);
    if (!inspectPath(target_, false).error)
        throw std::runtime_error(kMsgNewFolder);
    // The parent can exist and still be out of reach (a folder on the way that may not be
    // searched, a loop of links): only a parent that is really missing is called missing.
    const PathInfo parent = inspectPath(parent_, true);
    if (parent.error)
        throw std::runtime_error(folderCreationFailure(parent.error));
    if (parent.kind != PathKind::Folder)
        throw std::runtime_error(kMsgFolderMissing);
    if (nameLength(name_) > kLongestName)
        throw std::runtime_error(kMsgNameTooLong);
    // Everything from here on is done through the parent's handle and then the temporary's: in
    // a folder others may write to, another user could put a link in the temporary's place.
    FileError error;
    parentFolder_ = openFolder(parent_, error);
    if (!parentFolder_.isOpen())
        throw std::runtime_error(folderCreationFailure(error));
    sweepStaleTemporaries(parentFolder_);
    temporaryName_ = baseNameOf(temporaryPathFor(target_, true));
    // Private while it is filled: the files may be unreleased material, and nobody else should
    // open them before they are complete.
    temporary_ = makePrivateFolderIn(parentFolder_, temporaryName_, error);
    if (!temporary_.isOpen())
        throw std::runtime_error(
            folderCreationFailure(error.fault == FileFault::Exists ? FileError{} : error));
    bool marked = false;
    marker_ = createFolderMarker(temporary_, temporaryName_, marked);
    if (!marked) {
        removeTemporaryFolder(parentFolder_, temporaryName_, temporary_, marker_);
        throw std::runtime_error(kMsgFolderNotCreated);
    }
}

NewWavFolder::~NewWavFolder() {
    if (!published_)
        removeTemporaryFolder(parentFolder_, temporaryName_, temporary_, marker_);
}

SystemFile NewWavFolder::writeOne(const WavFolderFile& file, float gain) {
    // Inside the private folder the final names can be used at once: nobody sees them before
    // the folder is published. The marker names each file before it exists, so a sweep after a
    // crash knows every file in the folder as ours.
    {
        static std::mutex markerWrites;
        const std::lock_guard<std::mutex> lock(markerWrites);
        if (!recordInFolderMarker(marker_, file.name))
            throw std::runtime_error(kMsgIncompleteNothingSaved);
    }
    FileError error;
    SystemFile out = createNewFileIn(temporary_, file.name, error);
    if (!out.isOpen())
        throw std::runtime_error(writeFailure(error));
    const FileError failed = file.bytes != nullptr ? writeAll(out, file.bytes->data(), file.bytes->size())
                                                   : writeWavContent(out, *file.audio, gain, nullptr);
    if (failed)
        throw std::runtime_error(writeFailure(failed));
    // The disk starts on it now; the flush after the last file then finds little left to do.
    startWriteBack(out);
    return out;
}

void NewWavFolder::write(const std::vector<WavFolderFile>& files, float gain) {
    for (const WavFolderFile& file : files)
        if (file.bytes == nullptr)
            checkWavExportable(*file.audio, gain);

    // Files are taken in list order; after a failure no further file is started, so every file
    // before the first failing one has been written.
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> failures(files.size());
    std::vector<SystemFile> open(files.size());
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
        if (!open[i].isOpen())
            continue;
        if (!failed.load()) {
            if (const FileError error = flushToDisk(open[i])) {
                failures[i] = std::make_exception_ptr(std::runtime_error(writeFailure(error)));
                failed.store(true);
            }
        }
        open[i].close();
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

void NewWavFolder::publish() {
    // The marker goes first, while it is still locked: from then on no sweep takes the folder
    // for an abandoned one, and what is published holds only the files.
    if (!removeOpenedFileIn(temporary_, kFolderMarkerName, marker_))
        throw std::runtime_error(kMsgIncompleteNothingSaved);
    marker_.close();
    if (giveUsualPermissions(temporary_))
        throw std::runtime_error(kMsgIncompleteNothingSaved);
    flushFolder(temporary_);
    if (const FileError error = renameFolderIn(parentFolder_, temporaryName_, temporary_, name_))
        throw std::runtime_error(error.fault == FileFault::Exists || error.fault == FileFault::NotEmpty
                                     ? kMsgNewFolder
                                     : kMsgIncompleteNothingSaved);
    published_ = true;
    flushFolder(parentFolder_);
}

} // namespace ensemble
