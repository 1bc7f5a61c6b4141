// A tiny tmpfs mounted for a test, to make a disk fill up or refuse writes for real. Needs the
// right to mount (root in the test environment); tests skip when it is missing.
#pragma once

#include "TestFiles.hpp"

#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

class SmallFilesystem {
public:
    /** Mounts a tmpfs of `kilobytes` at the new folder `path`, read-only when asked. */
    SmallFilesystem(const std::string& path, unsigned kilobytes, bool readOnly = false) : path_(path) {
        ::mkdir(path.c_str(), 0755);
        const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
        mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
    }
    ~SmallFilesystem() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
        ::rmdir(path_.c_str());
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    /** Names of the entries in it, sorted. */
    std::vector<std::string> entries() const { return entriesOf(path_); }

private:
    std::string path_;
    bool mounted_ = false;
};

} // namespace testsupport
