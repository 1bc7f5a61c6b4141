// A new folder of WAV files: why one cannot be made.
#include "audiofile/WavFolder.hpp"
#include "audiofile/ExportPaths.hpp"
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
    return failureOf([&] { NewWavFolder folder(target, 0700); });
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

} // namespace
} // namespace ensemble
