// Names Windows reads otherwise than they are written: a trailing dot or space that it drops,
// device names no file can take, and the "\\?\" form that passes a path on untouched. Exports
// must write what the system will name, say the truth about a device name, and take the long
// form for a folder as they do for a file. Only Windows reads names so; the cases run there.
#include "audiofile/ExportPaths.hpp"
#include "audiofile/FileMessages.hpp"
#include "audiofile/WavFolder.hpp"
#include "audiofile/WavWriter.hpp"
#include "support/Checks.hpp"
#include "support/TestFiles.hpp"
#include "support/TestSongs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)

namespace ensemble {
namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::failureOf;
using testsupport::ScratchDir;
using testsupport::steadyLevel;

/** `folder` as an absolute "\\?\C:\..." path, with backslashes only (the form takes no other). */
std::string longForm(const std::string& folder) {
    std::string path = fs::absolute(fs::u8path(folder)).u8string();
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return "\\\\?\\" + path;
}

/** The bytes a one-file export of `audio` writes, by a plain name. */
Bytes exported(const ScratchDir& dir, const Audio& audio) {
    const std::string plain = dir.file("plain.wav");
    writeWavFile(plain, audio, 1.0f);
    const Bytes bytes = testsupport::readFile(plain);
    fs::remove(fs::u8path(plain));
    return bytes;
}

// "beat.wav." and "beat.wav " are the existing beat.wav to the system: the export writes that
// file, in the long form too (which would otherwise make a "beat.wav." no program can open), and a
// name that only becomes a temporary's once the dot is dropped is refused like one.
TEST(WindowsNames, ATrailingDotOrSpaceNamesTheFileWithoutIt) {
    ScratchDir dir("windows-trailing");
    const Audio audio = steadyLevel(0.25f, 100);
    const Bytes expected = exported(dir, audio);
    const struct {
        const char* what;
        std::string target;
    } cases[] = {
        {"a trailing dot", dir.file("beat.wav.")},
        {"a trailing space", dir.file("beat.wav ")},
        {"dots and spaces", dir.file("beat.wav. .")},
        {"a trailing dot in the long form", longForm(dir.path()) + "\\beat.wav."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(dir.file("beat.wav"), Bytes(100, 0xAB));
        EXPECT_EQ(failureOf([&] { writeWavFile(c.target, audio, 1.0f); }), "");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"beat.wav"});
        EXPECT_EQ(testsupport::readFile(dir.file("beat.wav")), expected);
    }
    fs::remove(fs::u8path(dir.file("beat.wav")));
    EXPECT_EQ(failureOf([&] { writeWavFile(dir.file("take.velmora-2-1.tmp."), audio, 1.0f); }),
              kMsgTemporaryName);
    EXPECT_EQ(failureOf([&] { NewWavFolder folder(dir.file(".Cortes.velmora-2-1.tmp ")); }),
              kMsgTemporaryName);
    EXPECT_TRUE(dir.entries().empty());
}

// The check that keeps an export off the loaded song knows those spellings as the song: in the
// long form, where the system looks up "beat.wav." as written, too.
TEST(WindowsNames, ASpellingWithATrailingDotIsTheSongItself) {
    ScratchDir dir("windows-same-song");
    const std::string song = dir.file("beat.wav");
    testsupport::writeFile(song, Bytes(100, 0xAB));
    for (const std::string& spelling :
         {dir.file("beat.wav."), dir.file("beat.wav "), longForm(dir.path()) + "\\beat.wav.",
          longForm(dir.path()) + "\\beat.wav "})
        EXPECT_TRUE(isSameFile(song, spelling)) << spelling;
    EXPECT_FALSE(isSameFile(song, dir.file("beat.wav.wav")));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"beat.wav"});
}

// A device name is no file: nothing is written and nothing earlier was kept, and the message says
// so instead of speaking of an earlier file.
TEST(WindowsNames, DeviceNamesAreRefusedAsSuch) {
    ScratchDir dir("windows-devices");
    for (const char* name : {"NUL", "nul.wav", "Con.wav", "aux .wav", "COM1.wav", "lpt9", "prn.tar.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failureOf([&] { writeWavFile(dir.file(name), steadyLevel(0.1f, 10), 1.0f); }),
                  kMsgDeviceName);
        EXPECT_EQ(failureOf([&] { NewWavFolder folder(dir.file(name)); }), kMsgDeviceName);
    }
    EXPECT_TRUE(dir.entries().empty());
    // Names that merely start like one are ordinary.
    for (const char* name : {"NULL.wav", "console.wav", "COM10.wav", "lpt.wav"})
        EXPECT_EQ(failureOf([&] { writeWavFile(dir.file(name), steadyLevel(0.1f, 10), 1.0f); }), "") << name;
}

// The long form reaches a folder of slices as it reaches a single file.
TEST(WindowsNames, ASliceFolderTakesTheLongForm) {
    ScratchDir dir("windows-long-form");
    const std::string target = longForm(dir.path()) + "\\Cortes";
    EXPECT_EQ(failureOf([&] {
                  NewWavFolder folder(target);
                  folder.write(sliceFiles({steadyLevel(0.1f, 10), steadyLevel(0.2f, 10)}), 1.0f);
                  folder.publish();
              }),
              "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Cortes"});
    EXPECT_EQ(testsupport::entriesOf(dir.file("Cortes")),
              (std::vector<std::string>{"Corte-1.wav", "Corte-2.wav"}));
}

} // namespace
} // namespace ensemble

#endif
