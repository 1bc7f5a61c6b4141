// A new folder of WAV files: why one cannot be made, writing it when no helper thread can be
// started, and a co-user of the folder who swaps its temporary for a link.
#include "audiofile/WavFolder.hpp"
#include "audiofile/ExportPaths.hpp"
#include "audiofile/FileMessages.hpp"
#include "audiofile/WavWriter.hpp"
#include "support/Checks.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"
#include "support/Unprivileged.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ensemble {
namespace {

using testsupport::failureOf;
using testsupport::ScratchDir;
using testsupport::steadyLevel;

std::string refusalFor(const std::string& target) {
    return failureOf([&] { NewWavFolder folder(target); });
}

// Each refusal names its true cause: a parent folder that exists but cannot be reached is not
// called missing.
TEST(NewWavFolder, RefusalsNameTheirCause) {
    ScratchDir dir("folder-refusals");
    testsupport::writeFile(dir.file("file"), {1, 2, 3});
    ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0); // a link to itself
    std::filesystem::create_directory(dir.file("Cortes"));
    const struct {
        const char* what;
        std::string target;
        const char* message;
    } cases[] = {
        {"existing folder", dir.file("Cortes"), kMsgNewFolder},
        {"missing parent", dir.file("missing/Cortes"), kMsgFolderMissing},
        {"file as parent", dir.file("file/Cortes"), kMsgFolderMissing},
        {"loop of links as parent", dir.file("loop/Cortes"), kMsgFolderNotCreated},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusalFor(c.target), c.message) << c.what;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Cortes", "file", "loop"}));
}

TEST(NewWavFolder, AParentBehindAFolderThatCannotBeSearchedIsNotCalledMissing) {
    ScratchDir dir("folder-unreachable");
    std::filesystem::create_directories(dir.file("locked/inside"));
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0), 0);
    testsupport::expectAsOrdinaryUser(testsupport::NewThreads::Allowed, [&]() -> std::string {
        if (::access(dir.path().c_str(), X_OK) != 0)
            ::_exit(testsupport::kCannotArrange);
        const std::string message = refusalFor(dir.file("locked/inside/Cortes"));
        return message == kMsgNoWritePermission ? "" : "refused with: " + message;
    });
    ::chmod(dir.file("locked").c_str(), 0755);
}

// The files are written two at a time when a second thread can be had; when none can (a process
// limit), they are all written on the caller's thread instead of the export failing.
TEST(NewWavFolder, WritesEveryFileOnOneThreadWhenNoOtherCanStart) {
    ScratchDir dir("folder-one-thread");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::vector<Audio> slices = {steadyLevel(0.1f, 300), steadyLevel(0.2f, 400),
                                       steadyLevel(0.3f, 500)};
    testsupport::expectAsOrdinaryUser(testsupport::NewThreads::Fail, [&]() -> std::string {
        if (::access(dir.path().c_str(), W_OK | X_OK) != 0)
            ::_exit(testsupport::kCannotArrange);
        const std::string target = dir.file("Cortes");
        const std::string failure = failureOf([&] {
            NewWavFolder folder(target);
            folder.write(sliceFiles(slices), 0.5f);
            folder.publish();
        });
        if (!failure.empty())
            return "the export failed: " + failure;
        if (testsupport::entriesOf(target) !=
            std::vector<std::string>{"Corte-1.wav", "Corte-2.wav", "Corte-3.wav"})
            return "the folder does not hold the three files";
        for (size_t k = 0; k < slices.size(); ++k) {
            const std::string single = dir.file("single.wav");
            writeWavFile(single, slices[k], 0.5f);
            if (testsupport::readFile(target + "/Corte-" + std::to_string(k + 1) + ".wav") !=
                testsupport::readFile(single))
                return "Corte-" + std::to_string(k + 1) + ".wav differs from the same slice written alone";
        }
        return "";
    });
}

/** The co-user's side, in a forked child as user 65534: over and over, every hidden folder named
    like a temporary in `shared` is moved aside and a link to `victim` put in its place; one byte
    goes down `report` for each swap. Only system calls: the child of a threaded process may not
    allocate. */
[[noreturn]] void swapTemporariesForLinks(const char* shared, const char* victim, int report) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(testsupport::kCannotArrange);
    const int folder = ::open(shared, O_RDONLY | O_DIRECTORY);
    if (folder < 0)
        ::_exit(testsupport::kCannotArrange);
    alignas(8) char listing[16384];
    char aside[] = "aside-00000000";
    for (unsigned swaps = 0;;) {
        ::lseek(folder, 0, SEEK_SET);
        const long got = ::syscall(SYS_getdents64, folder, listing, sizeof listing);
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent*>(listing + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            const size_t length = std::strlen(name);
            if (entry->d_type != DT_DIR || name[0] != '.' || length < 5 ||
                std::strcmp(name + length - 4, ".tmp") != 0)
                continue;
            for (unsigned n = ++swaps, digit = 0; digit < 8; ++digit, n /= 10)
                aside[13 - digit] = static_cast<char>('0' + n % 10);
            if (::renameat(folder, name, folder, aside) == 0 && ::symlinkat(victim, folder, name) == 0)
                (void)!::write(report, "x", 1);
        }
    }
}

// A group folder without the sticky bit lets a co-user rename the export's temporary folder and
// put a link to one of the exporter's private folders in its place. Whatever the export does
// then, it succeeds or fails, nothing in the private folder may be removed or added.
TEST(NewWavFolder, ACoUserSwappingTheTemporaryForALinkCannotTouchWhatItLeadsTo) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    ScratchDir dir("folder-shared");
    const std::string victim = dir.file("private"), shared = dir.file("shared");
    ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0); // writable by all, not sticky
    for (const char* name : {"diary.txt", "keys.txt", "Corte-1.wav"})
        testsupport::writeFile(victim + "/" + name, {1, 2, 3});
    const std::vector<std::string> privateFiles = testsupport::entriesOf(victim);

    int report[2];
    ASSERT_EQ(::pipe2(report, O_NONBLOCK | O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        swapTemporariesForLinks(shared.c_str(), victim.c_str(), report[1]);
    ::close(report[1]);

    const std::vector<Audio> slices(6, steadyLevel(0.3f, 20000));
    size_t swaps = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int attempt = 0; swaps < 20 && std::chrono::steady_clock::now() < deadline; ++attempt) {
        (void)failureOf([&] {
            NewWavFolder folder(shared + "/Cortes-" + std::to_string(attempt));
            folder.write(sliceFiles(slices), 1.0f);
            folder.publish();
        });
        char bytes[64];
        for (ssize_t got; (got = ::read(report[0], bytes, sizeof bytes)) > 0;)
            swaps += static_cast<size_t>(got);
        if (testsupport::entriesOf(victim) != privateFiles)
            break;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(report[0]);
    if (WIFEXITED(status) && WEXITSTATUS(status) == testsupport::kCannotArrange)
        GTEST_SKIP() << "user 65534 cannot reach the shared folder";
    ASSERT_GT(swaps, 0u) << "the co-user never caught a temporary folder";
    EXPECT_EQ(testsupport::entriesOf(victim), privateFiles) << "after " << swaps << " swaps";
}

} // namespace
} // namespace ensemble
