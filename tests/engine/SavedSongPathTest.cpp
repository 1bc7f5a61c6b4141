#include "engine/SavedSongPath.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ensemble {
namespace {

TEST(SavedSongPath, APathWithTheBytesTheStateTextDamagesIsSavedWithoutThem) {
    const struct {
        std::string path;
        std::string saved;
    } cases[] = {
        {"/m/na\xffme.wav", "velmora-path:/m/na%FFme.wav"},
        {"/m/\xfe\xff%.wav", "velmora-path:/m/%FE%FF%25.wav"},
        {"velmora-path:/m/a.wav", "velmora-path:velmora-path:/m/a.wav"},
        {"velmora-path:%41", "velmora-path:velmora-path:%2541"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(savedSongPath(c.path), c.saved) << c.path;
        EXPECT_EQ(songPathFromSaved(c.saved), c.path) << c.saved;
    }
}

// Projects saved before hold plain paths, and read exactly as they were, even paths that look
// like the escaped form. (Only a name that is itself the escaping's exact output, beginning with
// the prefix and holding %FE or %FF, would read otherwise.)
TEST(SavedSongPath, PlainPathsAreSavedAndReadAsTheyAre) {
    for (const std::string path :
         {"", "/home/ana/Música/canción.wav", "C:\\Users\\ana\\mix 100%.wav", "/m/\xe9t\xe9.wav",
          "velmora-path:", "velmora-path:100%25 mix.wav", "velmora-path:%ff.wav", "velmora-path:%4",
          "velmora-path:%G1.wav", "velmora-path:/m/a%FE%"}) {
        if (path.rfind("velmora-path:", 0) != 0) {
            EXPECT_EQ(savedSongPath(path), path);
        }
        EXPECT_EQ(songPathFromSaved(path), path) << path;
    }
}

TEST(SavedSongPath, EveryByteSurvivesTheRoundTrip) {
    std::string path = "/";
    for (int byte = 1; byte < 256; ++byte)
        path += static_cast<char>(byte);
    const std::string saved = savedSongPath(path);
    EXPECT_EQ(saved.find_first_of("\xfe\xff"), std::string::npos);
    EXPECT_EQ(songPathFromSaved(saved), path);
}

} // namespace
} // namespace ensemble
