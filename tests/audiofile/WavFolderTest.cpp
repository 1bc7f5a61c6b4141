// A new folder of WAV files: why one cannot be made, and writing it when no helper thread can
// be started.
#include "audiofile/WavFolder.hpp"
#include "audiofile/ExportPaths.hpp"
#include "audiofile/FileMessages.hpp"
#include "audiofile/WavWriter.hpp"
#include "support/Checks.hpp"
#include "support/TestFiles.hpp"
#include "support/Unprivileged.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace ensemble {
namespace {

using testsupport::failureOf;
using testsupport::ScratchDir;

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

Audio level(float value, size_t frames) {
    Audio audio;
    audio.rate = 44100;
    audio.samples.assign(2 * frames, value);
    return audio;
}

// The files are written two at a time when a second thread can be had; when none can (a process
// limit), they are all written on the caller's thread instead of the export failing.
TEST(NewWavFolder, WritesEveryFileOnOneThreadWhenNoOtherCanStart) {
    ScratchDir dir("folder-one-thread");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::vector<Audio> slices = {level(0.1f, 300), level(0.2f, 400), level(0.3f, 500)};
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

} // namespace
} // namespace ensemble
