// A new folder of WAV files that appears whole or not at all: the files are written into a
// hidden temporary folder beside the target, which takes the target's name only when every file
// is on the disk. An existing folder is never replaced or filled.
#pragma once

#include "Audio.hpp"
#include "SystemFiles.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ensemble {

/** One file of the folder: its name inside it and the record to write as WAV, or (when `bytes`
    is given, `audio` then null) the bytes to write as they are, as a clip beside the audio.
    Neither is owned. */
struct WavFolderFile {
    std::string name;
    const Audio* audio;
    const std::vector<uint8_t>* bytes = nullptr;
};

/** The slices as "Corte-1.wav", "Corte-2.wav", ... in slice order. */
std::vector<WavFolderFile> sliceFiles(const std::vector<Audio>& slices);

class NewWavFolder {
public:
    /** Checks that `target` can be made and reserves it: nothing may exist at the path, its
        parent must be a folder the process can write in, and its name must not be one of a
        temporary. Removes stale temporaries of killed exports from the parent, then creates the
        hidden temporary folder, private while it is filled. Throws std::runtime_error with the
        reason. Cheap, so callers check before slow work. */
    explicit NewWavFolder(const std::string& target);
    /** Removes the temporary folder and everything in it, unless it was published. */
    ~NewWavFolder();
    NewWavFolder(const NewWavFolder&) = delete;
    NewWavFolder& operator=(const NewWavFolder&) = delete;

    /** Writes the files (two at a time, on this thread and one more when one can be started).
        Every record is checked before any byte is written. On failure the message is that of the
        first failing file in list order and later files are not started. */
    void write(const std::vector<WavFolderFile>& files, float gain);

    /** Gives the folder the permissions of any new folder in its place (the umask) and its
        final name, never over anything that appeared there meanwhile, and flushes the parent's
        entry. */
    void publish();

private:
    /** Writes one file and returns it still open, not yet flushed. */
    SystemFile writeOne(const WavFolderFile& file, float gain);

    std::string target_;
    std::string parent_;
    std::string name_; // the target's name in its parent
    SystemFolder parentFolder_;
    std::string temporaryName_;
    SystemFolder temporary_;
    // Proves the temporary folder ours to a sweep, and is locked while this object lives.
    SystemFile marker_;
    bool published_ = false;
};

} // namespace ensemble
