// Paths are UTF-8 text from the dialog to the system call: a song with accents in its name and
// folder loads, and exports land under exactly the names asked for. Only the standard library is
// used around the product's calls, so the same test runs on every system (on Windows the names
// must reach the system as the same characters, not as bytes of another code page).
#include "audiofile/AudioFileReader.hpp"
#include "audiofile/ExportPaths.hpp"
#include "audiofile/WavFolder.hpp"
#include "audiofile/WavWriter.hpp"
#include "support/TestFiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace ensemble {
namespace {

namespace fs = std::filesystem;

/** The names in `folder` as UTF-8, sorted. */
std::vector<std::string> utf8NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::u8path(folder)))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Utf8Paths, ASongWithAccentsInItsNameAndFolderLoadsAndExports) {
    testsupport::ScratchDir scratch("utf8-paths");
    const std::string folder = scratch.path() + "/Música ñandú/Año €";
    fs::create_directories(fs::u8path(folder));

    Audio song;
    song.rate = 44100;
    song.samples.assign(2 * 4410, 0.25f);
    const std::string songPath = folder + "/Canción ñandú.wav";
    writeWavFile(songPath, song, 1.0f);
    EXPECT_EQ(utf8NamesIn(folder), std::vector<std::string>{"Canción ñandú.wav"});

    const Audio loaded = loadAudioFile(songPath);
    EXPECT_EQ(loaded.rate, 44100u);
    ASSERT_EQ(loaded.frames(), 4410u);
    EXPECT_NEAR(loaded.samples[0], 0.25f, 1e-6f);

    // The same file by another spelling of its path is still the song.
    EXPECT_TRUE(isSameFile(songPath, folder + "/./Canción ñandú.wav"));

    writeWavFile(folder + "/Versión más lenta.wav", loaded, 0.5f);
    {
        NewWavFolder cuts(folder + "/Cortes de la canción");
        cuts.write(sliceFiles({loaded, loaded}), 1.0f);
        cuts.publish();
    }
    EXPECT_EQ(utf8NamesIn(folder), (std::vector<std::string>{"Canción ñandú.wav", "Cortes de la canción",
                                                             "Versión más lenta.wav"}));
    EXPECT_EQ(utf8NamesIn(folder + "/Cortes de la canción"),
              (std::vector<std::string>{"Corte-1.wav", "Corte-2.wav"}));
    EXPECT_EQ(loadAudioFile(folder + "/Cortes de la canción/Corte-2.wav").frames(), 4410u);
}

} // namespace
} // namespace ensemble
