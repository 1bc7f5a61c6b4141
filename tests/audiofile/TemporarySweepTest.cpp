// The sweep of stale temporaries removes only what an export of ours made and then abandoned:
// files and folders of the user's that merely look like temporaries stay, whatever is in them,
// and an export is never allowed to give its result a temporary's name.
#include "audiofile/ExportPaths.hpp"
#include "audiofile/FileMessages.hpp"
#include "audiofile/WavFolder.hpp"
#include "audiofile/WavWriter.hpp"
#include "support/Checks.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ensemble {
namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::failureOf;
using testsupport::ScratchDir;
using testsupport::steadyLevel;

/** Sets the time of `path` itself (never of what a link points to) an hour back. */
void makeOld(const std::string& path) {
#if defined(_WIN32)
    // Folders too, which the standard library cannot touch there.
    const HANDLE handle =
        ::CreateFileW(fs::u8path(path).wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    ticks.QuadPart -= 36000000000ull; // an hour in 100 ns ticks
    const FILETIME hourAgo{ticks.LowPart, ticks.HighPart};
    EXPECT_TRUE(::SetFileTime(handle, nullptr, nullptr, &hourAgo)) << path;
    ::CloseHandle(handle);
#else
    const timespec hourAgo{::time(nullptr) - 3600, 0};
    const timespec times[2] = {hourAgo, hourAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
#endif
}

void writeText(const std::string& path, const std::string& text) {
    testsupport::writeFile(path, Bytes(text.begin(), text.end()));
}

/** Every entry below `folder` with its content, for a before-and-after comparison. Links are
    listed with their target, never followed. */
std::vector<std::string> snapshotOf(const std::string& folder) {
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        std::string line = path.substr(folder.size());
        if (entry.is_symlink())
            line += " -> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) {
            const Bytes bytes = testsupport::readFile(path);
            line += " = " + std::string(bytes.begin(), bytes.end());
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

struct LookAlike {
    const char* what;
    std::function<void(const ScratchDir&)> make; // makes it, old and unlocked
};

// A temporary folder's marker names the folder and then the files the export made in it.
std::string markerFor(const std::string& folderName, const std::vector<std::string>& files) {
    std::string text = folderName + "\n";
    for (const std::string& file : files)
        text += file + "\n";
    return text;
}

const LookAlike kLookAlikes[] = {
    {"a user's file", [](const ScratchDir& d) { writeText(d.file("My mix.velmora-2024-1.tmp"), "my mix"); }},
    {"a user's notes", [](const ScratchDir& d) { writeText(d.file("notes.velmora-1-1.tmp"), "notes"); }},
    {"a user's folder of files",
     [](const ScratchDir& d) {
         fs::create_directory(d.file("Stems.velmora-9-9.tmp"));
         writeText(d.file("Stems.velmora-9-9.tmp/kick.wav"), "kick");
         writeText(d.file("Stems.velmora-9-9.tmp/Corte-1.wav"), "snare");
     }},
    {"a marked folder holding a file it does not list",
     [](const ScratchDir& d) {
         const std::string name = ".Beat.velmora-5-5.tmp";
         fs::create_directory(d.file(name));
         writeText(d.file(name + "/" + kFolderMarkerName), markerFor(name, {"Corte-1.wav"}));
         writeText(d.file(name + "/Corte-1.wav"), "slice");
         writeText(d.file(name + "/mine.txt"), "the user's");
     }},
    {"a marked folder whose listed name is a folder",
     [](const ScratchDir& d) {
         const std::string name = ".Loops.velmora-6-6.tmp";
         fs::create_directories(d.file(name + "/Corte-1.wav"));
         writeText(d.file(name + "/" + kFolderMarkerName), markerFor(name, {"Corte-1.wav"}));
         writeText(d.file(name + "/Corte-1.wav/take.wav"), "inside");
     }},
    {"a marked folder renamed since (its marker names another)",
     [](const ScratchDir& d) {
         const std::string name = "Kept.velmora-7-7.tmp";
         fs::create_directory(d.file(name));
         writeText(d.file(name + "/" + kFolderMarkerName),
                   markerFor(".Kept.velmora-7-8.tmp", {"Corte-1.wav"}));
         writeText(d.file(name + "/Corte-1.wav"), "slice");
     }},
    {"a marked file renamed since (its marker names another)",
     [](const ScratchDir& d) {
         std::string text = temporaryFileMarker("take.wav.velmora-4-5.tmp") + "samples";
         writeText(d.file("take.wav.velmora-4-4.tmp"), text);
     }},
#if !defined(_WIN32) // links need a privilege on Windows
    {"a link to a user's folder",
     [](const ScratchDir& d) {
         fs::create_directory(d.file("Project"));
         writeText(d.file("Project/song.wav"), "song");
         fs::create_directory_symlink("Project", d.file("Project.velmora-3-3.tmp"));
     }},
    {"a link to a user's file",
     [](const ScratchDir& d) {
         writeText(d.file("vocals.wav"), "vocals");
         fs::create_symlink("vocals.wav", d.file("vocals.velmora-2-2.tmp"));
     }},
#endif
};

// Each look-alike is old and unlocked, the very case the sweep acts on; none of it may go, not
// through a direct sweep and not through the next export into the same folder.
TEST(TemporarySweep, LeavesTheUsersLookAlikesWhole) {
    for (const LookAlike& lookAlike : kLookAlikes) {
        SCOPED_TRACE(lookAlike.what);
        ScratchDir dir("sweep-look-alikes");
        lookAlike.make(dir);
        for (const std::string& name : dir.entries())
            makeOld(dir.file(name));
        const std::vector<std::string> before = snapshotOf(dir.path());

        sweepStaleTemporaries(dir.path());
        EXPECT_EQ(snapshotOf(dir.path()), before);

        writeWavFile(dir.file("take.wav"), steadyLevel(0.1f, 10), 1.0f);
        {
            NewWavFolder folder(dir.file("Cortes"));
            folder.write(sliceFiles({steadyLevel(0.2f, 10)}), 1.0f);
            folder.publish();
        }
        fs::remove(dir.file("take.wav"));
        fs::remove_all(dir.file("Cortes"));
        EXPECT_EQ(snapshotOf(dir.path()), before);
    }
}

// A temporary still held by its writer is kept however old it is.
TEST(TemporarySweep, KeepsATemporaryItsWriterHolds) {
    ScratchDir dir("sweep-held");
    std::string name;
    {
        NewWavFolder folder(dir.file("Cortes"));
        folder.write(sliceFiles({steadyLevel(0.1f, 100)}), 1.0f);
        ASSERT_EQ(dir.entries().size(), 1u);
        name = dir.entries()[0];
        makeOld(dir.file(name));
        sweepStaleTemporaries(dir.path());
        EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
        folder.publish();
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Cortes"});
    EXPECT_EQ(testsupport::entriesOf(dir.file("Cortes")), std::vector<std::string>{"Corte-1.wav"});
}

// The sweep would take such a result for an abandoned temporary, so no export may make one.
TEST(TemporarySweep, ExportsRefuseATemporarysName) {
    ScratchDir dir("sweep-refused-names");
    for (const std::string name :
         {"Beat.velmora-2-1.tmp", ".Beat.velmora-2-1.tmp", "x.wav.velmora-1-12.tmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf([&] { writeWavFile(dir.file(name), steadyLevel(0.1f, 10), 1.0f); }),
                  kMsgTemporaryName);
        EXPECT_EQ(failureOf([&] { NewWavFolder folder(dir.file(name)); }), kMsgTemporaryName);
        EXPECT_TRUE(dir.entries().empty());
    }
    // Names that only resemble one are the user's to take.
    writeWavFile(dir.file("Beat.velmora-2-1.tmp.wav"), steadyLevel(0.1f, 10), 1.0f);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Beat.velmora-2-1.tmp.wav"});
}

#if !defined(_WIN32) // a killed process and the umask are POSIX's

/** Runs `work` in a child process that then dies without any clean-up, as a killed export. */
void inAKilledProcess(const std::function<void()>& work) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        work();
        ::_exit(0); // no destructor runs, no lock is given back but by the process's end
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
}

// What killed exports really leave, a temporary file half written and a temporary folder with
// its files, goes with the next sweep once it is old.
TEST(TemporarySweep, RemovesWhatKilledExportsLeft) {
    ScratchDir dir("sweep-killed");
    const Audio song = steadyLevel(0.5f, 48000);
    inAKilledProcess([&] {
        // Killed by the file size limit part-way through the data, as by SIGKILL.
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        rlimit small{20000, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::signal(SIGXFSZ, SIG_DFL);
        writeWavFile(dir.file("take.wav"), song, 1.0f);
    });
    inAKilledProcess([&] {
        NewWavFolder folder(dir.file("Cortes"));
        folder.write(sliceFiles({steadyLevel(0.1f, 100), steadyLevel(0.2f, 100), steadyLevel(0.3f, 100)}),
                     1.0f);
        ::_exit(0); // before the folder object could clean up
    });
    const std::vector<std::string> left = dir.entries();
    ASSERT_EQ(left.size(), 2u);
    for (const std::string& name : left) {
        ASSERT_TRUE(isExportTemporaryName(name)) << name;
        makeOld(dir.file(name));
    }
    // Fresh ones stay: they may be between their creation and their lock.
    sweepStaleTemporaries(dir.path());
    EXPECT_TRUE(dir.entries().empty()) << ::testing::PrintToString(dir.entries());
}

/** The permission bits of `path`. */
unsigned modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A new folder of slices gets the permissions of any new folder (the umask), its files those
// of any new file; only while it is being filled, under its hidden name, is it private.
TEST(NewWavFolderPermissions, FollowTheUmaskOncePublished) {
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077), mode_t(002)}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        ScratchDir dir("folder-umask");
        const mode_t previous = ::umask(mask);
        {
            NewWavFolder folder(dir.file("Cortes"));
            folder.write(sliceFiles({steadyLevel(0.1f, 10)}), 1.0f);
            ASSERT_EQ(dir.entries().size(), 1u);
            EXPECT_EQ(modeOf(dir.file(dir.entries()[0])), 0700u) << "while it is filled";
            folder.publish();
        }
        ::umask(previous);
        EXPECT_EQ(modeOf(dir.file("Cortes")), 0777u & ~mask);
        EXPECT_EQ(modeOf(dir.file("Cortes/Corte-1.wav")), 0666u & ~mask);
    }
}

#endif

} // namespace
} // namespace ensemble
